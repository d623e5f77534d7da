/*
 * Accepts local connections and gathers each socket's bytes until its request headers are
 * complete, then counts the request and picks the reply by behaviour. Everything runs from Qt
 * signals, so the owning thread must be processing events.
 */
#include "support/StallingHttpServer.h"

#include <QTimer>

using namespace Qt::StringLiterals;

StallingHttpServer::StallingHttpServer(Behaviour behaviour, int delayMs) : m_behaviour(behaviour), m_delayMs(delayMs) {
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    });
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) qFatal("the stalling server cannot listen on 127.0.0.1");
}

QUrl StallingHttpServer::baseUrl() const {
    return QUrl(u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()));
}

void StallingHttpServer::serve(QTcpSocket* socket) {
    // Answers once the request's header block is complete; whatever follows is read and ignored.
    QByteArray& received = m_received[socket];
    // Later bytes on this connection, even a second request, are neither counted nor answered.
    if (received.contains("\r\n\r\n")) {
        socket->readAll();
        return;
    }
    received += socket->readAll();
    if (!received.contains("\r\n\r\n")) return;
    ++m_requests;
    if (m_behaviour == Behaviour::silent) return;
    if (m_behaviour == Behaviour::slow) {
        // With the socket as context, the reply is dropped if the socket is destroyed first.
        QTimer::singleShot(m_delayMs, socket, [socket] {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 18\r\n\r\n"
                R"({"message":"late"})");
        });
        return;
    }
    // Sends 16 of the 40 announced body bytes, so the client keeps expecting 24 more.
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n"
        R"({"message":"half)");
    socket->flush();
    if (m_behaviour == Behaviour::halfBodyThenClose) socket->disconnectFromHost();
}
