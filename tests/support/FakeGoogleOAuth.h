#pragma once

#include "platform/UrlOpener.h"

#include <QHash>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>

// Google's OAuth endpoints for installed apps on 127.0.0.1 at a free port. The authorization endpoint answers
// as Google does after the user agreed: a redirect to the loopback address carrying the state and a code that
// contains "/", percent-encoded. The token endpoint checks the client, the redirect URI and the PKCE verifier,
// exchanges each code once, renews access tokens for refresh tokens it issued and puts the person's claims in
// the ID tokens.
class FakeGoogleOAuth {
public:
    struct Person {
        QString sub;
        QString email;
        QString name;
        QString picture;
    };

    FakeGoogleOAuth();
    Q_DISABLE_COPY_MOVE(FakeGoogleOAuth)

    QUrl authorizationEndpoint() const;
    QUrl tokenEndpoint() const;

    QString clientId = QStringLiteral("1234-desktop.apps.googleusercontent.com");
    QString clientSecret = QStringLiteral("GOCSPX-not-really-secret");
    Person person{QStringLiteral("108976543210"), QStringLiteral("aiko.tanaka@example.com"),
                  QStringLiteral("田中 愛子"), QStringLiteral("https://lh3.example.com/a/photo.jpg")};
    qint64 expiresInSeconds = 3600;
    // Misbehaviour of the authorization endpoint: another state in the redirect, or the user's refusal.
    bool returnsForeignState = false;
    QString refusal;
    // Misbehaviour of the token endpoint: a slow answer, or a redirect elsewhere instead of an answer.
    std::chrono::milliseconds tokenDelay{0};
    QUrl tokenRedirect;
    // Refresh tokens issued so far stop working, as when the user removes the app's access.
    void revokeGrants() { m_revoked.unite(QSet<QString>(issuedRefreshTokens.cbegin(), issuedRefreshTokens.cend())); }

    // What arrived and what was handed out.
    QList<QUrlQuery> authorizations;
    int codeExchanges = 0;
    int refreshes = 0;
    QStringList refusedTokenRequests;  // the OAuth error of each refused token request
    QStringList issuedCodes;
    QStringList issuedAccessTokens;
    QStringList issuedRefreshTokens;
    QStringList issuedIdTokens;
    QStringList receivedVerifiers;
    // Everything above that must never be printed.
    QStringList secrets() const;

private:
    struct PendingCode {
        QString clientId;
        QString redirectUri;
        QString challenge;
    };
    struct TokenReply {
        int status = 200;
        QByteArray body;
    };

    TokenReply token(const QByteArray& form);
    TokenReply refuse(int status, const QString& error);
    TokenReply issue(const QString& scope, bool withRefreshToken);
    QString idToken();

    QHttpServer m_server;
    // Holds the delayed answers; goes before the server does.
    QObject m_context;
    quint16 m_port = 0;
    QHash<QString, PendingCode> m_codes;
    QSet<QString> m_grantedScopes;
    QSet<QString> m_revoked;
};

// Opens the authorization URL as a browser would: requests it, follows the redirect to the app's loopback
// listener and keeps the page shown there, then asks that origin for its icon as browsers do. When the user
// closes the window instead, nothing is requested.
class BrowserUrlOpener final : public UrlOpener {
public:
    struct Visit {
        QUrl url;
        int status = 0;  // 0 when no answer came (refused, cut off)
        QString page;
    };

    QCoro::Task<bool> open(QUrl url) override;

    bool userClosesWindow = false;
    // Called after each URL is opened.
    std::function<void()> onOpen;
    // Requests the browser makes to the loopback origin before the redirect (another tab, a forged link), each
    // once the one before was answered; given the redirect Google sent.
    std::function<QList<QUrl>(const QUrl& redirect)> detours;
    // Whether the redirect itself is followed once the detours are done.
    bool followsRedirect = true;
    // When the icon is asked for, counted from the moment the redirect page arrived; none: never.
    std::optional<std::chrono::milliseconds> faviconDelay = std::chrono::milliseconds(0);

    QList<QUrl> opened;
    QList<QUrl> redirects;
    QString lastPage;
    QList<Visit> detourVisits;
    std::optional<Visit> favicon;

private:
    void follow(const QUrl& url);
    void visit(const QUrl& url, std::function<void(Visit)> done);
    void takeDetours(QList<QUrl> pending, QUrl redirect);
    void arrive(const QUrl& redirect);

    QNetworkAccessManager m_network;
};
