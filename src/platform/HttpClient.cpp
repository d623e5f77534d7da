/*
 * Sends HTTP requests through a QNetworkAccessManager as coroutines, and returns a 2xx response or
 * throws an HttpException whose kind tells where it failed. get() and postJson() build a request
 * for send(), which collects the whole body, while stream() hands the body to a sink piece by
 * piece. Both build their reply with start() and await it while signal handlers and timers record
 * progress in a shared watch object. After the reply finishes, that record is read before Qt's own
 * error, because an abort from a timer, a sink or a cancellation looks to Qt like any other
 * cancelled operation.
 */
#include "platform/HttpClient.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Kind = HttpException::Kind;

// The reply belongs to the network access manager; it is released late because its signals may still be on
// the stack when the request's coroutine ends.
class ReplyGuard {
public:
    explicit ReplyGuard(QNetworkReply* reply) : m_reply(reply) {}
    ~ReplyGuard() {
        // The manager may have deleted the reply already if it was destroyed during the wait; the
        // QPointer is null then and nothing is released twice.
        if (m_reply) m_reply->deleteLater();
    }
    Q_DISABLE_COPY_MOVE(ReplyGuard)
    QNetworkReply* get() const { return m_reply; }

private:
    QPointer<QNetworkReply> m_reply;
};

// Shared between the signal handlers and the coroutine of send(). The handlers hold it by shared
// pointer, so it outlives the coroutine frame for as long as the reply's connections exist.
struct Watch {
    bool sent = false;
    std::optional<Kind> timedOut;
};

// Whole seconds are shown as seconds, anything else in milliseconds: 30000 gives "30秒", 1500 gives
// "1500ミリ秒".
QString duration(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return u"%1秒"_s.arg(limit.count() / 1000);
    return u"%1ミリ秒"_s.arg(limit.count());
}

// Errors Qt derives from the HTTP status; the reply itself arrived whole.
bool isStatusError(QNetworkReply::NetworkError error) {
    // These are Qt's error numbers, not HTTP statuses. A 404 arrives as ContentNotFoundError
    // (203), a 503 as ServiceUnavailableError (403), and a 400 as ProtocolInvalidOperationError,
    // which lies outside both ranges and is therefore named.
    const int code = int(error);
    return (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499);
}

// Errors reported as "could not connect". Those not listed, such as RemoteHostClosedError, return
// false, and the callers then report the transfer as interrupted.
bool isConnectionError(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
        case QNetworkReply::ProtocolUnknownError:
            return true;
        default:
            return false;
    }
}

HttpException::Cause causeOf(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return HttpException::Cause::refused;
        case QNetworkReply::HostNotFoundError:
            return HttpException::Cause::hostNotFound;
        case QNetworkReply::SslHandshakeFailedError:
            return HttpException::Cause::tls;
        default:
            return HttpException::Cause::other;
    }
}

// Status 0 and an empty body mark a failure without an HTTP answer; the cause keeps refused,
// unknown host and TLS apart for the caller.
HttpException connectionFailure(const QString& host, QNetworkReply::NetworkError error) {
    return HttpException(Kind::connection, 0, u"サーバーに接続できませんでした（%1）"_s.arg(host), {}, causeOf(error));
}

HttpException failure(Kind kind, const QString& host, const HttpTimeouts& timeouts) {
    switch (kind) {
        case Kind::connection:
            return HttpException(kind, 0, u"サーバーに接続できませんでした（%1）"_s.arg(host));
        case Kind::sendTimeout:
            return HttpException(kind, 0, u"送信がタイムアウトしました（%1、%2）"_s.arg(host, duration(timeouts.send)));
        case Kind::receiveTimeout:
            return HttpException(kind, 0,
                                 u"応答がタイムアウトしました（%1、%2）"_s.arg(host, duration(timeouts.receive)));
        case Kind::interrupted:
        case Kind::status:
            break;
    }
    // Reached by both kinds that break out of the switch. No limit is read on this path, so
    // stream() can pass empty timeouts for an interrupted transfer.
    return HttpException(Kind::interrupted, 0, u"通信が途中で切れました（%1）"_s.arg(host));
}

QNetworkReply* start(QNetworkAccessManager& network, const HttpRequest& request) {
    QNetworkRequest netRequest(request.url);
    for (const auto& [name, value] : request.headers) netRequest.setRawHeader(name, value);
    // Manual cookie control keeps the manager's cookie jar out of it: cookies go out only if the
    // caller sets the header, and received ones are left in the response headers.
    netRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    netRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Redirects are followed within the same scheme, host and port, so the request's headers are
    // not carried on to another origin.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // This get() overload takes no body, so a GET that has one goes out as a custom request.
    if (request.method == "GET" && request.body.isEmpty()) return network.get(netRequest);
    return network.sendCustomRequest(netRequest, request.method, request.body);
}

}  // namespace

