/*
 * Checks the saved sync URLs from their JSON form up to the live list. SavedUrlsStore turns one
 * preferences value into a list and back, and SavedUrlsNotifier loads that list in the background,
 * applies changes to it and writes the whole list after a change. Tests seed the preferences
 * through a separate store, build a notifier on them, wait for its tasks, then compare its state
 * with what a fresh store reads. Much of the code is about order: changes issued before the load
 * has finished must wait for it, and writes must land in the order of the changes. Malformed text
 * counts as an empty list, while a failed read is an error.
 */
#include "domain/AppException.h"
#include "domain/JsonText.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SavedUrlsStore.h"
#include "support/FakePlatform.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Must equal the key SavedUrlsStore uses, since tests plant raw text and count writes under it.
const QString key = u"saved_sync_urls_v1"_s;
const QString sheetA = u"https://docs.google.com/spreadsheets/d/AAA/edit"_s;
const QString sheetB = u"https://docs.google.com/spreadsheets/d/BBB/edit#gid=0"_s;

// A moment in March 2025. The last argument is the whole part below a second, so at(1, 8, 123000)
// is 08:00:00.123 on 1 March. The result is dereferenced unchecked, so the day and hour must be
// valid.
LocalDateTime at(int day, int hour = 10, int microsecond = 0) {
    return *LocalDateTime::fromFields(2025, 3, day, hour, 0, 0, microsecond);
}

// The import and export times stay unset, so a test can tell whether an operation filled them in.
SavedSyncUrl saved(const QString& id, const QString& url, const QString& title = u"単語帳"_s) {
    return SavedSyncUrl(id, title, url, at(1));
}

// Preferences that fail their next `failingReads` reads and keep every written value in order.
class RecordingStore final : public KeyValueStore {
public:
    // Tests seed and inspect this store directly when the access should not use up a failure or
    // show up in the records below.
    InMemoryKeyValueStore backing;
    int failingReads = 0;
    int readsDone = 0;
    // Holds values whose backing write has finished, in the order of finishing.
    QStringList written;

    QCoro::Task<std::optional<QString>> read(QString readKey) override {
        // Decided and counted down before the first suspension, so reads that overlap cannot share
        // one failure.
        const bool fail = failingReads > 0;
        if (fail) --failingReads;
        std::optional<QString> value = co_await backing.read(readKey);
        // Failed reads count too, because the count rises before the throw. Tests use it to wait
        // for a load that ends in an error.
        ++readsDone;
        if (fail) throw StorageException(u"読み込みに失敗しました"_s);
        co_return value;
    }
    QCoro::Task<> write(QString writeKey, QString value) override {
        // The value is recorded after the backing write, so a write that throws leaves no trace in
        // the list.
        co_await backing.write(writeKey, value);
        written.append(value);
    }
    // Not a coroutine: it hands on the task of the backing store, so nothing needs awaiting here.
    QCoro::Task<> remove(QString removeKey) override { return backing.remove(std::move(removeKey)); }
};

// Blocks until the list is saved. The save counts as one write of the key, which matters to tests
// that compare writeCount.
void store(KeyValueStore& prefs, const SavedSyncUrlList& list) {
    SavedUrlsStore urls(prefs);
    testing::waitFor(urls.save(list));
}

// What a fresh run would read.
SavedSyncUrlList stored(KeyValueStore& prefs) {
    SavedUrlsStore urls(prefs);
    return testing::waitFor(urls.load());
}

QStringList idsOf(const SavedSyncUrlList& list) {
    QStringList ids;
    for (const auto& record : list) ids.append(record.id());
    return ids;
}

// Call this straight after building the notifier, before anything lets events run. The spy sees
// only signals emitted after it is attached, so a load that had already finished would go
// unnoticed and the wait would fail.
bool waitForLoad(SavedUrlsNotifier& notifier) {
    QSignalSpy changed(&notifier, &SavedUrlsNotifier::changed);
    return testing::waitUntil([&] { return changed.count() >= 1; });
}

}  // namespace

