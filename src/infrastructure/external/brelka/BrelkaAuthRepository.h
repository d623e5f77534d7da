#pragma once

#include "domain/Clock.h"
#include "domain/ServiceTokenRepository.h"
#include "platform/CredentialStore.h"
#include "platform/HttpClient.h"

#include <QUrl>

class QNetworkAccessManager;

// Exchanges the Google ID token for the web service's token (a JWT) at "/auth/google" and keeps that token in
// the credential store. The token is used while more than 300 seconds remain before its `exp`.
class BrelkaAuthRepository final : public ServiceTokenRepository {
public:
    static constexpr HttpTimeouts defaultTimeouts{std::chrono::seconds(4), std::chrono::seconds(8)};
    static inline const QString credentialName = QStringLiteral("brelka_jwt_v1");

    BrelkaAuthRepository(QNetworkAccessManager& network, CredentialStore& credentials, const Clock& clock,
                         QUrl serviceBaseUrl, HttpTimeouts timeouts = defaultTimeouts);
    Q_DISABLE_COPY_MOVE(BrelkaAuthRepository)

    QCoro::Task<QString> authenticate(GoogleAccount account) override;
    QCoro::Task<std::optional<QString>> getValidJwt() override;
    QCoro::Task<> clearJwt() override;

private:
    QCoro::Task<> saveJwt(QString jwt);

    HttpClient m_http;
    CredentialStore& m_credentials;
    const Clock& m_clock;
    QUrl m_serviceBaseUrl;
    HttpTimeouts m_timeouts;
};
