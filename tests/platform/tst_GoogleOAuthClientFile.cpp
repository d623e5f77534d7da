/*
 * Feeds the client file reader good, damaged and absent inputs and checks that each gives either a
 * client, a problem text or neither. The data method lists the contents with the expected client
 * id and a fragment of the expected problem; the test method writes them into a temporary folder,
 * reads them back and compares. One client secret is shared by the file builder and the checks, so
 * the test can also show that it reaches neither the problem text nor the captured output.
 */
#include "platform/GoogleOAuthClientFile.h"
#include "support/OutputCapture.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The "no client id" row spells this value out again. Change both together, or the leak checks
// would look for a text that row's file does not hold.
const QString secret = u"GOCSPX-9xQm2_owner-made"_s;

// As Google Cloud's console writes it for a "Desktop app" client.
QByteArray consoleFile(const QByteArray& clientId = "1234-abc.apps.googleusercontent.com") {
    // The id is pasted in unescaped, so it must not hold quotes or backslashes. An empty one gives
    // "client_id":"", a key that is present without a value.
    return R"({"installed":{"client_id":")" + clientId +
           R"(","project_id":"mivora-own","auth_uri":"https://accounts.google.com/o/oauth2/auth",)"
           R"("token_uri":"https://oauth2.googleapis.com/token",)"
           R"("auth_provider_x509_cert_url":"https://www.googleapis.com/oauth2/v1/certs",)"
           R"("client_secret":")" +
           secret.toUtf8() + R"(","redirect_uris":["http://localhost"]}})";
}

}  // namespace

class TestGoogleOAuthClientFile : public QObject {
    Q_OBJECT

private slots:
    // Test mode moves the standard folders away from the user's own, so it has to be on before a
    // path is asked for.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theFileLivesInTheAppsConfigFolder() {
        const QString path = GoogleOAuthClientFile::defaultFilePath();
        QCOMPARE(path.section(u'/', -1), u"google-oauth-client.json"_s);
        // The added slash makes the match end at a folder boundary: a sibling folder whose name
        // merely begins the same way would fail.
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u'/'));
    }

    void theConsolesDownloadIsReadAndAnythingElseIsReported_data() {
        QTest::addColumn<std::optional<QByteArray>>("contents");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a desktop app client as the console gives it")
            << std::optional(consoleFile()) << u"1234-abc.apps.googleusercontent.com"_s << QString();
        // The optional without a value stands for a missing file, unlike the empty file below,
        // which exists and is reported. With id and problem both empty, the reading must hold
        // neither.
        QTest::newRow("no file: nothing to report") << std::optional<QByteArray>() << QString() << QString();
        // 120 bytes end inside the auth_uri value: the client id is already complete, the secret
        // not yet begun. A whole id is therefore not enough to accept broken JSON.
        QTest::newRow("a file cut off half way")
            << std::optional(consoleFile().left(120)) << QString() << u"JSONとして読めません"_s;
        QTest::newRow("an empty file") << std::optional(QByteArray()) << QString() << u"JSONとして読めません"_s;
        QTest::newRow("a JSON array") << std::optional(QByteArray("[]")) << QString() << u"JSONとして読めません"_s;
        // Only the outer key changes; id and secret stay valid, so the refusal can come from
        // nothing but the missing "installed" entry.
        QTest::newRow("a web application client instead of a desktop one")
            << std::optional(QByteArray(consoleFile()).replace("\"installed\"", "\"web\"")) << QString()
            << u"「installed」の項目がありません"_s;
        QTest::newRow("no client id") << std::optional(
                                             QByteArray(R"({"installed":{"client_secret":"GOCSPX-9xQm2_owner-made"}})"))
                                      << QString() << u"client_id がありません"_s;
        QTest::newRow("an empty client id")
            << std::optional(consoleFile("")) << QString() << u"client_id がありません"_s;
        QTest::newRow("no client secret")
            << std::optional(QByteArray(R"({"installed":{"client_id":"1234-abc.apps.googleusercontent.com"}})"))
            << QString() << u"client_secret がありません"_s;
        // 42 is valid JSON but no string, and it must be reported just like an absent secret.
        QTest::newRow("a client secret that is not text")
            << std::optional(QByteArray(R"({"installed":{"client_id":"1234-abc","client_secret":42}})")) << QString()
            << u"client_secret がありません"_s;
    }

    void theConsolesDownloadIsReadAndAnythingElseIsReported() {
        QFETCH(std::optional<QByteArray>, contents);
        QFETCH(QString, clientId);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(GoogleOAuthClientFile::fileName);
        // The inner scope closes the file, which flushes its buffer, before the reader opens the
        // same path.
        if (contents) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(*contents);
        }
        // Has to exist before the read, so that what the reader prints can be checked below.
        OutputCapture output;

        const GoogleOAuthClientFileReading reading = GoogleOAuthClientFile::read(path);

        // An empty expected id means that no client may come back, so the rows need no separate
        // flag for failure.
        QCOMPARE(reading.client.has_value(), !clientId.isEmpty());
        if (reading.client) {
            QCOMPARE(reading.client->clientId, clientId);
            QCOMPARE(reading.client->clientSecret, secret);
        }
        QCOMPARE(reading.problem.has_value(), !problem.isEmpty());
        if (reading.problem) {
            QVERIFY2(reading.problem->contains(problem), qPrintable(*reading.problem));
            QVERIFY(reading.problem->contains(u"google-oauth-client.json"_s));
            // Several refused rows do hold the secret, such as the web client and the empty id, so
            // a message quoting the contents would fail here.
            QVERIFY(!reading.problem->contains(secret));
        }
        QVERIFY(!output.text().contains(secret));
    }
};

QTEST_MAIN(TestGoogleOAuthClientFile)
#include "tst_GoogleOAuthClientFile.moc"
