#pragma once

#include "domain/Clock.h"

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

// The maker's web service on 127.0.0.1 at a free port, speaking its documented wire format:
// POST "/auth/google" exchanges a Google ID token for a JWT, GET "/v1/gemini" answers a prompt for a JWT it
// issued, GET "/static/changelog-mivora.html" serves the release page. Tests script replies where the real
// service would misbehave.
class FakeWebService {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QByteArray> setCookies;
    };
    struct SignIn {
        QByteArray contentType;
        QByteArray body;
        QString idToken;  // empty when the body held none
    };
    struct Question {
        QString prompt;  // "q" decoded as a web server decodes a query ("+" is a space)
        QByteArray authorization;
        QByteArray rawQuery;
    };

    explicit FakeWebService(const Clock& clock);
    Q_DISABLE_COPY_MOVE(FakeWebService)

    QUrl baseUrl() const;

    // The service's own behaviour, used when no reply is scripted.
    // Sign-in: an ID token listed in `forbiddenIdTokens` gets 403, one outside `acceptedIdTokens` 401; else a
    // new JWT valid for `tokenLifetimeSeconds`, in the body's "token" or, with `tokenInCookie`, in a
    // "set-cookie" with the usual attributes.
    QSet<QString> acceptedIdTokens;
    QSet<QString> forbiddenIdTokens;
    bool tokenInCookie = false;
    qint64 tokenLifetimeSeconds = 3600;
    // AI: a JWT it issued and has not revoked gets an answer with the counts below; any other gets 401.
    int remaining = 9;
    int limit = 10;
    QString resetDate = QStringLiteral("2025-04-01");
    static QString answerTo(const QString& prompt) { return QStringLiteral("回答:") + prompt; }
    void revokeIssuedTokens() { m_revokedUpTo = qsizetype(issuedTokens.size()); }
    // Release page: 404 until a page is set.
    Reply releasePage{404, {}, "text/html"};

    // Scripted replies, used up front to back before the behaviour above.
    QList<Reply> signInReplies;
    QList<Reply> geminiReplies;

    // What arrived and what was handed out.
    QList<SignIn> signIns;
    QList<Question> questions;
    int releasePageRequests = 0;
    QStringList issuedTokens;

private:
    Reply signIn(const QHttpServerRequest& request);
    Reply answer(const QHttpServerRequest& request);
    QString issueToken();
    bool honours(const QByteArray& authorization) const;

    const Clock& m_clock;
    QHttpServer m_server;
    quint16 m_port = 0;
    qsizetype m_revokedUpTo = 0;
};
