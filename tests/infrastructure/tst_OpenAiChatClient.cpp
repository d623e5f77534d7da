/*
 * Drives OpenAiChatClient over real local sockets, mostly against a FakeOpenAiServer that replays
 * scripted replies and records the requests it gets. Most tests script the replies first, run one
 * question through ask(), then compare the answer, the pieces handed to the sink, the failure and
 * the number of requests. That number shows whether the client retried. The last tests cover the
 * API key, the model list and a comparison with recorded requests.
 */
#include "application/GeminiPromptBuilder.h"
#include "application/GetAiChatAnswerUseCase.h"
#include "domain/AiServiceException.h"
#include "infrastructure/external/openai/OpenAiChatClient.h"
#include "support/FakeOpenAiServer.h"
#include "support/TestAsync.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = AiServiceException::Kind;
using Reply = FakeOpenAiServer::Reply;

// QTest::addColumn and QFETCH need these types known to Qt's meta-type system. The macro has to
// stand at global scope, hence its place before the anonymous namespace.
Q_DECLARE_METATYPE(FakeOpenAiServer::Reply)
Q_DECLARE_METATYPE(AiServiceException::Kind)

namespace {

// Short limits let the rows with a stalled or silent server finish in well under a second. The 400
// ms also appears in the message expected by aServerSilentBeforeTheFirstByteTimesOut, so the two
// must change together.
const HttpStreamTimeouts quick{2s, 400ms, 400ms};
// Two retries follow the first attempt, so a lasting 5xx costs three requests, the count the
// failure rows expect. The short delay keeps those rows fast.
const AiRetryPolicy fastRetries{2, 10ms, 1s};

QList<AiChatMessage> question() {
    return GetAiChatAnswerUseCase::messagesFor(u"「你好」について"_s);
}

// The model name is repeated in the expected "model not found" messages below, so changing it here
// means changing those rows too.
AiChatServer serverAt(const FakeOpenAiServer& fake, QString key = u"sk-test"_s) {
    return AiChatServer{fake.baseUrl(), u"llama-3.2-3b"_s, std::move(key)};
}

// The end decides what happens after the last piece: finish by default, or drop or stall for the
// streams that are cut short.
Reply streamOf(QList<QByteArray> pieces, Reply::End end = Reply::End::finish) {
    Reply reply;
    reply.pieces = std::move(pieces);
    reply.end = end;
    return reply;
}

// Gives the events as one run of bytes, so that a test can rewrite them or cut them at other
// places.
QByteArray joined(const QList<QByteArray>& pieces) {
    QByteArray all;
    for (const QByteArray& piece : pieces) all += piece;
    return all;
}

// When the call throws, answer stays empty, while pieces still holds what reached the sink before
// the failure.
struct Outcome {
    QString answer;
    QStringList pieces;
    std::optional<AiServiceException> failure;
};

// Turns an AiServiceException into a value that tests can compare; an exception of an unrelated
// type passes through. Without streaming the sink stays an empty function, which is how the client
// is told to make a plain request. The sink refers to the local outcome, which is sound because
// waitFor returns after the call has finished.
Outcome ask(OpenAiChatClient& client, const AiChatServer& server, bool streamed = true) {
    Outcome outcome;
    AiChatClient::TextSink sink;
    if (streamed) sink = [&outcome](const QString& piece) { outcome.pieces.append(piece); };
    try {
        outcome.answer = testing::waitFor(client.complete(server, question(), sink, nullptr));
    } catch (const AiServiceException& e) {
        outcome.failure = e;
    }
    return outcome;
}

// OPENAI_RECORDING is a path that the build supplies as a string literal. A missing file ends the
// whole run through qFatal, since a helper that returns a value cannot use QVERIFY, whose plain
// return needs a void function.
nlohmann::json recording() {
    QFile file(QStringLiteral(OPENAI_RECORDING));
    if (!file.open(QIODevice::ReadOnly)) qFatal("the recording of the openai client is missing");
    const QByteArray text = file.readAll();
    return nlohmann::json::parse(text.cbegin(), text.cend());
}

}  // namespace

class TestOpenAiChatClient : public QObject {
    Q_OBJECT

private slots:
    void aStreamedAnswerArrivesPieceByPiece() {
        FakeOpenAiServer fake;
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        const Outcome outcome = ask(client, serverAt(fake));
        QVERIFY(!outcome.failure);
        QCOMPARE(outcome.pieces, fake.tokens);
        QCOMPARE(outcome.answer, fake.tokens.join(QString()));
        QCOMPARE(fake.requests().size(), 1);
        // value() falls back to false, so a request without the "stream" key fails here as well.
        QCOMPARE(fake.requests().first().json()->value("stream", false), true);
    }

