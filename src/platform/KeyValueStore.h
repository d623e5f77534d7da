#pragma once

#include "domain/AppException.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// One key's new value in a write of several keys; none removes the key.
struct KeyValueChange {
    QString key;
    std::optional<QString> value;
};

// The preferences store: string values by key. Requests are carried out in the order they were made.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // None when the key has no value. Throws StorageException when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Replaces the value as a whole or not at all. Throws StorageException when it was not stored.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
    // Applies every change or none, in one transaction, in order with the other requests. Throws
    // StorageException when nothing was stored; a store that cannot write several keys at once stores nothing.
    virtual QCoro::Task<> writeAll(QList<KeyValueChange> changes);
};

inline QCoro::Task<> KeyValueStore::writeAll(QList<KeyValueChange>) {
    throw StorageException(QStringLiteral("この設定には複数の値をまとめて書き込めません"));
    co_return;
}
