#pragma once

#include "domain/AppException.h"

#include <QByteArray>

// A request that did not end with a status in 200-299. `status` is the HTTP status the server sent, or 0 when
// no status arrived (no connection, a time-out, a reply cut off before its headers).
class HttpException : public AppException {
public:
    enum class Kind {
        status,          // the server answered with a status outside 200-299
        connection,      // no connection could be made (unknown host, refused, TLS handshake)
        sendTimeout,     // the request was not written within the send time-out
        receiveTimeout,  // the reply did not finish within the receive time-out
        interrupted,     // the connection broke off, or the reply was malformed or cut short
    };

    HttpException(Kind kind, int status, QString message, QByteArray body = {})
        : AppException(std::move(message)), m_kind(kind), m_status(status), m_body(std::move(body)) {}

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    // What the server sent with a refusing status, for the error it names there; empty otherwise.
    const QByteArray& body() const { return m_body; }

private:
    Kind m_kind;
    int m_status;
    QByteArray m_body;
};
