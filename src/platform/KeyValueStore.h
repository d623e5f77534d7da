#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The preferences store: string values by key. Requests are carried out in the order they were made.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // None when the key has no value. Throws StorageException when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Replaces the value as a whole or not at all. Throws StorageException when it was not stored.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};
