#pragma once

#include "domain/AppException.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// The credential service refused a request; whatever it held is still there.
class CredentialStoreException : public AppException {
public:
    using AppException::AppException;
};

// The platform's protected store of secrets: one string item by name.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // None when no item has that name.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    // Replaces any earlier value.
    virtual QCoro::Task<> write(QString name, QString secret) = 0;
    // Throws CredentialStoreException when the item may still be stored.
    virtual QCoro::Task<> remove(QString name) = 0;
};

// The system's credential service through QtKeychain (Keychain on macOS, Secret Service on Linux, Credential
// Manager on Windows). When the service cannot be used, the secrets of this run are kept in memory only and
// are never written anywhere else; the next run tries the service again. A removal always goes to the service,
// since it may hold the item from an earlier run, and fails loudly rather than leave a secret behind.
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
