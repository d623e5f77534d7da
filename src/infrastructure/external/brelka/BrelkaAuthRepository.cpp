#include "infrastructure/external/brelka/BrelkaAuthRepository.h"

#include "domain/BrelkaExceptions.h"
#include "domain/JsonText.h"
#include "infrastructure/external/brelka/BrelkaFailure.h"

#include <QStringDecoder>
#include <QtDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 renewalMarginSeconds = 300;

// The JWT's payload as a JSON object, or none when any step of decoding fails.
std::optional<nlohmann::ordered_json> payloadOf(const QString& jwt) {
    const QStringList sections = jwt.split(u'.');
    if (sections.size() != 3) return std::nullopt;
    QByteArray encoded = sections[1].toLatin1();
    if (encoded.size() != sections[1].size()) return std::nullopt;
    while (encoded.size() % 4 != 0) encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError()) return std::nullopt;
    auto json = jsonText::parse(text);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

}  // namespace

BrelkaAuthRepository::BrelkaAuthRepository(QNetworkAccessManager& network, CredentialStore& credentials,
                                           const Clock& clock, QUrl serviceBaseUrl, HttpTimeouts timeouts)
    : m_http(network),
      m_credentials(credentials),
      m_clock(clock),
      m_serviceBaseUrl(std::move(serviceBaseUrl)),
      m_timeouts(timeouts) {}

QCoro::Task<QString> BrelkaAuthRepository::authenticate(GoogleAccount account) {
    if (!account.idToken || account.idToken->isEmpty()) throw BrelkaUnauthorizedException();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["id_token"] = account.idToken->toStdString();
    HttpResponse response;
    try {
        response = co_await m_http.postJson(HttpClient::resolve(m_serviceBaseUrl, u"/auth/google"_s), std::move(body),
                                            m_timeouts);
    } catch (const HttpException& failure) {
        throwBrelkaFailure(failure);
    }

    std::optional<QString> jwt;
    if (const auto json = response.json(); json && json->is_object()) {
        const auto* token = jsonText::member(*json, "token");
        if (token && token->is_string() && !token->get_ref<const std::string&>().empty()) {
            jwt = jsonText::fromStd(token->get_ref<const std::string&>());
        }
    }
    if (!jwt) jwt = extractJwtFromCookie(response);
    if (!jwt) throw BrelkaApiException(u"JWT取得に失敗しました"_s);
    co_await saveJwt(*jwt);
    co_return *jwt;
}

QCoro::Task<std::optional<QString>> BrelkaAuthRepository::getValidJwt() {
    const std::optional<QString> jwt = co_await m_credentials.read(credentialName);
    if (!jwt) co_return std::nullopt;
    if (isJwtExpiredOrNearExpiry(*jwt)) {
        co_await clearJwt();
        co_return std::nullopt;
    }
    co_return jwt;
}

QCoro::Task<> BrelkaAuthRepository::clearJwt() {
    // A token left behind is stale or refused, so it is never sent again; the next sign-in replaces it.
    try {
        co_await m_credentials.remove(credentialName);
    } catch (const CredentialStoreException& e) {
        qWarning().noquote() << e.message();
    }
}

QCoro::Task<> BrelkaAuthRepository::saveJwt(QString jwt) {
    co_await m_credentials.write(credentialName, std::move(jwt));
}

std::optional<QString> BrelkaAuthRepository::extractJwtFromCookie(const HttpResponse& response) {
    for (const QByteArray& header : response.headerValues("set-cookie")) {
        const QString cookie = QString::fromUtf8(header);
        for (const QString& rawPiece : cookie.split(u';')) {
            const QStringList parts = rawPiece.trimmed().split(u'=');
            if (parts.size() < 2) continue;
            if (parts.first().trimmed() != u"token"_s) continue;
            const QString value = parts.mid(1).join(u'=');
            // An empty value is no token (it is how a server clears a cookie).
            if (value.isEmpty()) continue;
            return value;
        }
    }
    return std::nullopt;
}

bool BrelkaAuthRepository::isJwtExpiredOrNearExpiry(const QString& jwt) const {
    const auto payload = payloadOf(jwt);
    if (!payload) return true;
    const auto* expMember = jsonText::member(*payload, "exp");
    const std::optional<qint64> exp = expMember ? jsonText::toInteger(*expMember) : std::nullopt;
    if (!exp) return true;
    // Far-off values are clamped so that the arithmetic below cannot overflow.
    constexpr qint64 bound = qint64(1) << 40;
    const qint64 renewAtSeconds = std::clamp(*exp, -bound, bound) - renewalMarginSeconds;
    return m_clock.nowMicrosecondsSinceEpoch() > renewAtSeconds * 1'000'000;
}
