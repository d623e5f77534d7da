/*
 * Drives the client's streaming call against scripted servers and checks how pieces, time limits,
 * cancellation and failures reach the caller. A test scripts one reply, calls stream with a sink
 * and waits with testing::waitFor, which hands back the response or throws the failure. The sink
 * steers the flow by its return value: true asks for more, false ends the request early. Two tests
 * use a plain QTcpServer instead, because they need a connection that fails before there is a
 * reply.
 */
#include "platform/HttpClient.h"
#include "support/FakeOpenAiServer.h"
#include "support/TestAsync.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = HttpException::Kind;

namespace {

HttpRequest post(const FakeOpenAiServer& server) {
    HttpRequest request;
    request.method = "POST";
    request.url = HttpClient::resolve(server.baseUrl(), u"/chat/completions"_s);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = R"({"model":"m","messages":[],"stream":true})";
    return request;
}

// The end value decides what follows the last piece: finish completes the reply, stall leaves it
// open so that only a limit, a cancel or the sink can end it.
FakeOpenAiServer::Reply pieces(QList<QByteArray> body, int delayMs, FakeOpenAiServer::Reply::End end) {
    FakeOpenAiServer::Reply reply;
    reply.pieces = std::move(body);
    reply.pieceDelayMs = delayMs;
    reply.end = end;
    return reply;
}

// The first limit covers connecting and sending, the other two the wait for the first byte and the
// gap between pieces. It is much longer than they are, so elapsed time shows which one fired.
const HttpStreamTimeouts quick{2s, 300ms, 300ms};

}  // namespace

class TestHttpClientStream : public QObject {
    Q_OBJECT

private slots:
    void piecesReachTheSinkAsTheyArriveAndNoLimitHoldsTheWholeReply() {
        FakeOpenAiServer server;
        // Twenty pieces 40 ms apart: the whole reply takes longer than the first-byte and idle limits together.
        QList<QByteArray> body;
        // Numbered pieces ("0;" to "19;") make a lost, repeated or swapped piece show up in the
        // joined text.
        for (int i = 0; i < 20; ++i) body.append(QByteArray::number(i) + ';');
        server.scripted = {pieces(body, 40, FakeOpenAiServer::Reply::End::finish)};
        QNetworkAccessManager network;
        HttpClient http(network);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> arrivals;
        QByteArray received;
        const HttpResponse response = testing::waitFor(http.stream(post(server), quick, [&](const QByteArray& piece) {
            arrivals.append(clock.elapsed());
            received += piece;
            return true;
        }));
        QCOMPARE(response.status, 200);
        QCOMPARE(received, body.join());
        // Twenty delays of 40 ms make about 800 ms. The bound of 700 leaves room for timing and
        // still lies above the 600 ms of the first-byte and idle limits together.
        QVERIFY(clock.elapsed() >= 700);
        // The first piece was handed on long before the last was sent.
        QVERIFY2(arrivals.first() < arrivals.last() - 400,
                 qPrintable(u"%1 %2"_s.arg(arrivals.first()).arg(arrivals.last())));
    }

    void aServerSilentBeforeTheFirstByteTimesOut() {
        FakeOpenAiServer server;
        FakeOpenAiServer::Reply silent;
        silent.silent = true;
        server.scripted = {silent};
        QNetworkAccessManager network;
        HttpClient http(network);
        QElapsedTimer clock;
        clock.start();
        try {
            testing::waitFor(http.stream(post(server), quick, [](const QByteArray&) { return true; }));
            QFAIL("a silent server gave a reply");
        } catch (const HttpException& e) {
            // A silent start and a stall in mid-stream share this kind, so only the message tells
            // them apart.
            QCOMPARE(e.kind(), Kind::receiveTimeout);
            QVERIFY2(e.message().contains(u"以内に応答がありませんでした"_s), qPrintable(e.message()));
        }
        // Below the 2 s connect limit, so that limit cannot be what ended the wait.
        QVERIFY(clock.elapsed() < 1500);
        // The server notices the dropped connection only when events are processed, hence the
        // retrying comparison.
        QTRY_COMPARE(server.abandonedConnections(), 1);
    }

    void aServerThatStopsMidStreamTimesOutAfterTheIdleLimit() {
        FakeOpenAiServer server;
        server.scripted = {pieces({"first", "second"}, 0, FakeOpenAiServer::Reply::End::stall)};
        QNetworkAccessManager network;
        HttpClient http(network);
        QByteArray received;
        try {
            testing::waitFor(http.stream(post(server), quick, [&](const QByteArray& piece) {
                received += piece;
                return true;
            }));
            QFAIL("a stalled stream ended well");
        } catch (const HttpException& e) {
            QCOMPARE(e.kind(), Kind::receiveTimeout);
            QVERIFY2(e.message().contains(u"止まりました"_s), qPrintable(e.message()));
        }
        // Compared as joined text, since two pieces sent without delay may arrive in a single
        // read. What came before the timeout stays with the sink.
        QCOMPARE(received, QByteArray("firstsecond"));
    }

