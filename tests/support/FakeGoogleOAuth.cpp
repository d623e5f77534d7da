#include "support/FakeGoogleOAuth.h"

#include "support/TestJwt.h"

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// As a web server reads a form: "&" separates pairs, "+" is a space, then percent-decoding.
QHash<QString, QString> formFields(const QByteArray& form) {
    // Pairs without "=" are skipped, and a repeated key keeps its last value. "+" becomes a space
    // before percent-decoding, so "%2B" survives as a plus: "0gFake%2Brefresh-1" gives
    // "0gFake+refresh-1", while an unencoded plus gives a space and the token is not found.
    QHash<QString, QString> fields;
    for (const QByteArray& pair : form.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) continue;
        QByteArray key = pair.left(eq);
        QByteArray value = pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

QByteArray encoded(const QString& value) {
    // Encodes "/" too, so a code starting "4/0A" travels as "4%2F0A".
    return QUrl::toPercentEncoding(value);
}

void respond(QHttpServerResponder& responder, int status, const QByteArray& contentType, const QByteArray& body,
             const QByteArray& location = {}) {
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    responder.writeHeader("Content-Type", contentType);
    if (!location.isEmpty()) responder.writeHeader("Location", location);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(body);
}

}  // namespace

FakeGoogleOAuth::FakeGoogleOAuth() {
    m_server.route(u"/o/oauth2/v2/auth"_s, QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                       const QUrlQuery query(request.url());
                       // Recorded before the checks, so rejected requests are listed as well.
                       authorizations.append(query);
                       const QString redirectUri = query.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded);
                       const bool valid = query.queryItemValue(u"response_type"_s) == u"code"_s &&
                                          query.queryItemValue(u"client_id"_s, QUrl::FullyDecoded) == clientId &&
                                          query.queryItemValue(u"code_challenge_method"_s) == u"S256"_s &&
                                          !query.queryItemValue(u"code_challenge"_s).isEmpty() &&
                                          QUrl(redirectUri).host() == u"127.0.0.1"_s;
                       if (!valid) {
                           // Without a Location header the browser stops here and keeps this text
                           // as its last page.
                           respond(responder, 400, "text/html", "<p>invalid_request</p>");
                           return;
                       }
                       // The query is appended with "?", so the redirect URI must not carry a
                       // query of its own.
                       QByteArray location = redirectUri.toUtf8() + "?state=";
                       location += returnsForeignState ? QByteArray("forged-state")
                                                       : encoded(query.queryItemValue(u"state"_s, QUrl::FullyDecoded));
                       if (!refusal.isEmpty()) {
                           location += "&error=" + encoded(refusal);
                       } else {
                           // Numbered from the codes issued so far: the first is
                           // "4/0AeaYSH1-fake_code", the second "4/0AeaYSH2-fake_code".
                           const QString code = u"4/0AeaYSH%1-fake_code"_s.arg(issuedCodes.size() + 1);
                           issuedCodes.append(code);
                           m_codes.insert(code, {query.queryItemValue(u"client_id"_s, QUrl::FullyDecoded), redirectUri,
                                                 query.queryItemValue(u"code_challenge"_s)});
                           const QStringList scopes =
                               query.queryItemValue(u"scope"_s, QUrl::FullyDecoded).split(u' ', Qt::SkipEmptyParts);
                           // Scopes add up over successive authorizations: asking for "a" and
                           // later for "b" makes the second redirect, and later token replies,
                           // report both, in no fixed order.
                           m_grantedScopes.unite(QSet<QString>(scopes.cbegin(), scopes.cend()));
                           location +=
                               "&code=" + encoded(code) + "&scope=" +
                               encoded(QStringList(m_grantedScopes.cbegin(), m_grantedScopes.cend()).join(u' ')) +
                               "&authuser=0&prompt=consent";
                       }
                       respond(responder, 302, "text/html", "<p>Moved</p>", location);
                   });
    m_server.route(u"/token"_s, QHttpServerRequest::Method::Post,
                   [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                       if (!tokenRedirect.isEmpty()) {
                           // Status 307 asks the client to repeat the POST with its body at the
                           // new address, which shows whether it would send the form elsewhere.
                           // token() does not run, so no code is used up and no counter moves.
                           respond(responder, 307, "text/html", "<p>Moved</p>", tokenRedirect.toEncoded());
                           return;
                       }
                       // The answer is written after this handler returns, so the responder moves
                       // to shared ownership and the form is copied out of the request. Using
                       // m_context as the timer's context drops pending answers once it is
                       // destroyed.
                       auto later = std::make_shared<QHttpServerResponder>(std::move(responder));
                       const QByteArray form = request.body();
                       QTimer::singleShot(tokenDelay, &m_context, [this, later, form] {
                           const TokenReply reply = token(form);
                           respond(*later, reply.status, "application/json; charset=utf-8", reply.body);
                       });
                   });
    // Port 0 lets the system pick a free port; the endpoint URLs are built from the result.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    if (m_port == 0) qFatal("the fake Google cannot listen on 127.0.0.1");
}

