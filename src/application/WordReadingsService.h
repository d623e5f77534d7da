#pragma once

#include "application/ReadingDictionaries.h"
#include "application/ReadingSearchIndex.h"
#include "domain/DictionaryEntry.h"
#include "domain/UserDictionaryRepository.h"
#include "domain/WordReadingsRepository.h"

#include <QCoroTask>
#include <QFuture>
#include <QThreadPool>

#include <memory>
#include <optional>

// The readings of the user's words and the second-tier index built from them. Readings are computed on a
// worker for the words whose cached ones are missing or belong to other terms, and the cache is written
// whenever that changed it. All work on the dictionaries runs on one worker thread, one job after another.
class WordReadingsService final {
public:
    WordReadingsService(std::shared_ptr<ReadingDictionaries> dictionaries, WordReadingsRepository& store);
    ~WordReadingsService();
    Q_DISABLE_COPY_MOVE(WordReadingsService)

    // Starts reading the dictionaries and the cache on the worker, without waiting.
    void warmUp();
    // Reads the word list and builds its readings and index, for a start of the run that leaves the first search
    // by reading nothing to wait for. Failures only go to the log.
    QCoro::Task<> prepare(UserDictionaryRepository& words);

    // The index for `entries` as of the store's `revision`, building it first when it stands for another one.
    // None when the service was destroyed while the index was being built: the caller must not touch it then.
    QCoro::Task<std::shared_ptr<const ReadingSearchIndex>> indexFor(DictionaryEntryList entries, quint64 revision);

    // The readings of one word, computed when the cache has none for its present terms.
    QCoro::Task<WordReadings> readingsOf(DictionaryEntry entry);

    // Keeps what the user typed in the "読み" field (an empty text removes their reading) and writes the cache
    // without waiting for it.
    QCoro::Task<> setUserReading(QString id, QString userReading);

    // A restore put its own readings in the store: those held here, and any build under way, are of before it.
    // The next use reads the store again.
    void forgetForRestore();

    const ReadingDictionaries& dictionaries() const { return *m_dictionaries; }
    // The readings the last build computed or the cache held for the word; none when there are none yet.
    const WordReadings* cachedReadings(const QString& id) const;

    // Blocks until the worker is idle; for tests and benchmarks.
    void waitForWorker();

private:
    struct Built {
        std::shared_ptr<const ReadingSearchIndex> index;
        WordReadingsMap readings;
        bool changed = false;
    };

    // False when the service was destroyed while the cache was on its way.
    QCoro::Task<bool> loadCache();
    void persist();
    QCoro::Task<> writeQueued();

    // Expires with the service, so that a coroutine resumed by a worker's future after that knows.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::shared_ptr<ReadingDictionaries> m_dictionaries;
    WordReadingsRepository& m_store;
    QThreadPool m_worker;
    std::optional<QFuture<void>> m_cacheLoad;
    bool m_cacheLoaded = false;
    // Bumped by a restore, so that a read of the store begun before it is read again.
    quint64 m_generation = 0;
    WordReadingsMap m_readings;
    bool m_saving = false;
    bool m_saveAgain = false;
    // Bumped by every user reading, so that a build begun before one does not win over it.
    quint64 m_userRevision = 0;
    std::shared_ptr<const ReadingSearchIndex> m_index;
    std::optional<quint64> m_indexRevision;
    quint64 m_indexUserRevision = 0;
    std::optional<QFuture<void>> m_building;
    std::shared_ptr<const Built> m_buildingResult;
    quint64 m_buildingRevision = 0;
    quint64 m_buildingUserRevision = 0;
};
