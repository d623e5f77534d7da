/*
 * Each asynchronous request waits one turn of the event loop, checks that the store still exists,
 * and only then reads or changes the hash. Direct access skips the wait, the failure hook and the
 * write counts.
 */
#include "support/InMemoryKeyValueStore.h"

#include "domain/AppException.h"

#include <QCoroTimer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> nextTurn(std::weak_ptr<int> lifetime) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    // The weak pointer is the coroutine's own copy, so it can be tested after the store is gone.
    // Throwing here ends the calling request before it reaches any member.
    if (lifetime.expired()) throw StorageException(u"設定は閉じられています"_s);
}

}  // namespace

QCoro::Task<std::optional<QString>> InMemoryKeyValueStore::read(QString key) {
    co_await nextTurn(m_lifetime);
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> InMemoryKeyValueStore::write(QString key, QString value) {
    co_await nextTurn(m_lifetime);
    if (failWrites && failWrites(key)) throw StorageException(u"書き込みに失敗しました"_s);
    m_values.insert(key, value);
    m_writes[key] += 1;
}

QCoro::Task<> InMemoryKeyValueStore::remove(QString key) {
    co_await nextTurn(m_lifetime);
    m_values.remove(key);
}

QCoro::Task<> InMemoryKeyValueStore::writeAll(QList<KeyValueChange> changes) {
    co_await nextTurn(m_lifetime);
    // All writes are checked before anything changes: with writes of a and b where b is made to
    // fail, a stays as it was. Removals carry no value and are not checked.
    for (const KeyValueChange& change : std::as_const(changes)) {
        if (change.value && failWrites && failWrites(change.key)) throw StorageException(u"書き込みに失敗しました"_s);
    }
    for (const KeyValueChange& change : std::as_const(changes)) {
        if (change.value) {
            m_values.insert(change.key, *change.value);
            // Counts each write, so a key listed twice adds 2; removals add nothing.
            m_writes[change.key] += 1;
        } else {
            m_values.remove(change.key);
        }
    }
}

std::optional<QString> InMemoryKeyValueStore::value(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

void InMemoryKeyValueStore::setValue(const QString& key, const QString& value) {
    m_values.insert(key, value);
}
