/*
 * Checks the search history from its stored JSON up to the live list. SearchHistoryStore reads and
 * writes one preferences value and keeps at most 100 records in it, while SearchHistoryNotifier
 * loads that value in the background and offers record, remove and clear. Tests seed the
 * preferences, build a notifier, wait for its tasks and compare both its state and what a fresh
 * store reads. Recording matches keywords loosely, ignoring case and outer spaces, while removing
 * needs an exact match. Operations issued before the load wait for it, and a read that fails must
 * never lead to the stored history being overwritten.
 */
#include "domain/AppException.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SearchHistoryStore.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Must equal the key SearchHistoryStore uses, since tests plant raw text under it and compare what
// is stored there.
const QString key = u"search_history_v1"_s;

class FixedClock final : public Clock {
public:
    // The last field, 10011 microseconds, shows up as .010011 in the saved text, so dropping
    // either the milliseconds or the microseconds would be noticed.
    qint64 micros = LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 10011)->toMicrosecondsSinceEpoch();
    qint64 nowMicrosecondsSinceEpoch() const override { return micros; }
};

// Preferences that fail their next `failingReads` reads, as an unreadable preferences file would.
class UnreliableReadStore final : public KeyValueStore {
public:
    // Tests seed and inspect this store directly, so that doing so uses up no failure and leaves
    // readsDone alone.
    InMemoryKeyValueStore backing;
    int failingReads = 0;
    int readsDone = 0;

    QCoro::Task<std::optional<QString>> read(QString readKey) override {
        // Settled before the first suspension, so two overlapping reads cannot both take the same
        // failure.
        const bool fail = failingReads > 0;
        if (fail) --failingReads;
        std::optional<QString> value = co_await backing.read(readKey);
        // Counts failed reads as well, which lets a test wait for a load that ends in an error.
        ++readsDone;
        if (fail) throw StorageException(u"読み込みに失敗しました"_s);
        co_return value;
    }
    QCoro::Task<> write(QString writeKey, QString value) override {
        return backing.write(std::move(writeKey), std::move(value));
    }
    QCoro::Task<> remove(QString removeKey) override { return backing.remove(std::move(removeKey)); }
};

// The query is kept exactly as given, with its case and outer spaces, and is also the single term.
SearchHistoryEntry keyword(const QString& query) {
    return SearchHistoryEntry(query, 1, {query}, *LocalDateTime::parse(u"2024-01-01T00:00:00.000"_s));
}

QStringList queriesOf(const SearchHistoryList& list) {
    QStringList queries;
    for (const auto& entry : list) queries.append(entry.query());
    return queries;
}

// Saves through the store and not through record, so the stored list can hold padded or repeated
// keywords that record would have merged. The save counts as one write of the key.
void storeKeywords(KeyValueStore& prefs, const QStringList& queries) {
    SearchHistoryList list;
    for (const QString& q : queries) list.append(keyword(q));
    SearchHistoryStore store(prefs);
    testing::waitFor(store.save(list));
}

// What a fresh run would read.
QStringList storedQueries(KeyValueStore& prefs) {
    SearchHistoryStore store(prefs);
    return queriesOf(testing::waitFor(store.load()));
}

// The spy belongs to the caller, who must attach it before the load can finish and can go on
// counting signals with it afterwards.
bool waitForLoad(QSignalSpy& changed) {
    return testing::waitUntil([&] { return changed.count() >= 1; });
}

}  // namespace

