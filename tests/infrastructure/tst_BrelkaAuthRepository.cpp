#include "infrastructure/external/brelka/BrelkaAuthRepository.h"
#include "support/FailureClass.h"
#include "support/FakePlatform.h"
#include "support/FakeWebService.h"
#include "support/InMemoryCredentialStore.h"
#include "support/OutputCapture.h"
#include "support/StallingHttpServer.h"
#include "support/TestAsync.h"
#include "support/TestJwt.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = FakeWebService::Reply;

Q_DECLARE_METATYPE(FakeWebService::Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString credential = u"brelka_jwt_v1"_s;

GoogleAccount account(std::optional<QString> idToken = u"google-id-token"_s) {
    return GoogleAccount{u"Aiko"_s, u"aiko@example.com"_s, u"g-1"_s, std::nullopt, std::move(idToken)};
}

qint64 nowSeconds() {
    return FakeClock().nowMicrosecondsSinceEpoch() / 1'000'000;
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One repository against one fake service, as the app builds it.
struct Fixture {
    FakeClock clock;
    FakeWebService service{clock};
    InMemoryCredentialStore credentials;
    QNetworkAccessManager network;
    BrelkaAuthRepository repository{network, credentials, clock, service.baseUrl()};

    Fixture() { service.acceptedIdTokens.insert(u"google-id-token"_s); }
};

}  // namespace

class TestBrelkaAuthRepository : public QObject {
    Q_OBJECT

private slots:
    void signsInWithTheIdTokenAsJson() {
        Fixture f;
        const QString jwt = testing::waitFor(f.repository.authenticate(account()));
        QCOMPARE(f.service.signIns.size(), 1);
        QCOMPARE(f.service.signIns[0].contentType, QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(f.service.signIns[0].body).object(),
                 (QJsonObject{{u"id_token"_s, u"google-id-token"_s}}));
        QCOMPARE(jwt, f.service.issuedTokens.first());
        QCOMPARE(f.credentials.value(credential), jwt);
        QCOMPARE(testing::waitFor(f.repository.getValidJwt()), jwt);
    }

    void findsTheTokenInTheReply_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a string token in the body is used") << Reply{200, R"({"token":"b.o.dy"})"} << u"b.o.dy"_s;
        QTest::newRow("a token in the body wins over a cookie")
            << Reply{200, R"({"token":"b.o.dy"})", "application/json", {"token=c.oo.kie; Path=/"}} << u"b.o.dy"_s;
        QTest::newRow("a number token in the body gives way to the cookie, without its attributes")
            << Reply{200,
                     R"({"token":5})",
                     "application/json",
                     {"token=c.oo.kie; Path=/; Max-Age=3600; HttpOnly; Secure; SameSite=Lax"}}
            << u"c.oo.kie"_s;
        QTest::newRow("a body that is not JSON gives way to the cookie")
            << Reply{200, "<html>ok</html>", "text/html", {"token=c.oo.kie"}} << u"c.oo.kie"_s;
        QTest::newRow("an empty token in the body gives way to the cookie")
            << Reply{200, R"({"token":""})", "application/json", {"token=c.oo.kie"}} << u"c.oo.kie"_s;
        QTest::newRow("equals signs inside the cookie value are kept")
            << Reply{200, "", "application/json", {"token=a.b=.c==; Path=/"}} << u"a.b=.c=="_s;
        QTest::newRow("the token may sit in a later cookie and after other pieces")
            << Reply{200, "", "application/json", {"theme=dark; Path=/", "session=1; token=x.y.z; Path=/"}}
            << u"x.y.z"_s;
        QTest::newRow("the first cookie named token wins")
            << Reply{200, "", "application/json", {"token=first.a.b", "token=second.a.b"}} << u"first.a.b"_s;
        QTest::newRow("spaces around the name and the piece are ignored")
            << Reply{200, "", "application/json", {"Path=/;   token =x.y.z  ; HttpOnly"}} << u"x.y.z"_s;
    }
    void findsTheTokenInTheReply() {
        QFETCH(Reply, reply);
        QFETCH(QString, expected);
        Fixture f;
        f.service.signInReplies.append(reply);
        QCOMPARE(testing::waitFor(f.repository.authenticate(account())), expected);
        QCOMPARE(f.credentials.value(credential), expected);
    }

    void aReplyWithoutATokenFailsAndKeepsTheStoredToken_data() {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("an empty 200 reply without cookies") << Reply{200, ""};
        QTest::newRow("a body without token and no cookies") << Reply{200, R"({"ok":true})"};
        QTest::newRow("a cookie whose name merely begins with token")
            << Reply{200, "", "application/json", {"tokens=x.y.z; Path=/", "token_v2=x.y.z"}};
        QTest::newRow("a cookie piece named token without an equals sign")
            << Reply{200, "", "application/json", {"token; Path=/"}};
        QTest::newRow("a cookie that clears the token") << Reply{200, "", "application/json", {"token=; Max-Age=0"}};
    }
    void aReplyWithoutATokenFailsAndKeepsTheStoredToken() {
        QFETCH(Reply, reply);
        Fixture f;
        const QString earlier = testing::jwtExpiringAt(nowSeconds() + 3600);
        f.credentials.setValue(credential, earlier);
        f.service.signInReplies.append(reply);
        const auto outcome = testing::outcomeOf(f.repository.authenticate(account()));
        QCOMPARE(outcome.failureClass, u"BrelkaApiException"_s);
        QCOMPARE(outcome.message, u"BrelkaApiException: JWT取得に失敗しました"_s);
        QCOMPARE(f.credentials.value(credential), earlier);
        QCOMPARE(f.credentials.writeCount(), 0);
    }

    void aRefusedSignInRaisesTheServiceFailure_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failureClass");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 means the ID token was refused")
            << 401 << u"BrelkaUnauthorizedException"_s << u"BrelkaUnauthorizedException: 認証されていません"_s;
        QTest::newRow("403 means the account may not use AI")
            << 403 << u"BrelkaForbiddenException"_s << u"BrelkaForbiddenException: AI機能の利用が許可されていません"_s;
        QTest::newRow("429 at sign-in is a plain service failure")
            << 429 << u"BrelkaApiException"_s << u"BrelkaApiException: サーバーがエラーを返しました（HTTP 429）"_s;
        QTest::newRow("500 carries the client's message")
            << 500 << u"BrelkaApiException"_s << u"BrelkaApiException: サーバーがエラーを返しました（HTTP 500）"_s;
    }
    void aRefusedSignInRaisesTheServiceFailure() {
        QFETCH(int, status);
        QFETCH(QString, failureClass);
        QFETCH(QString, message);
        Fixture f;
        f.service.signInReplies.append(Reply{status, json({{u"token"_s, u"not.to.be.used"_s}})});
        const auto outcome = testing::outcomeOf(f.repository.authenticate(account()));
        QCOMPARE(outcome.failureClass, failureClass);
        QCOMPARE(outcome.message, message);
        QCOMPARE(f.credentials.value(credential), std::nullopt);
    }

    void theFakeServiceRefusesUnknownAndForbiddenAccounts() {
        Fixture f;
        f.service.forbiddenIdTokens.insert(u"blocked"_s);
        QCOMPARE(testing::outcomeOf(f.repository.authenticate(account(u"stranger"_s))).failureClass,
                 u"BrelkaUnauthorizedException"_s);
        QCOMPARE(testing::outcomeOf(f.repository.authenticate(account(u"blocked"_s))).failureClass,
                 u"BrelkaForbiddenException"_s);
    }

    void anAccountWithoutIdTokenIsRefusedWithoutARequest_data() {
        QTest::addColumn<std::optional<QString>>("idToken");
        QTest::newRow("no ID token") << std::optional<QString>();
        QTest::newRow("an empty ID token") << std::optional<QString>(u""_s);
    }
    void anAccountWithoutIdTokenIsRefusedWithoutARequest() {
        QFETCH(std::optional<QString>, idToken);
        Fixture f;
        QCOMPARE(testing::outcomeOf(f.repository.authenticate(account(idToken))).failureClass,
                 u"BrelkaUnauthorizedException"_s);
        QVERIFY(f.service.signIns.isEmpty());
    }

    void transportFailuresBecomeServiceFailuresWithTheClientsMessage() {
        FakeClock clock;
        InMemoryCredentialStore credentials;
        QNetworkAccessManager network;

        StallingHttpServer stalled(StallingHttpServer::Behaviour::silent);
        BrelkaAuthRepository slow(network, credentials, clock, stalled.baseUrl(), HttpTimeouts{1s, 200ms});
        const auto timedOut = testing::outcomeOf(slow.authenticate(account()));
        QCOMPARE(timedOut.failureClass, u"BrelkaApiException"_s);
        QCOMPARE(timedOut.message, u"BrelkaApiException: 応答がタイムアウトしました（127.0.0.1、200ミリ秒）"_s);

        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QUrl closed(u"http://127.0.0.1:%1"_s.arg(probe.serverPort()));
        probe.close();
        BrelkaAuthRepository refused(network, credentials, clock, closed);
        const auto unreachable = testing::outcomeOf(refused.authenticate(account()));
        QCOMPARE(unreachable.failureClass, u"BrelkaApiException"_s);
        QCOMPARE(unreachable.message, u"BrelkaApiException: サーバーに接続できませんでした（127.0.0.1）"_s);
        QCOMPARE(credentials.value(credential), std::nullopt);
    }

    void aNewTokenReplacesTheStoredOne() {
        Fixture f;
        f.credentials.setValue(credential, testing::jwtExpiringAt(nowSeconds() + 3600, "old"));
        const QString jwt = testing::waitFor(f.repository.authenticate(account()));
        QCOMPARE(f.credentials.value(credential), jwt);
    }

    void handsOutTheStoredTokenOnlyWhileItIsFresh_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("usable");
        const qint64 now = nowSeconds();
        QTest::newRow("exp 301 seconds ahead is used") << testing::jwtExpiringAt(now + 301) << true;
        QTest::newRow("exp exactly 300 seconds ahead is still used") << testing::jwtExpiringAt(now + 300) << true;
        QTest::newRow("exp 299 seconds ahead is stale") << testing::jwtExpiringAt(now + 299) << false;
        QTest::newRow("exp in the past is stale") << testing::jwtExpiringAt(now - 10) << false;
        QTest::newRow("a padded payload is read")
            << testing::jwtWithPayload(R"({"exp":)" + QByteArray::number(now + 3600) + "}", true) << true;
        QTest::newRow("a payload whose encoding holds the url-safe characters - and _ is read")
            << testing::jwtWithPayload(R"({"n":"~~~???>>>","exp":)" + QByteArray::number(now + 3600) + "}") << true;
        QTest::newRow("two sections are unreadable") << u"eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjk5OTk5OTk5OTl9"_s << false;
        QTest::newRow("four sections are unreadable") << testing::jwtExpiringAt(now + 3600) + u".extra"_s << false;
        QTest::newRow("a payload that is not JSON is unreadable") << testing::jwtWithPayload("not json") << false;
        QTest::newRow("a payload that is a JSON array is unreadable")
            << testing::jwtWithPayload("[" + QByteArray::number(now + 3600) + "]") << false;
        QTest::newRow("exp as a string is unreadable")
            << testing::jwtWithPayload(R"({"exp":")" + QByteArray::number(now + 3600) + R"("})") << false;
        QTest::newRow("exp as a floating-point number is unreadable")
            << testing::jwtWithPayload(R"({"exp":1.7e10})") << false;
        QTest::newRow("a payload without exp is unreadable") << testing::jwtWithPayload(R"({"sub":"u"})") << false;
        QTest::newRow("a payload that is not base64url is unreadable") << u"a.!!!$.c"_s << false;
        QTest::newRow("a payload whose length cannot be padded is unreadable") << u"a.eyJhb.c"_s << false;
        QTest::newRow("a payload that is not UTF-8 is unreadable")
            << testing::jwtWithPayload("{\"exp\":9999999999,\"n\":\"\xff\xfe\"}") << false;
        QTest::newRow("an empty value is unreadable") << u""_s << false;
    }
    void handsOutTheStoredTokenOnlyWhileItIsFresh() {
        QFETCH(QString, stored);
        QFETCH(bool, usable);
        Fixture f;
        f.credentials.setValue(credential, stored);
        const auto jwt = testing::waitFor(f.repository.getValidJwt());
        if (usable) {
            QCOMPARE(jwt, stored);
            QCOMPARE(f.credentials.value(credential), stored);
        } else {
            QCOMPARE(jwt, std::nullopt);
            QCOMPARE(f.credentials.value(credential), std::nullopt);
        }
    }

    void nothingStoredGivesNone() {
        Fixture f;
        QCOMPARE(testing::waitFor(f.repository.getValidJwt()), std::nullopt);
    }

    void clearingRemovesTheToken() {
        Fixture f;
        f.credentials.setValue(credential, testing::jwtExpiringAt(nowSeconds() + 3600));
        testing::waitFor(f.repository.clearJwt());
        QCOMPARE(f.credentials.value(credential), std::nullopt);
        QCOMPARE(testing::waitFor(f.repository.getValidJwt()), std::nullopt);
    }

    void neverPrintsTheToken() {
        Fixture f;
        f.service.tokenInCookie = true;
        OutputCapture output;
        const QString jwt = testing::waitFor(f.repository.authenticate(account()));
        testing::waitFor(f.repository.getValidJwt());
        QVERIFY(!jwt.isEmpty());
        QVERIFY(!output.text().contains(jwt.section(u'.', 1, 1)));
    }
};

QTEST_GUILESS_MAIN(TestBrelkaAuthRepository)
#include "tst_BrelkaAuthRepository.moc"
