/*
 * Exercises the HTTP client over real loopback connections, so that time-outs, redirects, cookies
 * and broken transfers come from the network stack and not from a mock. Cooperative behaviour is
 * served by a small echo server whose replies describe the request it received. Misbehaving peers
 * come from a stalling server or a bare listening socket. Failures are collected by one helper and
 * judged by their kind, status and message. The tests create their own server and network manager,
 * so no connection or cookie carries over from one to the next.
 */
#include "platform/HttpClient.h"
#include "support/StallingHttpServer.h"
#include "support/TestAsync.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = HttpException::Kind;

// Lets the kind be used as a test data column and fetched again by QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(HttpException::Kind)

namespace {

// Far longer than a local exchange takes, so in tests that use it a time-out is not the expected
// ending, yet a hanging request still finishes.
const HttpTimeouts generous{5s, 5s};

// A small server for the client's own behaviour: echoes what it received, answers with a given status, sets
// several cookies, and redirects elsewhere.
class EchoServer {
public:
    // The handlers capture this object, so it must stay where it was constructed for as long as it
    // serves.
    EchoServer() {
        m_server.route(u"/echo"_s, [this](const QHttpServerRequest& request) {
            // Counts arrivals at this route only, which lets a test prove that a redirect was not
            // followed.
            ++echoed;
            QJsonObject seen{
                {u"method"_s, request.method() == QHttpServerRequest::Method::Post ? u"POST"_s : u"GET"_s},
                {u"contentType"_s, QString::fromUtf8(request.value("Content-Type"))},
                {u"authorization"_s, QString::fromUtf8(request.value("Authorization"))},
                {u"cookie"_s, QString::fromUtf8(request.value("Cookie"))},
                {u"body"_s, QString::fromUtf8(request.body())},
            };
            return QHttpServerResponse(seen);
        });
        // The number in the path becomes the status of the reply, so a single route covers the
        // accepted and the refused codes.
        m_server.route(u"/status/<arg>"_s, [](int status) {
            return QHttpServerResponse("application/json", R"({"message":"status body"})",
                                       QHttpServerResponse::StatusCode(status));
        });
        // Written by hand: QHttpServerResponse does not keep the order of repeated headers.
        m_server.route(u"/cookies"_s, [](const QHttpServerRequest&, QHttpServerResponder&& responder) {
            responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
            responder.writeHeader("Set-Cookie", "first=1; Path=/");
            responder.writeHeader("Set-Cookie", "token=a.b.c; Path=/; HttpOnly");
            responder.writeHeader("Set-Cookie", "last=3");
            responder.writeHeader("X-Other", "one");
            // Must match the two bytes of the body, because the client uses it to decide when the
            // reply is complete.
            responder.writeHeader("Content-Length", "2");
            responder.writeBody("ok");
        });
        // The target is read when the request arrives. A test can therefore set it after
        // construction, which it must do when the target is this server's own address, known only
        // once it is listening.
        m_server.route(u"/elsewhere"_s, [this] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.addHeader("Location", redirectTarget.toEncoded());
            return response;
        });
        // Port 0 asks the system for a free port, so servers can run side by side, as the redirect
        // tests require.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url(const QString& path) const { return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path)); }

