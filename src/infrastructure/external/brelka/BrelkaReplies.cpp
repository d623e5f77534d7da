/*
 * Interprets the service's replies and the token it issues, without doing any requests. A sign-in
 * reply is searched for a token in its JSON body and then in its cookies; an answer reply is
 * checked member by member. Token expiry is judged by decoding the JWT's payload, where anything
 * unreadable counts as due, so a damaged token leads to renewal and not to an error.
 */
#include "infrastructure/external/brelka/BrelkaReplies.h"

#include "domain/BrelkaExceptions.h"
#include "domain/JsonText.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The JWT's payload as a JSON object, or none when any step of decoding fails.
std::optional<nlohmann::ordered_json> payloadOf(const QString& jwt) {
    const QStringList sections = jwt.split(u'.');
    if (sections.size() != 3) return std::nullopt;
    // A JWT leaves out base64 padding, so it is put back up to a multiple of four: 10 characters
    // get two "=".
    QByteArray encoded = sections[1].toLatin1();
    if (encoded.size() != sections[1].size()) return std::nullopt;
    while (encoded.size() % 4 != 0) encoded.append('=');
    // With the abort option a foreign character makes decoding fail; by default Qt would skip it
    // and return altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    // Stateless makes a UTF-8 sequence cut off at the end an error, where a stateful decoder would
    // wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError()) return std::nullopt;
    auto json = jsonText::parse(text);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

std::optional<QString> tokenFromCookies(const HttpResponse& response) {
    for (const QByteArray& header : response.headerValues("set-cookie")) {
        const QString cookie = QString::fromUtf8(header);
        for (const QString& rawPiece : cookie.split(u';')) {
            const QStringList parts = rawPiece.trimmed().split(u'=');
            if (parts.size() < 2) continue;
            if (parts.first().trimmed() != u"token"_s) continue;
            // The value may itself contain "=", so the pieces are joined again: "token=abc=" gives
            // "abc=".
            const QString value = parts.mid(1).join(u'=');
            // An empty value is no token (it is how a server clears a cookie).
            if (value.isEmpty()) continue;
            return value;
        }
    }
    return std::nullopt;
}

// A count the service may leave out: -1 when absent or null, a number truncated toward zero.
int countFrom(const nlohmann::ordered_json& object, const char* key) {
    const auto* value = jsonText::member(object, key);
    if (!value || value->is_null()) return -1;
    if (!value->is_number()) {
        throw AppException(u"応答の「%1」が数値ではありません"_s.arg(QLatin1StringView(key)));
    }
    const double number = std::trunc(value->get<double>());
    // Checked while still a double, because casting a value outside int's range is undefined. 12.9
    // has become 12 by now.
    if (number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max())) {
        throw AppException(u"応答の「%1」が範囲外です"_s.arg(QLatin1StringView(key)));
    }
    return int(number);
}

}  // namespace

namespace brelkaReply {

// A body that is not a JSON object, or whose token is missing, empty or not text, is no error
// here: the cookies are tried next.
std::optional<QString> serviceToken(const HttpResponse& response) {
    if (const auto json = response.json(); json && json->is_object()) {
        const auto* token = jsonText::member(*json, "token");
        if (token && token->is_string() && !token->get_ref<const std::string&>().empty()) {
            return jsonText::fromStd(token->get_ref<const std::string&>());
        }
    }
    return tokenFromCookies(response);
}

GeminiResult geminiResult(const HttpResponse& response) {
    const auto json = response.json();
    const auto* message = json && json->is_object() ? jsonText::member(*json, "message") : nullptr;
    // Past this check the body is known to be an object, which the uses of `*json` below depend
    // on.
    if (!message || !message->is_string()) throw BrelkaApiException(u"予期しないレスポンス形式です"_s);
    GeminiResult result;
    result.message = jsonText::fromStd(message->get_ref<const std::string&>());
    result.remaining = countFrom(*json, "remaining");
    result.limit = countFrom(*json, "limit");
    // A reset date that is missing or not text is passed over, unlike a count of the wrong type,
    // which throws.
    if (const auto* resetDate = jsonText::member(*json, "reset_date"); resetDate && resetDate->is_string()) {
        result.resetDate = jsonText::fromStd(resetDate->get_ref<const std::string&>());
    }
    return result;
}

bool isTokenDue(const QString& jwt, qint64 nowMicrosecondsSinceEpoch, qint64 marginSeconds) {
    const auto payload = payloadOf(jwt);
    if (!payload) return true;
    const auto* expMember = jsonText::member(*payload, "exp");
    const std::optional<qint64> exp = expMember ? jsonText::toInteger(*expMember) : std::nullopt;
    if (!exp) return true;
    // Far-off values are clamped so that the arithmetic below cannot overflow.
    constexpr qint64 bound = qint64(1) << 40;
    // Each clamped value is at most 2^40, so the difference is at most 2^41 seconds. Times
    // 1,000,000 that is about 2.2e18, below qint64's limit of about 9.2e18. An `exp` of 10,000
    // with a margin of 300 gives 9,700, and the token is due once the clock is past 9,700,000,000
    // microseconds.
    const qint64 renewAtSeconds = std::clamp(*exp, -bound, bound) - std::clamp(marginSeconds, -bound, bound);
    return nowMicrosecondsSinceEpoch > renewAtSeconds * 1'000'000;
}

}  // namespace brelkaReply
