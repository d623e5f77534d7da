/*
 * Runs the AI answer history against an in-memory preferences store, from raw JSON text up to the
 * list the notifier exposes. The tests work at two levels: AiHistoryStore alone, for parsing, the
 * JSON format and the 50-record cut, and AiHistoryNotifier on top of it, for ordering, change
 * signals and failures. The notifier starts loading by itself when built, so a test either waits
 * for its changed signal or issues operations that must queue behind that load. Results are
 * checked twice, in the notifier's state and by reading the preferences back through a new store.
 */
#include "domain/AppException.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/AiHistoryStore.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Has to equal the key AiHistoryStore uses, because tests plant raw text under it and inspect what
// was saved there.
const QString key = u"ai_history_v1"_s;

// Preferences that fail their next `failingReads` reads, as an unreadable preferences file would.
class UnreliableReadStore final : public KeyValueStore {
public:
    InMemoryKeyValueStore backing;
    int failingReads = 0;
    // Counts failed reads too, so a test can wait until a read that throws has run its course.
    int readsDone = 0;

    QCoro::Task<std::optional<QString>> read(QString readKey) override {
        // The failure is claimed before the coroutine can suspend, so two overlapping reads could
        // not both use up the same one.
        const bool fail = failingReads > 0;
        if (fail) --failingReads;
        std::optional<QString> value = co_await backing.read(readKey);
        ++readsDone;
        if (fail) throw StorageException(u"読み込みに失敗しました"_s);
        co_return value;
    }
    QCoro::Task<> write(QString writeKey, QString value) override {
        return backing.write(std::move(writeKey), std::move(value));
    }
    QCoro::Task<> remove(QString removeKey) override { return backing.remove(std::move(removeKey)); }
};

// The creation time is the same for each record, so the order a test sees comes from list position
// and not from dates.
AiHistoryEntry answer(const QString& id, const QString& word = u"电锅"_s) {
    return AiHistoryEntry(id, word, u"答え"_s, *LocalDateTime::parse(u"2024-01-01T00:00:00.000"_s));
}

QStringList idsOf(const AiHistoryList& list) {
    QStringList ids;
    for (const auto& entry : list) ids.append(entry.id());
    return ids;
}

// Seeds the preferences through a store of its own, before the objects under test exist. The ids
// are saved in the given order, which the notifier treats as newest first.
void storeAnswers(KeyValueStore& prefs, const QStringList& ids) {
    AiHistoryList list;
    for (const QString& id : ids) list.append(answer(id));
    AiHistoryStore store(prefs);
    testing::waitFor(store.save(list));
}

// What a fresh run would read.
QStringList storedIds(KeyValueStore& prefs) {
    AiHistoryStore store(prefs);
    return idsOf(testing::waitFor(store.load()));
}

// The spy must be attached before the event loop runs again, or the signal that ends the initial
// load is missed and this wait times out.
bool waitForLoad(QSignalSpy& changed) {
    return testing::waitUntil([&] { return changed.count() >= 1; });
}

}  // namespace

