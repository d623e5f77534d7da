/*
 * Runs DictLinkSettingsNotifier against stores held in memory and checks what it shows, what it
 * stores and in which order. The notifier starts reading when it is constructed and shows the
 * defaults meanwhile; `update` changes the state first and the store later. Most tests therefore
 * call `drain` to let that first read finish before they act, while the ones about early updates
 * leave it pending on purpose. Expected and stored settings are compared as JSON text made by
 * `encoded`.
 */
#include "domain/AppException.h"
#include "domain/JsonText.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString key = u"dict_link_settings_v1"_s;

QString encoded(const DictLinkSettings& settings) {
    return jsonText::dump(settings.toJson());
}

// Preferences whose reads fail while `failingReads` lasts, as a file locked by another process would.
class UnreadableStore final : public KeyValueStore {
public:
    InMemoryKeyValueStore backing;
    // The largest int stands for failing throughout a test; a small number makes the store recover
    // after that many reads.
    int failingReads = std::numeric_limits<int>::max();
    // Counts finished reads of any key, failed ones included, so tests on this class drain
    // `backing` instead, which neither counts nor fails.
    int reads = 0;

    QCoro::Task<std::optional<QString>> read(QString readKey) override {
        // Awaiting the backing store first makes the failure arrive when a real answer would, not
        // inside the call that asked.
        std::optional<QString> value = co_await backing.read(readKey);
        ++reads;
        if (failingReads > 0) {
            --failingReads;
            throw StorageException(u"読み込みに失敗しました"_s);
        }
        co_return value;
    }
    QCoro::Task<> write(QString writeKey, QString value) override {
        return backing.write(std::move(writeKey), std::move(value));
    }
    QCoro::Task<> remove(QString removeKey) override { return backing.remove(std::move(removeKey)); }
};

// Returns once every request made to `prefs` before it has been carried out, the notifier's first read included.
void drain(KeyValueStore& prefs) {
    testing::waitFor(prefs.read(u"unrelated"_s));
}

}  // namespace