QUrl FakeGoogleOAuth::authorizationEndpoint() const {
    return QUrl(u"http://127.0.0.1:%1/o/oauth2/v2/auth"_s.arg(m_port));
}

QUrl FakeGoogleOAuth::tokenEndpoint() const {
    return QUrl(u"http://127.0.0.1:%1/token"_s.arg(m_port));
}

QStringList FakeGoogleOAuth::secrets() const {
    // A snapshot of the lists at the time of the call, so tokens issued later are missing from it.
    return issuedCodes + issuedAccessTokens + issuedRefreshTokens + issuedIdTokens + receivedVerifiers;
}

// Checks the client first, so a wrong client ID or secret leaves the code usable. An authorization
// code is then matched against its stored entry, and a refresh token against those issued and not
// revoked. Each refusal goes through refuse(), which logs it; the counters rise only on success.
FakeGoogleOAuth::TokenReply FakeGoogleOAuth::token(const QByteArray& form) {
    const QHash<QString, QString> fields = formFields(form);
    if (fields.value(u"client_id"_s) != clientId || fields.value(u"client_secret"_s) != clientSecret) {
        return refuse(401, u"invalid_client"_s);
    }
    const QString grantType = fields.value(u"grant_type"_s);
    if (grantType == u"authorization_code"_s) {
        const QString verifier = fields.value(u"code_verifier"_s);
        receivedVerifiers.append(verifier);
        const auto pending = m_codes.find(fields.value(u"code"_s));
        if (pending == m_codes.end()) return refuse(400, u"invalid_grant"_s);
        // Copied because the erase below invalidates the iterator.
        const PendingCode code = *pending;
        // The code is spent before the remaining checks, so a wrong redirect URI or verifier uses
        // it up too, and a retry with the right values gets invalid_grant.
        m_codes.erase(pending);
        if (fields.value(u"redirect_uri"_s) != code.redirectUri) return refuse(400, u"redirect_uri_mismatch"_s);
        // Recomputes the S256 challenge: the 32-byte SHA-256 digest in base64url without padding,
        // 43 characters long. The authorization request must have sent exactly this form.
        const QByteArray challenge = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // PKCE requires verifiers of at least 43 characters, so a shorter one is refused even if
        // its hash matches.
        if (verifier.size() < 43 || QString::fromLatin1(challenge) != code.challenge) {
            return refuse(400, u"invalid_grant"_s);
        }
        ++codeExchanges;
        return issue(QStringList(m_grantedScopes.cbegin(), m_grantedScopes.cend()).join(u' '), true);
    }
    if (grantType == u"refresh_token"_s) {
        const QString refreshToken = fields.value(u"refresh_token"_s);
        if (!issuedRefreshTokens.contains(refreshToken) || m_revoked.contains(refreshToken)) {
            return refuse(400, u"invalid_grant"_s);
        }
        ++refreshes;
        // A renewal brings a new access token and ID token but no refresh token, so the client has
        // to keep the one it has. That one can be used again until revokeGrants() is called.
        return issue(QStringList(m_grantedScopes.cbegin(), m_grantedScopes.cend()).join(u' '), false);
    }
    return refuse(400, u"unsupported_grant_type"_s);
}

FakeGoogleOAuth::TokenReply FakeGoogleOAuth::refuse(int status, const QString& error) {
    refusedTokenRequests.append(error);
    return {status, QJsonDocument(QJsonObject{{u"error"_s, error}}).toJson(QJsonDocument::Compact)};
}

