/*
 * Plays an OpenAI-style chat server on the loopback address, with replies a test can script down
 * to the single piece and the way the connection ends. Bytes gather per socket in serve() until a
 * request is complete; replyFor() then picks a reply, and send() writes the head and leaves the
 * body to a Writer driven by timers. Each connection serves one request. m_finished ties the parts
 * together: no entry means the request is still incomplete, false that its reply is under way,
 * true that the server itself ended the exchange.
 */
#include "support/FakeOpenAiServer.h"

#include <QPointer>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

// Parsing runs with exceptions turned off, so a malformed or empty body gives nullopt instead of
// throwing.
std::optional<nlohmann::json> FakeOpenAiServer::Request::json() const {
    auto parsed = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

FakeOpenAiServer::FakeOpenAiServer() {
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        // One newConnection signal may stand for several waiting sockets, hence the loop.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Turns off the batching of small writes, so that short pieces are not held back to be
            // merged.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                // Counts a client that left before its reply was over. One that sent only part of
                // a request counts too, because value() gives false for a missing entry; one that
                // sent nothing has no entry in m_received and does not.
                if (m_received.contains(socket) && !m_finished.value(socket)) {
                    ++m_abandoned;
                    m_lastAbandon.start();
                }
                m_received.remove(socket);
                m_finished.remove(socket);
                socket->deleteLater();
            });
        }
    });
    // Port 0 lets the system choose a free port, which baseUrl() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) qFatal("the fake OpenAI server cannot listen on 127.0.0.1");
}

QUrl FakeOpenAiServer::baseUrl() const {
    return QUrl(u"http://127.0.0.1:%1/v1"_s.arg(m_server.serverPort()));
}

// The extra braces around the choice make "choices" an array holding one object. dump() escapes
// line breaks within the token, so the chunk fits on a single "data:" line.
QByteArray FakeOpenAiServer::chunkFor(const QString& token) {
    nlohmann::json chunk = {{"id", "chatcmpl-1"},
                            {"object", "chat.completion.chunk"},
                            {"choices", {{{"index", 0}, {"delta", {{"content", token.toStdString()}}}}}}};
    return QByteArray::fromStdString(chunk.dump());
}

// Each event ends with a blank line and is a piece of its own. With `done` false the stream lacks
// its closing [DONE] event.
QList<QByteArray> FakeOpenAiServer::eventsFor(const QStringList& tokens, bool done) {
    QList<QByteArray> events;
    for (const QString& token : tokens) events.append("data: " + chunkFor(token) + "\n\n");
    if (done) events.append("data: [DONE]\n\n");
    return events;
}

QByteArray FakeOpenAiServer::plainReplyFor(const QString& answer) {
    nlohmann::json reply = {{"id", "chatcmpl-0"},
                            {"object", "chat.completion"},
                            {"choices",
                             {{{"index", 0},
                               {"message", {{"role", "assistant"}, {"content", answer.toStdString()}}},
                               {"finish_reason", "stop"}}}}};
    return QByteArray::fromStdString(reply.dump());
}

// Splits a reply at every byte, so that reads may break inside an event or a character: "銀" takes
// three bytes in UTF-8 and becomes three pieces.
QList<QByteArray> FakeOpenAiServer::bytesOf(const QByteArray& whole) {
    QList<QByteArray> pieces;
    for (char byte : whole) pieces.append(QByteArray(1, byte));
    return pieces;
}

FakeOpenAiServer::Reply FakeOpenAiServer::error(int status, const QByteArray& body,
                                                QList<std::pair<QByteArray, QByteArray>> headers) {
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.headers.append(headers);
    reply.pieces = {body};
    return reply;
}

