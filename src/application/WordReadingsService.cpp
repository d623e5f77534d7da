/*
 * Keeps the words' readings in m_readings and builds the search index from them, with the
 * dictionary lookups queued on a one-thread pool. Whatever needs the readings first awaits
 * loadCache, which merges the stored ones in once; indexFor then reuses the held index, joins a
 * matching build or starts one, and persist writes back what changed. The word list's revision and
 * m_userRevision together tell whether an index or a build is still current. After a co_await the
 * service may be gone, so the coroutines test a weak pointer to m_alive before they touch a member
 * again.
 */
#include "application/WordReadingsService.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>

Q_LOGGING_CATEGORY(lcReadings, "mivora.readings")

namespace {

template <typename T, typename Work>
QFuture<T> runOn(QThreadPool& pool, Work work) {
    // QPromise can be moved but not copied; holding it through a shared pointer keeps the job
    // itself copyable, as a std::function needs.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    pool.start([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<T>) {
            work();
        } else {
            promise->addResult(work());
        }
        promise->finish();
    });
    return future;
}

// An edit keeps a word's id, so finding the id is not enough: the hash ties the readings to the
// two terms they were computed from.
bool isCurrent(const WordReadings* r, const DictionaryEntry& entry) {
    return r && r->termHash == termHashOf(entry.lang1(), entry.lang2());
}

WordReadings computed(ReadingDictionaries& dictionaries, const DictionaryEntry& entry, QString userReading) {
    WordReadings r;
    r.termHash = termHashOf(entry.lang1(), entry.lang2());
    // The word list keeps the Japanese term as lang1 and the Chinese one as lang2.
    r.japanese = dictionaries.japaneseReadings(entry.lang1());
    r.pinyin = dictionaries.pinyin(entry.lang2());
    r.userReading = std::move(userReading);
    return r;
}

}  // namespace

WordReadingsService::WordReadingsService(std::shared_ptr<ReadingDictionaries> dictionaries,
                                         WordReadingsRepository& store)
    : m_dictionaries(std::move(dictionaries)), m_store(store) {
    m_worker.setMaxThreadCount(1);
}

WordReadingsService::~WordReadingsService() {
    // Jobs still queued are finished first. A coroutine that resumes after the destruction finds
    // its weak pointer expired and returns.
    m_worker.waitForDone();
}

void WordReadingsService::warmUp() {
    // The future is dropped because nothing depends on it: later jobs call load() themselves, and
    // they queue behind this one.
    runOn<void>(m_worker, [dictionaries = m_dictionaries] { dictionaries->load(); });
}

void WordReadingsService::waitForWorker() {
    m_worker.waitForDone();
}

QCoro::Task<bool> WordReadingsService::loadCache() {
    if (m_cacheLoaded) co_return true;
    const std::weak_ptr<int> alive = m_alive;
    const quint64 generation = m_generation;
    WordReadingsMap stored = co_await m_store.load();
    if (alive.expired()) co_return false;
    // A restore during the read makes the result outdated: begun at generation 0 and finished at
    // 1, it is thrown away and the store is read again.
    if (generation != m_generation) co_return co_await loadCache();
    // Two callers can be reading at the same time; the one that finishes second must not merge its
    // copy over readings changed since.
    if (m_cacheLoaded) co_return true;
    // Readings the user typed while the cache was on its way win over the stored ones.
    for (auto it = m_readings.cbegin(); it != m_readings.cend(); ++it) stored.insert(it.key(), it.value());
    m_readings = std::move(stored);
    m_cacheLoaded = true;
    co_return true;
}

void WordReadingsService::forgetForRestore() {
    ++m_generation;
    // Makes a build under way count as outdated too: its readings are not adopted, and an index it
    // still leaves in m_index carries the old number, so the next indexFor does not reuse it.
    ++m_userRevision;
    m_readings.clear();
    m_cacheLoaded = false;
    m_index.reset();
    m_indexRevision.reset();
}

void WordReadingsService::persist() {
    // One write at a time, the latest readings last, so that what is stored ends as what is held.
    if (m_saving) {
        // Three calls during one write cost a single further write, as the loop then takes a fresh
        // copy of everything.
        m_saveAgain = true;
        return;
    }
    m_saving = true;
    writeQueued();
}

QCoro::Task<> WordReadingsService::writeQueued() {
    const std::weak_ptr<int> alive = m_alive;
    do {
        // Cleared before the snapshot is taken, so a change made during the save sets it again and
        // gets another round; clearing it afterwards would lose that change.
        m_saveAgain = false;
        try {
            // A copy of its own: the readings may change while they are written.
            WordReadingsMap snapshot = m_readings;
            co_await m_store.save(std::move(snapshot));
        } catch (const std::exception& e) {
            // A failed write is not repeated by itself. The readings stay in memory, and the next
            // write stores the whole map again.
            qCWarning(lcReadings, "the readings were not stored: %s", e.what());
        }
        if (alive.expired()) co_return;
    } while (m_saveAgain);
    m_saving = false;
}