class TestSearchHistory : public QObject {
    Q_OBJECT

private slots:
    void loadsTheStoredRecordsInOrder() {
        InMemoryKeyValueStore prefs;
        // The second record has no resultCount and no topLang1s, and its date uses a space and no
        // seconds. It must still load, with a count of 0.
        prefs.setValue(
            key,
            uR"([{"query":"炊飯器","resultCount":2,"topLang1s":["炊飯器","炊飯"],)"
            uR"("searchedAt":"2024-05-06T07:08:09.010"},{"query":"Apple","searchedAt":"2024-05-05 10:00"}])"_s);
        SearchHistoryStore store(prefs);
        const SearchHistoryList list = testing::waitFor(store.load());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].query(), u"炊飯器"_s);
        QCOMPARE(list[0].resultCount(), 2);
        QCOMPARE(list[0].topLang1s(), (QStringList{u"炊飯器"_s, u"炊飯"_s}));
        // The stored fraction .010 is 10 milliseconds, which is 10000 microseconds.
        QCOMPARE(list[0].searchedAt(), *LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 10000));
        QCOMPARE(list[1].query(), u"Apple"_s);
        QCOMPARE(list[1].resultCount(), 0);
        QCOMPARE(list[1].searchedAt(), *LocalDateTime::fromFields(2024, 5, 5, 10, 0));
    }

    void malformedValuesReadAsEmptyAndAreOverwritten_data() {
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<QString>("stored");

        // Has only the two fields a record needs, so in the rows that combine it with something
        // else the other part is the defect.
        const QString valid = uR"({"query":"old","searchedAt":"2024-05-06T07:08:09.010"})"_s;
        QTest::newRow("no value") << false << QString();
        QTest::newRow("an empty text") << true << u""_s;
        QTest::newRow("a text that is not JSON") << true << u"not json"_s;
        QTest::newRow("a cut-off array") << true << u"[%1"_s.arg(valid);
        QTest::newRow("a JSON object instead of an array") << true << valid;
        QTest::newRow("JSON null") << true << u"null"_s;
        // One bad element makes the whole list read as empty; the valid record before it is not
        // rescued.
        QTest::newRow("an array holding a number after a valid record") << true << u"[%1,1]"_s.arg(valid);
        QTest::newRow("a record without searchedAt after a valid one")
            << true << u"[%1,{\"query\":\"x\"}]"_s.arg(valid);
        // The count has to be a whole number. The record is complete otherwise.
        QTest::newRow("a record with a resultCount of 2.5")
            << true << uR"([{"query":"x","resultCount":2.5,"searchedAt":"2024-05-06T07:08:09.010"}])"_s;
        // Well-formed JSON, as the brackets balance, but the depth would exhaust the stack of a
        // parser or destructor that recurses without a limit.
        QTest::newRow("arrays nested a hundred thousand deep")
            << true << QString(100'000, u'[') + QString(100'000, u']');
    }

    void malformedValuesReadAsEmptyAndAreOverwritten() {
        QFETCH(bool, hasValue);
        QFETCH(QString, stored);
        InMemoryKeyValueStore prefs;
        if (hasValue) prefs.setValue(key, stored);
        QCOMPARE(storedQueries(prefs), QStringList());

        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        // Recording on top of an unusable value must succeed and replace it. The keyword "old"
        // from the rows must not come back.
        testing::waitFor(history.record(u"new"_s, 0, {}));
        QCOMPARE(queriesOf(history.state()), QStringList{u"new"_s});
        QCOMPARE(storedQueries(prefs), QStringList{u"new"_s});
    }

    void savesTheFirst100RecordsAsCompactJson() {
        InMemoryKeyValueStore prefs;
        SearchHistoryStore store(prefs);
        testing::waitFor(store.save({SearchHistoryEntry(u"炊飯器"_s, 3, {u"炊飯器"_s, u"炊飯"_s},
                                                        *LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 10011))}));
        QCOMPARE(
            prefs.value(key),
            uR"([{"query":"炊飯器","resultCount":3,"topLang1s":["炊飯器","炊飯"],"searchedAt":"2024-05-06T07:08:09.010011"}])"_s);

        SearchHistoryList many;
        // Makes k0 to k100, 101 records. The save keeps the front of the list, so k100 is the one
        // left out.
        for (int i = 0; i < 101; ++i) many.append(keyword(u"k%1"_s.arg(i)));
        testing::waitFor(store.save(many));
        const QStringList stored = storedQueries(prefs);
        QCOMPARE(stored.size(), 100);
        QCOMPARE(stored.first(), u"k0"_s);
        QCOMPARE(stored.last(), u"k99"_s);
    }

    void startsEmptyAndShowsTheStoredHistoryOnceRead() {
        InMemoryKeyValueStore prefs;
        storeKeywords(prefs, {u"b"_s, u"a"_s});
        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        QSignalSpy changed(&history, &SearchHistoryNotifier::changed);
        // The constructor must return before the history is read, so the state starts empty and
        // the stored records arrive with a signal.
        QVERIFY(history.state().isEmpty());
        QVERIFY(waitForLoad(changed));
        QCOMPARE(queriesOf(history.state()), (QStringList{u"b"_s, u"a"_s}));
        // The load is announced once, not once per record.
        QCOMPARE(changed.count(), 1);
    }

    void recordingPutsTheKeywordFirstOnce_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // The padded text is trimmed to "apple", which matches "Apple" without regard to case. The
        // old record goes and the new spelling stays.
        QTest::newRow("Apple then a padded apple leaves one apple")
            << QStringList{u"Apple"_s} << u" apple "_s << QStringList{u"apple"_s};
        QTest::newRow("a new keyword goes in front of the others")
            << QStringList{u"b"_s, u"a"_s} << u"c"_s << QStringList{u"c"_s, u"b"_s, u"a"_s};
        QTest::newRow("an earlier keyword moves to the front")
            << QStringList{u"b"_s, u"a"_s, u"c"_s} << u"a"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
        // The first and third records are both the same keyword as "Apple" once trimmed and
        // compared without case. Both are removed, "pear" stays, and the new record goes in front.
        QTest::newRow("stored records with other case and outer spaces are the same keyword")
            << QStringList{u"  APPLE\t"_s, u"pear"_s, u"apple"_s} << u"Apple"_s << QStringList{u"Apple"_s, u"pear"_s};
        QTest::newRow("ideographic spaces at the ends are trimmed")
            << QStringList{u"りんご"_s} << u"\u3000りんご\u3000"_s << QStringList{u"りんご"_s};
        // Only the ends are trimmed. Two spaces inside do not equal one, so both records remain.
        QTest::newRow("other inner spacing is another keyword")
            << QStringList{u"ice cream"_s} << u"ice  cream"_s << QStringList{u"ice  cream"_s, u"ice cream"_s};
    }

    void recordingPutsTheKeywordFirstOnce() {
        QFETCH(QStringList, existing);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        InMemoryKeyValueStore prefs;
        storeKeywords(prefs, existing);
        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        QSignalSpy changed(&history, &SearchHistoryNotifier::changed);
        // Waiting here makes the load's signal come first, which the count at the end of the test
        // relies on.
        QVERIFY(waitForLoad(changed));

        testing::waitFor(history.record(query, 1, {}));
        QCOMPARE(queriesOf(history.state()), expected);
        QCOMPARE(storedQueries(prefs), expected);
        // One signal for the load and one for the recording. Removing the old record and inserting
        // the new one must not be announced separately.
        QCOMPARE(changed.count(), 2);
    }

    void recordingKeepsTheCountTheTermsAndTheTime() {
        InMemoryKeyValueStore prefs;
        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        testing::waitFor(history.record(u" 炊飯器 "_s, 7, {u"炊飯器"_s, u"炊飯"_s}));
        QCOMPARE(history.state().size(), 1);
        const SearchHistoryEntry& entry = history.state().first();
        // The padding is stripped before the record is made, so neither the state nor the stored
        // text contains it.
        QCOMPARE(entry.query(), u"炊飯器"_s);
        QCOMPARE(entry.resultCount(), 7);
        QCOMPARE(entry.topLang1s(), (QStringList{u"炊飯器"_s, u"炊飯"_s}));
        QCOMPARE(entry.searchedAt(), clock.now());
        QCOMPARE(
            prefs.value(key),
            uR"([{"query":"炊飯器","resultCount":7,"topLang1s":["炊飯器","炊飯"],"searchedAt":"2024-05-06T07:08:09.010011"}])"_s);
    }

    void recording101KeywordsKeepsTheNewest100AfterARestart() {
        InMemoryKeyValueStore prefs;
        FixedClock clock;
        {
            // The inner block ends the life of this store and its notifier. What the second
            // notifier shows can then come only from the preferences.
            SearchHistoryStore store(prefs);
            SearchHistoryNotifier history(store, clock);
            for (int i = 0; i <= 100; ++i) testing::waitFor(history.record(u"k%1"_s.arg(i), i, {}));
            // The limit of 100 applies to what is saved. The running list keeps all 101 until the
            // next start.
            QCOMPARE(history.state().size(), 101);
        }
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier restarted(store, clock);
        QSignalSpy changed(&restarted, &SearchHistoryNotifier::changed);
        QVERIFY(waitForLoad(changed));
        const QStringList queries = queriesOf(restarted.state());
        // Newest first, the list was k100 down to k0. The save cut off the last one, k0, leaving
        // k100 to k1.
        QCOMPARE(queries.size(), 100);
        QCOMPARE(queries.first(), u"k100"_s);
        QCOMPARE(queries.last(), u"k1"_s);
        QVERIFY(!queries.contains(u"k0"_s));
    }

    void removeDropsExactMatchesOnly_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // Removing does not fold case or trim as recording does, so an entry has to be named
        // exactly as it is stored.
        QTest::newRow("removing Apple keeps apple")
            << QStringList{u"apple"_s, u"Apple"_s} << u"Apple"_s << QStringList{u"apple"_s};
        QTest::newRow("removing needs the outer spaces too")
            << QStringList{u" Apple"_s, u"pear"_s} << u"Apple"_s << QStringList{u" Apple"_s, u"pear"_s};
        QTest::newRow("every exact match goes")
            << QStringList{u"Apple"_s, u"pear"_s, u"Apple"_s} << u"Apple"_s << QStringList{u"pear"_s};
    }

    void removeDropsExactMatchesOnly() {
        QFETCH(QStringList, existing);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        InMemoryKeyValueStore prefs;
        storeKeywords(prefs, existing);
        // Read after the seeding, so the difference at the end counts just the removal.
        const int writesBefore = prefs.writeCount(key);
        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        // Issued without waiting for the load; the removal has to apply to the stored records all
        // the same.
        testing::waitFor(history.remove(query));
        QCOMPARE(queriesOf(history.state()), expected);
        QCOMPARE(storedQueries(prefs), expected);
        // One write is expected in each row, including the one where nothing matches and the list
        // stays the same.
        QCOMPARE(prefs.writeCount(key), writesBefore + 1);
    }

    void clearStoresAnEmptyArray() {
        InMemoryKeyValueStore prefs;
        storeKeywords(prefs, {u"a"_s, u"b"_s});
        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        QSignalSpy changed(&history, &SearchHistoryNotifier::changed);
        QVERIFY(waitForLoad(changed));
        testing::waitFor(history.clear());
        QVERIFY(history.state().isEmpty());
        // Clearing stores an empty array and does not remove the key.
        QCOMPARE(prefs.value(key), u"[]"_s);
        QCOMPARE(changed.count(), 2);
    }

    void operationsIssuedBeforeTheLoadKeepTheStoredRecordsAndTheirOrder() {
        InMemoryKeyValueStore prefs;
        storeKeywords(prefs, {u"old1"_s, u"old2"_s});
        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        // The tasks are held and not awaited, so the three operations are issued while the history
        // is still unread.
        auto first = history.record(u"new"_s, 1, {});
        auto second = history.record(u"newer"_s, 1, {});
        auto third = history.remove(u"old2"_s);
        QVERIFY(history.state().isEmpty());
        testing::waitFor(std::move(first));
        testing::waitFor(std::move(second));
        testing::waitFor(std::move(third));
        // Starting from old1, old2, the first operation gives new, old1, old2, the second puts
        // newer in front, and the third drops old2. Operations applied before the load would lose
        // the old records or miss the removal.
        const QStringList expected{u"newer"_s, u"new"_s, u"old1"_s};
        QCOMPARE(queriesOf(history.state()), expected);
        QCOMPARE(storedQueries(prefs), expected);
    }

    void aFailedWriteFailsTheOperationAndKeepsTheChange() {
        InMemoryKeyValueStore prefs;
        storeKeywords(prefs, {u"old"_s});
        const QString before = *prefs.value(key);
        // Set after the seeding, which has to be able to write.
        prefs.failWrites = [](const QString&) { return true; };
        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(history.record(u"new"_s, 1, {})));
        // The keyword stays in the running list although the write failed and the caller got the
        // exception; storage still holds the old text.
        QCOMPARE(queriesOf(history.state()), (QStringList{u"new"_s, u"old"_s}));
        QCOMPARE(prefs.value(key), before);
    }

    void anUnreadableHistoryIsReadAgainRatherThanOverwritten() {
        UnreliableReadStore prefs;
        storeKeywords(prefs.backing, {u"old"_s});
        const QString before = *prefs.backing.value(key);
        // The load started by the constructor takes the first failure and the retry made by record
        // takes the second. The third read succeeds.
        prefs.failingReads = 2;
        FixedClock clock;
        SearchHistoryStore store(prefs);
        SearchHistoryNotifier history(store, clock);
        // Makes sure the first failure is used up before record is called, so that the call meets
        // the second one.
        QVERIFY(testing::waitUntil([&] { return prefs.readsDone == 1; }));
        QVERIFY(history.state().isEmpty());

        // The second read fails too: the change is refused instead of replacing what could not be read.
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(history.record(u"new"_s, 1, {})));
        QVERIFY(history.state().isEmpty());
        QCOMPARE(prefs.backing.value(key), before);

        // Now the stored record can be read, so the new keyword goes in front of it. The refused
        // recording left nothing behind, and "new" appears once.
        testing::waitFor(history.record(u"new"_s, 1, {}));
        QCOMPARE(queriesOf(history.state()), (QStringList{u"new"_s, u"old"_s}));
        QCOMPARE(storedQueries(prefs), (QStringList{u"new"_s, u"old"_s}));
    }
};

QTEST_GUILESS_MAIN(TestSearchHistory)
#include "tst_SearchHistory.moc"
