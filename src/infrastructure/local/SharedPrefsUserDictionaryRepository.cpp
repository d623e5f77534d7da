#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"

#include "domain/AppException.h"
#include "infrastructure/local/EntryListCodec.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"user_dictionary_v1"_s;

StorageException closedStoreException() {
    return StorageException(u"単語帳は閉じられています"_s);
}

// Large lists decode on four cores; the result is the same as reading in order. Below a few hundred words
// starting the other threads costs more than it saves.
constexpr int decodeThreads = 4;
constexpr qsizetype parallelDecodeFrom = 64 * 1024;  // characters

// Seeded alike on every thread, so that the worker can compute the hashes of a decoded list.
size_t idHash(const QString& id) {
    return qHash(id, 0);
}

QList<size_t> idHashesOf(const DictionaryEntryList& entries) {
    QList<size_t> hashes;
    hashes.reserve(entries.size());
    for (const DictionaryEntry& e : entries) hashes.append(idHash(e.id()));
    return hashes;
}

struct Decoded {
    DictionaryEntryList entries;
    QList<size_t> idHashes;
};

QFuture<std::optional<Decoded>> decodeEntries(QString text) {
    return QtConcurrent::run([text = std::move(text)]() -> std::optional<Decoded> {
        auto entries = text.size() >= parallelDecodeFrom ? entryListCodec::decodeInParallel(text, decodeThreads)
                                                         : entryListCodec::decode(text);
        if (!entries) return std::nullopt;
        QList<size_t> hashes = idHashesOf(*entries);
        return Decoded{std::move(*entries), std::move(hashes)};
    });
}

QFuture<QString> encodeEntries(DictionaryEntryList entries) {
    return QtConcurrent::run([entries = std::move(entries)] { return entryListCodec::encode(entries); });
}

void releaseOnWorker(QString text) {
    QThreadPool::globalInstance()->start([text = std::move(text)] {});
}

}  // namespace

// The list, and beside it the hash of each entry's id: finding an id walks one compact array instead of every
// entry's fields, which keeps a change of one word in a list of tens of thousands well under a millisecond.
struct SharedPrefsUserDictionaryRepository::Cache {
    Cache() = default;
    Cache(DictionaryEntryList list, QList<size_t> hashes) : entries(std::move(list)), idHashes(std::move(hashes)) {}

    DictionaryEntryList entries;
    QList<size_t> idHashes;  // idHashes[i] == idHash(entries[i].id())

    qsizetype indexOf(const QString& id, size_t hash) const {
        const size_t* hashes = idHashes.constData();
        for (qsizetype i = 0; i < idHashes.size(); ++i) {
            if (hashes[i] == hash && entries[i].id() == id) return i;
        }
        return -1;
    }

    ListChange upsert(const DictionaryEntry& entry) {
        const size_t hash = idHash(entry.id());
        const qsizetype at = indexOf(entry.id(), hash);
        if (at >= 0) {
            entries[at] = entry;
            return {ListChange::Kind::replaced, at};
        }
        entries.append(entry);
        idHashes.append(hash);
        return {ListChange::Kind::appended, entries.size() - 1};
    }

    // The same result as upserting one by one: the last given entry of an id takes the place of that id's first
    // entry in the list, or is appended in the order in which the new ids first came. One pass instead of a scan
    // per entry, for imports of thousands of rows.
    void upsertAll(const DictionaryEntryList& given) {
        if (given.size() <= 8) {
            for (const DictionaryEntry& e : given) upsert(e);
            return;
        }
        QHash<QString, qsizetype> unplaced;  // id -> index of its last given entry
        QSet<size_t> unplacedHashes;
        unplaced.reserve(given.size());
        unplacedHashes.reserve(given.size());
        for (qsizetype i = 0; i < given.size(); ++i) {
            unplaced.insert(given[i].id(), i);
            unplacedHashes.insert(idHash(given[i].id()));
        }
        for (qsizetype i = 0; i < entries.size() && !unplaced.isEmpty(); ++i) {
            if (!unplacedHashes.contains(idHashes[i])) continue;
            const auto it = unplaced.constFind(std::as_const(entries)[i].id());
            if (it == unplaced.constEnd()) continue;
            entries[i] = given[*it];
            unplaced.erase(it);
        }
        for (const DictionaryEntry& e : given) {
            const auto it = unplaced.constFind(e.id());
            if (it == unplaced.constEnd()) continue;
            entries.append(given[*it]);
            idHashes.append(idHash(e.id()));
            unplaced.erase(it);
        }
    }

