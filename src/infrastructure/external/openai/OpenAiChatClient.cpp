/*
 * Asks a chat server for an answer or for its model list and turns what goes wrong into an
 * AiServiceException with a message for the user and a detail. complete() builds the request once
 * and runs it through completeOnce(), waiting in pause() between attempts. completeOnce() tells
 * from the first bytes whether the reply is an event stream or a single JSON body, passes text to
 * the sink as it comes and checks at the end that the reply was complete. A raw HttpException
 * leaves completeOnce() only while a retry is still possible; aiFailure() translates the rest.
 */
#include "infrastructure/external/openai/OpenAiChatClient.h"

#include "domain/AiServiceException.h"
#include "domain/AiServiceSettings.h"
#include "domain/JsonText.h"
#include "infrastructure/external/openai/ChatCompletionReplies.h"
#include "infrastructure/external/openai/ServerSentEvents.h"

#include <QCoroTimer>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Kind = AiServiceException::Kind;

// Enough of a reply that is not JSON to recognise it (an HTML error page, a proxy's notice).
constexpr qsizetype detailLength = 2000;

QString hostAndPort(const QUrl& url) {
    // QUrl gives -1 when the address names no port, and then the host stands alone.
    const int port = url.port();
    return port < 0 ? url.host() : u"%1:%2"_s.arg(url.host()).arg(port);
}

QString bodyExcerpt(const QByteArray& body) {
    return QString::fromUtf8(body.first(qMin(body.size(), detailLength))).trimmed();
}

// Prefers the server's own message, then the start of the body, and falls back to the client's
// message only when the body is empty.
QString detailOf(const HttpException& e) {
    if (auto message = chatReply::errorMessage(e.body())) return *message;
    if (!e.body().isEmpty()) return bodyExcerpt(e.body());
    return e.message();
}

// Header names are compared without regard to case, and the first match wins.
std::optional<QByteArray> header(const HttpException& e, QByteArrayView name) {
    for (const auto& [key, value] : e.headers()) {
        if (name.compare(key, Qt::CaseInsensitive) == 0) return value.trimmed();
    }
    return std::nullopt;
}