    QUrl redirectTarget;
    int echoed = 0;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

// A body that is not a JSON object gives an empty object. Lookups in it return empty strings, so a
// comparison with expected text fails without a crash.
QJsonObject jsonOf(const HttpResponse& response) {
    return QJsonDocument::fromJson(response.body).object();
}

// Runs a request that must fail and returns its failure.
HttpException failureOf(QCoro::Task<HttpResponse> task) {
    try {
        testing::waitFor(std::move(task));
    } catch (const HttpException& failure) {
        return failure;
    }
    throw std::runtime_error("the request did not fail");
}

// Finds a port where nobody listens by opening one and closing it again. The number must be read
// before closing, because a closed server reports 0.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private slots:
    void postsJsonAndReadsTheJsonReply() {
        EchoServer server;
        QNetworkAccessManager network;
        HttpClient client(network);
        // The value lies outside ASCII on purpose: the echoed body shows that it is sent as plain
        // UTF-8 and not as escape sequences.
        nlohmann::ordered_json body = {{"id_token", "鍵-1"}};
        const auto response = testing::waitFor(client.postJson(server.url(u"/echo"_s), body, generous));
        QCOMPARE(response.status, 200);
        const QJsonObject seen = jsonOf(response);
        QCOMPARE(seen.value(u"method"_s).toString(), u"POST"_s);
        QCOMPARE(seen.value(u"contentType"_s).toString(), u"application/json"_s);
        QCOMPARE(seen.value(u"body"_s).toString(), uR"({"id_token":"鍵-1"})"_s);
        const auto parsed = response.json();
        // Tests for a value before looking into it, and leaves the function on failure, so the
        // access below works on an existing object.
        QVERIFY(parsed && parsed->is_object());
        QCOMPARE(parsed->at("method").get<std::string>(), std::string("POST"));
    }

    void sendsTheGivenHeaders() {
        EchoServer server;
        QNetworkAccessManager network;
        HttpClient client(network);
        const QList<HttpHeader> headers{{"Authorization", "Bearer x.y.z"}};
        const auto response = testing::waitFor(client.get(server.url(u"/echo"_s), headers, generous));
        QCOMPARE(jsonOf(response).value(u"method"_s).toString(), u"GET"_s);
        QCOMPARE(jsonOf(response).value(u"authorization"_s).toString(), u"Bearer x.y.z"_s);
    }

    // Repeated headers must stay separate values. Joining them with commas would make cookies
    // ambiguous, as their attributes may contain commas themselves. Names are matched regardless
    // of case, and an absent header gives an empty list.
    void givesEveryValueOfARepeatedSetCookieHeaderInOrder() {
        EchoServer server;
        QNetworkAccessManager network;
        HttpClient client(network);
        const auto response = testing::waitFor(client.get(server.url(u"/cookies"_s), {}, generous));
        const QList<QByteArray> expected{"first=1; Path=/", "token=a.b.c; Path=/; HttpOnly", "last=3"};
        QCOMPARE(response.headerValues("set-cookie"), expected);
        QCOMPARE(response.headerValues("SET-COOKIE"), expected);
        QCOMPARE(response.headerValues("x-other"), QList<QByteArray>{"one"});
        QVERIFY(response.headerValues("x-missing").isEmpty());
    }

    // The shared network access manager must not keep a token cookie and hand it to later requests.
    void neitherStoresNorSendsCookies() {
        EchoServer server;
        QNetworkAccessManager network;
        HttpClient client(network);
        // This first reply offers three cookies that would apply to the whole host. The second
        // request goes to the same host, so a cookie store would send them back and the echo would
        // show it.
        testing::waitFor(client.get(server.url(u"/cookies"_s), {}, generous));
        const auto echoed = testing::waitFor(client.get(server.url(u"/echo"_s), {}, generous));
        QCOMPARE(jsonOf(echoed).value(u"cookie"_s).toString(), QString());
    }

