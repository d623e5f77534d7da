#pragma once

#include "domain/UserDictionaryRepository.h"
#include "platform/KeyValueStore.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The user's word list. It is read once, on the first operation that needs it, and served from memory; after
// every change the whole list is stored again under "user_dictionary_v1". A stored value that cannot be read as
// a list counts as an empty list and is replaced by the next change. The text is encoded and decoded on a
// worker, from a copy, and so are the merges of upsertMany and deleteManyByIds; everything else runs on the calling
// (UI) thread.
//
// Operations take effect in the order they were called, also while the first read or a merge is still under way:
// those called meanwhile wait in one queue and are applied in turn once the list is there. When the read fails, the
// waiting operations fail with its exception (deleteAll, which needs no stored list, still empties it) and the
// next operation reads again.
//
// A change completes when a write that holds it has been stored, and fails with that write's StorageException;
// the change stays in memory either way. Writes never overlap: changes made while one is under way are stored
// together by the next. Operations still waiting when the store is destroyed fail with StorageException.
class SharedPrefsUserDictionaryRepository final : public UserDictionaryRepository {
public:
    explicit SharedPrefsUserDictionaryRepository(KeyValueStore& prefs);
    ~SharedPrefsUserDictionaryRepository() override;
    Q_DISABLE_COPY_MOVE(SharedPrefsUserDictionaryRepository)

    QCoro::Task<DictionaryEntryList> listAll() override;
    QCoro::Task<std::optional<DictionaryEntry>> getById(QString id) override;
    QCoro::Task<> upsert(DictionaryEntry entry) override;
    quint64 revision() const override { return m_revision; }
    // Replaces the word with the entry's id and gives true; gives false and stores nothing when the list holds no
    // such word, so a screen still showing a deleted word cannot bring it back.
    QCoro::Task<bool> updateIfPresent(DictionaryEntry entry);
    // Applies upsert to each entry in order, then removes the words with these ids, and stores both in one write:
    // the stored list is the old one or the new one, never half of the change.
    QCoro::Task<> upsertManyAndDelete(DictionaryEntryList entries, QStringList ids);
    std::optional<ListChange> changeTo(quint64 revision) const override;
    // Applies upsert to each entry in order, then stores once.
    QCoro::Task<> upsertMany(DictionaryEntryList entries);
    // Stores also when no entry had that id.
    QCoro::Task<> deleteById(QString id);
    // Without ids nothing is read or stored.
    QCoro::Task<> deleteManyByIds(QStringList ids);
    QCoro::Task<> deleteBySessionId(QString sessionId);
    // Empties the list without reading the stored one.
    QCoro::Task<> deleteAll();
    // Returns once every change made so far has been stored (or has failed to be).
    QCoro::Task<> flush();
    // Runs `replace`, which puts another list in the store, once every change made so far has been stored;
    // operations called while `replace` runs wait and are then applied to the list it stored, so none writes the
    // old list over it. Rethrows the failure of `replace`; the list in memory then stays.
    QCoro::Task<> replaceStored(std::function<QCoro::Task<>()> replace);

private:
    struct Cache;
    struct Pending {
        bool needsList;
        std::function<void()> apply;
        std::function<void(std::exception_ptr)> fail;
        // When set, runs on a worker on a copy of the list, which then replaces the list before `apply`.
        std::function<void(Cache&)> changeOnWorker;
    };

    // Runs `apply` on the list in the order of the calls, once the list is there; the value it gives is the
    // operation's result.
    template <typename T, typename Apply>
    QCoro::Task<T> inTurn(bool needsList, Apply apply);
    // Like a change applied in turn, but computed on a worker: merges of thousands of words take longer than a frame.
    QCoro::Task<> changeInTurnOnWorker(std::function<void(Cache&)> change);
    QCoro::Task<> loadAndApply();
    QCoro::Task<> persist();
    QCoro::Task<> writeChanges();

    KeyValueStore& m_prefs;
    std::unique_ptr<Cache> m_cache;  // none before the first load
    // Operations called while the first read runs, in the order of the calls.
    std::deque<Pending> m_pending;
    bool m_loading = false;
    // The write that will take the changes not yet taken by one.
    std::optional<QPromise<void>> m_nextWrite;
    QFuture<void> m_nextWriteDone;
    bool m_writing = false;
    quint64 m_revision = 0;
    // The last change, when it was one word, and the revision it made.
    std::optional<std::pair<quint64, ListChange>> m_lastChange;
    // Gone with the store; the writer holds it weakly.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