// None unless the server asked for a wait in whole seconds.
std::optional<std::chrono::seconds> retryAfterSeconds(const HttpException& e) {
    const std::optional<QByteArray> value = header(e, "retry-after");
    if (!value) return std::nullopt;
    // A value that is not a plain number, such as a date, gives none, and so does a negative one.
    bool ok = false;
    const qlonglong seconds = value->toLongLong(&ok);
    if (!ok || seconds < 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

// Tells a 404 for an unknown model from a 404 for a wrong address. Servers without the error code
// are recognised by the word "model" in their message.
bool mentionsModel(const HttpException& e) {
    if (chatReply::errorCode(e.body()) == u"model_not_found"_s) return true;
    const std::optional<QString> message = chatReply::errorMessage(e.body());
    return message && message->contains(u"model"_s, Qt::CaseInsensitive);
}

AiServiceException statusFailure(const HttpException& e, const AiChatServer& server, const QUrl& url) {
    const int status = e.status();
    const QString detail = detailOf(e);
    if (status == 401 || status == 403) {
        return AiServiceException(Kind::unauthorized, u"API キーを確認してください（HTTP %1）"_s.arg(status), detail);
    }
    if (status == 404) {
        if (mentionsModel(e))
            return AiServiceException(Kind::modelNotFound, u"モデルが見つかりません: "_s + server.model, detail);
        return AiServiceException(
            Kind::notFound,
            u"サーバーにこのアドレスがありません（HTTP 404）: %1 — ベース URL を確認してください"_s.arg(
                url.toString(QUrl::RemoveUserInfo)),
            detail);
    }
    if (status == 429) {
        const std::optional<QByteArray> retryAfter = header(e, "retry-after");
        QString message;
        // With "30" the message counts 30 seconds; a value that is no usable number of seconds is
        // shown as the server sent it.
        if (const auto seconds = retryAfterSeconds(e)) {
            message = u"リクエストが多すぎます。%1 秒後にもう一度お試しください（HTTP 429）"_s.arg(seconds->count());
        } else if (retryAfter && !retryAfter->isEmpty()) {
            message = u"リクエストが多すぎます。%1 以降にもう一度お試しください（HTTP 429）"_s.arg(
                QString::fromLatin1(*retryAfter));
        } else {
            message = u"リクエストが多すぎます。しばらく待ってからもう一度お試しください（HTTP 429）"_s;
        }
        return AiServiceException(Kind::rateLimited, message, detail);
    }
    if (status >= 500) {
        return AiServiceException(Kind::serverError, u"サーバーでエラーが起きました（HTTP %1）"_s.arg(status), detail);
    }
    return AiServiceException(Kind::refused, u"サーバーが要求を受け付けませんでした（HTTP %1）"_s.arg(status), detail);
}

AiServiceException aiFailure(const HttpException& e, const AiChatServer& server, const QUrl& url) {
    switch (e.kind()) {
        case HttpException::Kind::status:
            return statusFailure(e, server, url);
        case HttpException::Kind::connection:
            switch (e.cause()) {
                case HttpException::Cause::refused:
                    if (isOnThisComputer(url)) {
                        return AiServiceException(Kind::notRunning,
                                                  u"サーバーが起動していません: "_s + hostAndPort(url), e.message());
                    }
                    // A refusal from another computer does not prove that the server is stopped,
                    // so it gets the general connection message below.
                    break;
                case HttpException::Cause::tls:
                    return AiServiceException(Kind::tls, u"安全な接続（TLS）を確立できませんでした: "_s + url.host(),
                                              e.message());
                case HttpException::Cause::hostNotFound:
                case HttpException::Cause::other:
                    break;
            }
            return AiServiceException(Kind::connection, u"サーバーに接続できませんでした: "_s + hostAndPort(url),
                                      e.message());
        case HttpException::Kind::sendTimeout:
        case HttpException::Kind::receiveTimeout:
            return AiServiceException(Kind::timeout, e.message(), e.message());
        case HttpException::Kind::interrupted:
            break;
    }
    return AiServiceException(Kind::interrupted, e.message(), e.message());
}

// Only a reply with status 429 or from 500 up is worth repeating: a 401 or 404 would come back the
// same, and timeouts and lost connections are reported at once.
bool isRetried(const HttpException& e) {
    return e.kind() == HttpException::Kind::status && (e.status() == 429 || e.status() >= 500);
}

QCoro::Task<> pause(std::chrono::milliseconds delay, Cancellation* cancellation) {
    QTimer timer;
    timer.setSingleShot(true);
    if (cancellation) {
        // Cancelling restarts the timer at zero, so the awaiting coroutine wakes at once and the
        // check after the wait throws. The timer is also the connection's context, so the
        // connection ends with it and the lambda cannot reach a dead timer.
        QObject::connect(cancellation, &Cancellation::cancelled, &timer, [&timer] { timer.start(0); });
    }
    timer.start(delay);
    co_await timer;
    if (cancellation && cancellation->isCancelled()) throw CancelledException();
}

QList<HttpHeader> headersFor(const AiChatServer& server, bool json) {
    QList<HttpHeader> headers;
    if (json) headers.append(HttpHeader("Content-Type", "application/json"));
    // Without a key the header is left out altogether, as for a server that asks for none.
    if (!server.apiKey.isEmpty()) headers.append(HttpHeader("Authorization", "Bearer " + server.apiKey.toUtf8()));
    return headers;
}

AiServiceException notJson(const QByteArray& body) {
    return AiServiceException(Kind::notJson, u"サーバーの応答を読み取れませんでした（JSON ではありません）"_s,
                              bodyExcerpt(body));
}

}  // namespace

OpenAiChatClient::OpenAiChatClient(QNetworkAccessManager& network, HttpStreamTimeouts timeouts, AiRetryPolicy retry)
    : m_http(network), m_timeouts(timeouts), m_retry(retry) {}

QCoro::Task<QString> OpenAiChatClient::complete(AiChatServer server, QList<AiChatMessage> messages, TextSink sink,
                                                Cancellation* cancellation) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = jsonText::toStd(server.model);
    auto list = nlohmann::ordered_json::array();
    for (const AiChatMessage& message : messages) {
        list.push_back({{"role", jsonText::toStd(message.role)}, {"content", jsonText::toStd(message.content)}});
    }
    body["messages"] = std::move(list);
    // The presence of a sink decides whether a stream is requested; the Accept header below has to
    // agree with it.
    if (sink) body["stream"] = true;

    HttpRequest request;
    request.method = "POST";
    request.url = HttpClient::resolve(server.baseUrl, u"/chat/completions"_s);
    request.headers = headersFor(server, true);
    request.headers.append(HttpHeader("Accept", sink ? "text/event-stream" : "application/json"));
    // Invalid UTF-8 in a message is replaced, since dump() would otherwise throw.
    request.body =
        QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));

    for (int attempt = 0;; ++attempt) {
        // C++ does not allow co_await inside a catch block, so the failure is carried out of it
        // and the wait happens below.
        std::optional<HttpException> failed;
        try {
            co_return co_await completeOnce(request, server, sink, cancellation);
        } catch (const HttpException& e) {
            failed = e;
        }
        // Attempts count from 0, so with `retries` at 2 the attempts 0 and 1 may be repeated and a
        // failure of attempt 2 is final: three requests at most.
        if (!isRetried(*failed) || attempt >= m_retry.retries) throw aiFailure(*failed, server, request.url);
        // The delay doubles each time: a first delay of 500 ms gives 500, 1000 and 2000 ms. A wait
        // the server asked for replaces it, but one above the longest wait ends the attempts at
        // once instead of being shortened.
        std::chrono::milliseconds delay = m_retry.firstDelay * (1 << attempt);
        if (const auto asked = retryAfterSeconds(*failed)) {
            if (*asked > m_retry.longestWait) throw aiFailure(*failed, server, request.url);
            delay = *asked;
        }
        co_await pause(delay, cancellation);
    }
}