void FakeOpenAiServer::serve(QTcpSocket* socket) {
    QByteArray& received = m_received[socket];
    received += socket->readAll();
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    // Returning here keeps the bytes for the next readyRead. Once a request has been taken, later
    // bytes on the same socket start no second one.
    if (headerEnd < 0 || m_finished.contains(socket)) return;
    Request request;
    const QList<QByteArray> lines = received.first(headerEnd).split('\n');
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        request.headers.insert(lines[i].first(colon).trimmed().toLower(), lines[i].sliced(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the length of the blank line's "\r\n\r\n": with headerEnd at 100 and a body of 20
    // bytes, 124 bytes must have arrived. Until then the next readyRead parses the headers afresh.
    if (received.size() < headerEnd + 4 + length) return;
    request.body = received.sliced(headerEnd + 4, length);
    m_finished.insert(socket, false);
    m_requests.append(request);
    // Keep this last: sending may close the socket at once, and the disconnected handler then
    // removes the entry `received` refers to.
    send(socket, replyFor(request));
}

FakeOpenAiServer::Reply FakeOpenAiServer::replyFor(const Request& request) {
    // Scripted replies are used up in order, whatever the request asks; the built-in answers below
    // apply once none is left.
    if (!scripted.isEmpty()) return scripted.takeFirst();
    Reply reply;
    if (request.method == "GET" && request.path == "/v1/models") {
        nlohmann::json list = {{"object", "list"}, {"data", nlohmann::json::array()}};
        for (const QString& model : models) list["data"].push_back({{"id", model.toStdString()}, {"object", "model"}});
        reply.headers = {{"Content-Type", "application/json"}};
        reply.pieces = {QByteArray::fromStdString(list.dump())};
        return reply;
    }
    if (request.method != "POST" || request.path != "/v1/chat/completions") {
        return error(404, R"({"error":{"message":"Unknown request URL","type":"invalid_request_error"}})");
    }
    const auto json = request.json();
    if (json && json->value("stream", false)) {
        reply.pieces = eventsFor(tokens);
        return reply;
    }
    reply.headers = {{"Content-Type", "application/json"}};
    // Without streaming the same tokens come as one answer: "Hel" and "lo" give "Hello".
    reply.pieces = {plainReplyFor(tokens.join(QString()))};
    return reply;
}

// Writes one reply piece by piece; each pending timer holds the writer until it has run.
struct FakeOpenAiServer::Writer : std::enable_shared_from_this<FakeOpenAiServer::Writer> {
    FakeOpenAiServer* server;
    QPointer<QTcpSocket> socket;
    Reply reply;

    void step() {
        if (!socket) return;
        if (!reply.pieces.isEmpty()) {
            const QByteArray piece = reply.pieces.takeFirst();
            // HTTP chunks carry their size in hexadecimal, so a piece of 26 bytes is preceded by
            // "1a". Pieces must not be empty, as a chunk of size 0 ends the body.
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            socket->flush();
            // The ending also waits one delay after the last piece: three pieces at 20 ms go out
            // at about 0, 20 and 40, and the end follows at 60. With the socket as context, the
            // timer and its hold on the writer go when the socket is destroyed.
            QTimer::singleShot(reply.pieceDelayMs, socket, [self = shared_from_this()] { self->step(); });
            return;
        }
        switch (reply.end) {
            case Reply::End::finish:
                socket->write("0\r\n\r\n");
                socket->flush();
                // Set before the connection closes, since the disconnected handler would otherwise
                // count this as abandoned by the client.
                server->m_finished[socket] = true;
                socket->disconnectFromHost();
                break;
            // The connection stays open with no final chunk and no finished mark, so a client that
            // gives up now is counted as abandoning.
            case Reply::End::stall:
                break;
            case Reply::End::drop:
                server->m_finished[socket] = true;
                socket->abort();
                break;
        }
    }
};

void FakeOpenAiServer::send(QTcpSocket* socket, Reply reply) {
    // The request has already been recorded, but not even a status line goes out; the client has
    // to end the wait.
    if (reply.silent) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Transfer-Encoding: chunked\r\n";
    // A connection announced to close may end the body by closing, so one that drops is not announced.
    if (reply.end != Reply::End::drop) head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    socket->flush();
    // step() calls shared_from_this(), which needs a shared_ptr to own the writer already.
    auto writer = std::make_shared<Writer>();
    writer->server = this;
    writer->socket = socket;
    writer->reply = std::move(reply);
    writer->step();
}