class TestDictLinkSettingsNotifier : public QObject {
    Q_OBJECT

private slots:
    void showsTheDefaultsUntilTheStoredSettingsAreRead_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("expected");
        const DictLinkSettings& d = DictLinkSettings::defaults();
        QTest::newRow("nothing stored gives the defaults") << std::optional<QString>() << encoded(d);
        // Members the stored text leaves out keep their defaults, hence the expected value built
        // from `d`.
        QTest::newRow("stored settings are taken")
            << std::optional<QString>(u"{\"showGoogle\":false,\"order\":[\"ctrans\"]}"_s)
            << encoded(d.copyWith({.showGoogle = false, .order = QStringList{u"ctrans"_s}}));
        // One member of the wrong type discards the whole value: `showCtrans` is well formed here,
        // yet it is not taken either.
        QTest::newRow("a damaged value gives the defaults")
            << std::optional<QString>(u"{\"showGoogle\":\"no\",\"showCtrans\":true}"_s) << encoded(d);
    }
    void showsTheDefaultsUntilTheStoredSettingsAreRead() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, expected);
        InMemoryKeyValueStore prefs;
        if (stored) prefs.setValue(key, *stored);
        DictLinkSettingsNotifier notifier(prefs);
        QSignalSpy changed(&notifier, &DictLinkSettingsNotifier::changed);
        // The event loop has not run since construction, so the stored value cannot have arrived
        // yet.
        QVERIFY(notifier.state() == DictLinkSettings::defaults());
        QVERIFY(changed.wait());
        // One signal marks the end of the first read even when nothing was stored and the state
        // stays at the defaults.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(encoded(notifier.state()), expected);
        QCOMPARE(prefs.writeCount(key), 0);
    }

    void anUpdateIsShownAtOnceAndThenStored() {
        InMemoryKeyValueStore prefs;
        DictLinkSettingsNotifier notifier(prefs);
        drain(prefs);
        // The spy starts after the drain, so the signal of the first read is not counted with the
        // one of the update.
        QSignalSpy changed(&notifier, &DictLinkSettingsNotifier::changed);
        const DictLinkSettings chosen = notifier.state().setEnabled(u"wikipedia"_s, true);

        // The task runs up to its first suspension within this call. The next three checks look at
        // that moment: state changed, signal sent, nothing written.
        QCoro::Task<> updating = notifier.update(chosen);
        QVERIFY(notifier.state() == chosen);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(prefs.value(key), std::nullopt);

        testing::waitFor(std::move(updating));
        QCOMPARE(prefs.value(key), encoded(chosen));
        // Looks for the literal member as well, since `encoded` on both sides would agree even if
        // the JSON left it out. Index 0 is the opening brace, so a match lies above it.
        QCOMPARE(prefs.value(key)->indexOf(u"\"showWikipedia\":true"_s) > 0, true);
    }

    void anUpdateBeforeTheFirstReadIsNotUndoneByIt() {
        InMemoryKeyValueStore prefs;
        prefs.setValue(key, u"{\"showCtrans\":true,\"showKotobank\":true}"_s);
        DictLinkSettingsNotifier notifier(prefs);
        const DictLinkSettings chosen = DictLinkSettings::defaults().setEnabled(u"google"_s, false);
        // No drain comes before this, so the update meets a first read still under way. Its late
        // result must not bring back the stored `showCtrans` and `showKotobank`.
        testing::waitFor(notifier.update(chosen));
        drain(prefs);
        QVERIFY(notifier.state() == chosen);
        QCOMPARE(prefs.value(key), encoded(chosen));

        // The next run reads what the update wrote.
        DictLinkSettingsNotifier nextRun(prefs);
        drain(prefs);
        QVERIFY(nextRun.state() == chosen);
    }

    void updatesIssuedTogetherAreStoredInTheirOrder() {
        InMemoryKeyValueStore prefs;
        DictLinkSettingsNotifier notifier(prefs);
        drain(prefs);
        const DictLinkSettings first = notifier.state().setEnabled(u"kotobank"_s, true);
        const DictLinkSettings second = first.copyWith({.order = QStringList{u"kotobank"_s}});
        // Both updates start before the event loop runs again, so the second is issued while the
        // first is unfinished. Two writes are expected: the updates are not merged, and the later
        // one must land last.
        QCoro::Task<> a = notifier.update(first);
        QCoro::Task<> b = notifier.update(second);
        testing::waitFor(std::move(a));
        testing::waitFor(std::move(b));
        QCOMPARE(prefs.writeCount(key), 2);
        QCOMPARE(prefs.value(key), encoded(second));
        QVERIFY(notifier.state() == second);
    }

    void aFailedWriteIsReportedAndTheChangeKept() {
        InMemoryKeyValueStore prefs;
        prefs.failWrites = [](const QString&) { return true; };
        DictLinkSettingsNotifier notifier(prefs);
        drain(prefs);
        const DictLinkSettings chosen = notifier.state().setEnabled(u"super"_s, false);
        // The storage error leaves through the task returned by `update`, so only a caller that
        // awaits it gets to know.
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(notifier.update(chosen)));
        QVERIFY(notifier.state() == chosen);
        QCOMPARE(prefs.value(key), std::nullopt);
    }

    void aValueThatCannotBeReadIsNeverOverwritten() {
        UnreadableStore prefs;
        const QString stored = u"{\"showGoogle\":false,\"order\":[\"ctrans\"]}"_s;
        prefs.backing.setValue(key, stored);
        DictLinkSettingsNotifier notifier(prefs);
        drain(prefs.backing);
        QVERIFY(notifier.state() == DictLinkSettings::defaults());
        const DictLinkSettings chosen = notifier.state().setEnabled(u"ctrans"_s, true);
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(notifier.update(chosen)));
        QVERIFY(notifier.state() == chosen);
        // One read from construction and one more tried by `update`. As the second fails too, the
        // write is given up and the unread value survives.
        QCOMPARE(prefs.reads, 2);
        QCOMPARE(prefs.backing.writeCount(key), 0);
        QCOMPARE(prefs.backing.value(key), stored);
    }

    void aFailedFirstReadIsTriedAgainBeforeTheFirstWrite() {
        UnreadableStore prefs;
        // The single failure is used up by the read at construction, so the retry made for the
        // first update succeeds.
        prefs.failingReads = 1;
        prefs.backing.setValue(key, u"{\"showGoogle\":false}"_s);
        DictLinkSettingsNotifier notifier(prefs);
        drain(prefs.backing);
        QCOMPARE(prefs.reads, 1);
        const DictLinkSettings first = notifier.state().setEnabled(u"ctrans"_s, true);
        const DictLinkSettings second = first.setEnabled(u"kotobank"_s, true);
        QCoro::Task<> a = notifier.update(first);
        QCoro::Task<> b = notifier.update(second);
        testing::waitFor(std::move(a));
        testing::waitFor(std::move(b));
        // The retry happens once for both updates: 1 failed read plus 1 good one, then 2 writes.
        // What the retry finds must not replace the newer state.
        QCOMPARE(prefs.reads, 2);
        QCOMPARE(prefs.backing.writeCount(key), 2);
        QCOMPARE(prefs.backing.value(key), encoded(second));
        QVERIFY(notifier.state() == second);
    }

    // Text that was read but makes no sense counts as defaults, unlike a failed read, so nothing
    // holds back the next write.
    void aDamagedValueIsOverwrittenByTheNextUpdate() {
        InMemoryKeyValueStore prefs;
        prefs.setValue(key, u"not json"_s);
        DictLinkSettingsNotifier notifier(prefs);
        drain(prefs);
        testing::waitFor(notifier.update(notifier.state().setEnabled(u"weblioEj"_s, true)));
        QCOMPARE(DictLinkSettings::fromJsonString(*prefs.value(key)).showWeblioEj(), true);
    }

    void switchingAnUnknownKeyWritesTheSameSettingsAgain() {
        InMemoryKeyValueStore prefs;
        prefs.setValue(key, u"{\"order\":[\"dictcn\",\"google\"]}"_s);
        DictLinkSettingsNotifier notifier(prefs);
        drain(prefs);
        // Taken from the notifier, not from the seeded text, because the settings are written back
        // in their own full form.
        const QString before = encoded(notifier.state());
        testing::waitFor(notifier.update(notifier.state().setEnabled(u"dictcn"_s, true)));
        // An update that changes nothing is still written, here with the same content.
        QCOMPARE(prefs.writeCount(key), 1);
        QCOMPARE(prefs.value(key), before);
        QVERIFY(!notifier.state().isEnabled(u"dictcn"_s));
    }
};

// The coroutines and `QSignalSpy::wait` need an event loop but no display, so a QCoreApplication
// is enough.
QTEST_GUILESS_MAIN(TestDictLinkSettingsNotifier)
#include "tst_DictLinkSettingsNotifier.moc"
