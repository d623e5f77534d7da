#pragma once

#include "platform/CredentialStore.h"

#include <QHash>

#include <memory>

// Secrets held in memory. Each request completes on a later turn of the event loop, as the real store's do.
class InMemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString secret) override;
    QCoro::Task<> remove(QString name) override;

    // Direct access for arranging and checking stored items.
    std::optional<QString> value(const QString& name) const;
    void setValue(const QString& name, const QString& secret);
    int writeCount() const { return m_writes; }
    // While set, removals fail and leave the item, as a locked keychain or a refused prompt does.
    bool refusesRemoval = false;
    int removalCount() const { return m_removals; }

private:
    // Requests still waiting for their turn when the store goes away end with a failure instead of touching it.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    QHash<QString, QString> m_items;
    int m_writes = 0;
    int m_removals = 0;
};