    // Removes every entry with that id. The scan reads the compact hashes only, and each gap closes with one
    // memory move, so a word goes from a list of 300,000 in a fraction of a millisecond.
    // The change, when exactly one word went.
    std::optional<ListChange> removeId(const QString& id) {
        const size_t hash = idHash(id);
        qsizetype removed = 0;
        qsizetype at = -1;
        for (qsizetype i = idHashes.size() - 1; i >= 0; --i) {
            if (idHashes.at(i) != hash || entries.at(i).id() != id) continue;
            entries.removeAt(i);
            idHashes.removeAt(i);
            ++removed;
            at = i;
        }
        if (removed != 1) return std::nullopt;
        return ListChange{ListChange::Kind::removed, at};
    }

    // Removes the entries at the positions for which `doomed(i)` holds, keeping the rest in order. Touches
    // nothing, not even a shared copy, when none is doomed.
    template <typename Doomed>
    void removeIf(Doomed doomed) {
        qsizetype kept = 0;
        while (kept < entries.size() && !doomed(kept)) ++kept;
        if (kept == entries.size()) return;
        for (qsizetype i = kept + 1; i < entries.size(); ++i) {
            if (doomed(i)) continue;
            entries[kept] = std::move(entries[i]);
            idHashes[kept] = idHashes[i];
            ++kept;
        }
        entries.erase(entries.begin() + kept, entries.end());
        idHashes.erase(idHashes.begin() + kept, idHashes.end());
    }
};

namespace {

// The cache type is private to the store, so this takes it by deduction.
template <typename List>
void removeIds(List& list, const QStringList& ids) {
    if (ids.isEmpty()) return;
    const QSet<QString> doomed(ids.cbegin(), ids.cend());
    std::vector<size_t> doomedHashes;
    for (const QString& id : doomed) doomedHashes.push_back(idHash(id));
    std::sort(doomedHashes.begin(), doomedHashes.end());
    list.removeIf([&](qsizetype i) {
        return std::binary_search(doomedHashes.begin(), doomedHashes.end(), list.idHashes[i]) &&
               doomed.contains(list.entries[i].id());
    });
}

}  // namespace

SharedPrefsUserDictionaryRepository::SharedPrefsUserDictionaryRepository(KeyValueStore& prefs) : m_prefs(prefs) {}

SharedPrefsUserDictionaryRepository::~SharedPrefsUserDictionaryRepository() {
    // Changes that no write has taken yet are not stored, and their callers hear so.
    if (m_nextWrite) {
        m_nextWrite->setException(std::make_exception_ptr(closedStoreException()));
        m_nextWrite->finish();
    }
    const std::exception_ptr closed = std::make_exception_ptr(closedStoreException());
    for (Pending& op : m_pending) op.fail(closed);
}

