#pragma once

#include "platform/KeyValueStore.h"

#include <QHash>

#include <functional>
#include <memory>

// Preferences held in memory. Each request completes on a later turn of the event loop, as the real store's
// do, so tests see the same interleavings; tests may also count writes and make them fail.
class InMemoryKeyValueStore final : public KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    // Fails as a whole when a write of one of its keys is made to fail.
    QCoro::Task<> writeAll(QList<KeyValueChange> changes) override;

    // Direct access for arranging and checking stored values.
    std::optional<QString> value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    int writeCount(const QString& key) const { return m_writes.value(key); }
    // When set and it returns true for a key, writes of that key throw StorageException.
    std::function<bool(const QString& key)> failWrites;

private:
    // Requests still waiting for their turn when the store goes away end with a failure instead of touching it.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    QHash<QString, QString> m_values;
    QHash<QString, int> m_writes;
};
