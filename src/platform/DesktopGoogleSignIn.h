#pragma once

#include "domain/Clock.h"
#include "platform/CredentialStore.h"
#include "platform/GoogleSignIn.h"
#include "platform/HttpClient.h"
#include "platform/KeyValueStore.h"
#include "platform/UrlOpener.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <utility>

class GoogleSignInAttempt;

struct DesktopGoogleSignInOptions {
    // The installed-app OAuth client; an empty identifier means the build has none.
    QString clientId;
    // Google's installed-app clients carry a secret that is not secret; it is still sent as Google asks.
    QString clientSecret;
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
    // How long an interactive sign-in waits for the browser before it counts as cancelled.
    std::chrono::milliseconds signInTimeout = std::chrono::minutes(5);
    // Each request to the token endpoint: the code exchange and the silent renewal.
    HttpTimeouts tokenTimeouts{std::chrono::seconds(30), std::chrono::seconds(30)};
    // Why a client file the user supplied was not used, for the settings screen.
    std::optional<QString> setupProblem;
};

// Google sign-in for installed apps: the browser shows Google's page and returns to a one-shot listener on
// 127.0.0.1, with PKCE and a checked state. The refresh token is kept only in the credential store, the access
// token only in memory.
class DesktopGoogleSignIn final : public GoogleSignIn {
public:
    // The credential item that holds the refresh token.
    static inline const QString refreshTokenItem = QStringLiteral("google_refresh_token_v1");
    // The path of the redirect URI; the loopback listener answers nothing else.
    static inline const QString callbackPath = QStringLiteral("/oauth2callback");

    // Set in the preferences while a sign-out could not delete the refresh token; holds no secret.
    static inline const QString signOutPendingKey = QStringLiteral("google_sign_out_pending_v1");

    DesktopGoogleSignIn(DesktopGoogleSignInOptions options, UrlOpener& urlOpener, CredentialStore& credentials,
                        KeyValueStore& preferences, const Clock& clock);
    ~DesktopGoogleSignIn() override;
    Q_DISABLE_COPY_MOVE(DesktopGoogleSignIn)

    QCoro::Task<> initialize(QString serverClientId) override;
    QCoro::Task<GoogleAccount> authenticate(QStringList scopeHint) override;
    // Forgets the user at once; throws GoogleSignInException "signOutIncomplete" when the credential store kept
    // the refresh token, which is then never used and deleted again in the next run.
    QCoro::Task<> signOut() override;
    QCoro::Task<std::optional<GoogleAccount>> attemptLightweightAuthentication() override;
    QCoro::Task<QString> authorizeScopes(GoogleAccount account, QStringList scopes) override;
    std::optional<QString> takeSetupProblem() override { return std::exchange(m_options.setupProblem, std::nullopt); }

    // Ends every interactive sign-in still waiting for the browser; each fails with the code "canceled".
    void cancel();

private:
    struct Grant {
        GoogleAccount account;
        QString accessToken;
        qint64 expiresAtSeconds = 0;  // by the injected clock; 0 when the server gave no lifetime
        QSet<QString> scopes;
        QString refreshToken;  // empty when the server sent none
    };

    QCoro::Task<Grant> runBrowserSignIn(QStringList scopes, QString loginHint);
    QCoro::Task<std::optional<Grant>> refresh();
    // A POST to the token endpoint; an OAuth error in a refusing reply becomes the failure's code.
    QCoro::Task<QJsonObject> requestTokens(QList<std::pair<QString, QString>> fields);
    QCoro::Task<std::optional<QString>> storedRefreshToken();
    // Deletes a refresh token an earlier sign-out left behind; false while it is still stored.
    QCoro::Task<bool> finishPendingSignOut();
    QCoro::Task<> rememberPendingSignOut(bool pending);
    QCoro::Task<> keep(Grant grant);
    bool hasUsableAccessToken(const QStringList& scopes) const;
    qint64 nowSeconds() const;
    void requireConfigured() const;

    DesktopGoogleSignInOptions m_options;
    UrlOpener& m_urlOpener;
    CredentialStore& m_credentials;
    KeyValueStore& m_preferences;
    const Clock& m_clock;
    QNetworkAccessManager m_network;
    QString m_serverClientId;
    QList<GoogleSignInAttempt*> m_attempts;

    std::optional<QString> m_refreshToken;
    QString m_accessToken;
    qint64 m_accessTokenExpiresAt = 0;
    QSet<QString> m_grantedScopes;
    std::optional<GoogleAccount> m_account;
    // None until the preferences were asked in this run.
    std::optional<bool> m_signOutPending;
};