    void theStreamIsReadHoweverItIsWritten_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        // Three tokens give a fourth entry, events[3], which closes the stream; the row with
        // comments between the events relies on that index.
        const QList<QByteArray> events = FakeOpenAiServer::eventsFor({u"你"_s, u"好"_s, u"！"_s});
        QTest::newRow("one event a piece") << events;
        // 你 takes three bytes in UTF-8, so no single piece holds a whole character. The client has
        // to keep incomplete bytes until the rest has come, or the answer would contain
        // replacement characters.
        QTest::newRow("every byte a piece, so events and UTF-8 sequences are cut everywhere")
            << FakeOpenAiServer::bytesOf(joined(events));
        // With every byte on its own, \r and \n of one line end arrive apart, so a line end split
        // between two reads must still count as one.
        QByteArray crlf = joined(events);
        crlf.replace("\n", "\r\n");
        QTest::newRow("CRLF line ends, every byte a piece") << FakeOpenAiServer::bytesOf(crlf);
        QByteArray tight = joined(events);
        tight.replace("data: ", "data:");
        QTest::newRow("no space after data:") << QList<QByteArray>{tight};
        QTest::newRow("comments and keep-alive lines between the events")
            << QList<QByteArray>{": connected\n\n", events[0], ":\n\n", events[1], ": ping\n\n", events[2], events[3]};
        // In server-sent events a blank line normally closes an event. Here each data line follows
        // the last directly, so the client cannot wait for a blank line before it reads one.
        QByteArray noBlankLines = joined(events);
        noBlankLines.replace("\n\n", "\n");
        QTest::newRow("no blank lines between the events") << QList<QByteArray>{noBlankLines};
        QTest::newRow("the whole stream in one piece") << QList<QByteArray>{joined(events)};
        // Neither the delta with a role alone nor the one whose content is null may add text or
        // count as a failure.
        QTest::newRow("the role comes in a chunk of its own without content")
            << QList<QByteArray>{R"(data: {"choices":[{"index":0,"delta":{"role":"assistant"}}]})"
                                 "\n\n",
                                 R"(data: {"choices":[{"index":0,"delta":{"content":null}}]})"
                                 "\n\n",
                                 joined(events)};
    }
    void theStreamIsReadHoweverItIsWritten() {
        QFETCH(QList<QByteArray>, pieces);
        FakeOpenAiServer fake;
        fake.scripted = {streamOf(pieces)};
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        const Outcome outcome = ask(client, serverAt(fake));
        QVERIFY2(!outcome.failure, outcome.failure ? qPrintable(outcome.failure->message()) : "");
        QCOMPARE(outcome.answer, u"你好！"_s);
        // The pieces are compared joined, because how the text is divided among sink calls is not
        // part of what this test fixes.
        QCOMPARE(outcome.pieces.join(QString()), u"你好！"_s);
    }

    void aPlainReplyIsReadWhetherOrNotAStreamWasAskedFor_data() {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("a server that ignores stream: true") << true;
        QTest::newRow("a plain request") << false;
    }
    void aPlainReplyIsReadWhetherOrNotAStreamWasAskedFor() {
        QFETCH(bool, streamed);
        FakeOpenAiServer fake;
        Reply plain;
        // The content type marks the body as one JSON document instead of an event stream, even in
        // the row where the request asked for a stream.
        plain.headers = {{"Content-Type", "application/json"}};
        plain.pieces = FakeOpenAiServer::bytesOf(FakeOpenAiServer::plainReplyFor(u"你好は挨拶です。"_s));
        fake.scripted = {plain};
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        const Outcome outcome = ask(client, serverAt(fake), streamed);
        QVERIFY(!outcome.failure);
        QCOMPARE(outcome.answer, u"你好は挨拶です。"_s);
        // The body arrives a byte at a time, yet the sink must get the complete answer in a single
        // call: JSON cannot be read before its end.
        if (streamed) QCOMPARE(outcome.pieces, QStringList{u"你好は挨拶です。"_s});
        // A plain request leaves the "stream" key out altogether instead of sending false.
        QCOMPARE(fake.requests().first().json()->contains("stream"), streamed);
    }

    // Each row gives the replies in the order they are served, then the expected kind, the message
    // for the user, the server's own words and the number of requests. The bodies deliberately
    // differ in shape: the text may sit in error.message, in error itself or in detail, and a body
    // that is not JSON is passed on as it came.
    void failuresSayWhatToDoAndKeepTheServersOwnWords_data() {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("requests");
        const QByteArray badKey =
            R"({"error":{"message":"Incorrect API key provided: sk-***","type":"invalid_request_error","code":"invalid_api_key"}})";
        QTest::newRow("401 asks for the API key")
            << QList<Reply>{FakeOpenAiServer::error(401, badKey)} << Kind::unauthorized
            << u"API キーを確認してください（HTTP 401）"_s << u"Incorrect API key provided: sk-***"_s << 1;
        QTest::newRow("403 asks for the API key too")
            << QList<Reply>{FakeOpenAiServer::error(403, R"({"error":"forbidden"})")} << Kind::unauthorized
            << u"API キーを確認してください（HTTP 403）"_s << u"forbidden"_s << 1;
        // A 404 has two meanings, and the body decides between them: one that speaks of the model
        // gives modelNotFound with the model's name, any other gives notFound with the address.
        QTest::newRow("404 for an unknown model names the model")
            << QList<Reply>{FakeOpenAiServer::error(
                   404, R"({"error":{"message":"The model `llama-3.2-3b` does not exist","code":"model_not_found"}})")}
            << Kind::modelNotFound << u"モデルが見つかりません: llama-3.2-3b"_s
            << u"The model `llama-3.2-3b` does not exist"_s << 1;
        // This body carries no "model_not_found" code, so the model has to be recognised from the
        // wording of the message.
        QTest::newRow("Ollama's 404 for a model it has not pulled names the model")
            << QList<Reply>{FakeOpenAiServer::error(404,
                                                    "{\"error\":{\"message\":\"model \\\"llama-3.2-3b\\\" not found, "
                                                    "try pulling it first\",\"type\":\"api_error\"}}")}
            << Kind::modelNotFound << u"モデルが見つかりません: llama-3.2-3b"_s
            << u"model \"llama-3.2-3b\" not found, try pulling it first"_s << 1;
        // The %1 stays in the expected message because the fake server's address is known only
        // once it runs; the test fills it in.
        QTest::newRow("another 404 points at the base URL")
            << QList<Reply>{FakeOpenAiServer::error(404, "<html>Not Found</html>")} << Kind::notFound
            << u"サーバーにこのアドレスがありません（HTTP 404）: %1 — ベース URL を確認してください"_s
            << u"<html>Not Found</html>"_s << 1;
        // Waiting 30 seconds is not worth it under this policy, so one request is made and the
        // wait is put into the message for the user.
        QTest::newRow("429 with a long retry-after is shown and not retried")
            << QList<Reply>{FakeOpenAiServer::error(429, R"({"error":{"message":"Rate limit reached"}})",
                                                    {{"Retry-After", "30"}})}
            << Kind::rateLimited << u"リクエストが多すぎます。30 秒後にもう一度お試しください（HTTP 429）"_s
            << u"Rate limit reached"_s << 1;
        // One attempt and two retries make three requests. The detail is that of the third reply,
        // so the last failure is the one reported.
        QTest::newRow("429 without retry-after is retried twice")
            << QList<Reply>{FakeOpenAiServer::error(429, "{}"), FakeOpenAiServer::error(429, "{}"),
                            FakeOpenAiServer::error(429, R"({"error":{"message":"still limited"}})")}
            << Kind::rateLimited << u"リクエストが多すぎます。しばらく待ってからもう一度お試しください（HTTP 429）"_s
            << u"still limited"_s << 3;
        QTest::newRow("5xx is retried twice and then reported")
            << QList<Reply>{FakeOpenAiServer::error(500, "{}"), FakeOpenAiServer::error(503, "{}"),
                            FakeOpenAiServer::error(502, R"({"detail":"upstream down"})")}
            << Kind::serverError << u"サーバーでエラーが起きました（HTTP 502）"_s << u"upstream down"_s << 3;
        QTest::newRow("400 is not retried")
            << QList<Reply>{FakeOpenAiServer::error(400, R"({"error":{"message":"messages is required"}})")}
            << Kind::refused << u"サーバーが要求を受け付けませんでした（HTTP 400）"_s << u"messages is required"_s << 1;
        // A login page from a proxy can come with a success status, so the failure has to be found
        // in the body and not in the status.
        Reply html = streamOf({"<!doctype html><p>Proxy login</p>"});
        html.headers = {{"Content-Type", "text/html"}};
        QTest::newRow("a reply that is not JSON")
            << QList<Reply>{html} << Kind::notJson << u"サーバーの応答を読み取れませんでした（JSON ではありません）"_s
            << u"<!doctype html><p>Proxy login</p>"_s << 1;
        // The stream has already begun successfully when the error arrives, so it is reported as
        // streamError and not sent again.
        QTest::newRow("an error object in a data line is the failure")
            << QList<Reply>{streamOf({R"(data: {"error":{"message":"context length exceeded","type":"server_error"}})"
                                      "\n\n"})}
            << Kind::streamError << u"サーバーがエラーを返しました: context length exceeded"_s
            << u"context length exceeded"_s << 1;
        QTest::newRow("a 200 plain reply holding an error object")
            << QList<Reply>{FakeOpenAiServer::error(200, R"({"error":"model is loading"})")} << Kind::streamError
            << u"サーバーがエラーを返しました: model is loading"_s << u"model is loading"_s << 1;
    }
    void failuresSayWhatToDoAndKeepTheServersOwnWords() {
        QFETCH(QList<Reply>, replies);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(int, requests);
        FakeOpenAiServer fake;
        fake.scripted = replies;
        // A good reply waits behind the scripted failures. A client that retried once too often
        // would get this answer, and the check for a failure would catch it.
        fake.scripted.append(streamOf(FakeOpenAiServer::eventsFor({u"too late"_s})));
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        const Outcome outcome = ask(client, serverAt(fake));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), kind);
        // arg() is applied only where %1 occurs, since QString::arg warns when a string has no
        // place marker. The address is the base URL followed by the chat path.
        QCOMPARE(outcome.failure->message(),
                 message.contains(u"%1"_s) ? message.arg(fake.baseUrl().toString() + u"/chat/completions"_s) : message);
        QCOMPARE(outcome.failure->detail(), detail);
        QCOMPARE(fake.requests().size(), requests);
    }

    void aRetryThatSucceedsGivesTheAnswer_data() {
        QTest::addColumn<QList<Reply>>("failures");
        QTest::newRow("two 503s") << QList<Reply>{FakeOpenAiServer::error(503, "{}"),
                                                  FakeOpenAiServer::error(503, "{}")};
        // A Retry-After of 0 is honoured by retrying, in contrast to the 30 seconds that end in a
        // failure above.
        QTest::newRow("a 429 asking for no wait")
            << QList<Reply>{FakeOpenAiServer::error(429, "{}", {{"Retry-After", "0"}})};
    }
    void aRetryThatSucceedsGivesTheAnswer() {
        QFETCH(QList<Reply>, failures);
        FakeOpenAiServer fake;
        fake.scripted = failures;
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        const Outcome outcome = ask(client, serverAt(fake));
        QVERIFY(!outcome.failure);
        // Once the scripted failures are used up, the fake server answers with its own tokens, so
        // two 503s mean three requests and a complete answer.
        QCOMPARE(outcome.answer, fake.tokens.join(QString()));
        QCOMPARE(fake.requests().size(), failures.size() + 1);
    }

    // The false passed to eventsFor leaves out the closing event, so all three rows deliver the
    // same two tokens and differ in how the connection then behaves.
    void aStreamCutShortKeepsWhatCameAndIsNotSentAgain_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QList<Kind>>("kinds");
        QTest::newRow("the stream ends without [DONE]")
            << streamOf(FakeOpenAiServer::eventsFor({u"途中"_s, u"まで"_s}, false)) << QList<Kind>{Kind::incomplete};
        // The network layer reports a chunked body cut off by a dropped connection either as broken off or,
        // now and then, as ended; both leave an answer without its end.
        QTest::newRow("the connection drops mid-stream")
            << streamOf(FakeOpenAiServer::eventsFor({u"途中"_s, u"まで"_s}, false), Reply::End::drop)
            << QList<Kind>{Kind::interrupted, Kind::incomplete};
        QTest::newRow("the server stalls mid-stream")
            << streamOf(FakeOpenAiServer::eventsFor({u"途中"_s, u"まで"_s}, false), Reply::End::stall)
            << QList<Kind>{Kind::timeout};
    }
    void aStreamCutShortKeepsWhatCameAndIsNotSentAgain() {
        QFETCH(Reply, reply);
        QFETCH(QList<Kind>, kinds);
        FakeOpenAiServer fake;
        fake.scripted = {reply};
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        const Outcome outcome = ask(client, serverAt(fake));
        QVERIFY(outcome.failure);
        QVERIFY2(kinds.contains(outcome.failure->kind()), qPrintable(outcome.failure->message()));
        // The partial text is available through the sink alone, because complete() throws and
        // returns no answer.
        QCOMPARE(outcome.pieces.join(QString()), u"途中まで"_s);
        // The policy would allow two retries, but pieces have already been handed over; asking
        // again would give the caller the beginning of an answer twice.
        QCOMPARE(fake.requests().size(), 1);
    }

    void aServerSilentBeforeTheFirstByteTimesOut() {
        FakeOpenAiServer fake;
        Reply silent;
        silent.silent = true;
        fake.scripted = {silent};
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = ask(client, serverAt(fake));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), Kind::timeout);
        QVERIFY(outcome.failure->message().contains(u"400ミリ秒以内に応答がありませんでした"_s));
        // Three attempts of 400 ms would take about 1200 ms and still pass this limit, so it is
        // the request count below that shows there was no retry.
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(fake.requests().size(), 1);
    }

    void connectionFailuresNameTheAddress_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        // The %1 is the port, which is chosen while the test runs.
        QTest::newRow("refused on this computer: the server is not running")
            << u"127.0.0.1"_s << Kind::notRunning << u"サーバーが起動していません: 127.0.0.1:%1"_s;
        QTest::newRow("refused at localhost: the server is not running")
            << u"localhost"_s << Kind::notRunning << u"サーバーが起動していません: localhost:%1"_s;
    }
    void connectionFailuresNameTheAddress() {
        QFETCH(QString, host);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        // Listening on port 0 lets the system pick a free port. Closing the server again leaves a
        // port where nothing listens, so a connection to it is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        const Outcome outcome =
            ask(client, AiChatServer{QUrl(u"http://%1:%2/v1"_s.arg(host).arg(port)), u"m"_s, QString()});
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), kind);
        QCOMPARE(outcome.failure->message(), message.arg(port));
        // The wording of the detail is left open, since it comes from below the client; it just
        // has to be there.
        QVERIFY(!outcome.failure->detail().isEmpty());
    }

    void aFailedTlsHandshakeSaysSo() {
        // Speaks plain HTTP where a TLS server hello is expected.
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        // The reply waits for readyRead, that is, for the first bytes of the client's handshake.
        // The plain text sent back cannot be read as TLS, so the handshake fails before any HTTP
        // is exchanged.
        QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            QTcpSocket* socket = plain.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        const Outcome outcome =
            ask(client, AiChatServer{QUrl(u"https://127.0.0.1:%1/v1"_s.arg(plain.serverPort())), u"m"_s, QString()});
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), Kind::tls);
        // This message names the host without its port, unlike the one for a refused connection.
        QCOMPARE(outcome.failure->message(), u"安全な接続（TLS）を確立できませんでした: 127.0.0.1"_s);
    }

    void cancellingWhileWaitingToRetryStopsAtOnce() {
        FakeOpenAiServer fake;
        fake.scripted = {FakeOpenAiServer::error(503, "{}")};
        QNetworkAccessManager network;
        // A delay of 5 s replaces fastRetries, whose 10 ms would be over before the cancellation
        // comes.
        OpenAiChatClient client(network, quick, AiRetryPolicy{2, 5s, 10s});
        Cancellation cancellation;
        // By 200 ms the 503 should have arrived and the client should be waiting to retry. Ending
        // before 1000 ms, far short of the 5 s delay, shows that the wait itself was broken off.
        QTimer::singleShot(200, &cancellation, &Cancellation::cancel);
        QElapsedTimer clock;
        clock.start();
        // complete() is called directly because ask() always passes a null cancellation.
        QVERIFY_THROWS_EXCEPTION(CancelledException,
                                 testing::waitFor(client.complete(serverAt(fake), question(), {}, &cancellation)));
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(fake.requests().size(), 1);
    }

    void theApiKeyIsSentOnlyWhenThereIsOne_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("with a key") << u"sk-abc"_s << QByteArray("Bearer sk-abc");
        QTest::newRow("a local server without a key") << QString() << QByteArray();
    }
    void theApiKeyIsSentOnlyWhenThereIsOne() {
        QFETCH(QString, key);
        QFETCH(QByteArray, authorization);
        FakeOpenAiServer fake;
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        QVERIFY(!ask(client, serverAt(fake, key)).failure);
        // The model list is fetched with the same key, so one loop can check the header on both
        // kinds of request.
        QCOMPARE(testing::waitFor(client.listModels(serverAt(fake, key))), fake.models);
        QCOMPARE(fake.requests().size(), 2);
        for (const auto& request : fake.requests()) {
            QCOMPARE(request.headers.value("authorization"), authorization);
        }
        // Requests are kept in the order they came: index 0 is the chat, index 1 the model list.
        // The size check above has to come first, or this index could be out of range.
        QCOMPARE(fake.requests()[1].method, QByteArray("GET"));
        QCOMPARE(fake.requests()[1].path, QByteArray("/v1/models"));
    }

    void aModelListThatIsNotOneFails() {
        FakeOpenAiServer fake;
        fake.scripted = {FakeOpenAiServer::error(200, "<html></html>")};
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        // A try block is used instead of QVERIFY_THROWS_EXCEPTION because the kind has to be
        // looked at as well as the type. The status is 200, so the body alone gives the failure
        // away.
        try {
            testing::waitFor(client.listModels(serverAt(fake)));
            QFAIL("an HTML page was taken for a model list");
        } catch (const AiServiceException& e) {
            QCOMPARE(e.kind(), Kind::notJson);
        }
    }

    // Each form is also the key of its entry in the recording, so a new row needs a recorded entry
    // of the same name.
    void requestsMatchWhatTheOfficialClientSends_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("plain") << u"plain"_s;
        QTest::newRow("streamed") << u"streamed"_s;
    }
    void requestsMatchWhatTheOfficialClientSends() {
        QFETCH(QString, form);
        // The entry is copied, because recording() returns a temporary that is gone after this
        // statement; body may then refer into the copy. Both are const, and operator[] on a const
        // json requires the key to exist, so the recording must hold each field read below.
        const nlohmann::json recorded = recording()[form.toStdString()];
        const nlohmann::json& body = recorded["body"];
        FakeOpenAiServer fake;
        QNetworkAccessManager network;
        OpenAiChatClient client(network, quick, fastRetries);
        // The recording's key, model and question, which are the app's own system message and prompt.
        const QString bearer = QString::fromStdString(recorded["headers"]["authorization"].get<std::string>());
        // The client adds "Bearer " itself, so the prefix is cut off here; otherwise it would be
        // sent twice.
        const AiChatServer server{fake.baseUrl(), QString::fromStdString(body["model"].get<std::string>()),
                                  bearer.mid(QStringLiteral("Bearer ").size())};
        const QString word = u"你好"_s;
        // The use case gets its server from a coroutine, which here hands out the one built from
        // the recording.
        GetAiChatAnswerUseCase useCase(client, [server]() -> QCoro::Task<AiChatServer> { co_return server; });
        // The streamed form goes through the whole use case, so the prompt it builds is compared
        // too. For the plain form the same messages are put together by hand and sent with an
        // empty sink.
        if (form == u"streamed"_s) {
            testing::waitFor(useCase.execute(
                word, [](const QString&) {}, nullptr));
        } else {
            const QList<AiChatMessage> messages =
                GetAiChatAnswerUseCase::messagesFor(GeminiPromptBuilder::forDictionaryWord(word));
            testing::waitFor(client.complete(server, messages, {}, nullptr));
        }
        QCOMPARE(fake.requests().size(), 1);
        const FakeOpenAiServer::Request& sent = fake.requests().first();
        QCOMPARE(sent.method.toStdString(), recorded["method"].get<std::string>());
        QCOMPARE(sent.path.toStdString(), recorded["path"].get<std::string>());
        // The parsed bodies are compared as a whole: the order of keys does not matter, but a
        // missing or additional field fails the test.
        QCOMPARE(sent.json(), std::optional<nlohmann::json>(body));
        QCOMPARE(sent.headers.value("authorization").toStdString(),
                 recorded["headers"]["authorization"].get<std::string>());
        QCOMPARE(sent.headers.value("content-type").toStdString(),
                 recorded["headers"]["content-type"].get<std::string>());
    }
};

// A QCoreApplication is enough: the sockets and timers need an event loop but no GUI. The moc file
// is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestOpenAiChatClient)
#include "tst_OpenAiChatClient.moc"