    // The rows test both ends of the accepted range and codes beyond it. A 304 is not an error in
    // HTTP itself, but it lies outside 200 to 299 and is therefore refused too.
    void acceptsOnlyStatusesFrom200To299_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("200 is accepted") << 200 << true;
        QTest::newRow("201 is accepted") << 201 << true;
        QTest::newRow("204 without a body is accepted") << 204 << true;
        QTest::newRow("299 is accepted") << 299 << true;
        QTest::newRow("304 is refused") << 304 << false;
        QTest::newRow("400 is refused") << 400 << false;
        QTest::newRow("401 is refused") << 401 << false;
        QTest::newRow("403 is refused") << 403 << false;
        QTest::newRow("404 is refused") << 404 << false;
        QTest::newRow("429 is refused") << 429 << false;
        QTest::newRow("500 is refused") << 500 << false;
        QTest::newRow("503 is refused") << 503 << false;
    }
    void acceptsOnlyStatusesFrom200To299() {
        QFETCH(int, status);
        QFETCH(bool, accepted);
        EchoServer server;
        QNetworkAccessManager network;
        HttpClient client(network);
        const QUrl url = server.url(u"/status/%1"_s.arg(status));
        if (accepted) {
            QCOMPARE(testing::waitFor(client.get(url, {}, generous)).status, status);
            // An accepted status leaves no exception to examine, so the remaining checks apply to
            // refused ones only.
            return;
        }
        const HttpException failure = failureOf(client.get(url, {}, generous));
        QCOMPARE(failure.kind(), Kind::status);
        QCOMPARE(failure.status(), status);
        QCOMPARE(failure.message(), u"サーバーがエラーを返しました（HTTP %1）"_s.arg(status));
        // Kept for callers whose peer explains its refusals in the body.
        QCOMPARE(failure.body(), status == 304 ? QByteArray() : QByteArray(R"({"message":"status body"})"));
    }

    // The behaviour travels as an int, which needs no metatype declaration, and is cast back in
    // the test body.
    void transportFailuresEndAsFailuresOfTheirKind_data() {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<HttpException::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a server that never answers hits the receive time-out")
            << int(StallingHttpServer::Behaviour::silent) << Kind::receiveTimeout
            << u"応答がタイムアウトしました（127.0.0.1、1秒）"_s;
        QTest::newRow("a body that stops half-way hits the receive time-out")
            << int(StallingHttpServer::Behaviour::halfBody) << Kind::receiveTimeout
            << u"応答がタイムアウトしました（127.0.0.1、1秒）"_s;
        QTest::newRow("a body cut off by a closed connection is a broken transfer")
            << int(StallingHttpServer::Behaviour::halfBodyThenClose) << Kind::interrupted
            << u"通信が途中で切れました（127.0.0.1）"_s;
    }
    void transportFailuresEndAsFailuresOfTheirKind() {
        QFETCH(int, behaviour);
        QFETCH(HttpException::Kind, kind);
        QFETCH(QString, message);
        StallingHttpServer server{StallingHttpServer::Behaviour(behaviour)};
        QNetworkAccessManager network;
        HttpClient client(network);
        // The receive limit is the shorter one, so a silent or stalled peer is ended after one
        // second. The expected text names whole seconds here, whereas a limit of 300 milliseconds
        // is shown in milliseconds.
        const HttpTimeouts timeouts{5s, 1s};
        const HttpException failure = failureOf(client.get(server.baseUrl(), {}, timeouts));
        QCOMPARE(failure.kind(), kind);
        // No status is reported for a broken transfer, even when part of a body had already
        // arrived.
        QCOMPARE(failure.status(), 0);
        QCOMPARE(failure.message(), message);
        QCOMPARE(server.requestCount(), 1);
    }

    // The send time-out covers only the writing of the request; a server may take longer to think.
    void aSlowAnswerWithinTheReceiveTimeOutSucceedsAfterTheSendTimeOutHasPassed() {
        StallingHttpServer server(StallingHttpServer::Behaviour::slow, 1500);
        QNetworkAccessManager network;
        HttpClient client(network);
        // The answer is held back for 1500 milliseconds, which lies between the two limits of 500
        // and 5000. If the send timer kept running after the request was written, it would end
        // this call.
        const HttpTimeouts timeouts{500ms, 5s};
        const auto response = testing::waitFor(client.get(server.baseUrl(), {}, timeouts));
        QCOMPARE(response.body, QByteArray(R"({"message":"late"})"));
    }

