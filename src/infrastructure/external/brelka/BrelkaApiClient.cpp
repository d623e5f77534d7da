#include "infrastructure/external/brelka/BrelkaApiClient.h"

#include "domain/BrelkaExceptions.h"
#include "domain/JsonText.h"
#include "infrastructure/external/brelka/BrelkaFailure.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A count the service may leave out: -1 when absent or null, a number truncated toward zero.
int countFrom(const nlohmann::ordered_json& object, const char* key) {
    const auto* value = jsonText::member(object, key);
    if (!value || value->is_null()) return -1;
    if (!value->is_number()) {
        throw AppException(u"応答の「%1」が数値ではありません"_s.arg(QLatin1StringView(key)));
    }
    const double number = std::trunc(value->get<double>());
    if (number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max())) {
        throw AppException(u"応答の「%1」が範囲外です"_s.arg(QLatin1StringView(key)));
    }
    return int(number);
}

}  // namespace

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
        if (failure.kind() == HttpException::Kind::status && failure.status() == 429) {
            throw BrelkaRateLimitException();
        }
        throwBrelkaFailure(failure);
    }

    const auto json = response.json();
    const auto* message = json && json->is_object() ? jsonText::member(*json, "message") : nullptr;
    if (!message || !message->is_string()) throw BrelkaApiException(u"予期しないレスポンス形式です"_s);
    GeminiResult result;
    result.message = jsonText::fromStd(message->get_ref<const std::string&>());
    result.remaining = countFrom(*json, "remaining");
    result.limit = countFrom(*json, "limit");
    if (const auto* resetDate = jsonText::member(*json, "reset_date"); resetDate && resetDate->is_string()) {
        result.resetDate = jsonText::fromStd(resetDate->get_ref<const std::string&>());
    }
    co_return result;
}
