#pragma once

#include "domain/AppException.h"

#include <QByteArray>
#include <QList>

#include <utility>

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

    // Why a connection could not be made, for a failure of kind `connection`.
    enum class Cause { other, refused, hostNotFound, tls };

    HttpException(Kind kind, int status, QString message, QByteArray body = {}, Cause cause = Cause::other)
        : AppException(std::move(message)), m_kind(kind), m_status(status), m_body(std::move(body)), m_cause(cause) {}

    Kind kind() const { return m_kind; }
    Cause cause() const { return m_cause; }
    int status() const { return m_status; }
    // The body of a reply with a failing status, where a server explains what went wrong; empty otherwise.
    const QByteArray& body() const { return m_body; }
    // The headers of that reply, as the network layer reports them.
    const QList<std::pair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    HttpException withHeaders(QList<std::pair<QByteArray, QByteArray>> headers) const {
        HttpException copy = *this;
        copy.m_headers = std::move(headers);
        return copy;
    }

private:
    Kind m_kind;
    int m_status;
    QByteArray m_body;
    Cause m_cause;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
};
