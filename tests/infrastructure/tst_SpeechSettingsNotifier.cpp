/*
 * Checks how SpeechSettingsNotifier moves speech settings between memory and a key-value store.
 * The tests put JSON text under one key, drive the notifier through reload() and update(), and
 * then compare its state(), the stored text, the number of writes and the changed signal. Notifier
 * calls return tasks, which testing::waitFor runs to their end, so a storage failure surfaces
 * there as an exception. Two rules run through the cases: text that cannot be understood gives the
 * defaults, while a read that fails must leave the stored text untouched.
 */
#include "domain/AppException.h"
#include "domain/JsonText.h"
#include "infrastructure/local/SpeechSettingsNotifier.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the data table carry the settings as a column that QFETCH reads back by type.
Q_DECLARE_METATYPE(SpeechSettings)

namespace {

const QString key = u"speech_settings_v1"_s;

// Preferences whose reads fail while asked to, as an unreadable preferences file would.
class FlakyStore final : public KeyValueStore {
public:
    InMemoryKeyValueStore backing;
    bool failReads = true;

    QCoro::Task<std::optional<QString>> read(QString readKey) override {
        // The key is a by-value parameter, so the coroutine frame owns it across the await. The
        // flag is tested after the backing read, so a failing read still goes through the store
        // first.
        std::optional<QString> value = co_await backing.read(readKey);
        if (failReads) throw StorageException(u"読み込みに失敗しました"_s);
        co_return value;
    }
    // Writes reach the backing store even while reads fail. Its write count therefore shows
    // whether the notifier attempted one.
    QCoro::Task<> write(QString writeKey, QString value) override {
        return backing.write(std::move(writeKey), std::move(value));
    }
    QCoro::Task<> remove(QString removeKey) override { return backing.remove(std::move(removeKey)); }
};

// Comparing decoded settings instead of raw text keeps the tests independent of how the JSON is
// laid out. Absent text, text that does not parse and JSON that fromJson refuses all become
// nullopt.
std::optional<SpeechSettings> decoded(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const auto json = jsonText::parse(*text);
    return json ? SpeechSettings::fromJson(*json) : std::nullopt;
}

}  // namespace

class TestSpeechSettingsNotifier : public QObject {
    Q_OBJECT

private slots:
    void theStoredValueIsRead_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<SpeechSettings>("expected");
        QTest::newRow("nothing stored gives the defaults") << std::optional<QString>() << SpeechSettings();
        QTest::newRow("stored settings are taken")
            << std::optional<QString>(u"{\"japaneseVoice\":\"Kyoko\",\"chineseVoice\":\"Tingting\",\"rate\":-0.3}"_s)
            << SpeechSettings(u"Kyoko"_s, u"Tingting"_s, -0.3);
        // The 7 is not refused as bad data: it becomes 1.0 and the rest of the object is kept.
        QTest::newRow("a rate beyond the range is clamped")
            << std::optional<QString>(u"{\"japaneseVoice\":\"\",\"chineseVoice\":\"\",\"rate\":7}"_s)
            << SpeechSettings(QString(), QString(), 1.0);
        QTest::newRow("a member of another type gives the defaults")
            << std::optional<QString>(u"{\"japaneseVoice\":1,\"chineseVoice\":\"\",\"rate\":0}"_s) << SpeechSettings();
        QTest::newRow("text that is no JSON gives the defaults")
            << std::optional<QString>(u"{\"jap"_s) << SpeechSettings();
    }
    void theStoredValueIsRead() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(SpeechSettings, expected);
        InMemoryKeyValueStore prefs;
        // The first row leaves the key absent, which is a different case from storing an empty
        // text.
        if (stored) prefs.setValue(key, *stored);
        SpeechSettingsNotifier notifier(prefs);
        // Construction alone does not show the stored value; until reload() has finished, the
        // state is the defaults.
        QCOMPARE(notifier.state(), SpeechSettings());
        testing::waitFor(notifier.reload());
        QCOMPARE(notifier.state(), expected);
    }

    void theStoredTextHasTheDocumentedMembers() {
        QCOMPARE(jsonText::dump(SpeechSettings(u"Kyoko"_s, u"Tingting"_s, 0.5).toJson()),
                 u"{\"japaneseVoice\":\"Kyoko\",\"chineseVoice\":\"Tingting\",\"rate\":0.5}"_s);
    }

    void updatesMadeBeforeTheReadAreStoredInTheirOrder() {
        InMemoryKeyValueStore prefs;
        prefs.setValue(key, jsonText::dump(SpeechSettings(u"Old"_s, QString(), 0).toJson()));
        SpeechSettingsNotifier notifier(prefs);
        QSignalSpy changes(&notifier, &SpeechSettingsNotifier::changed);
        // Both updates are started before either is awaited, with no reload() beforehand. The
        // stored "Old" must not come back over them, and the second must end up last.
        auto first = notifier.update(SpeechSettings(u"Kyoko"_s, QString(), 0.2));
        auto second = notifier.update(SpeechSettings(u"Kyoko"_s, u"Tingting"_s, -0.4));
        testing::waitFor(std::move(first));
        testing::waitFor(std::move(second));
        const SpeechSettings last(u"Kyoko"_s, u"Tingting"_s, -0.4);
        QCOMPARE(notifier.state(), last);
        QCOMPARE(decoded(prefs.value(key)), std::optional(last));
        // Each update has its own write, so two are expected; the setValue that seeded the store
        // does not count.
        QCOMPARE(prefs.writeCount(key), 2);
        // A lower bound, because taking over the stored value may signal a change besides the two
        // updates.
        QVERIFY(changes.count() >= 2);
    }

    void anUnreadableValueIsNeverWrittenOver() {
        FlakyStore prefs;
        const QString stored = jsonText::dump(SpeechSettings(u"Kyoko"_s, u"Tingting"_s, 0.5).toJson());
        prefs.backing.setValue(key, stored);
        SpeechSettingsNotifier notifier(prefs);
        // The update must fail instead of storing defaults over settings it could not read.
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(notifier.update(SpeechSettings())));
        QCOMPARE(prefs.backing.value(key), std::optional(stored));
        QCOMPARE(prefs.backing.writeCount(key), 0);

        // Once the value can be read, the next change is built on it and stored.
        prefs.failReads = false;
        testing::waitFor(notifier.reload());
        QCOMPARE(notifier.state(), SpeechSettings(u"Kyoko"_s, u"Tingting"_s, 0.5));
        // withRate() starts from the reloaded state, so both voices must survive next to the new
        // rate of -1.
        testing::waitFor(notifier.update(notifier.state().withRate(-1)));
        QCOMPARE(decoded(prefs.backing.value(key)), std::optional(SpeechSettings(u"Kyoko"_s, u"Tingting"_s, -1)));
    }

    void aReloadShowsWhatWasStoredMeanwhile() {
        InMemoryKeyValueStore prefs;
        SpeechSettingsNotifier notifier(prefs);
        testing::waitFor(notifier.update(SpeechSettings(u"Kyoko"_s, QString(), 0)));
        prefs.setValue(key, jsonText::dump(SpeechSettings(QString(), u"Tingting"_s, 0.8).toJson()));
        // The spy is attached after the first update, so the single change counted belongs to the
        // reload.
        QSignalSpy changes(&notifier, &SpeechSettingsNotifier::changed);
        testing::waitFor(notifier.reload());
        QCOMPARE(notifier.state(), SpeechSettings(QString(), u"Tingting"_s, 0.8));
        QCOMPARE(changes.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSpeechSettingsNotifier)
#include "tst_SpeechSettingsNotifier.moc"