// Token numbers come from the list sizes, so each issued token is distinct and a test can tell a
// renewed one from the first.
FakeGoogleOAuth::TokenReply FakeGoogleOAuth::issue(const QString& scope, bool withRefreshToken) {
    const QString accessToken = u"ya29.a0Fake-access-%1"_s.arg(issuedAccessTokens.size() + 1);
    issuedAccessTokens.append(accessToken);
    QJsonObject body{{u"access_token"_s, accessToken},
                     {u"expires_in"_s, expiresInSeconds},
                     {u"scope"_s, scope},
                     {u"token_type"_s, u"Bearer"_s},
                     {u"id_token"_s, idToken()}};
    if (withRefreshToken) {
        // Google's refresh tokens begin with "1//"; a "+" checks that the form body is encoded.
        const QString refreshToken = u"1//0gFake+refresh-%1"_s.arg(issuedRefreshTokens.size() + 1);
        issuedRefreshTokens.append(refreshToken);
        body.insert(u"refresh_token"_s, refreshToken);
    }
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

QString FakeGoogleOAuth::idToken() {
    // The issue and expiry times are fixed, 3600 seconds apart, and do not follow
    // expiresInSeconds; code that checks expiry needs a clock set to match. The person is read at
    // each call, so a change shows up in the next token. The running "jti" keeps tokens different
    // even when the other claims are equal.
    const QJsonObject claims{{u"iss"_s, u"https://accounts.google.com"_s},
                             {u"aud"_s, clientId},
                             {u"sub"_s, person.sub},
                             {u"email"_s, person.email},
                             {u"email_verified"_s, true},
                             {u"name"_s, person.name},
                             {u"picture"_s, person.picture},
                             {u"iat"_s, 1741305900},
                             {u"exp"_s, 1741309500},
                             {u"jti"_s, QString::number(issuedIdTokens.size() + 1)}};
    const QString token = testing::jwtWithPayload(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    issuedIdTokens.append(token);
    return token;
}

QCoro::Task<bool> BrowserUrlOpener::open(QUrl url) {
    opened.append(url);
    // Only starts the request; onOpen runs before any answer is handled. The result is true even
    // when the user closes the window, as the browser itself did open.
    if (!userClosesWindow) follow(url);
    if (onOpen) onOpen();
    co_return true;
}

void BrowserUrlOpener::follow(const QUrl& url) {
    QNetworkRequest request(url);
    // Automatic redirects are off so that each hop can be recorded and the one to the app held
    // back for the detours.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        reply->deleteLater();
        const QByteArray location = reply->rawHeader("Location");
        if (location.isEmpty()) {
            lastPage = QString::fromUtf8(reply->readAll());
            return;
        }
        // Resolves a relative Location against the address that answered, and parses it as encoded
        // so that "%2F" in the code is kept.
        const QUrl next = reply->url().resolved(QUrl::fromEncoded(location));
        redirects.append(next);
        if (next.host() != u"127.0.0.1"_s || reply->url().port() == next.port()) {
            follow(next);
            return;
        }
        takeDetours(detours ? detours(next) : QList<QUrl>(), next);
    });
}

// Makes one request and passes on whatever came back, including a redirect, which is not followed.
// Without an HTTP answer the status attribute is unset and converts to 0.
void BrowserUrlOpener::visit(const QUrl& url, std::function<void(Visit)> done) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        done({reply->url(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
              QString::fromUtf8(reply->readAll())});
    });
}

// Works through the list one request at a time, calling itself from each answer with the shortened
// list. With detours A and B, B is requested only after A's result is stored, and the redirect
// follows after B's. A failed detour is stored as well and does not stop the chain.
void BrowserUrlOpener::takeDetours(QList<QUrl> pending, QUrl redirect) {
    if (pending.isEmpty()) {
        if (followsRedirect) arrive(redirect);
        return;
    }
    const QUrl next = pending.takeFirst();
    visit(next, [this, pending, redirect](Visit visited) {
        detourVisits.append(std::move(visited));
        takeDetours(pending, redirect);
    });
}

void BrowserUrlOpener::arrive(const QUrl& redirect) {
    visit(redirect, [this, redirect](Visit page) {
        lastPage = page.page;
        if (!faviconDelay) return;
        QUrl icon = redirect;
        // Keeps the redirect's host and port but drops its query, so the state and code are not
        // sent along with the icon request.
        icon.setPath(u"/favicon.ico"_s);
        icon.setQuery(QString());
        // The delay starts once the redirect page has arrived, and `favicon` stays empty until the
        // icon request finishes. With m_network as the context, the timer does not fire after the
        // opener is gone.
        QTimer::singleShot(*faviconDelay, &m_network,
                           [this, icon] { visit(icon, [this](Visit answered) { favicon = std::move(answered); }); });
    });
}