    void aRequestThatCannotBeWrittenHitsTheSendTimeOut() {
        // The peer's kernel accepts the connection, but nobody reads, so a large body never gets written.
        QTcpServer deaf;
        QVERIFY(deaf.listen(QHostAddress::LocalHost, 0));
        // Pausing leaves the connection waiting in the system's queue. Connecting succeeds, so the
        // failure cannot be mistaken for a refused connection.
        deaf.pauseAccepting();
        QNetworkAccessManager network;
        HttpClient client(network);
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(u"http://127.0.0.1:%1/upload"_s.arg(deaf.serverPort()));
        // 64 MiB is meant to exceed what the socket buffers on both sides can take in. A small
        // body would fit into them and count as written, and the receive limit would apply
        // instead.
        request.body = QByteArray(64 * 1024 * 1024, 'x');
        request.timeouts = HttpTimeouts{300ms, 5s};
        const HttpException failure = failureOf(client.send(request));
        QCOMPARE(failure.kind(), Kind::sendTimeout);
        QCOMPARE(failure.message(), u"送信がタイムアウトしました（127.0.0.1、300ミリ秒）"_s);
    }

    void aRefusedConnectionIsAConnectionFailure() {
        QNetworkAccessManager network;
        HttpClient client(network);
        const QUrl url(u"http://127.0.0.1:%1/"_s.arg(closedPort()));
        const HttpException failure = failureOf(client.get(url, {}, generous));
        QCOMPARE(failure.kind(), Kind::connection);
        QCOMPARE(failure.message(), u"サーバーに接続できませんでした（127.0.0.1）"_s);
    }

    // The .invalid domain is reserved and does not resolve, so this fails at the name lookup. It
    // is reported with the same kind as a refused connection, and only the host in the message
    // differs.
    void anUnknownHostIsAConnectionFailure() {
        QNetworkAccessManager network;
        HttpClient client(network);
        const HttpException failure = failureOf(client.get(QUrl(u"https://service.mivora.invalid/x"_s), {}, generous));
        QCOMPARE(failure.kind(), Kind::connection);
        QCOMPARE(failure.message(), u"サーバーに接続できませんでした（service.mivora.invalid）"_s);
    }

    // A bearer token must not follow a redirect to another host.
    void doesNotFollowARedirectToAnotherOrigin() {
        EchoServer origin;
        EchoServer other;
        origin.redirectTarget = other.url(u"/echo"_s);
        QNetworkAccessManager network;
        HttpClient client(network);
        const QList<HttpHeader> headers{{"Authorization", "Bearer x.y.z"}};
        const HttpException failure = failureOf(client.get(origin.url(u"/elsewhere"_s), headers, generous));
        QCOMPARE(failure.status(), 0);
        QCOMPARE(other.echoed, 0);
    }

    // The counterpart to the refused redirect: within one scheme, host and port the client
    // follows, and the second request still carries the authorization header, as the echo
    // confirms.
    void followsARedirectWithinTheSameOrigin() {
        EchoServer origin;
        origin.redirectTarget = origin.url(u"/echo"_s);
        QNetworkAccessManager network;
        HttpClient client(network);
        const QList<HttpHeader> headers{{"Authorization", "Bearer x.y.z"}};
        const auto response = testing::waitFor(client.get(origin.url(u"/elsewhere"_s), headers, generous));
        QCOMPARE(jsonOf(response).value(u"authorization"_s).toString(), u"Bearer x.y.z"_s);
    }

    // Ordinary URL resolution would let a path with a leading slash replace the whole path of the
    // base, turning /api/ into /auth/google. Here the path is appended, so the prefix survives and
    // the result is /api/auth/google, with a single slash at the joint.
    void resolvesAPathAgainstABaseAddress_data() {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("a bare host gets the path")
            << QUrl(u"https://service.example"_s) << QUrl(u"https://service.example/auth/google"_s);
        QTest::newRow("a trailing slash is not doubled")
            << QUrl(u"https://service.example/"_s) << QUrl(u"https://service.example/auth/google"_s);
        QTest::newRow("a path prefix is kept")
            << QUrl(u"http://127.0.0.1:8080/api/"_s) << QUrl(u"http://127.0.0.1:8080/api/auth/google"_s);
    }
    void resolvesAPathAgainstABaseAddress() {
        QFETCH(QUrl, base);
        QFETCH(QUrl, expected);
        QCOMPARE(HttpClient::resolve(base, u"/auth/google"_s), expected);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_HttpClient.moc"