QList<QByteArray> HttpResponse::headerValues(QByteArrayView name) const {
    const bool isCookie = name.compare("set-cookie", Qt::CaseInsensitive) == 0;
    QList<QByteArray> values;
    for (const auto& [headerName, value] : headers) {
        if (name.compare(headerName, Qt::CaseInsensitive) != 0) continue;
        if (isCookie) {
            // Qt joins repeated Set-Cookie lines with a newline, because a cookie's expiry date
            // may itself contain a comma. "a=1\nb=2" becomes two values here.
            values.append(value.split('\n'));
        } else {
            values.append(value);
        }
    }
    return values;
}

std::optional<nlohmann::ordered_json> HttpResponse::json() const {
    // With exceptions switched off, malformed or empty text yields a discarded value, which
    // becomes none. The JSON literal null is valid and comes back as a null value, not as none.
    auto parsed = nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

HttpClient::HttpClient(QNetworkAccessManager& network) : m_network(network) {}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, QList<HttpHeader> headers, HttpTimeouts timeouts) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.timeouts = timeouts;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::postJson(QUrl url, nlohmann::ordered_json body, HttpTimeouts timeouts) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/json"}};
    // Compact output. The replace handler turns invalid UTF-8 into the replacement character,
    // where the default handler would throw.
    request.body =
        QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    request.timeouts = timeouts;
    co_return co_await send(std::move(request));
}

// Runs two limits one after the other: the send timer until the request is out, then the receive
// timer until the reply has finished. The receive timer is not restarted by arriving data, so it
// bounds the whole response; with 30 seconds each, a request can take about 60. A limit of zero or
// less leaves its phase unbounded.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    const QString host = request.url.host();
    const HttpTimeouts timeouts = request.timeouts;
    ReplyGuard guard(start(m_network, request));
    QNetworkReply* reply = guard.get();

    // Timers are children of the reply so that they go with it.
    auto* sendTimer = new QTimer(reply);
    auto* receiveTimer = new QTimer(reply);
    sendTimer->setSingleShot(true);
    receiveTimer->setSingleShot(true);
    auto watch = std::make_shared<Watch>();
    const auto expire = [reply, watch](Kind kind) {
        if (reply->isFinished()) return;
        // Recorded before abort(), which finishes the reply with a cancellation error that would
        // otherwise be reported as an interrupted transfer.
        watch->timedOut = kind;
        reply->abort();
    };
    QObject::connect(sendTimer, &QTimer::timeout, reply, [expire] { expire(Kind::sendTimeout); });
    QObject::connect(receiveTimer, &QTimer::timeout, reply, [expire] { expire(Kind::receiveTimeout); });
    const auto endSendPhase = [watch, sendTimer, receiveTimer, timeouts] {
        // Several signals can announce the end of sending; the first one switches the timers and
        // later ones must not start the receive limit anew.
        if (watch->sent) return;
        watch->sent = true;
        sendTimer->stop();
        if (timeouts.receive.count() > 0) receiveTimer->start(timeouts.receive);
    };
    // requestSent() comes once the headers are written; a body is written only when all of it was taken.
    if (request.body.isEmpty()) {
        QObject::connect(reply, &QNetworkReply::requestSent, reply, endSendPhase);
    } else {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [endSendPhase](qint64 sent, qint64 total) {
            if (total > 0 && sent >= total) endSendPhase();
        });
    }
    // A server may answer before the upload is reported complete, so headers or body data also end
    // the send phase.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, endSendPhase);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, endSendPhase);
    if (timeouts.send.count() > 0) sendTimer->start(timeouts.send);

    co_await reply;
    sendTimer->stop();
    receiveTimer->stop();

    if (watch->timedOut) throw failure(*watch->timedOut, host, timeouts);
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status error passes on to the check below, which can attach headers and body. A 200 whose
    // connection drops midway has a valid status but no status error, so it throws here and the
    // partial body is not returned.
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error))) {
        if (isConnectionError(error)) throw connectionFailure(host, error);
        throw failure(Kind::interrupted, host, timeouts);
    }
    HttpResponse response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    // Also catches replies Qt does not count as errors, such as a 304, and a missing status, which
    // converts to 0.
    if (response.status < 200 || response.status > 299) {
        throw HttpException(Kind::status, response.status,
                            u"サーバーがエラーを返しました（HTTP %1）"_s.arg(response.status), response.body)
            .withHeaders(response.headers);
    }
    co_return response;
}

namespace {

// State of one streamed reply. The phase moves forward only, and it decides which limit a timeout
// is reported against. `stopped` means the sink wanted no more or threw; `failingBody` collects
// the body of a non-2xx answer, which the sink does not get to see.
struct StreamWatch {
    enum class Phase { connecting, waiting, streaming };
    Phase phase = Phase::connecting;
    std::optional<Phase> timedOut;
    bool cancelled = false;
    bool stopped = false;
    std::exception_ptr sinkFailure;
    QByteArray failingBody;
};

bool isSuccess(const QVariant& status) {
    const int code = status.toInt();
    return status.isValid() && code >= 200 && code <= 299;
}

}  // namespace

