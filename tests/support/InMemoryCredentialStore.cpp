/*
 * Holds secrets in a hash; read, write and remove first wait in nextTurn for a zero timer, while
 * value and setValue reach the hash at once.
 */
#include "support/InMemoryCredentialStore.h"

#include <QCoroTimer>
#include <QTimer>

namespace {

QCoro::Task<> nextTurn(std::weak_ptr<int> lifetime) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    // The weak pointer lives in this coroutine's own frame, so the check touches nothing of a
    // store that may already be destroyed.
    if (lifetime.expired()) throw CredentialStoreException(QStringLiteral("the credential store has gone away"));
}

}  // namespace

QCoro::Task<std::optional<QString>> InMemoryCredentialStore::read(QString name) {
    co_await nextTurn(m_lifetime);
    co_return value(name);
}

QCoro::Task<> InMemoryCredentialStore::write(QString name, QString secret) {
    co_await nextTurn(m_lifetime);
    m_items.insert(name, secret);
    ++m_writes;
}

QCoro::Task<> InMemoryCredentialStore::remove(QString name) {
    co_await nextTurn(m_lifetime);
    // Counted before the refusal, so removalCount() includes failed attempts as well as names that
    // were not stored.
    ++m_removals;
    if (refusesRemoval) throw CredentialStoreException(QStringLiteral("the keychain refused to delete the item"));
    m_items.remove(name);
}

std::optional<QString> InMemoryCredentialStore::value(const QString& name) const {
    const auto it = m_items.constFind(name);
    if (it == m_items.constEnd()) return std::nullopt;
    return *it;
}

void InMemoryCredentialStore::setValue(const QString& name, const QString& secret) {
    m_items.insert(name, secret);
}
