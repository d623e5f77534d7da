#pragma once

#include "domain/Cancellation.h"
#include "domain/HttpException.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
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

// Limits of a reply read as it arrives, for answers that take long to write; none limits the whole reply.
// - connect: from the start of the request until all of it has been written (connecting and TLS included);
// - firstByte: from then until the first piece of the body;
// - idle: between two pieces of the body.
struct HttpStreamTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds firstByte{std::chrono::seconds(60)};
    std::chrono::milliseconds idle{std::chrono::seconds(60)};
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

    // Takes the body of a reply with a status in 200-299 as it arrives: `sink` gets each piece in order and
    // returns false to stop reading, which ends the request and returns the status and headers as they came
    // (the returned body is empty). A failing status throws HttpException with the whole body, as send() does.
    // A cancellation aborts the request at once and throws CancelledException.
    using BodySink = std::function<bool(const QByteArray& piece)>;
    QCoro::Task<HttpResponse> stream(HttpRequest request, HttpStreamTimeouts timeouts, BodySink sink,
                                     Cancellation* cancellation = nullptr);

    // `path` appended to the path of `base`, so a base address may carry a path prefix.
    static QUrl resolve(const QUrl& base, const QString& path);

private:
    QNetworkAccessManager& m_network;
};
