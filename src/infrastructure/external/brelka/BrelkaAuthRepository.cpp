/*
 * Obtains the service token and looks after its stored copy. Signing in posts the Google ID token,
 * takes the service token from the reply and stores it before handing it out. Later calls read the
 * stored copy, and one that is due for renewal is deleted and reported as none, which leaves the
 * caller to sign in again.
 */
#include "infrastructure/external/brelka/BrelkaAuthRepository.h"

#include "domain/BrelkaExceptions.h"
#include "infrastructure/external/brelka/BrelkaFailure.h"

#include <QStringDecoder>
#include <QtDebug>

#include <algorithm>
#include "infrastructure/external/brelka/BrelkaReplies.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 renewalMarginSeconds = 300;

}  // namespace

BrelkaAuthRepository::BrelkaAuthRepository(QNetworkAccessManager& network, CredentialStore& credentials,
                                           const Clock& clock, QUrl serviceBaseUrl, HttpTimeouts timeouts)
    : m_http(network),
      m_credentials(credentials),
      m_clock(clock),
      m_serviceBaseUrl(std::move(serviceBaseUrl)),
      m_timeouts(timeouts) {}

QCoro::Task<QString> BrelkaAuthRepository::authenticate(GoogleAccount account) {
    // An account without an ID token fails as unauthorized before a request is made.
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

    const std::optional<QString> jwt = brelkaReply::serviceToken(response);
    if (!jwt) throw BrelkaApiException(u"JWT取得に失敗しました"_s);
    // The write is awaited, so a store that fails makes the whole sign-in fail even though the
    // service has issued a token.
    co_await saveJwt(*jwt);
    co_return *jwt;
}

QCoro::Task<std::optional<QString>> BrelkaAuthRepository::getValidJwt() {
    const std::optional<QString> jwt = co_await m_credentials.read(credentialName);
    if (!jwt) co_return std::nullopt;
    if (brelkaReply::isTokenDue(*jwt, m_clock.nowMicrosecondsSinceEpoch(), renewalMarginSeconds)) {
        // With the token removed, the next call finds nothing stored and returns early. A failed
        // removal is only logged by clearJwt(), so the caller still gets none.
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
