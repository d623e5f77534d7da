/*
 * Works the AI section of the settings screen like a user and checks what it shows, stores and
 * sends. SectionHarness puts the starting AI settings into the preferences, opens the page, finds
 * the section and waits for the loads to finish; the tests then reach its widgets by object name.
 * Service, address and model are read back from the stored JSON, while the API key takes a
 * separate way into the credential store. Listing models and checking the connection talk to a
 * fake OpenAI server, whose recorded requests are compared as well.
 */
#include "app/AppContainer.h"
#include "domain/AiServiceSettings.h"
#include "domain/JsonText.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
#include "presentation/SettingsPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/shared/AiServiceSection.h"
#include "support/FakeOpenAiServer.h"
#include "support/FakePlatform.h"
#include "support/FakeWebService.h"
#include "support/InMemoryCredentialStore.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The API address alone decides which kind of build this is: with the .invalid host the section
// offers no standard service. The service address for the update check is separate and is set in
// both cases.
AppSettings buildSettings(bool standard, const QUrl& service) {
    AppSettings settings = AppSettings::fromBuild();
    settings.apiBaseUrl = QUrl(standard ? u"https://api.example.com"_s : u"https://api.mivora.invalid"_s);
    // The settings screen checks for an update; a local service answers it at once.
    settings.serviceBaseUrl = service;
    return settings;
}

// The settings screen, its AI section found, with the AI settings given stored beforehand.
struct SectionHarness {
    // The order of these three members matters. The web service is built from the clock, and the
    // initialiser of h asks the web service for its address.
    FakeClock clock;
    FakeWebService web{clock};
    ScreenHarness h;
    AiServiceSection* section = nullptr;