class TestAiHistory : public QObject {
    Q_OBJECT

private slots:
    void loadSkipsElementsThatAreNotObjects() {
        InMemoryKeyValueStore prefs;
        // Six elements, of which one is an object; the other five must be dropped without spoiling
        // it. In these raw literals \n is a JSON escape, which parsing turns into a real line
        // break.
        prefs.setValue(key,
                       uR"([1,{"id":"1715000000000123","word":"电锅","response":"一行目\n二行目",)"
                       uR"("createdAt":"2024-05-06T07:08:09.010011"},"text",null,[],true])"_s);
        AiHistoryStore store(prefs);
        const AiHistoryList list = testing::waitFor(store.load());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].id(), u"1715000000000123"_s);
        QCOMPARE(list[0].word(), u"电锅"_s);
        QCOMPARE(list[0].response(), u"一行目\n二行目"_s);
        // The fraction .010011 is 10011 microseconds, so no digit beyond the milliseconds may be
        // lost.
        QCOMPARE(list[0].createdAt(), *LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 10011));
    }

    void malformedValuesReadAsEmptyAndAreOverwritten_data() {
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<QString>("stored");

        const QString valid = uR"({"id":"1","word":"w","response":"r","createdAt":"2024-05-06T07:08:09.010"})"_s;
        // Leaves the key unset, which is a different case from the stored empty text in the next
        // row.
        QTest::newRow("no value") << false << QString();
        QTest::newRow("an empty text") << true << u""_s;
        QTest::newRow("a text that is not JSON") << true << u"{oops"_s;
        QTest::newRow("a cut-off array") << true << u"[%1,"_s.arg(valid);
        QTest::newRow("a JSON object instead of an array") << true << valid;
        // One malformed object discards the whole list, the valid record before it included,
        // whereas elements that are not objects are merely skipped.
        QTest::newRow("a record without word after a valid one")
            << true << u"[%1,{\"id\":\"2\",\"response\":\"r\",\"createdAt\":\"2024-05-06T07:08:09.010\"}]"_s.arg(valid);
        QTest::newRow("a record whose createdAt is no date")
            << true << uR"([{"id":"1","word":"w","response":"r","createdAt":"later"}])"_s;
        QTest::newRow("a record with a numeric id")
            << true << uR"([{"id":1,"word":"w","response":"r","createdAt":"2024-05-06T07:08:09.010"}])"_s;
        // The brackets balance, so depth is the sole difficulty: the load has to end with an empty
        // list instead of exhausting the stack.
        QTest::newRow("arrays nested a hundred thousand deep")
            << true << QString(100'000, u'[') + QString(100'000, u']');
    }

    void malformedValuesReadAsEmptyAndAreOverwritten() {
        QFETCH(bool, hasValue);
        QFETCH(QString, stored);
        InMemoryKeyValueStore prefs;
        if (hasValue) prefs.setValue(key, stored);
        QCOMPARE(storedIds(prefs), QStringList());

        AiHistoryStore store(prefs);
        AiHistoryNotifier history(store);
        // Waiting for the add also covers the initial load, since the add runs after it. The
        // unusable text counts as an empty history and may therefore be replaced.
        testing::waitFor(history.add(answer(u"new"_s)));
        QCOMPARE(idsOf(history.state()), QStringList{u"new"_s});
        QCOMPARE(storedIds(prefs), QStringList{u"new"_s});
    }

    void savesTheFirst50RecordsAsCompactJson() {
        InMemoryKeyValueStore prefs;
        AiHistoryStore store(prefs);
        testing::waitFor(store.save({AiHistoryEntry(u"1715000000000123"_s, u"电锅"_s, u"一行目\n二行目"_s,
                                                    *LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 10000))}));
        // Pins the exact text: field order, no spaces, the line break escaped again, and 10000
        // microseconds written as .010.
        QCOMPARE(
            prefs.value(key),
            uR"([{"id":"1715000000000123","word":"电锅","response":"一行目\n二行目","createdAt":"2024-05-06T07:08:09.010"}])"_s);

        AiHistoryList many;
        // Ids 0 to 50 make 51 records; saving cuts at the tail, so 0 to 49 remain.
        for (int i = 0; i < 51; ++i) many.append(answer(QString::number(i)));
        testing::waitFor(store.save(many));
        const QStringList stored = storedIds(prefs);
        QCOMPARE(stored.size(), 50);
        QCOMPARE(stored.first(), u"0"_s);
        QCOMPARE(stored.last(), u"49"_s);
    }

    void anAddIssuedRightAfterConstructionKeepsTheStoredRecords() {
        InMemoryKeyValueStore prefs;
        storeAnswers(prefs, {u"old1"_s, u"old2"_s});
        AiHistoryStore store(prefs);
        AiHistoryNotifier history(store);
        // The task is held without waiting, so the state is still empty on the next line. An add
        // that did not wait for the load would save "new" alone and lose both old records.
        auto adding = history.add(answer(u"new"_s));
        QVERIFY(history.state().isEmpty());
        testing::waitFor(std::move(adding));
        const QStringList expected{u"new"_s, u"old1"_s, u"old2"_s};
        QCOMPARE(idsOf(history.state()), expected);
        QCOMPARE(storedIds(prefs), expected);
    }

    void operationsIssuedBeforeTheLoadRunInTheirOrder() {
        InMemoryKeyValueStore prefs;
        storeAnswers(prefs, {u"old1"_s, u"old2"_s});
        AiHistoryStore store(prefs);
        AiHistoryNotifier history(store);
        // All three tasks exist before the first is awaited. From old1, old2 the list becomes a,
        // old1, old2, then a, old2, then b, a, old2.
        auto first = history.add(answer(u"a"_s));
        auto second = history.remove(u"old1"_s);
        auto third = history.add(answer(u"b"_s));
        testing::waitFor(std::move(first));
        testing::waitFor(std::move(second));
        testing::waitFor(std::move(third));
        const QStringList expected{u"b"_s, u"a"_s, u"old2"_s};
        QCOMPARE(idsOf(history.state()), expected);
        QCOMPARE(storedIds(prefs), expected);
    }

    void theSameWordAskedTwiceGivesTwoRecords() {
        InMemoryKeyValueStore prefs;
        AiHistoryStore store(prefs);
        AiHistoryNotifier history(store);
        QSignalSpy changed(&history, &AiHistoryNotifier::changed);
        QVERIFY(waitForLoad(changed));
        testing::waitFor(history.add(answer(u"1"_s, u"电锅"_s)));
        testing::waitFor(history.add(answer(u"2"_s, u"电锅"_s)));
        QCOMPARE(idsOf(history.state()), (QStringList{u"2"_s, u"1"_s}));
        QCOMPARE(storedIds(prefs), (QStringList{u"2"_s, u"1"_s}));
        // One signal for the load and one for each add.
        QCOMPARE(changed.count(), 3);
    }

    void removeDropsEveryRecordWithTheId() {
        InMemoryKeyValueStore prefs;
        // The id x is stored twice, on both sides of y, so stopping at the first match would leave
        // one behind.
        storeAnswers(prefs, {u"x"_s, u"y"_s, u"x"_s});
        AiHistoryStore store(prefs);
        AiHistoryNotifier history(store);
        testing::waitFor(history.remove(u"x"_s));
        QCOMPARE(idsOf(history.state()), QStringList{u"y"_s});
        QCOMPARE(storedIds(prefs), QStringList{u"y"_s});
    }

    void clearStoresAnEmptyArray() {
        InMemoryKeyValueStore prefs;
        storeAnswers(prefs, {u"x"_s, u"y"_s});
        AiHistoryStore store(prefs);
        AiHistoryNotifier history(store);
        testing::waitFor(history.clear());
        QVERIFY(history.state().isEmpty());
        // Clearing writes an empty array and does not remove the key.
        QCOMPARE(prefs.value(key), u"[]"_s);
    }

    void adding51AnswersKeepsTheNewest50AfterARestart() {
        InMemoryKeyValueStore prefs;
        {
            AiHistoryStore store(prefs);
            AiHistoryNotifier history(store);
            for (int i = 0; i <= 50; ++i) testing::waitFor(history.add(answer(QString::number(i))));
            // The limit applies when saving, not in memory: the running list holds 50 down to 0,
            // while the saved text ends at 1. The enclosing block destroys this first run before
            // the restart below.
            QCOMPARE(history.state().size(), 51);
        }
        AiHistoryStore store(prefs);
        AiHistoryNotifier restarted(store);
        QSignalSpy changed(&restarted, &AiHistoryNotifier::changed);
        QVERIFY(waitForLoad(changed));
        const QStringList ids = idsOf(restarted.state());
        QCOMPARE(ids.size(), 50);
        QCOMPARE(ids.first(), u"50"_s);
        QCOMPARE(ids.last(), u"1"_s);
    }

    void aFailedWriteFailsTheOperationAndKeepsTheChange() {
        InMemoryKeyValueStore prefs;
        storeAnswers(prefs, {u"old"_s});
        const QString before = *prefs.value(key);
        // Set after the seeding, which would otherwise fail as well.
        prefs.failWrites = [](const QString&) { return true; };
        AiHistoryStore store(prefs);
        AiHistoryNotifier history(store);
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(history.add(answer(u"new"_s))));
        // The new record stays visible in memory although the exception reached the caller and the
        // stored text is unchanged.
        QCOMPARE(idsOf(history.state()), (QStringList{u"new"_s, u"old"_s}));
        QCOMPARE(prefs.value(key), before);
    }

    void anUnreadableHistoryIsReadAgainRatherThanOverwritten() {
        UnreliableReadStore prefs;
        storeAnswers(prefs.backing, {u"old"_s});
        const QString before = *prefs.backing.value(key);
        // The first failure is used up by the load at construction, the second by the first add;
        // the third read succeeds.
        prefs.failingReads = 2;
        AiHistoryStore store(prefs);
        AiHistoryNotifier history(store);
        // Makes sure the construction load has taken its failure before the add is issued, so that
        // the add has to start a read of its own.
        QVERIFY(testing::waitUntil([&] { return prefs.readsDone == 1; }));
        QVERIFY(history.state().isEmpty());

        // The second read fails too: the change is refused instead of replacing what could not be read.
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(history.add(answer(u"new"_s))));
        QVERIFY(history.state().isEmpty());
        QCOMPARE(prefs.backing.value(key), before);

        // The refused add left nothing behind, so "new" appears once, in front of the record that
        // could finally be read.
        testing::waitFor(history.add(answer(u"new"_s)));
        QCOMPARE(idsOf(history.state()), (QStringList{u"new"_s, u"old"_s}));
        QCOMPARE(storedIds(prefs), (QStringList{u"new"_s, u"old"_s}));
    }
};

QTEST_GUILESS_MAIN(TestAiHistory)
#include "tst_AiHistory.moc"
