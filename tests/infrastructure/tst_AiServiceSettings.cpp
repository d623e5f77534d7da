/*
 * Checks how AI service settings are loaded from a key-value store, written back, turned into JSON
 * and matched against server addresses. A notifier is built from a store and a set of defaults;
 * loaded() or reload() brings its state in line with the store, and update() saves a new value.
 * These are asynchronous, so each test waits for the task before it looks at the state or the
 * store. Stored text that cannot be understood gives the defaults, while a read that fails must
 * also keep update() from writing.
 */
#include "domain/AppException.h"
#include "domain/JsonText.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AiServiceSettings)

namespace {

const QString key = u"ai_service_settings_v1"_s;

// Preferences whose reads fail while asked to, as an unreadable preferences file would.
class FlakyStore final : public KeyValueStore {
public:
    InMemoryKeyValueStore backing;
    bool failReads = true;

    QCoro::Task<std::optional<QString>> read(QString readKey) override {
        std::optional<QString> value = co_await backing.read(readKey);
        // The exception is thrown inside the coroutine, so it reaches whoever awaits the task and
        // not the caller of read().
        if (failReads) throw StorageException(u"読み込みに失敗しました"_s);
        co_return value;
    }
    // Writes go through even while reads fail, so a write count of 0 means the notifier held back,
    // not that the store refused.
    QCoro::Task<> write(QString writeKey, QString value) override {
        return backing.write(std::move(writeKey), std::move(value));
    }
    QCoro::Task<> remove(QString removeKey) override { return backing.remove(std::move(removeKey)); }
};

const AiServiceSettings ollama(AiServiceKind::openAiCompatible, u"http://127.0.0.1:11434/v1"_s, u"llama3.2"_s);

}  // namespace