    void cancellingAbortsTheRequestAtOnce_data() {
        QTest::addColumn<bool>("midStream");
        QTest::newRow("before the first byte") << false;
        QTest::newRow("in the middle of the stream") << true;
    }
    void cancellingAbortsTheRequestAtOnce() {
        QFETCH(bool, midStream);
        FakeOpenAiServer server;
        FakeOpenAiServer::Reply reply = pieces({"first"}, 0, FakeOpenAiServer::Reply::End::stall);
        // The row "before the first byte" sets silent, so "first" is not sent. The other row sends
        // it and then stalls.
        reply.silent = !midStream;
        server.scripted = {reply};
        QNetworkAccessManager network;
        HttpClient http(network);
        Cancellation cancellation;
        QElapsedTimer sinceCancel;
        // Fires inside the event loop that waitFor runs. The clock starts right before the cancel,
        // so it measures the abort alone and not the 150 ms before it.
        QTimer::singleShot(150, &cancellation, [&] {
            sinceCancel.start();
            cancellation.cancel();
        });
        // Far longer than the test runs, so no time limit can end the request before the cancel
        // does.
        const HttpStreamTimeouts patient{10s, 60s, 60s};
        try {
            testing::waitFor(http.stream(
                post(server), patient, [](const QByteArray&) { return true; }, &cancellation));
            QFAIL("a cancelled request gave a reply");
        } catch (const CancelledException&) {
        }
        QVERIFY2(sinceCancel.elapsed() < 200, qPrintable(QString::number(sinceCancel.elapsed())));
        QTRY_COMPARE(server.abandonedConnections(), 1);
    }

    void aSinkThatHasEnoughEndsTheRequestWithoutAFailure() {
        FakeOpenAiServer server;
        // With a stalled end, ignoring the sink's false would run into the idle limit and throw.
        server.scripted = {pieces({"enough", "never read"}, 0, FakeOpenAiServer::Reply::End::stall)};
        QNetworkAccessManager network;
        HttpClient http(network);
        QList<QByteArray> received;
        const HttpResponse response = testing::waitFor(http.stream(post(server), quick, [&](const QByteArray& piece) {
            received.append(piece);
            return false;
        }));
        QCOMPARE(response.status, 200);
        QCOMPARE(received.size(), 1);
        // Both pieces may arrive as one, so only the beginning is fixed. The count of one shows
        // that the sink was not called again after returning false.
        QVERIFY(received.first().startsWith("enough"));
    }

    void aFailingStatusThrowsWithItsBodyAndHeadersAndFeedsNothing() {
        FakeOpenAiServer server;
        server.scripted = {
            FakeOpenAiServer::error(429, R"({"error":{"message":"slow down"}})", {{"Retry-After", "7"}})};
        QNetworkAccessManager network;
        HttpClient http(network);
        bool fed = false;
        try {
            testing::waitFor(http.stream(post(server), quick, [&](const QByteArray&) {
                fed = true;
                return true;
            }));
            QFAIL("a 429 was taken for an answer");
        } catch (const HttpException& e) {
            QCOMPARE(e.kind(), Kind::status);
            QCOMPARE(e.status(), 429);
            QCOMPARE(e.body(), QByteArray(R"({"error":{"message":"slow down"}})"));
            bool sawRetryAfter = false;
            // Header names are case-insensitive, so the name is lowered before comparing.
            for (const auto& [name, value] : e.headers())
                sawRetryAfter |= name.toLower() == "retry-after" && value == "7";
            QVERIFY(sawRetryAfter);
        }
        QVERIFY(!fed);
    }

    void aRequestThatCannotBeWrittenTimesOutOnConnecting() {
        // Accepts the connection and never reads, so a large body cannot be written out.
        QTcpServer deaf;
        QVERIFY(deaf.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&deaf, &QTcpServer::newConnection, &deaf, [&deaf] {
            // A socket reads into its buffer on its own unless the buffer is bounded.
            while (QTcpSocket* socket = deaf.nextPendingConnection()) socket->setReadBufferSize(1024);
        });
        QNetworkAccessManager network;
        HttpClient http(network);
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(u"http://127.0.0.1:%1/v1/chat/completions"_s.arg(deaf.serverPort()));
        // 64 MiB is far more than the socket buffers on both sides hold, so the write gets stuck.
        request.body = QByteArray(64 * 1024 * 1024, 'x');
        QElapsedTimer clock;
        clock.start();
        try {
            testing::waitFor(
                http.stream(request, HttpStreamTimeouts{300ms, 5s, 5s}, [](const QByteArray&) { return true; }));
            QFAIL("a request that was never read got a reply");
        } catch (const HttpException& e) {
            QCOMPARE(e.kind(), Kind::sendTimeout);
            QVERIFY2(e.message().startsWith(u"接続がタイムアウトしました"_s), qPrintable(e.message()));
        }
        // Less than the 5 s of the other two limits, so the 300 ms limit must have ended it.
        QVERIFY(clock.elapsed() < 3000);
    }

    void aRefusedConnectionSaysSo() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        // Listening on port 0 yields a free port, and closing it again leaves a port number where
        // connections are refused.
        closed.close();
        QNetworkAccessManager network;
        HttpClient http(network);
        HttpRequest request;
        request.url = QUrl(u"http://127.0.0.1:%1/v1/models"_s.arg(port));
        try {
            testing::waitFor(http.stream(request, quick, [](const QByteArray&) { return true; }));
            QFAIL("a closed port answered");
        } catch (const HttpException& e) {
            QCOMPARE(e.kind(), Kind::connection);
            QCOMPARE(e.cause(), HttpException::Cause::refused);
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpClientStream)
#include "tst_HttpClientStream.moc"