    explicit SectionHarness(bool standard, std::optional<AiServiceSettings> stored = std::nullopt,
                            QSize size = QSize(1100, 760))
        : h(size, buildSettings(standard, web.baseUrl())) {
        // Has to happen before the page is built, so that the first load finds it. Without a value
        // nothing is written, and the app starts from its defaults.
        if (stored)
            h.fake.preferences->setValue(AiServiceSettingsNotifier::storageKey, jsonText::dump(stored->toJson()));
        auto* page = new SettingsPage(h.container());
        h.setHome(page);
        section = page->findChild<AiServiceSection*>();
        // A request still open when the test ends would never let go of what it holds.
        QTRY_VERIFY(h.container().updateInfoProvider.status() !=
                    AsyncValue<std::optional<UpdateInfo>>::Status::loading);
        // Waits until the stored settings have replaced the state from before the load, so that a
        // test does not act on the wrong ones.
        if (stored) QTRY_COMPARE(h.container().aiServiceSettingsProvider.read().state(), *stored);
    }
    template <typename T>
    T* find(const QString& name) {
        return section->findChild<T*>(name);
    }
    // Selecting the old text first makes the typing replace it, and Return then submits the field.
    // Key clicks carry only Latin-1 text, which is enough for addresses and model names.
    void typeInto(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void click(const QString& name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    // Reads the preferences and not the provider, so it sees what the next start would load. Gives
    // nothing as long as nothing was written, and expects whatever is there to be valid JSON.
    std::optional<AiServiceSettings> stored() {
        const std::optional<QString> text = h.fake.preferences->value(AiServiceSettingsNotifier::storageKey);
        if (!text) return std::nullopt;
        return AiServiceSettings::fromJson(*jsonText::parse(*text));
    }
};

AiServiceSettings at(const QString& baseUrl, const QString& model = u"qwen2.5"_s) {
    return AiServiceSettings(AiServiceKind::openAiCompatible, baseUrl, model);
}

}  // namespace

class TestAiServiceSection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        kit::applyAppTheme(*qApp);
    }

    void theServiceChoiceFollowsTheBuild_data() {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a build with the web service offers it first and uses it")
            << true << QStringList{u"標準サービス"_s, u"OpenAI 互換サーバー"_s} << u"標準サービス"_s;
        QTest::newRow("a build without it offers only a server of one's own")
            << false << QStringList{u"OpenAI 互換サーバー"_s} << u"OpenAI 互換サーバー"_s;
    }
    // The server's own fields show only when the compatible server is chosen, so their visibility
    // is the opposite of the standard flag.
    void theServiceChoiceFollowsTheBuild() {
        QFETCH(bool, standard);
        QFETCH(QStringList, choices);
        QFETCH(QString, chosen);
        SectionHarness s(standard);
        QVERIFY(s.section);
        auto* service = s.find<QComboBox>(u"aiServiceSelect"_s);
        QStringList shown;
        for (int i = 0; i < service->count(); ++i) shown.append(service->itemText(i));
        QCOMPARE(shown, choices);
        QCOMPARE(service->currentText(), chosen);
        QCOMPARE(s.find<QWidget>(u"aiServerSettings"_s)->isVisible(), !standard);
    }

    void choicesAreStoredUnderTheirOwnKey() {
        SectionHarness s(true);
        auto* service = s.find<QComboBox>(u"aiServiceSelect"_s);
        service->setCurrentIndex(1);
        // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand. Index 1 is the compatible server in a build that lists
        // the standard service first.
        emit service->activated(1);
        QTRY_VERIFY(s.find<QWidget>(u"aiServerSettings"_s)->isVisible());
        // The spaces around the address are there on purpose: the stored value below has none.
        s.typeInto(s.find<QLineEdit>(u"aiBaseUrlField"_s), u" http://127.0.0.1:11434/v1 "_s);
        // The model box is editable, so a name that is in no list can be typed into its line edit.
        s.typeInto(s.find<QComboBox>(u"aiModelSelect"_s)->lineEdit(), u"llama3.2"_s);
        QTRY_COMPARE(s.stored(), std::optional(at(u"http://127.0.0.1:11434/v1"_s, u"llama3.2"_s)));
    }

    // The note after the address depends on host and scheme. Loopback addresses count as this
    // computer even over http, https to another host gets no note, and http to another host is
    // called unencrypted.
    void theDestinationIsSaidPlainly_data() {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("said");
        QTest::newRow("a local server is on this computer")
            << false << u"http://127.0.0.1:11434/v1"_s << u"送信先: http://127.0.0.1:11434/v1（この PC 内）"_s;
        QTest::newRow("localhost is on this computer")
            << false << u"http://localhost:1234/v1"_s << u"送信先: http://localhost:1234/v1（この PC 内）"_s;
        QTest::newRow("OpenAI is named by its address")
            << false << u"https://api.openai.com/v1"_s << u"送信先: https://api.openai.com/v1"_s;
        QTest::newRow("plain http to another machine is called unencrypted")
            << false << u"http://192.168.1.20:8080/v1"_s
            << u"送信先: http://192.168.1.20:8080/v1（暗号化されていない接続です）"_s;
        QTest::newRow("no address yet") << false << QString() << u"送信先: 未設定"_s;
        QTest::newRow("the standard service") << true << QString() << u"送信先: 標準サービス（api.example.com）"_s;
    }
    void theDestinationIsSaidPlainly() {
        QFETCH(bool, standard);
        QFETCH(QString, baseUrl);
        QFETCH(QString, said);
        // The standard row stores nothing, and the host named in its text comes from the API
        // address in buildSettings.
        SectionHarness s(standard, standard ? std::nullopt : std::optional(at(baseUrl)));
        QTRY_COMPARE(s.find<QLabel>(u"aiDestinationLabel"_s)->text(), said);
    }

    // Follows the key through saving and removal. Once it is stored the field is empty again, and
    // only a state text and the remove button tell that a key exists.
    void theApiKeyGoesToTheCredentialStoreOnlyAndIsNotShownAgain() {
        SectionHarness s(false, at(u"https://api.openai.com/v1"_s));
        auto* field = s.find<QLineEdit>(u"aiApiKeyField"_s);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        field->setFocus();
        QTest::keyClicks(field, u"sk-secret-123"_s);
        s.click(u"aiApiKeySaveButton"_s);
        QTRY_COMPARE(s.h.fake.credentials->value(aiApiKeyCredentialName), std::optional(u"sk-secret-123"_s));
        QCOMPARE(field->text(), QString());
        QTRY_COMPARE(s.find<QLabel>(u"aiApiKeyState"_s)->text(),
                     u"API キーは保存済みです。変えるときだけ入力してください。"_s);
        QVERIFY(s.find<QPushButton>(u"aiApiKeyRemoveButton"_s)->isVisible());
        // The JSON in the preferences must not contain even the beginning of the key.
        QVERIFY(!s.h.fake.preferences->value(AiServiceSettingsNotifier::storageKey)->contains(u"sk-secret"_s));
        QVERIFY(s.h.shoot(u"settings-ai-openai"_s));

        s.click(u"aiApiKeyRemoveButton"_s);
        QTRY_COMPARE(s.h.fake.credentials->value(aiApiKeyCredentialName), std::nullopt);
        QTRY_VERIFY(!s.find<QPushButton>(u"aiApiKeyRemoveButton"_s)->isVisible());
    }

    void theModelListFillsTheDropDown() {
        FakeOpenAiServer server;
        // The empty model name is what lets the list choose: the first model found is stored
        // below.
        SectionHarness s(false, at(server.baseUrl().toString(), QString()));
        s.click(u"aiListModelsButton"_s);
        auto* model = s.find<QComboBox>(u"aiModelSelect"_s);
        QTRY_COMPARE(model->count(), 2);
        QCOMPARE(model->itemText(0), u"llama-3.2-3b"_s);
        QCOMPARE(model->itemText(1), u"qwen2.5-7b"_s);
        QCOMPARE(s.find<QLabel>(u"aiCheckResult"_s)->text(), u"2 個のモデルが見つかりました。一覧から選べます。"_s);
        // Without a model yet, the first one is taken.
        QTRY_COMPARE(s.stored(), std::optional(at(server.baseUrl().toString(), u"llama-3.2-3b"_s)));
        // The list request is the first one the server saw, so opening the page sent it nothing.
        QCOMPARE(server.requests().first().path, QByteArray("/v1/models"));
    }

    void checkingTheConnectionSaysWhatCameBack_data() {
        // A status of 200 gets an ordinary answer, 401 a scripted error, and 0 stands for a server
        // that does not run. Its text holds a %1 because the port is known only when the test
        // runs.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("detail");
        QTest::newRow("a server that answers") << 200 << u"接続できました（モデル: qwen2.5）。応答: 「OK」"_s << false;
        QTest::newRow("a refused key") << 401 << u"API キーを確認してください（HTTP 401）"_s << true;
        QTest::newRow("a server that is not running") << 0 << u"サーバーが起動していません: 127.0.0.1:%1"_s << true;
    }
    void checkingTheConnectionSaysWhatCameBack() {
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(bool, detail);
        FakeOpenAiServer server;
        // The label quotes the answer, so the token set here has to match the 「OK」 in the expected
        // text.
        server.tokens = {u"OK"_s};
        if (status > 200) server.scripted = {FakeOpenAiServer::error(status, R"({"error":{"message":"bad key"}})")};
        QUrl url = server.baseUrl();
        if (status == 0) {
            // Listening on port 0 gets a free port from the system. The listener closes at the end
            // of this block, which leaves a port number on which nothing answers.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            url.setPort(closed.serverPort());
            said = said.arg(closed.serverPort());
        }
        SectionHarness s(false, at(url.toString()));
        s.click(u"aiCheckButton"_s);
        QTRY_COMPARE(s.find<QLabel>(u"aiCheckResult"_s)->text(), said);
        QCOMPARE(s.find<QPushButton>(u"aiCheckDetailButton"_s)->isVisible(), detail);
        if (status == 200) {
            QCOMPARE(server.requests().size(), 1);
            // The key must be absent altogether: unlike the chat sheet, the check asks for its
            // answer in one piece.
            QVERIFY(!server.requests().first().json()->contains("stream"));
        }
    }

    void theSectionFitsANarrowWindow() {
        SectionHarness s(false, at(u"http://127.0.0.1:8080/v1"_s), QSize(360, 760));
        QTRY_VERIFY(s.find<QPushButton>(u"aiCheckButton"_s)->isVisible());
        for (const QString& name : {u"aiBaseUrlField"_s, u"aiApiKeyField"_s}) {
            // Maps the field's top right corner into the section. A field that starts at 16 and is
            // 300 wide ends at 316, which must not lie beyond the section's width.
            QWidget* field = s.find<QWidget>(name);
            QVERIFY2(field->mapTo(s.section, QPoint(field->width(), 0)).x() <= s.section->width(), qPrintable(name));
        }
        QVERIFY(s.h.shoot(u"settings-ai-narrow"_s));
    }
};

QTEST_MAIN(TestAiServiceSection)
#include "tst_AiServiceSection.moc"
