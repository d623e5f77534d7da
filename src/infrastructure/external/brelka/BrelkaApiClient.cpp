/*
 * Sends one prompt to the web service and turns the reply into a GeminiResult. The caller passes
 * the token with each call, so no sign-in state is kept here. Failed requests are translated into
 * the service's exceptions, while a reply that arrives goes to brelkaReply to be checked.
 */
#include "infrastructure/external/brelka/BrelkaApiClient.h"

#include "domain/BrelkaExceptions.h"
#include "infrastructure/external/brelka/BrelkaFailure.h"
#include "infrastructure/external/brelka/BrelkaReplies.h"

using namespace Qt::StringLiterals;

BrelkaApiClient::BrelkaApiClient(QNetworkAccessManager& network, QUrl apiBaseUrl, HttpTimeouts timeouts)
    : m_http(network), m_apiBaseUrl(std::move(apiBaseUrl)), m_timeouts(timeouts) {}

QCoro::Task<GeminiResult> BrelkaApiClient::getGeminiResponse(QString prompt, QString jwt) {
    QUrl url = HttpClient::resolve(m_apiBaseUrl, u"/v1/gemini"_s);
    // Every reserved character is encoded, so "+", "&" and "#" in a word reach the service as themselves.
    url.setQuery(u"q="_s + QString::fromLatin1(QUrl::toPercentEncoding(prompt)), QUrl::StrictMode);
    QList<HttpHeader> headers{{"Authorization", "Bearer " + jwt.toUtf8()}};
    HttpResponse response;
    try {
        response = co_await m_http.get(std::move(url), std::move(headers), m_timeouts);
    } catch (const HttpException& failure) {
        // Handled before the shared translation, which singles out only 401 and 403 and would turn
        // a 429 into a general BrelkaApiException.
        if (failure.kind() == HttpException::Kind::status && failure.status() == 429) {
            throw BrelkaRateLimitException();
        }
        throwBrelkaFailure(failure);
    }

    co_return brelkaReply::geminiResult(response);
}