template <typename T, typename Apply>
QCoro::Task<T> SharedPrefsUserDictionaryRepository::inTurn(bool needsList, Apply apply) {
    if (m_pending.empty() && !m_loading && (m_cache || !needsList)) co_return apply();
    const std::weak_ptr<const bool> alive = m_alive;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> done = promise->future();
    auto run = [promise, apply = std::move(apply)]() mutable {
        if constexpr (std::is_void_v<T>) {
            apply();
        } else {
            promise->addResult(apply());
        }
        promise->finish();
    };
    auto fail = [promise](std::exception_ptr failure) {
        promise->setException(failure);
        promise->finish();
    };
    m_pending.push_back(Pending{needsList, std::move(run), std::move(fail)});
    if (!m_loading) loadAndApply();
    // Rethrows the failure of the read, or the closing of the store.
    if constexpr (std::is_void_v<T>) {
        co_await done;
        if (alive.expired()) throw closedStoreException();
    } else {
        co_await done;
        if (alive.expired()) throw closedStoreException();
        // Taken out: the future is freed later on this thread, and must not be the last holder of a whole list.
        co_return done.takeResult();
    }
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::loadAndApply() {
    // Every wait is followed by a look whether the store is still there; its destructor has failed the queue. The
    // operation being worked on stays at the front of the queue until it is applied, so that it is failed too.
    const std::weak_ptr<const bool> alive = m_alive;
    m_loading = true;
    std::exception_ptr failure;
    bool readTried = false;
    // Operations called while this runs join the end of the queue, so they are applied here too, in order.
    while (!m_pending.empty()) {
        Pending& next = m_pending.front();
        if (next.needsList && !m_cache && !readTried) {
            readTried = true;
            try {
                std::optional<QString> stored = co_await m_prefs.read(storageKey);
                if (alive.expired()) co_return;
                std::optional<Decoded> decoded;
                if (stored && !stored->isEmpty()) {
                    QFuture<std::optional<Decoded>> decoding = decodeEntries(std::move(*stored));
                    co_await decoding;
                    if (alive.expired()) co_return;
                    // Taken out, so that the future, freed later, shares nothing with the cache.
                    decoded = decoding.takeResult();
                }
                m_cache = decoded ? std::make_unique<Cache>(std::move(decoded->entries), std::move(decoded->idHashes))
                                  : std::make_unique<Cache>();
                ++m_revision;
            } catch (...) {
                // An unreadable store is not an empty list: nothing is cached, so the next operation reads again.
                failure = std::current_exception();
            }
            if (alive.expired()) co_return;
            continue;
        }
        if (next.needsList && !m_cache) {
            Pending op = std::move(next);
            m_pending.pop_front();
            op.fail(failure);
            if (alive.expired()) co_return;
            continue;
        }
        if (next.changeOnWorker) {
            auto onCopy = [copy = *m_cache, change = std::move(next.changeOnWorker)]() mutable {
                change(copy);
                return std::move(copy);
            };
            QFuture<Cache> changing = QtConcurrent::run(std::move(onCopy));
            co_await changing;
            if (alive.expired()) co_return;
            Pending op = std::move(m_pending.front());
            m_pending.pop_front();
            try {
                Cache changed = changing.takeResult();
                std::swap(*m_cache, changed);
                // The list replaced may hold the last references to tens of thousands of words.
                QThreadPool::globalInstance()->start([replaced = std::move(changed)] {});
            } catch (...) {
                op.fail(std::current_exception());
                if (alive.expired()) co_return;
                continue;
            }
            ++m_revision;
            op.apply();
            if (alive.expired()) co_return;
            continue;
        }
        Pending op = std::move(next);
        m_pending.pop_front();
        op.apply();
        if (alive.expired()) co_return;
    }
    m_loading = false;
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::changeInTurnOnWorker(std::function<void(Cache&)> change) {
    const std::weak_ptr<const bool> alive = m_alive;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> done = promise->future();
    auto applied = [promise] { promise->finish(); };
    auto fail = [promise](std::exception_ptr failure) {
        promise->setException(failure);
        promise->finish();
    };
    m_pending.push_back(Pending{true, std::move(applied), std::move(fail), std::move(change)});
    if (!m_loading) loadAndApply();
    co_await done;
    if (alive.expired()) throw closedStoreException();
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::persist() {
    if (!m_nextWrite) {
        m_nextWrite.emplace();
        m_nextWrite->start();
        m_nextWriteDone = m_nextWrite->future();
    }
    const QFuture<void> written = m_nextWriteDone;
    if (!m_writing) writeChanges();
    co_await written;
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::writeChanges() {
    // The writer outlives the change it stores, so after every wait it first looks whether the store is still there.
    const std::weak_ptr<const bool> alive = m_alive;
    m_writing = true;
    while (m_nextWrite) {
        QPromise<void> write = std::move(*m_nextWrite);
        m_nextWrite.reset();
        // Freeing megabytes of text takes milliseconds that the UI thread should not spend, so the text is taken
        // out of the future and our reference is the last one, dropped on a worker. The store's own copy may live
        // until the end of this turn of the event loop, hence the wait of one turn.
        QString text;
        // Without a list in memory the stored one counts (a restore put it there); nothing is written over it.
        if (!m_cache) {
            write.finish();
            continue;
        }
        try {
            QFuture<QString> encoding = encodeEntries(m_cache->entries);
            co_await encoding;
            text = encoding.takeResult();
            if (alive.expired()) throw closedStoreException();
            co_await m_prefs.write(storageKey, text);
        } catch (...) {
            write.setException(std::current_exception());
        }
        write.finish();
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        releaseOnWorker(std::move(text));
        if (alive.expired()) co_return;
    }
    m_writing = false;
}

std::optional<ListChange> SharedPrefsUserDictionaryRepository::changeTo(quint64 revision) const {
    if (!m_lastChange || m_lastChange->first != revision) return std::nullopt;
    return m_lastChange->second;
}

QCoro::Task<DictionaryEntryList> SharedPrefsUserDictionaryRepository::listAll() {
    // A copy made here: the list stays the store's.
    auto copy = [this] { return DictionaryEntryList(m_cache->entries); };
    co_return co_await inTurn<DictionaryEntryList>(true, std::move(copy));
}

QCoro::Task<std::optional<DictionaryEntry>> SharedPrefsUserDictionaryRepository::getById(QString id) {
    auto find = [this, id = std::move(id)]() -> std::optional<DictionaryEntry> {
        const qsizetype at = m_cache->indexOf(id, idHash(id));
        if (at < 0) return std::nullopt;
        return m_cache->entries.at(at);
    };
    co_return co_await inTurn<std::optional<DictionaryEntry>>(true, std::move(find));
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::upsert(DictionaryEntry entry) {
    auto change = [this, entry = std::move(entry)] {
        const ListChange changed = m_cache->upsert(entry);
        m_lastChange.emplace(++m_revision, changed);
    };
    co_await inTurn<void>(true, std::move(change));
    co_await persist();
}

QCoro::Task<bool> SharedPrefsUserDictionaryRepository::updateIfPresent(DictionaryEntry entry) {
    auto change = [this, entry = std::move(entry)] {
        if (m_cache->indexOf(entry.id(), idHash(entry.id())) < 0) return false;
        m_cache->upsert(entry);
        ++m_revision;
        return true;
    };
    const bool present = co_await inTurn<bool>(true, std::move(change));
    if (present) co_await persist();
    co_return present;
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::upsertManyAndDelete(DictionaryEntryList entries, QStringList ids) {
    if (entries.isEmpty() && ids.isEmpty()) co_return;
    auto change = [entries = std::move(entries), ids = std::move(ids)](Cache& list) {
        list.upsertAll(entries);
        removeIds(list, ids);
    };
    co_await changeInTurnOnWorker(std::move(change));
    co_await persist();
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::upsertMany(DictionaryEntryList entries) {
    auto change = [entries = std::move(entries)](Cache& list) { list.upsertAll(entries); };
    co_await changeInTurnOnWorker(std::move(change));
    co_await persist();
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::deleteById(QString id) {
    auto change = [this, id = std::move(id)] {
        const std::optional<ListChange> changed = m_cache->removeId(id);
        ++m_revision;
        if (changed) m_lastChange.emplace(m_revision, *changed);
    };
    co_await inTurn<void>(true, std::move(change));
    co_await persist();
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::deleteManyByIds(QStringList ids) {
    if (ids.isEmpty()) co_return;
    auto change = [ids = std::move(ids)](Cache& list) { removeIds(list, ids); };
    co_await changeInTurnOnWorker(std::move(change));
    co_await persist();
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::deleteBySessionId(QString sessionId) {
    auto change = [this, sessionId = std::move(sessionId)] {
        const Cache& c = *m_cache;
        m_cache->removeIf([&](qsizetype i) { return c.entries[i].importSessionId() == sessionId; });
        ++m_revision;
    };
    co_await inTurn<void>(true, std::move(change));
    co_await persist();
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::deleteAll() {
    auto change = [this] {
        m_cache = std::make_unique<Cache>();
        ++m_revision;
    };
    co_await inTurn<void>(false, std::move(change));
    co_await persist();
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::flush() {
    const std::weak_ptr<const bool> alive = m_alive;
    while (m_nextWrite || m_writing) {
        const QFuture<void> written = m_nextWriteDone;
        try {
            co_await written;
        } catch (const std::exception&) {
            // Its callers hear of the failure; here only the order matters.
        }
        if (alive.expired()) throw closedStoreException();
        if (!m_nextWrite) break;
    }
}

QCoro::Task<> SharedPrefsUserDictionaryRepository::replaceStored(std::function<QCoro::Task<>()> replace) {
    const std::weak_ptr<const bool> alive = m_alive;
    // Another load or write may start while one is awaited; only a quiet store is held.
    const auto nothing = [] {};
    while (m_loading || m_writing || m_nextWrite || !m_pending.empty()) {
        if (m_loading || !m_pending.empty()) {
            co_await inTurn<void>(false, nothing);
        } else {
            co_await flush();
            // The writer's last step waits one turn of the event loop; without giving it that turn this loop spins.
            if (!alive.expired() && m_writing && !m_nextWrite) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        if (alive.expired()) throw closedStoreException();
    }
    // Operations now queue up as during a first read, and are applied once the stored list has been read again.
    m_loading = true;
    std::exception_ptr failure;
    try {
        co_await replace();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) throw closedStoreException();
    if (!failure) {
        // Freeing a list of a hundred thousand words takes longer than a frame.
        std::shared_ptr<Cache> replaced(m_cache.release());
        QThreadPool::globalInstance()->start([replaced] {});
        ++m_revision;
    }
    co_await loadAndApply();
    if (failure) std::rethrow_exception(failure);
}