class TestSavedUrls : public QObject {
    Q_OBJECT

private slots:
    void toJsonWritesAllSixKeysInOrder_data() {
        QTest::addColumn<SavedSyncUrl>("record");
        QTest::addColumn<QString>("json");

        // The two raw literals join into one string before the suffix and arg apply, so %1 in the
        // first piece is filled by the call after the second.
        QTest::newRow("a record never imported nor exported writes both times as null")
            << SavedSyncUrl(u"1741309500000000"_s, u"（タイトル未取得）"_s, sheetA, at(7, 9))
            << uR"({"id":"1741309500000000","title":"（タイトル未取得）","url":"%1",)"
               uR"("createdAt":"2025-03-07T09:00:00.000","lastImportedAt":null,"lastExportedAt":null})"_s.arg(sheetA);
        // The three times show the three forms: 123000 microseconds give .123, 123456 give
        // .123456, and zero gives .000. Milliseconds are therefore written even when they are
        // zero.
        QTest::newRow("microseconds are written only when they are not zero")
            << SavedSyncUrl(u"7"_s, u"HSK 4級"_s, sheetB, at(1, 8, 123000), at(2, 9, 123456), at(3, 10))
            << uR"({"id":"7","title":"HSK 4級","url":"%1","createdAt":"2025-03-01T08:00:00.123",)"
               uR"("lastImportedAt":"2025-03-02T09:00:00.123456","lastExportedAt":"2025-03-03T10:00:00.000"})"_s.arg(
                   sheetB);
    }

    void toJsonWritesAllSixKeysInOrder() {
        QFETCH(SavedSyncUrl, record);
        QFETCH(QString, json);
        QCOMPARE(jsonText::dump(record.toJson()), json);
        // Reading the JSON back must give an equal record, including times that were written as
        // null.
        QCOMPARE(SavedSyncUrl::fromJson(record.toJson()), record);
        InMemoryKeyValueStore prefs;
        store(prefs, {record});
        // The stored value must be exactly the record's own text in square brackets, with no
        // spaces added.
        QCOMPARE(prefs.value(key), u"["_s + json + u"]"_s);
    }

    void missingOrNullTimesReadAsNotYet_data() {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<bool>("exported");

        // The date and time are separated by a space and have no fraction, unlike what toJson
        // writes. The test expects this to read as at(1), 10:00 on 1 March.
        const QString head = uR"("id":"1","title":"t","url":"u","createdAt":"2025-03-01 10:00:00")"_s;
        QTest::newRow("both keys missing") << u"{%1}"_s.arg(head) << false << false;
        QTest::newRow("both keys null") << u"{%1,\"lastImportedAt\":null,\"lastExportedAt\":null}"_s.arg(head) << false
                                        << false;
        QTest::newRow("an import time and a missing export time")
            << u"{%1,\"lastImportedAt\":\"2025-03-02T10:00:00.000\"}"_s.arg(head) << true << false;
        QTest::newRow("a null import time and an export time")
            << u"{%1,\"lastImportedAt\":null,\"lastExportedAt\":\"2025-03-02T10:00:00\"}"_s.arg(head) << false << true;
    }

