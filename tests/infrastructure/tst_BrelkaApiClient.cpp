/*
 * Checks how BrelkaApiClient turns a prompt and a token into an HTTP request, and the reply into a
 * GeminiResult or a typed failure. A fake web service on this machine records the requests it
 * receives and plays back replies queued beforehand, so a test appends its reply before it calls
 * the client. Tables of rows cover prompt encoding, lenient and strict parsing of the reply, and
 * the mapping of status codes. The last test swaps in a server that stalls, to reach the receive
 * timeout.
 */
#include "infrastructure/external/brelka/BrelkaApiClient.h"
#include "support/FailureClass.h"
#include "support/FakePlatform.h"
#include "support/FakeWebService.h"
#include "support/StallingHttpServer.h"
#include "support/TestAsync.h"
#include "support/TestJwt.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = FakeWebService::Reply;

// Lets a test table column and QFETCH carry an optional string. The macro belongs at global scope,
// hence its place before the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString jwt = testing::jwtExpiringAt(4102444800);

// Member order matters: the service needs the clock, and the client needs the network manager and
// the service's address. Destruction runs in reverse, so the client goes before the objects it was
// built from.
struct Fixture {
    FakeClock clock;
    FakeWebService service{clock};
    QNetworkAccessManager network;
    BrelkaApiClient client{network, service.baseUrl()};
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestBrelkaApiClient : public QObject {
    Q_OBJECT

private slots:
    void sendsThePromptAsQueryAndTheTokenAsBearer_data() {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("Japanese text") << u"「鍋」について教えてください"_s;
        // Each of these characters breaks a badly encoded query: & would end the value, # would
        // cut off the rest, + may be read as a space, and the literal %20 must arrive as those
        // three characters, not as a space.
        QTest::newRow("characters that separate or end a query") << u"a+b & c=d #e ?f %20 /g"_s;
        QTest::newRow("a line break and a closing bracket") << u"「行\n」について"_s;
        QTest::newRow("spaces of both widths") << u"a b\u3000c"_s;
    }
    void sendsThePromptAsQueryAndTheTokenAsBearer() {
        QFETCH(QString, prompt);
        Fixture f;
        f.service.geminiReplies.append(Reply{200, R"({"message":"ok"})"});
        testing::waitFor(f.client.getGeminiResponse(prompt, jwt));
        QCOMPARE(f.service.questions.size(), 1);
        // Compares the prompt as the service decoded it with the one passed in, so the whole round
        // trip is tested and not one particular way of escaping.
        QCOMPARE(f.service.questions[0].prompt, prompt);
        QCOMPARE(f.service.questions[0].authorization, "Bearer " + jwt.toLatin1());
        QVERIFY(f.service.questions[0].rawQuery.startsWith("q="));
    }

    void readsTheAnswerAndTheAllowance_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("limit");
        QTest::addColumn<std::optional<QString>>("resetDate");
        QTest::newRow("a full answer keeps its line breaks")
            << QByteArray(R"({"message":"答え\n二行目","remaining":9,"limit":10,"reset_date":"2025-04-01"})")
            << u"答え\n二行目"_s << 9 << 10 << std::optional<QString>(u"2025-04-01"_s);
        // -1 marks a count the service did not send, which keeps it apart from a real 0.
        QTest::newRow("only a message gives -1 for both counts and no reset date")
            << QByteArray(R"({"message":"答え"})") << u"答え"_s << -1 << -1 << std::optional<QString>();
        // 2.9 becomes 2, not 3, and 10.0 is accepted as 10.
        QTest::newRow("fractional counts are truncated")
            << QByteArray(R"({"message":"m","remaining":2.9,"limit":10.0})") << u"m"_s << 2 << 10
            << std::optional<QString>();
        // -2.5 becomes -2, where rounding down would give -3. The limit of 0 stays 0 and is not
        // taken for absent.
        QTest::newRow("negative fractions are truncated toward zero")
            << QByteArray(R"({"message":"m","remaining":-2.5,"limit":0})") << u"m"_s << -2 << 0
            << std::optional<QString>();
        QTest::newRow("null counts count as absent") << QByteArray(R"({"message":"m","remaining":null,"limit":null})")
                                                     << u"m"_s << -1 << -1 << std::optional<QString>();
        // A reset date of the wrong type is ignored, while a count of the wrong type fails the
        // call, as the next table shows.
        QTest::newRow("a reset date that is not text is left out")
            << QByteArray(R"({"message":"m","reset_date":20250401})") << u"m"_s << -1 << -1 << std::optional<QString>();
        // The text is passed on without being parsed as a date, so an unusual format survives.
        QTest::newRow("a reset date is kept as sent") << QByteArray(R"({"message":"m","reset_date":"2025/4/1"})")
                                                      << u"m"_s << -1 << -1 << std::optional<QString>(u"2025/4/1"_s);
    }
    void readsTheAnswerAndTheAllowance() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(int, remaining);
        QFETCH(int, limit);
        QFETCH(std::optional<QString>, resetDate);
        Fixture f;
        f.service.geminiReplies.append(Reply{200, body});
        const GeminiResult result = testing::waitFor(f.client.getGeminiResponse(u"p"_s, jwt));
        QCOMPARE(result.message, message);
        QCOMPARE(result.remaining, remaining);
        QCOMPARE(result.limit, limit);
        QCOMPARE(result.resetDate, resetDate);
    }

    void failsOnAnswersOfTheWrongShapeOrStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failureClass");
        QTest::addColumn<QString>("message");
        // Shared by the rows where a 200 reply is not a JSON object with a text message.
        const QString unexpected = u"BrelkaApiException: 予期しないレスポンス形式です"_s;
        QTest::newRow("a body without message")
            << 200 << QByteArray(R"({"remaining":3,"limit":10})") << u"BrelkaApiException"_s << unexpected;
        QTest::newRow("a message that is not text")
            << 200 << QByteArray(R"({"message":42})") << u"BrelkaApiException"_s << unexpected;
        QTest::newRow("a body that is not JSON")
            << 200 << QByteArray("<html>busy</html>") << u"BrelkaApiException"_s << unexpected;
        QTest::newRow("a JSON array") << 200 << QByteArray(R"(["message"])") << u"BrelkaApiException"_s << unexpected;
        QTest::newRow("an empty body") << 200 << QByteArray() << u"BrelkaApiException"_s << unexpected;
        // A numeric string is not converted. The failure is the general AppException, and its text
        // names the offending field without a class name in front.
        QTest::newRow("remaining as text is a general failure")
            << 200 << QByteArray(R"({"message":"m","remaining":"3"})") << u"AppException"_s
            << u"応答の「remaining」が数値ではありません"_s;
        QTest::newRow("limit as a truth value is a general failure")
            << 200 << QByteArray(R"({"message":"m","limit":true})") << u"AppException"_s
            << u"応答の「limit」が数値ではありません"_s;
        // The status alone decides here, since the body is empty.
        QTest::newRow("401 means the token was refused") << 401 << QByteArray() << u"BrelkaUnauthorizedException"_s
                                                         << u"BrelkaUnauthorizedException: 認証されていません"_s;
        // The message in the body is not passed on; the user-facing text is fixed for this status,
        // and the same goes for 429.
        QTest::newRow("403 means the account may not use AI")
            << 403 << QByteArray(R"({"message":"forbidden"})") << u"BrelkaForbiddenException"_s
            << u"BrelkaForbiddenException: AI機能の利用が許可されていません"_s;
        QTest::newRow("429 means the allowance is used up")
            << 429 << QByteArray(R"({"message":"limit"})") << u"BrelkaRateLimitException"_s
            << u"BrelkaRateLimitException: 今月のAI利用回数の上限に達しました"_s;
        // Statuses without a class of their own fall back to BrelkaApiException, with the number
        // in the text.
        QTest::newRow("another status carries the client's message")
            << 502 << QByteArray(R"({"message":"bad gateway"})") << u"BrelkaApiException"_s
            << u"BrelkaApiException: サーバーがエラーを返しました（HTTP 502）"_s;
    }
    void failsOnAnswersOfTheWrongShapeOrStatus() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failureClass);
        QFETCH(QString, message);
        Fixture f;
        f.service.geminiReplies.append(Reply{status, body});
        // outcomeOf captures the failure as a class name and a text, so one test body can serve
        // rows that expect different exception types.
        const auto outcome = testing::outcomeOf(f.client.getGeminiResponse(u"p"_s, jwt));
        QCOMPARE(outcome.failureClass, failureClass);
        QCOMPARE(outcome.message, message);
    }

    void aStalledAnswerHitsTheReceiveTimeOut() {
        // Declared before the client so that it outlives it. The shared fixture is not used
        // because this client needs another address and short timeouts.
        StallingHttpServer stalled(StallingHttpServer::Behaviour::halfBody);
        QNetworkAccessManager network;
        // The two limits differ, so the 250 milliseconds quoted in the expected message prove that
        // the second one, for receiving, is what ended the call.
        BrelkaApiClient client(network, stalled.baseUrl(), HttpTimeouts{1s, 250ms});
        const auto outcome = testing::outcomeOf(client.getGeminiResponse(u"p"_s, jwt));
        QCOMPARE(outcome.failureClass, u"BrelkaApiException"_s);
        QCOMPARE(outcome.message, u"BrelkaApiException: 応答がタイムアウトしました（127.0.0.1、250ミリ秒）"_s);
    }
};

QTEST_GUILESS_MAIN(TestBrelkaApiClient)
#include "tst_BrelkaApiClient.moc"