// One timer serves three limits in turn: connect until the request is sent, firstByte until the
// first piece of a successful body, then idle, restarted with each piece. A long stream can thus
// run on while data keeps coming. The timer is started without a check for zero, so a limit of 0
// expires at once instead of being switched off as in send().
QCoro::Task<HttpResponse> HttpClient::stream(HttpRequest request, HttpStreamTimeouts timeouts, BodySink sink,
                                             Cancellation* cancellation) {
    // A cancellation that came earlier will not signal again, so it has to be checked before the
    // request starts.
    if (cancellation && cancellation->isCancelled()) throw CancelledException();
    const QString host = request.url.host();
    ReplyGuard guard(start(m_network, request));
    QNetworkReply* reply = guard.get();

    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    auto watch = std::make_shared<StreamWatch>();
    using Phase = StreamWatch::Phase;
    QObject::connect(timer, &QTimer::timeout, reply, [reply, watch] {
        if (reply->isFinished()) return;
        watch->timedOut = watch->phase;
        reply->abort();
    });
    const auto endSendPhase = [watch, timer, timeouts] {
        if (watch->phase != Phase::connecting) return;
        watch->phase = Phase::waiting;
        timer->start(timeouts.firstByte);
    };
    const auto take = [reply, watch, timer, timeouts, sink](QByteArray piece) {
        if (piece.isEmpty() || watch->stopped) return;
        // An error body changes neither phase nor timer, so all of it must arrive within the
        // firstByte limit.
        if (!isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute))) {
            watch->failingBody += piece;
            return;
        }
        watch->phase = Phase::streaming;
        timer->start(timeouts.idle);
        bool more = false;
        // An exception must not pass through Qt's signal delivery. It is kept for the coroutine to
        // rethrow, and `more` stays false, so the transfer stops as well.
        try {
            more = sink(piece);
        } catch (...) {
            watch->sinkFailure = std::current_exception();
        }
        if (!more) {
            // Set before abort(), so that signals raised by the abort cannot hand the sink another
            // piece.
            watch->stopped = true;
            timer->stop();
            reply->abort();
        }
    };
    if (request.body.isEmpty()) {
        QObject::connect(reply, &QNetworkReply::requestSent, reply, endSendPhase);
    } else {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [endSendPhase](qint64 sent, qint64 total) {
            if (total > 0 && sent >= total) endSendPhase();
        });
    }
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, endSendPhase);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, endSendPhase, take] {
        endSendPhase();
        take(reply->readAll());
    });
    if (cancellation) {
        QObject::connect(cancellation, &Cancellation::cancelled, reply, [reply, watch] {
            if (reply->isFinished()) return;
            watch->cancelled = true;
            reply->abort();
        });
    }
    timer->start(timeouts.connect);

    co_await reply;
    timer->stop();
    // Bytes may still be buffered when the reply finishes. take() can start the timer again here,
    // which does no harm because its handler ignores a finished reply.
    if (!watch->stopped && !watch->cancelled && !watch->timedOut) take(reply->readAll());

    // Comes before the `stopped` check because a throwing sink sets that flag too and would
    // otherwise look like a normal early end.
    if (watch->sinkFailure) std::rethrow_exception(watch->sinkFailure);
    if (watch->cancelled) throw CancelledException();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HttpResponse response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    // The sink ended the stream on purpose, so the error left by abort() is not looked at. The
    // response carries status and headers; its body stays empty, as it does after a complete
    // stream.
    if (watch->stopped) co_return response;
    if (watch->timedOut) {
        switch (*watch->timedOut) {
            case Phase::connecting:
                throw HttpException(Kind::sendTimeout, 0,
                                    u"接続がタイムアウトしました（%1、%2）"_s.arg(host, duration(timeouts.connect)));
            case Phase::waiting:
                throw HttpException(Kind::receiveTimeout, 0,
                                    u"%2以内に応答がありませんでした（%1）"_s.arg(host, duration(timeouts.firstByte)));
            case Phase::streaming:
                throw HttpException(Kind::receiveTimeout, 0,
                                    u"応答が%2以上止まりました（%1）"_s.arg(host, duration(timeouts.idle)));
        }
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error))) {
        if (isConnectionError(error)) throw connectionFailure(host, error);
        throw failure(Kind::interrupted, host, {});
    }
    if (!isSuccess(status)) {
        throw HttpException(Kind::status, response.status,
                            u"サーバーがエラーを返しました（HTTP %1）"_s.arg(response.status), watch->failingBody)
            .withHeaders(response.headers);
    }
    co_return response;
}

// Appends to the base path instead of replacing it: "/v1/" with "/items" gives "/v1/items". The
// path must bring its own leading slash, since "items" would give "/v1items". A query in the base
// is kept, and a "?" in the path is encoded as part of the path.
QUrl HttpClient::resolve(const QUrl& base, const QString& path) {
    QUrl url(base);
    QString basePath = url.path();
    while (basePath.endsWith(u'/')) basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}
