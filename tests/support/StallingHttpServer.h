#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A peer on 127.0.0.1 that reads each request and then misbehaves as told, for the failures a well-behaved
// server never shows: no answer at all, a body that stops half-way, or an answer that takes its time.
class StallingHttpServer {
public:
    enum class Behaviour {
        silent,             // reads the request and never answers
        halfBody,           // sends the headers and half the announced body, then nothing more
        halfBodyThenClose,  // the same, then closes the connection
        slow,               // answers in full, but only after `delayMs`
    };

    explicit StallingHttpServer(Behaviour behaviour, int delayMs = 0);
    Q_DISABLE_COPY_MOVE(StallingHttpServer)

    QUrl baseUrl() const;
    int requestCount() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    Behaviour m_behaviour;
    int m_delayMs;
    QTcpServer m_server;
    int m_requests = 0;
    QHash<QTcpSocket*, QByteArray> m_received;
};
