#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// An OpenAI-compatible server on 127.0.0.1 at a free port, written on a bare TCP server so that tests control
// every byte: POST /v1/chat/completions answers with server-sent events when the body asks for "stream": true
// and with one JSON object otherwise, GET /v1/models lists `models`. Scripted replies take the place of that
// behaviour for the misbehaviours of real servers: errors, events cut anywhere, stalls, dropped connections.
class FakeOpenAiServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        std::optional<nlohmann::json> json() const;
    };
    struct Reply {
        enum class End {
            finish,  // the body ends as HTTP says it should
            stall,   // after the last piece nothing more is sent and the connection stays open
            drop,    // after the last piece the connection is closed, the chunked body unfinished
        };
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "text/event-stream"}};
        // Written one at a time, `pieceDelayMs` apart; chunked unless `close` delimits the body.
        QList<QByteArray> pieces;
        int pieceDelayMs = 0;
        End end = End::finish;
        // Nothing at all is sent, not even the status line.
        bool silent = false;
    };

    FakeOpenAiServer();
    Q_DISABLE_COPY_MOVE(FakeOpenAiServer)

    QUrl baseUrl() const;  // with the "/v1" prefix

    // The answer the server's own behaviour gives, streamed one token an event.
    QStringList tokens{QStringLiteral("你好"), QStringLiteral("は"), QStringLiteral("挨拶"), QStringLiteral("です。")};
    QStringList models{QStringLiteral("llama-3.2-3b"), QStringLiteral("qwen2.5-7b")};
    QList<Reply> scripted;  // used up front to back before the behaviour above

    const QList<Request>& requests() const { return m_requests; }
    // Connections that the client closed before the reply was over, and when the last one was seen closing.
    int abandonedConnections() const { return m_abandoned; }
    qint64 msSinceLastAbandon() const { return m_lastAbandon.isValid() ? m_lastAbandon.elapsed() : -1; }

    // "data: {chunk}\n\n" for each token, then "data: [DONE]\n\n".
    static QList<QByteArray> eventsFor(const QStringList& tokens, bool done = true);
    static QByteArray chunkFor(const QString& token);
    static QByteArray plainReplyFor(const QString& answer);
    // Each byte of `whole` a piece of its own.
    static QList<QByteArray> bytesOf(const QByteArray& whole);
    static Reply error(int status, const QByteArray& body, QList<std::pair<QByteArray, QByteArray>> headers = {});

private:
    struct Writer;
    void serve(QTcpSocket* socket);
    Reply replyFor(const Request& request);
    void send(QTcpSocket* socket, Reply reply);

    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_received;
    QHash<QTcpSocket*, bool> m_finished;
    int m_abandoned = 0;
    QElapsedTimer m_lastAbandon;
    // Last, so that its connections, which report to the members above, go first.
    QTcpServer m_server;
};
