#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// The platform's protected store of secrets: one string item by name.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // None when no item has that name.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    // Replaces any earlier value.
    virtual QCoro::Task<> write(QString name, QString secret) = 0;
    virtual QCoro::Task<> remove(QString name) = 0;
};

// The system's credential service through QtKeychain (Keychain on macOS, Secret Service on Linux, Credential
// Manager on Windows). When the service cannot be used, the secrets of this run are kept in memory only and
// are never written anywhere else; the next run tries the service again.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString secret) override;
    QCoro::Task<> remove(QString name) override;

    // True once the credential service failed and secrets live in memory for the rest of the run.
    bool keepsSecretsInMemory() const { return m_inMemory; }

private:
    void fallBackToMemory(const QString& reason);

    QString m_service;
    bool m_inMemory = false;
    QHash<QString, QString> m_memory;
};