QCoro::Task<std::shared_ptr<const ReadingSearchIndex>> WordReadingsService::indexFor(DictionaryEntryList entries,
                                                                                     quint64 revision) {
    if (!co_await loadCache()) co_return std::shared_ptr<const ReadingSearchIndex>();
    // A copy: co_return moves from what it is given.
    if (m_index && m_indexRevision == revision && m_indexUserRevision == m_userRevision) {
        co_return std::shared_ptr<const ReadingSearchIndex>(m_index);
    }
    // Both numbers must match. If a build began at revision 7 and user revision 2 and a reading is
    // typed meanwhile, a search at 7 and 3 starts a build of its own.
    if (m_building && m_buildingRevision == revision && m_buildingUserRevision == m_userRevision) {
        // The same build answers this search too; its own caller takes the readings it computed.
        const QFuture<void> building = *m_building;
        // Held locally because the caller that started the build may reset the members while this
        // one is suspended.
        const std::shared_ptr<const Built> result = m_buildingResult;
        const std::weak_ptr<int> alive = m_alive;
        co_await building;
        if (alive.expired()) co_return std::shared_ptr<const ReadingSearchIndex>();
        co_return result->index;
    }

    // Taken with no suspension before m_readings is copied into the job, so the number describes
    // exactly the readings the build works from.
    const quint64 userRevision = m_userRevision;
    // The worker fills the result in place: awaiting a typed future takes its result, and two may wait here.
    auto result = std::make_shared<Built>();
    QFuture<void> future = runOn<void>(
        m_worker, [result, dictionaries = m_dictionaries, shared = std::move(entries), cached = m_readings]() mutable {
            DictionaryEntryList own(shared.cbegin(), shared.cend());
            // Lets go of the caller's list as soon as its elements are copied, not at the end of a
            // long build.
            shared = DictionaryEntryList();
            dictionaries->load();
            Built& built = *result;
            built.readings.reserve(own.size());
            for (const DictionaryEntry& entry : std::as_const(own)) {
                const auto found = cached.constFind(entry.id());
                const WordReadings* r = found == cached.cend() ? nullptr : &*found;
                if (isCurrent(r, entry)) {
                    built.readings.insert(entry.id(), *r);
                } else {
                    // An edited word gets new computed readings but keeps the one its user typed.
                    built.readings.insert(entry.id(), computed(*dictionaries, entry, r ? r->userReading : QString()));
                    built.changed = true;
                }
            }
            // Readings of words that are gone leave the cache.
            built.changed = built.changed || built.readings.size() != cached.size();
            built.index = std::make_shared<const ReadingSearchIndex>(
                ReadingSearchIndex::build(std::move(own), built.readings, *dictionaries));
        });
    m_building = future;
    m_buildingResult = result;
    m_buildingRevision = revision;
    m_buildingUserRevision = userRevision;
    const std::weak_ptr<int> alive = m_alive;
    co_await future;
    if (alive.expired()) co_return std::shared_ptr<const ReadingSearchIndex>();
    // Copied, not moved, since another caller waiting on this build still reads the index from the
    // shared result.
    Built built = *result;
    // A later call may have put its own build in these members; only this build's record is
    // cleared.
    if (m_building && m_building->isFinished() && m_buildingRevision == revision &&
        m_buildingUserRevision == userRevision) {
        m_building.reset();
        m_buildingResult.reset();
    }
    // If a reading was typed or a restore came during the build, adopting these readings would
    // bring back the old ones.
    if (userRevision == m_userRevision) {
        m_readings = std::move(built.readings);
        if (built.changed) persist();
    }
    // A build for revision 5 that ends when the index for 6 is held does not replace it, though
    // its caller still gets the index it asked for.
    if (!m_indexRevision || revision >= *m_indexRevision) {
        m_index = built.index;
        m_indexRevision = revision;
        m_indexUserRevision = userRevision;
    }
    co_return built.index;
}

// What is computed here goes to the caller only; m_readings receives it from a build in indexFor.
QCoro::Task<WordReadings> WordReadingsService::readingsOf(DictionaryEntry entry) {
    const bool loaded = co_await loadCache();
    if (!loaded) co_return WordReadings();
    const auto found = m_readings.constFind(entry.id());
    if (found != m_readings.cend() && isCurrent(&*found, entry)) co_return WordReadings(*found);
    const QString user = found == m_readings.cend() ? QString() : found->userReading;
    QFuture<WordReadings> future = runOn<WordReadings>(m_worker, [dictionaries = m_dictionaries, entry, user] {
        dictionaries->load();
        return computed(*dictionaries, entry, user);
    });
    const std::weak_ptr<int> alive = m_alive;
    WordReadings r = co_await future;
    if (alive.expired()) co_return r;
    // Looked up afresh, because the map may have changed during the wait and left the earlier
    // iterator invalid.
    const auto now = m_readings.constFind(entry.id());
    // The user may have typed a reading meanwhile.
    if (now != m_readings.cend()) r.userReading = now->userReading;
    co_return r;
}

QCoro::Task<> WordReadingsService::setUserReading(QString id, QString userReading) {
    if (!co_await loadCache()) co_return;
    userReading = userReading.trimmed();
    auto it = m_readings.find(id);
    if (it == m_readings.end()) {
        if (userReading.isEmpty()) co_return;
        // The computed readings follow with the next build; an empty hash marks them as not computed yet.
        it = m_readings.insert(id, WordReadings{});
    }
    // An unchanged text leaves m_userRevision alone, so the held index stays usable and nothing is
    // written.
    if (it->userReading == userReading) co_return;
    it->userReading = userReading;
    ++m_userRevision;
    persist();
}

// The pointer leads into m_readings and must not be kept across a change of the map or a co_await.
// The terms are not compared, so the readings may belong to earlier ones.
const WordReadings* WordReadingsService::cachedReadings(const QString& id) const {
    const auto found = m_readings.constFind(id);
    return found == m_readings.cend() ? nullptr : &*found;
}

QCoro::Task<> WordReadingsService::prepare(UserDictionaryRepository& words) {
    const std::weak_ptr<int> alive = m_alive;
    try {
        DictionaryEntryList list = co_await words.listAll();
        if (alive.expired()) co_return;
        // Read with no suspension after the list arrives; a change slipping in between would label
        // the old list with a newer number.
        const quint64 revision = words.revision();
        co_await indexFor(std::move(list), revision);
    } catch (const std::exception& e) {
        qCWarning(lcReadings, "the readings were not prepared: %s", e.what());
    }
}
