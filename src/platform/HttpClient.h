#pragma once

#include "domain/HttpException.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// Limits of one request; zero means no limit.
// - send: from the start of the request until all of it, headers and body, has been written to the connection
//   (connecting and any TLS handshake included) or the reply has begun to arrive, whichever comes first;
// - receive: from the end of the send phase until the whole reply has arrived.
struct HttpTimeouts {
    std::chrono::milliseconds send{0};
    std::chrono::milliseconds receive{0};
};

using HttpHeader = std::pair<QByteArray, QByteArray>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<HttpHeader> headers;
    QByteArray body;
    HttpTimeouts timeouts;
};

struct HttpResponse {
    int status = 0;
    // As the network layer reports them: repeated headers are joined, "set-cookie" values with line breaks.
    QList<HttpHeader> headers;
    QByteArray body;

    // Every value the server sent for a header, in order; names compare without regard to case.
    QList<QByteArray> headerValues(QByteArrayView name) const;
    // None when the body is not JSON.
    std::optional<nlohmann::ordered_json> json() const;
};

// Requests on the shared network access manager. A status outside 200-299, a time-out, a failed connection
// and a reply cut short all end in HttpException; no request waits longer than its time-outs allow. Cookies
// are neither stored nor sent on their own, and redirects are followed only within the same origin, so a
// token never leaves for another host.
class HttpClient final {
public:
    explicit HttpClient(QNetworkAccessManager& network);

    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<HttpResponse> get(QUrl url, QList<HttpHeader> headers, HttpTimeouts timeouts);
    QCoro::Task<HttpResponse> postJson(QUrl url, nlohmann::ordered_json body, HttpTimeouts timeouts);

    // `path` appended to the path of `base`, so a base address may carry a path prefix.
    static QUrl resolve(const QUrl& base, const QString& path);

private:
    QNetworkAccessManager& m_network;
};
