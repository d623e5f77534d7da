/*
 * Checks how library search options travel between a key-value store and LibrarySearchOptions,
 * running each coroutine to its end with testing::waitFor. Loading is expected to be forgiving: a
 * missing, malformed or unreadable value gives the defaults. Saving is strict, since a failed
 * write must reach the caller. Search by reading lives under a key of its own, so both keys are
 * set and read side by side here.
 */
#include "domain/AppException.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString key = u"library_search_options_v1"_s;

// Preferences that cannot be read at all.
class UnreadableStore final : public KeyValueStore {
public:
    // The co_return behind the throw is never reached, but it makes this function a coroutine. The
    // exception is therefore kept in the task and rethrown where the task is awaited, not at the
    // call.
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw StorageException(u"読み込みに失敗しました"_s);
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

// Comparing the JSON text lets a failed QCOMPARE print both sets of options in full.
QString dumped(const LibrarySearchOptions& options) {
    return QString::fromStdString(options.toJson().dump());
}

}  // namespace

class TestLibrarySearchPrefsStore : public QObject {
    Q_OBJECT

private slots:
    void unusableValuesLoadAsTheDefaults_data() {
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<QString>("stored");

        QTest::newRow("no value") << false << QString();
        QTest::newRow("an empty text") << true << u""_s;
        QTest::newRow("a text that is not JSON") << true << u"matchMode=exact"_s;
        // The raw string ends at the )" after false, so the closing brace of the object is
        // missing.
        QTest::newRow("a cut-off object") << true << uR"({"matchMode":"exact","searchLang1":false)"_s;
        QTest::newRow("a JSON array") << true << uR"([{"matchMode":"exact"}])"_s;
        QTest::newRow("a JSON text") << true << uR"("exact")"_s;
        QTest::newRow("JSON null") << true << u"null"_s;
        // One flag of the wrong type makes the whole value unusable. searchMemo is true in the
        // defaults, so reading "no" as false would show up as a difference.
        QTest::newRow("a flag written as text") << true << uR"({"matchMode":"exact","searchMemo":"no"})"_s;
        // searchJapanese is the older name of searchLang1, which is true in the defaults; taking 0
        // for false would fail this row.
        QTest::newRow("an older key written as a number") << true << uR"({"searchJapanese":0})"_s;
        // The brackets balance, so this is well-formed JSON and the depth alone is the difficulty:
        // code that recursed once a level could run out of stack.
        QTest::newRow("objects nested a hundred thousand deep")
            << true << QString(100'000, u'[') + QString(100'000, u']');
    }

    void unusableValuesLoadAsTheDefaults() {
        QFETCH(bool, hasValue);
        QFETCH(QString, stored);
        InMemoryKeyValueStore prefs;
        if (hasValue) prefs.setValue(key, stored);
        LibrarySearchPrefsStore store(prefs);
        QCOMPARE(dumped(testing::waitFor(store.load())), dumped(LibrarySearchOptions::defaults));
    }

    // Here the read itself fails with a StorageException, which load() has to absorb.
    void anUnreadableStoreLoadsTheDefaults() {
        UnreadableStore prefs;
        LibrarySearchPrefsStore store(prefs);
        QCOMPARE(dumped(testing::waitFor(store.load())), dumped(LibrarySearchOptions::defaults));
    }

    // The older keys searchJapanese and searchChinese must arrive as searchLang1 and searchLang2.
    // searchCategory is absent from the stored text and has to come out as true.
    void loadsAValueWrittenByAnOlderVersion() {
        InMemoryKeyValueStore prefs;
        prefs.setValue(key,
                       uR"({"matchMode":"prefix","searchJapanese":false,"searchChinese":true,"searchMemo":false})"_s);
        LibrarySearchPrefsStore store(prefs);
        const LibrarySearchOptions options = testing::waitFor(store.load());
        QCOMPARE(options.matchMode(), LibraryMatchMode::prefix);
        QVERIFY(!options.searchLang1());
        QVERIFY(options.searchLang2());
        QVERIFY(!options.searchMemo());
        QVERIFY(options.searchCategory());
    }

    void savesCompactJsonThatLoadsBack() {
        InMemoryKeyValueStore prefs;
        LibrarySearchPrefsStore store(prefs);
        const LibrarySearchOptions options = LibrarySearchOptions::defaults.copyWith(
            {.matchMode = LibraryMatchMode::exact, .searchLang2 = false, .showExternalLinks = false});
        testing::waitFor(store.save(options));
        // The text is compared as it stands, so the order of the keys and the lack of spaces count
        // as much as the values. searchReadings is not among the keys.
        QCOMPARE(prefs.value(key),
                 uR"({"matchMode":"exact","searchLang1":true,"searchLang2":false,"searchMemo":true,)"
                 uR"("searchCategory":true,"includeHokujiroWhenSearching":false,"showExternalLinks":false})"_s);
        QVERIFY(testing::waitFor(store.load()) == options);
    }

    void searchByReadingIsStoredBesideTheOptions_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("options stored by an older version read as on") << std::optional<QString>() << true;
        QTest::newRow("a stored false is off") << std::optional<QString>(u"false"_s) << false;
        QTest::newRow("a stored true is on") << std::optional<QString>(u"true"_s) << true;
        // "0" is not converted to false; a value that is not a boolean falls back to on.
        QTest::newRow("a value that is no boolean reads as on") << std::optional<QString>(u"0"_s) << true;
    }

    void searchByReadingIsStoredBesideTheOptions() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, expected);
        InMemoryKeyValueStore prefs;
        prefs.setValue(key, uR"({"matchMode":"prefix"})"_s);
        if (stored) prefs.setValue(u"library_search_readings_v1"_s, *stored);
        LibrarySearchPrefsStore store(prefs);
        QCOMPARE(testing::waitFor(store.loadSearchReadings()), expected);
        // The options must still load with the other key present or absent.
        QCOMPARE(testing::waitFor(store.load()).matchMode(), LibraryMatchMode::prefix);
    }

    void turningSearchByReadingOffLeavesTheOptionsValueAsItWas() {
        InMemoryKeyValueStore prefs;
        LibrarySearchPrefsStore store(prefs);
        // The options saved here differ from the defaults in searchReadings alone, and the stored
        // text must equal that of the defaults. Putting the flag into toJson() would break this.
        const LibrarySearchOptions off = LibrarySearchOptions::defaults.copyWith({.searchReadings = false});
        testing::waitFor(store.save(off));
        testing::waitFor(store.saveSearchReadings(false));
        QCOMPARE(prefs.value(key), QString::fromStdString(LibrarySearchOptions::defaults.toJson().dump()));
        QCOMPARE(prefs.value(u"library_search_readings_v1"_s), u"false"_s);
        QVERIFY(!testing::waitFor(store.loadSearchReadings()));
    }

    void aFailedSaveFails() {
        InMemoryKeyValueStore prefs;
        // The predicate returns true whatever key it is given, so the write is refused and nothing
        // may be left under the key.
        prefs.failWrites = [](const QString&) { return true; };
        LibrarySearchPrefsStore store(prefs);
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(store.save(LibrarySearchOptions::defaults)));
        QCOMPARE(prefs.value(key), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestLibrarySearchPrefsStore)
#include "tst_LibrarySearchPrefsStore.moc"