class TestAiServiceSettings : public QObject {
    Q_OBJECT

private slots:
    void theStoredValueIsRead_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("standardAvailable");
        QTest::addColumn<AiServiceSettings>("expected");
        const AiServiceSettings standard = AiServiceSettings::defaults(true);
        const AiServiceSettings openAi = AiServiceSettings::defaults(false);
        QTest::newRow("nothing stored gives the standard service when the build has one")
            << std::optional<QString>() << true << standard;
        QTest::newRow("nothing stored gives an OpenAI-compatible server when the build has no standard service")
            << std::optional<QString>() << false << openAi;
        // The build has the standard service here and the result is still the stored server, so a
        // stored choice wins over the defaults.
        QTest::newRow("stored settings are taken, members unknown to this version ignored")
            << std::optional<QString>(
                   u"{\"service\":\"openAiCompatible\",\"baseUrl\":\"http://127.0.0.1:11434/v1\",\"model\":\"llama3.2\",\"later\":1}"_s)
            << true << ollama;
        QTest::newRow("an unknown service gives the defaults")
            << std::optional<QString>(u"{\"service\":\"other\",\"baseUrl\":\"\",\"model\":\"\"}"_s) << true << standard;
        // The service member is valid by itself, but the 7 in baseUrl discards the whole object:
        // with no standard service in the build the result is the OpenAI-compatible default, not a
        // half-read standard one.
        QTest::newRow("a member of another type gives the defaults")
            << std::optional<QString>(u"{\"service\":\"standard\",\"baseUrl\":7,\"model\":\"\"}"_s) << false << openAi;
        QTest::newRow("text that is no JSON gives the defaults")
            << std::optional<QString>(u"{\"serv"_s) << true << standard;
    }
    void theStoredValueIsRead() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, standardAvailable);
        QFETCH(AiServiceSettings, expected);
        InMemoryKeyValueStore prefs;
        // Without a value the key stays absent, which is a different case from a stored text that
        // cannot be parsed.
        if (stored) prefs.setValue(key, *stored);
        AiServiceSettingsNotifier notifier(prefs, AiServiceSettings::defaults(standardAvailable));
        testing::waitFor(notifier.loaded());
        QCOMPARE(notifier.state(), expected);
    }

    void theStoredTextHasItsMembersInOrder() {
        // Compared as text, because comparing parsed objects would not show a change in member
        // order.
        QCOMPARE(
            jsonText::dump(ollama.toJson()),
            u"{\"service\":\"openAiCompatible\",\"baseUrl\":\"http://127.0.0.1:11434/v1\",\"model\":\"llama3.2\"}"_s);
        QCOMPARE(AiServiceSettings::fromJson(ollama.toJson()), std::optional(ollama));
    }

    void aStandardChoiceAnswersWithAnOpenAiServerInABuildWithoutTheStandardService() {
        // The stored kind stays standard and effectiveKind() decides at the time of use, so the
        // same settings give the standard service again in a build that has it.
        const AiServiceSettings stored = ollama.withKind(AiServiceKind::standard);
        QCOMPARE(stored.effectiveKind(true), AiServiceKind::standard);
        QCOMPARE(stored.effectiveKind(false), AiServiceKind::openAiCompatible);
    }

    void anUnreadableValueIsNeverWrittenOver() {
        FlakyStore prefs;
        const QString stored = jsonText::dump(ollama.toJson());
        prefs.backing.setValue(key, stored);
        AiServiceSettingsNotifier notifier(prefs, AiServiceSettings::defaults(true));
        // The state was never read from the store here, so saving it with another model would
        // replace the user's server with values built on the defaults. The update has to fail with
        // the read's own exception.
        QVERIFY_THROWS_EXCEPTION(StorageException,
                                 testing::waitFor(notifier.update(notifier.state().withModel(u"other"_s))));
        QCOMPARE(prefs.backing.value(key), std::optional(stored));
        QCOMPARE(prefs.backing.writeCount(key), 0);

        // Once a reload succeeds, updates work again and start from the stored settings: only the
        // model changes to qwen2.5, the kind and address stay those of ollama.
        prefs.failReads = false;
        testing::waitFor(notifier.reload());
        QCOMPARE(notifier.state(), ollama);
        testing::waitFor(notifier.update(notifier.state().withModel(u"qwen2.5"_s)));
        QCOMPARE(prefs.backing.value(key), std::optional(jsonText::dump(ollama.withModel(u"qwen2.5"_s).toJson())));
    }

    void serverAddresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("onThisComputer");
        QTest::newRow("OpenAI") << u"https://api.openai.com/v1"_s << true << false;
        QTest::newRow("llama-server on the loopback address") << u"http://127.0.0.1:8080/v1"_s << true << true;
        QTest::newRow("another loopback address") << u"http://127.1.2.3:8080/v1"_s << true << true;
        QTest::newRow("Ollama at localhost, spaces around") << u"  http://localhost:11434/v1 "_s << true << true;
        QTest::newRow("IPv6 loopback") << u"http://[::1]:1234/v1"_s << true << true;
        QTest::newRow("a machine on the local network is not this computer")
            << u"http://192.168.1.20:1234/v1"_s << true << false;
        // This is a DNS name that can resolve to any machine, so a test on the leading characters
        // would be wrong.
        QTest::newRow("a host named like a loopback address is not one")
            << u"http://127.0.0.1.example.com/v1"_s << true << false;
        QTest::newRow("a host that merely starts with localhost is not this computer")
            << u"http://localhost.example.com/v1"_s << true << false;
        QTest::newRow("no scheme") << u"127.0.0.1:8080/v1"_s << false << false;
        QTest::newRow("another scheme") << u"ftp://127.0.0.1/v1"_s << false << false;
        QTest::newRow("credentials in the address") << u"https://user:pw@api.openai.com/v1"_s << false << false;
        QTest::newRow("empty") << QString() << false << false;
    }
    void serverAddresses() {
        QFETCH(QString, typed);
        QFETCH(bool, usable);
        QFETCH(bool, onThisComputer);
        const std::optional<QUrl> url = aiServerUrl(typed);
        QCOMPARE(url.has_value(), usable);
        // The question is asked only of an address that was accepted, so the last column has no
        // effect in the rows marked unusable.
        if (url) QCOMPARE(isOnThisComputer(*url), onThisComputer);
    }
};

QTEST_GUILESS_MAIN(TestAiServiceSettings)
#include "tst_AiServiceSettings.moc"