    void missingOrNullTimesReadAsNotYet() {
        QFETCH(QString, element);
        QFETCH(bool, imported);
        QFETCH(bool, exported);
        InMemoryKeyValueStore prefs;
        prefs.setValue(key, u"["_s + element + u"]"_s);
        const SavedSyncUrlList list = stored(prefs);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].createdAt(), at(1));
        QCOMPARE(list[0].lastImportedAt().has_value(), imported);
        QCOMPARE(list[0].lastExportedAt().has_value(), exported);
        // Both forms used in the rows, with and without .000, must give the same moment.
        if (imported) QCOMPARE(*list[0].lastImportedAt(), at(2));
        if (exported) QCOMPARE(*list[0].lastExportedAt(), at(2));

        // Saving writes a missing time back as null, never drops the key.
        store(prefs, list);
        const auto json = jsonText::parse(*prefs.value(key));
        QVERIFY(json && json->size() == 1);
        const auto& object = json->at(0);
        // The row with both keys missing starts with four keys, so saving has to add two.
        QCOMPARE(object.size(), std::size_t(6));
        QCOMPARE(object.at("lastImportedAt").is_null(), !imported);
        QCOMPARE(object.at("lastExportedAt").is_null(), !exported);
    }

    void malformedValuesReadAsEmptyAndStayUntilTheNextChange_data() {
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<QString>("value");

        // Lacks lastExportedAt, which is allowed. In the rows that put it in an array, the element
        // beside it is what spoils the value.
        const QString valid =
            uR"({"id":"1","title":"t","url":"u","createdAt":"2025-03-01T10:00:00.000","lastImportedAt":null})"_s;
        QTest::newRow("no value") << false << QString();
        QTest::newRow("an empty text") << true << u""_s;
        QTest::newRow("a text that is not JSON") << true << u"[{oops"_s;
        QTest::newRow("an object instead of an array") << true << valid;
        // One bad element is expected to empty the whole list, not just to be left out of it.
        QTest::newRow("a valid record next to one without createdAt")
            << true << u"[%1,{\"id\":\"2\",\"title\":\"t\",\"url\":\"u\"}]"_s.arg(valid);
        QTest::newRow("a valid record next to a number") << true << u"[%1,3]"_s.arg(valid);
        QTest::newRow("a numeric id") << true << uR"([{"id":1,"title":"t","url":"u","createdAt":"2025-03-01"}])"_s;
        QTest::newRow("a null title") << true << uR"([{"id":"1","title":null,"url":"u","createdAt":"2025-03-01"}])"_s;
        QTest::newRow("a createdAt that is no date")
            << true << uR"([{"id":"1","title":"t","url":"u","createdAt":"昨日"}])"_s;
        QTest::newRow("an import time that is no date")
            << true << uR"([{"id":"1","title":"t","url":"u","createdAt":"2025-03-01","lastImportedAt":"x"}])"_s;
        QTest::newRow("an export time that is a number")
            << true << uR"([{"id":"1","title":"t","url":"u","createdAt":"2025-03-01","lastExportedAt":5}])"_s;
    }

    void malformedValuesReadAsEmptyAndStayUntilTheNextChange() {
        QFETCH(bool, hasValue);
        QFETCH(QString, value);
        InMemoryKeyValueStore prefs;
        if (hasValue) prefs.setValue(key, value);
        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        // The notifier has to emit changed even when the load yields an empty list, or this wait
        // would fail.
        QVERIFY(waitForLoad(notifier));
        QVERIFY(notifier.state().isEmpty());
        // Loading must not tidy up storage. The unreadable text stays as it was until the user
        // makes a change.
        QCOMPARE(prefs.writeCount(key), 0);
        QCOMPARE(prefs.value(key).has_value(), hasValue);
        if (hasValue) QCOMPARE(*prefs.value(key), value);

        // The first change starts from the empty list, so what it writes replaces the malformed
        // value with a single record.
        testing::waitFor(notifier.upsertByUrl(sheetA, u"新しい表"_s));
        QCOMPARE(notifier.state().size(), 1);
        QCOMPARE(stored(prefs), notifier.state());
    }

    void upsertByUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("titles");
        // The position of a newly added record, or -1 when the URL was already saved and no record
        // is added.
        QTest::addColumn<int>("appendedIndex");

        // Stored before: "1" sheetA titled "A", "2" sheetB titled "B".
        QTest::newRow("a saved URL gets the new title in place")
            << sheetA << u"語彙"_s << QStringList{u"語彙"_s, u"B"_s} << -1;
        QTest::newRow("a saved URL with an empty title keeps the title empty")
            << sheetB << u""_s << QStringList{u"A"_s, u""_s} << -1;
        QTest::newRow("a new URL is appended with its title")
            << u"https://docs.google.com/spreadsheets/d/CCC"_s << u"新表"_s << QStringList{u"A"_s, u"B"_s, u"新表"_s}
            << 2;
        // A new record with an empty title gets the placeholder, whereas the row for sheetB
        // expects an existing record to take the empty title as it is.
        QTest::newRow("a new URL with an empty title is appended untitled")
            << u"https://docs.google.com/spreadsheets/d/CCC"_s << u""_s
            << QStringList{u"A"_s, u"B"_s, u"（タイトル未取得）"_s} << 2;
        // URLs are compared character by character, without trimming.
        QTest::newRow("a URL that differs only by a trailing space is new")
            << sheetA + u" "_s << u"別"_s << QStringList{u"A"_s, u"B"_s, u"別"_s} << 2;
    }

    void upsertByUrl() {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QStringList, titles);
        QFETCH(int, appendedIndex);
        InMemoryKeyValueStore prefs;
        // Has both times set, so the test would notice an upsert that rebuilt the record and lost
        // them.
        SavedSyncUrl first(u"1"_s, u"A"_s, sheetA, at(1), at(2), at(3));
        store(prefs, {first, saved(u"2"_s, sheetB, u"B"_s)});
        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        // Issued without waiting for the load. The stored records must still take part, or the
        // first two ids below would be missing.
        testing::waitFor(notifier.upsertByUrl(url, title));

        QStringList shown;
        for (const auto& record : notifier.state()) shown.append(record.title());
        QCOMPARE(shown, titles);
        QCOMPARE(idsOf(notifier.state()).mid(0, 2), (QStringList{u"1"_s, u"2"_s}));
        QCOMPARE(notifier.state()[0].lastImportedAt(), first.lastImportedAt());
        QCOMPARE(notifier.state()[0].lastExportedAt(), first.lastExportedAt());
        if (appendedIndex >= 0) {
            const SavedSyncUrl& added = notifier.state()[appendedIndex];
            // The id is the clock's microsecond count in decimal, and createdAt is that same
            // moment. Both comparisons rely on the clock giving the same reading here as it did
            // during the upsert.
            QCOMPARE(added.id(), QString::number(clock.nowMicrosecondsSinceEpoch()));
            QCOMPARE(added.url(), url);
            QCOMPARE(added.createdAt(), clock.now());
            QVERIFY(!added.lastImportedAt() && !added.lastExportedAt());
        }
        QCOMPARE(stored(prefs), notifier.state());
    }

    void lastTimesReachEveryRecordWithTheUrl_data() {
        QTest::addColumn<bool>("import");
        QTest::newRow("an import") << true;
        QTest::newRow("an export") << false;
    }

    void lastTimesReachEveryRecordWithTheUrl() {
        QFETCH(bool, import);
        InMemoryKeyValueStore prefs;
        store(prefs, {saved(u"1"_s, sheetA), saved(u"2"_s, sheetB), saved(u"3"_s, sheetA)});
        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        // The conditional operator evaluates one branch, so a single task is started per row.
        testing::waitFor(import ? notifier.updateLastImportedAt(sheetA) : notifier.updateLastExportedAt(sheetA));

        const SavedSyncUrlList& list = notifier.state();
        QCOMPARE(idsOf(list), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        // Indexes 0 and 2 share sheetA, so both must be stamped, while index 1 holds sheetB and
        // must stay untouched.
        for (int i : {0, 2}) {
            QCOMPARE(import ? list[i].lastImportedAt() : list[i].lastExportedAt(), clock.now());
            // An import must leave the export time unset, and the other way round.
            QVERIFY(!(import ? list[i].lastExportedAt() : list[i].lastImportedAt()));
            QCOMPARE(list[i].title(), u"単語帳"_s);
            QCOMPARE(list[i].createdAt(), at(1));
        }
        QVERIFY(!list[1].lastImportedAt() && !list[1].lastExportedAt());
        QCOMPARE(stored(prefs), list);
    }

    void changesForUnknownIdsOrUrlsStillWriteTheUnchangedList() {
        InMemoryKeyValueStore prefs;
        const SavedSyncUrlList before{saved(u"1"_s, sheetA), saved(u"2"_s, sheetB)};
        store(prefs, before);
        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        testing::waitFor(notifier.remove(u"9"_s));
        testing::waitFor(notifier.updateTitle(u"9"_s, u"x"_s));
        testing::waitFor(notifier.updateLastImportedAt(u"https://example.com/"_s));
        // One write comes from seeding the list and three from the operations that matched
        // nothing: 1 + 3 = 4. An operation is thus expected to write even when the list is
        // unchanged.
        QCOMPARE(prefs.writeCount(key), 4);
        QCOMPARE(notifier.state(), before);
        QCOMPARE(stored(prefs), before);
    }

    void removeAndUpdateTitleAndUrlKeepTheOrderAndTheOtherFields() {
        InMemoryKeyValueStore prefs;
        // The times differ from each other and from createdAt, so swapped or reset fields would
        // show.
        const SavedSyncUrl edited(u"2"_s, u"B"_s, sheetB, at(1), at(4), at(5));
        // The id "1" occurs twice, first and last. Removing it must drop both records and leave
        // "2" and "3" in their order.
        store(prefs, {saved(u"1"_s, sheetA), edited, saved(u"3"_s, sheetA), saved(u"1"_s, sheetB)});
        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        const QString newUrl = u"https://docs.google.com/spreadsheets/d/NEW/edit"_s;
        testing::waitFor(notifier.updateTitleAndUrl(u"2"_s, u"改名"_s, newUrl));
        testing::waitFor(notifier.remove(u"1"_s));

        QCOMPARE(idsOf(notifier.state()), (QStringList{u"2"_s, u"3"_s}));
        QCOMPARE(notifier.state()[0], SavedSyncUrl(u"2"_s, u"改名"_s, newUrl, at(1), at(4), at(5)));
        QCOMPARE(stored(prefs), notifier.state());
    }

    void changesIssuedBeforeTheLoadKeepTheStoredRecordsAndTheirOrder() {
        InMemoryKeyValueStore prefs;
        store(prefs, {saved(u"1"_s, sheetA, u"A"_s)});
        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        // The three tasks are held in variables and not awaited yet, so all of them are issued
        // before the load can finish.
        auto first = notifier.upsertByUrl(sheetB, u"B"_s);
        auto second = notifier.upsertByUrl(sheetA, u"A2"_s);
        auto third = notifier.updateLastExportedAt(sheetB);
        // A change must not appear on a list that is still unread; it waits for the stored
        // records.
        QVERIFY(notifier.state().isEmpty());
        testing::waitFor(std::move(first));
        testing::waitFor(std::move(second));
        testing::waitFor(std::move(third));

        // The stored list is A. The first change makes it A, B, the second retitles A to A2 in
        // place, and the third stamps B. Run earlier, the third would find no record with sheetB
        // and the export time would be missing.
        const SavedSyncUrlList& list = notifier.state();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].title(), u"A2"_s);
        QCOMPARE(list[1].url(), sheetB);
        QCOMPARE(list[1].lastExportedAt(), clock.now());
        QCOMPARE(stored(prefs), list);
    }

    void writesLandInTheOrderOfTheChangesAndEachOperationWaitsForItsOwn() {
        RecordingStore prefs;
        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        // With the load done, the changes below can reach the state during the calls themselves.
        QVERIFY(waitForLoad(notifier));

        auto adding = notifier.add(saved(u"1"_s, sheetA));
        auto renaming = notifier.updateTitle(u"1"_s, u"改名"_s);
        auto removing = notifier.remove(u"1"_s);
        // The state follows at once; nothing has been written yet.
        QVERIFY(notifier.state().isEmpty());
        QVERIFY(prefs.written.isEmpty());

        testing::waitFor(std::move(adding));
        // At least one and not exactly one, because later writes may have landed as well by the
        // time the first task ends.
        QVERIFY(prefs.written.size() >= 1);
        QVERIFY(prefs.written[0].contains(u"単語帳"_s));
        testing::waitFor(std::move(renaming));
        QVERIFY(prefs.written.size() >= 2);
        QVERIFY(prefs.written[1].contains(u"改名"_s));
        testing::waitFor(std::move(removing));
        // Three changes make three writes. Merging them into one write of the final list would
        // break this.
        QCOMPARE(prefs.written.size(), 3);
        QCOMPARE(prefs.written[2], u"[]"_s);
        QCOMPARE(*prefs.backing.value(key), u"[]"_s);
    }

    void aFailedWriteFailsTheOperationAndKeepsTheChange() {
        InMemoryKeyValueStore prefs;
        store(prefs, {saved(u"1"_s, sheetA)});
        const QString before = *prefs.value(key);
        // Set after the seeding, which needs a working write.
        prefs.failWrites = [](const QString&) { return true; };
        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(notifier.add(saved(u"2"_s, sheetB))));
        // The state keeps the new record although storage does not have it, so the two differ
        // after a failed write.
        QCOMPARE(idsOf(notifier.state()), (QStringList{u"1"_s, u"2"_s}));
        QCOMPARE(prefs.value(key), before);
    }

    void unreadablePreferencesAreAnErrorRatherThanAnEmptyList() {
        RecordingStore prefs;
        store(prefs.backing, {saved(u"1"_s, sheetA)});
        const QString before = *prefs.backing.value(key);
        // Three reads use these up: the direct load on the next line, the notifier's own load, and
        // the retry made by the first upsert. The fourth read succeeds.
        prefs.failingReads = 3;
        // A failed read must throw here. Treated like malformed text it would look like an empty
        // list, and the next change would wipe the stored records.
        QVERIFY_THROWS_EXCEPTION(StorageException, stored(prefs));

        FakeClock clock;
        SavedUrlsStore urls(prefs);
        SavedUrlsNotifier notifier(urls, clock);
        // The direct load brought the count to 1 and the notifier's load brings it to 2. Waiting
        // for that makes the upsert below meet the third failure, not the second.
        QVERIFY(testing::waitUntil([&] { return prefs.readsDone == 2; }));
        // The read is tried again for the change and fails again: nothing overwrites what could not be read.
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(notifier.upsertByUrl(sheetB, u"B"_s)));
        QVERIFY(notifier.state().isEmpty());
        QCOMPARE(prefs.backing.value(key), before);

        // This retry can read the stored record, so the result is that record plus the new one.
        // The upsert that was refused must not turn up as well.
        testing::waitFor(notifier.upsertByUrl(sheetB, u"B"_s));
        QCOMPARE(notifier.state().size(), 2);
        QCOMPARE(stored(prefs), notifier.state());
    }
};

QTEST_GUILESS_MAIN(TestSavedUrls)
#include "tst_SavedUrls.moc"