// Makes one attempt. The reference parameters and the locals captured by the lambdas stay valid
// because complete() awaits this coroutine, and this one awaits the transfer.
QCoro::Task<QString> OpenAiChatClient::completeOnce(const HttpRequest& request, const AiChatServer& server,
                                                    const TextSink& sink, Cancellation* cancellation) {
    enum class Form { unknown, events, json };
    Form form = Form::unknown;
    ServerSentEvents events;
    QByteArray whole;
    // The start of an event stream, to show should it hold no event at all (an HTML page, a proxy's notice).
    QByteArray opening;
    bool sawEvent = false;
    QString answer;
    bool done = false;
    std::optional<AiServiceException> failure;

    // Handles one event and returns false once a failure or the end mark has been seen. Failures
    // are stored rather than thrown, so they do not pass through the HTTP client's callback.
    const auto takeEvent = [&](const QByteArray& data) {
        sawEvent = true;
        const chatReply::Chunk chunk = chatReply::readChunk(data);
        if (chunk.unreadable) {
            failure = notJson(data);
        } else if (chunk.error) {
            failure =
                AiServiceException(Kind::streamError, u"サーバーがエラーを返しました: "_s + *chunk.error, *chunk.error);
        } else {
            if (!chunk.text.isEmpty()) {
                answer += chunk.text;
                if (sink) sink(chunk.text);
            }
            done = chunk.done;
        }
        return !failure && !done;
    };
    const HttpClient::BodySink take = [&](const QByteArray& piece) {
        // The first piece that is not blank fixes the form: a leading brace or bracket means JSON,
        // anything else an event stream. Blank pieces before it are kept in `whole` and, for a
        // stream, fed to the parser first, so it sees the bytes in order.
        if (form == Form::unknown) {
            const QByteArray start = piece.trimmed();
            if (start.isEmpty()) {
                whole += piece;
                return true;
            }
            form = start.startsWith('{') || start.startsWith('[') ? Form::json : Form::events;
            if (form == Form::events && !whole.isEmpty()) {
                events.feed(whole);
                whole.clear();
            }
        }
        if (form == Form::json) {
            whole += piece;
            return true;
        }
        // Keeps at most detailLength bytes: with 1990 already held and a piece of 100, only 10 are
        // added.
        if (opening.size() < detailLength) opening += piece.first(qMin(piece.size(), detailLength - opening.size()));
        for (const QByteArray& data : events.feed(piece)) {
            if (!takeEvent(data)) return false;
        }
        return true;
    };

    // The request is copied because the transfer consumes its argument and complete() may need the
    // original for another attempt.
    HttpRequest attempt = request;
    try {
        co_await m_http.stream(std::move(attempt), m_timeouts, take, cancellation);
    } catch (const HttpException& e) {
        // Once text has arrived nothing is sent again; the caller keeps what came.
        if (!answer.isEmpty() || e.kind() != HttpException::Kind::status) throw aiFailure(e, server, request.url);
        throw;
    }
    if (failure) throw *failure;
    // A server may answer with one JSON body even when a stream was requested; the sink then gets
    // the whole answer as a single piece.
    if (form == Form::json) {
        if (const std::optional<QString> plain = chatReply::plainAnswer(whole)) {
            if (sink && !plain->isEmpty()) sink(*plain);
            co_return *plain;
        }
        if (const std::optional<QString> error = chatReply::errorMessage(whole)) {
            throw AiServiceException(Kind::streamError, u"サーバーがエラーを返しました: "_s + *error, *error);
        }
        throw notJson(whole);
    }
    // The form is still unknown only when the body was empty or blank.
    if (form == Form::unknown) throw notJson(whole);
    if (!done) {
        // A stream that closes without a blank line after its last event leaves that event in the
        // parser; it may hold text, an error or the end mark.
        if (const std::optional<QByteArray> last = events.finish()) takeEvent(*last);
        if (failure) throw *failure;
    }
    if (!sawEvent) throw notJson(opening);
    // Text without an end mark is a failure, not a short answer, although the sink has already
    // received its pieces.
    if (!done) {
        throw AiServiceException(Kind::incomplete,
                                 u"回答が途中で終わりました（サーバーが終わりの合図を送らずに接続を閉じました）"_s, {});
    }
    co_return answer;
}

// Sends a single request without retries. An empty list is a valid result; only a body without a
// recognisable list is an error.
QCoro::Task<QStringList> OpenAiChatClient::listModels(AiChatServer server) {
    const QUrl url = HttpClient::resolve(server.baseUrl, u"/models"_s);
    HttpResponse response;
    try {
        response = co_await m_http.get(url, headersFor(server, false), listTimeouts);
    } catch (const HttpException& e) {
        throw aiFailure(e, server, url);
    }
    const std::optional<QStringList> names = chatReply::modelNames(response.body);
    if (!names) throw notJson(response.body);
    co_return *names;
}
