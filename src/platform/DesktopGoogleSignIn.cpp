#include "platform/DesktopGoogleSignIn.h"

#include "platform/HttpClient.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

// The one-shot listener of an interactive sign-in on 127.0.0.1. Only a GET of the registered path carrying this
// attempt's state counts; everything else a browser asks for (its icon, a reload, a forged redirect) is answered
// and changes nothing. The first redirect with the right state ends the browser step, for better or worse. The
// browser's answer to a redirect carrying a code waits until the code exchange has ended (`finish`), so that it
// says the sign-in worked only when it did.
class GoogleSignInAttempt final : public QObject {
    Q_OBJECT

public:
    // Port 0 lets the system pick a free port. A failed listen raises nothing here, so the caller
    // has to ask isListening() before it uses port().
    GoogleSignInAttempt(QString state, QString callbackPath)
        : m_state(std::move(state)), m_path(std::move(callbackPath)) {
        connect(&m_server, &QTcpServer::newConnection, this, &GoogleSignInAttempt::accept);
        // Any interface other than the loopback one would let the local network deliver the redirect.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    void close() { m_server.close(); }

    void fail(const GoogleSignInException& failure) {
        if (m_done) return;
        m_done = true;
        m_failure = std::make_exception_ptr(failure);
        emit ended();
    }
    // Answers the redirect held since it brought the code, and every request after it, with the outcome.
    void finish(bool signedIn) {
        if (m_finished) return;
        m_finished = true;
        m_signedIn = signedIn;
        const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
        for (const QPointer<QTcpSocket>& socket : held) {
            if (!socket) continue;
            // Outlives the attempt, which goes once the sign-in has ended, until the page has been sent.
            socket->setParent(nullptr);
            reply(*socket, 200, signedIn ? successPage() : failurePage());
            socket->flush();
        }
    }
    bool isDone() const { return m_done; }
    std::exception_ptr failure() const { return m_failure; }
    // The authorization code, once a redirect carrying one was taken.
    const QString& code() const { return m_code; }

signals:
    // Emitted at most once, with the outcome already in place. It may fire before anyone waits for
    // it, so a waiter checks isDone() first.
    void ended();

private:
    // Enough for Google's redirect with its scopes; a request that never ends its headers is cut off there.
    static constexpr qsizetype maxRequestBytes = 16 * 1024;

    // Each connection gets its own buffer, shared with its handler, because a request may arrive
    // in several pieces. Sockets belong to the attempt, and each deletes itself once disconnected.
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // A blank line ends the headers. Nothing after it is needed, since a GET carries
                // its data in the request line.
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0) {
                    if (buffer->size() > maxRequestBytes) reply(*socket, 431, notFoundPage());
                    return;
                }
                const QByteArray requestLine = buffer->left(buffer->indexOf("\r\n"));
                // Bytes that arrive later on this connection must not trigger a second answer.
                disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                answer(*socket, requestLine);
            });
        }
    }

    void answer(QTcpSocket& socket, const QByteArray& requestLine) {
        const QList<QByteArray> parts = requestLine.split(' ');
        const QUrl target = parts.size() == 3 ? QUrl::fromEncoded(parts[1], QUrl::StrictMode) : QUrl();
        if (parts.value(0) != "GET" || !target.isValid() || target.path() != m_path) {
            reply(socket, 404, notFoundPage());
            return;
        }
        const QUrlQuery query(target);
        const auto field = [&query](const QString& name) { return query.queryItemValue(name, QUrl::FullyDecoded); };
        // After the redirect was taken nothing reaches the sign-in any more; a reload sees the same answer, once
        // there is one.
        if (m_done && !m_failure && !m_finished && field(u"state"_s) == m_state) {
            m_held.append(&socket);
            return;
        }
        if (m_done || field(u"state"_s) != m_state) {
            reply(socket, 200, m_done && !m_failure && m_signedIn ? successPage() : failurePage());
            return;
        }
        if (const QString error = field(u"error"_s); !error.isEmpty()) {
            const QString description = field(u"error_description"_s);
            reply(socket, 200, failurePage());
            fail(GoogleSignInException(error, description.isEmpty() ? std::nullopt : std::optional(description)));
            return;
        }
        const QString code = field(u"code"_s);
        if (code.isEmpty()) {
            reply(socket, 200, failurePage());
            fail(GoogleSignInException(u"noCode"_s, u"Googleから認可コードが届きませんでした"_s));
            return;
        }
        m_held.append(&socket);
        m_code = code;
        m_done = true;
        emit ended();
    }

    static QByteArray page(const QString& text) {
        return "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>Mivora</title></head>"
               "<body><p>" +
               text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    }
    static QByteArray successPage() {
        return page(u"ログインが完了しました。このページを閉じてアプリに戻ってください。"_s);
    }
    static QByteArray failurePage() {
        return page(u"ログインできませんでした。アプリに戻ってもう一度お試しください。"_s);
    }
    static QByteArray notFoundPage() { return page(u"Not Found"_s); }

    // The length is counted in the bytes of the UTF-8 body, not in characters. Disconnecting lets
    // the written bytes go out first; the disconnected signal then deletes the socket.
    static void reply(QTcpSocket& socket, int status, const QByteArray& body) {
        static const QHash<int, QByteArray> reasons{
            {200, "OK"}, {404, "Not Found"}, {431, "Request Header Fields Too Large"}};
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status) + "\r\n";
        response += "Content-Type: text/html; charset=utf-8\r\n";
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
        response += body;
        socket.write(response);
        socket.disconnectFromHost();
    }

    QTcpServer m_server;
    QString m_state;
    QString m_path;
    QString m_code;
    bool m_done = false;
    bool m_finished = false;
    bool m_signedIn = false;
    std::exception_ptr m_failure;
    // The browser's requests waiting for the outcome of the code exchange.
    QList<QPointer<QTcpSocket>> m_held;
};

namespace {

// The identity scopes that make Google issue an ID token with the name, e-mail address and picture.
const QStringList identityScopes = {u"openid"_s, u"email"_s, u"profile"_s};
// An access token counts as expired this long before its real end, so that it does not run out
// during the request it is used for.
constexpr qint64 expiryMarginSeconds = 60;

// The sign-in may resume inside the attempt's own ended signal and leave its scope there by an
// exception, so the attempt is deleted later, from the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// 256 bits from the system's generator, base64url: used for the state and the PKCE verifier.
QString randomToken() {
    // Eight words of 32 bits make 32 bytes, which become 43 characters without padding, the
    // shortest verifier PKCE allows.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QString::fromLatin1(
        base64Url(QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)))));
}

// The hash covers the verifier's text, not the random bytes behind it, as the S256 method demands.
// The browser sees only this challenge; the verifier itself goes out with the token request.
QString challengeFor(const QString& verifier) {
    return QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

// QUrlQuery takes "%XX" as an escape and leaves "+" and "&" alone: handing it the fully encoded form makes
// every value arrive exactly as given.
QString escapedForQuery(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Puts the identity scopes first and drops repeats: "email" and "x" give "openid", "email",
// "profile", "x".
QStringList withIdentity(const QStringList& scopes) {
    QStringList all = identityScopes;
    for (const QString& scope : scopes) {
        if (!all.contains(scope)) all.append(scope);
    }
    return all;
}

// OAuth lets a server leave the scope out when it granted what was asked, so the caller supplies
// what an empty list stands for.
QSet<QString> scopeSet(const QString& spaceSeparated, const QStringList& fallback) {
    const QStringList listed = spaceSeparated.split(u' ', Qt::SkipEmptyParts);
    const QStringList& scopes = listed.isEmpty() ? fallback : listed;
    return QSet<QString>(scopes.cbegin(), scopes.cend());
}

// Reads the account from the middle one of the token's three dot-separated parts. The subject and
// the e-mail address are required; the name may stay empty and the picture unset.
GoogleAccount accountFromIdToken(const QString& idToken) {
    const QStringList parts = idToken.split(u'.');
    const auto invalid = [] {
        return GoogleSignInException(u"invalidIdToken"_s, u"Googleから受け取ったIDトークンを読めませんでした"_s);
    };
    if (parts.size() != 3) throw invalid();
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw invalid();
    // A payload that is not a JSON object gives empty claims, which the check for the subject and
    // address below turns into the same error.
    const QJsonObject claims = QJsonDocument::fromJson(*decoded).object();
    GoogleAccount account;
    account.id = claims.value(u"sub"_s).toString();
    account.email = claims.value(u"email"_s).toString();
    account.displayName = claims.value(u"name"_s).toString();
    if (const QString picture = claims.value(u"picture"_s).toString(); !picture.isEmpty()) account.photoUrl = picture;
    account.idToken = idToken;
    if (account.id.isEmpty() || account.email.isEmpty()) throw invalid();
    return account;
}

// The OAuth error a refused token request names in its body, else what went wrong on the way.
GoogleSignInException tokenRequestFailure(const HttpException& failure) {
    if (failure.kind() != HttpException::Kind::status) return GoogleSignInException(u"network"_s, failure.message());
    // A body that is not JSON gives an empty object and so ends in the general error with the HTTP
    // status. A named error is passed on unchanged, because refresh() recognises "invalid_grant"
    // by it.
    const QJsonObject body = QJsonDocument::fromJson(failure.body()).object();
    const QString error = body.value(u"error"_s).toString();
    if (!error.isEmpty()) {
        const QString description = body.value(u"error_description"_s).toString();
        return GoogleSignInException(error, description.isEmpty() ? std::nullopt : std::optional(description));
    }
    return GoogleSignInException(u"tokenRequestFailed"_s,
                                 u"Googleがトークンの発行を断りました（HTTP %1）"_s.arg(failure.status()));
}

QByteArray formBody(const QList<std::pair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // An empty value drops its name too, so a client without a secret sends no client_secret
        // field at all.
        if (value.isEmpty()) continue;
        // The separator depends on what was written, not on the position, so a skipped first field
        // leaves no leading "&".
        if (!body.isEmpty()) body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

}  // namespace

DesktopGoogleSignIn::DesktopGoogleSignIn(DesktopGoogleSignInOptions options, UrlOpener& urlOpener,
                                         CredentialStore& credentials, KeyValueStore& preferences, const Clock& clock)
    : m_options(std::move(options)),
      m_urlOpener(urlOpener),
      m_credentials(credentials),
      m_preferences(preferences),
      m_clock(clock) {}

DesktopGoogleSignIn::~DesktopGoogleSignIn() = default;

QCoro::Task<> DesktopGoogleSignIn::initialize(QString serverClientId) {
    // Google accepts the desktop client's ID tokens for the web client of the same project; nothing to set up.
    m_serverClientId = std::move(serverClientId);
    co_return;
}

// Goes to the browser every time, even when a usable token is at hand, and gives no login hint.
// The account is copied out before the grant is moved into keep().
QCoro::Task<GoogleAccount> DesktopGoogleSignIn::authenticate(QStringList scopeHint) {
    requireConfigured();
    Grant grant = co_await runBrowserSignIn(withIdentity(scopeHint), QString());
    const GoogleAccount account = grant.account;
    co_await keep(std::move(grant));
    co_return account;
}

QCoro::Task<> DesktopGoogleSignIn::signOut() {
    // Everything in memory is dropped before the first suspension, so a call that runs in the
    // meantime finds no usable token, even if the deletion fails later.
    m_refreshToken.reset();
    m_accessToken.clear();
    m_accessTokenExpiresAt = 0;
    m_grantedScopes.clear();
    m_account.reset();
    // Noted first, so that a refused deletion cannot bring the user back silently, in this run or the next.
    m_signOutPending = true;
    co_await rememberPendingSignOut(true);
    const bool deleted = co_await finishPendingSignOut();
    // The user is signed out in this run all the same; only the stored token is left, and a later
    // call to finishPendingSignOut() tries to delete it again.
    if (!deleted) {
        throw GoogleSignInException(
            u"signOutIncomplete"_s,
            u"保存されたログイン情報を削除できませんでした。次回の起動時にもう一度削除します"_s);
    }
}

// Returns true when no deletion is outstanding and false when the old refresh token may still be
// stored. An empty m_signOutPending means that the preferences have not been consulted yet, so the
// marker is looked up on first use and the answer is kept.
QCoro::Task<bool> DesktopGoogleSignIn::finishPendingSignOut() {
    if (!m_signOutPending) {
        try {
            const std::optional<QString> marker = co_await m_preferences.read(signOutPendingKey);
            m_signOutPending = marker.has_value();
        } catch (const StorageException& e) {
            // Unknown, not pending: an unreadable preferences file must not lock the user out.
            qWarning().noquote() << u"Google sign-in: cannot read whether a sign-out is pending:"_s << e.message();
            m_signOutPending = false;
        }
    }
    if (!*m_signOutPending) co_return true;
    try {
        co_await m_credentials.remove(refreshTokenItem);
    } catch (const CredentialStoreException& e) {
        qWarning().noquote() << u"Google sign-in: the stored sign-in of a signed-out user is still there:"_s
                             << e.message();
        co_return false;
    }
    // The marker goes only after the deletion succeeded. If the program stops between the two, the
    // next run repeats the deletion instead of forgetting it.
    m_signOutPending = false;
    co_await rememberPendingSignOut(false);
    co_return true;
}

// The marker's presence is what counts; its value is never looked at. A storage failure is only
// logged, so that a sign-out can go on with the flag in memory.
QCoro::Task<> DesktopGoogleSignIn::rememberPendingSignOut(bool pending) {
    try {
        QCoro::Task<> change =
            pending ? m_preferences.write(signOutPendingKey, u"true"_s) : m_preferences.remove(signOutPendingKey);
        co_await std::move(change);
    } catch (const StorageException& e) {
        qWarning().noquote() << u"Google sign-in: cannot note the pending sign-out:"_s << e.message();
    }
}

// Never opens the browser. None means there is nobody to restore silently: no client ID, no stored
// token, an unfinished sign-out or a grant that is gone. Other trouble, such as a failed
// connection, is thrown.
QCoro::Task<std::optional<GoogleAccount>> DesktopGoogleSignIn::attemptLightweightAuthentication() {
    if (m_options.clientId.isEmpty()) co_return std::nullopt;
    // The ID token was issued with the access token and lives as long.
    if (m_account && hasUsableAccessToken({})) {
        const GoogleAccount account = *m_account;
        co_return account;
    }
    std::optional<Grant> renewed = co_await refresh();
    if (!renewed) co_return std::nullopt;
    const GoogleAccount account = renewed->account;
    co_await keep(std::move(*renewed));
    co_return account;
}

// Tries the cheapest way first: the token at hand, then a silent renewal, then the browser. Each
// step is followed by the same check, since a fresh token may still lack a scope.
QCoro::Task<QString> DesktopGoogleSignIn::authorizeScopes(GoogleAccount account, QStringList scopes) {
    requireConfigured();
    if (!hasUsableAccessToken(scopes)) {
        const QSet<QString> wanted(scopes.cbegin(), scopes.cend());
        // Before the first renewal of a run the granted scopes are unknown; the renewal reports them.
        const bool mayBeGranted = m_grantedScopes.isEmpty() || m_grantedScopes.contains(wanted);
        // A renewal is skipped when the known scopes lack a wanted one. With "openid" and "email"
        // granted and "x" wanted, the call goes straight to the browser.
        if (mayBeGranted) {
            std::optional<Grant> renewed = co_await refresh();
            if (renewed) co_await keep(std::move(*renewed));
        }
    }
    if (!hasUsableAccessToken(scopes)) {
        // The address is passed as a hint so that Google can suggest the same account.
        Grant grant = co_await runBrowserSignIn(withIdentity(scopes), account.email);
        co_await keep(std::move(grant));
        // The user can refuse single scopes on Google's consent page, so a completed sign-in does
        // not prove that they were granted.
        if (!hasUsableAccessToken(scopes)) {
            throw GoogleSignInException(u"scopeNotGranted"_s, u"必要な権限が許可されませんでした"_s);
        }
    }
    const QString token = m_accessToken;
    co_return token;
}

void DesktopGoogleSignIn::cancel() {
    // Works on a copy, because failing an attempt can resume its sign-in, which removes it from
    // m_attempts during the loop. A sign-in that already reached the token exchange is no longer
    // listed and runs on.
    const QList<GoogleSignInAttempt*> running = m_attempts;
    for (GoogleSignInAttempt* attempt : running) attempt->fail(GoogleSignInException(u"canceled"_s, std::nullopt));
}

QCoro::Task<DesktopGoogleSignIn::Grant> DesktopGoogleSignIn::runBrowserSignIn(QStringList scopes, QString loginHint) {
    const QString state = randomToken();
    const QString verifier = randomToken();
    std::unique_ptr<GoogleSignInAttempt, DeleteLater> attempt(new GoogleSignInAttempt(state, callbackPath));
    if (!attempt->isListening()) {
        throw GoogleSignInException(u"listenFailed"_s, u"ログインの応答を受け取る準備ができませんでした"_s);
    }
    // A loopback literal, not "localhost", so the browser cannot reach another interface or a hosts-file entry.
    const QString redirectUri = u"http://127.0.0.1:%1%2"_s.arg(attempt->port()).arg(callbackPath);

    QUrl authorizationUrl = m_options.authorizationEndpoint;
    QUrlQuery query(authorizationUrl);
    const auto add = [&query](const QString& name, const QString& value) {
        query.addQueryItem(name, escapedForQuery(value));
    };
    add(u"response_type"_s, u"code"_s);
    add(u"client_id"_s, m_options.clientId);
    add(u"redirect_uri"_s, redirectUri);
    add(u"scope"_s, scopes.join(u' '));
    add(u"state"_s, state);
    add(u"code_challenge"_s, challengeFor(verifier));
    add(u"code_challenge_method"_s, u"S256"_s);
    add(u"include_granted_scopes"_s, u"true"_s);
    if (!loginHint.isEmpty()) add(u"login_hint"_s, loginHint);
    authorizationUrl.setQuery(query);

    GoogleSignInAttempt* waiting = attempt.get();
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, waiting, [waiting] {
        waiting->fail(GoogleSignInException(u"canceled"_s, u"ブラウザでのログインが時間内に終わりませんでした"_s));
    });
    m_attempts.append(waiting);
    timeout.start(m_options.signInTimeout);
    const bool opened = co_await m_urlOpener.open(authorizationUrl);
    if (!opened) waiting->fail(GoogleSignInException(u"browserUnavailable"_s, u"ブラウザを開けませんでした"_s));
    if (!waiting->isDone()) co_await qCoro(waiting, &GoogleSignInAttempt::ended);
    m_attempts.removeOne(waiting);
    timeout.stop();
    if (waiting->failure()) {
        waiting->close();
        std::rethrow_exception(waiting->failure());
    }

    // The listener stays up during the exchange, so whatever the browser asks next is answered and ignored.
    QList<std::pair<QString, QString>> exchange{
        {u"grant_type"_s, u"authorization_code"_s}, {u"code"_s, waiting->code()},
        {u"client_id"_s, m_options.clientId},       {u"client_secret"_s, m_options.clientSecret},
        {u"redirect_uri"_s, redirectUri},           {u"code_verifier"_s, verifier}};
    Grant grant;
    try {
        const QJsonObject body = co_await requestTokens(std::move(exchange));
        grant.accessToken = body.value(u"access_token"_s).toString();
        if (grant.accessToken.isEmpty()) {
            throw GoogleSignInException(u"tokenRequestFailed"_s, u"Googleの応答にアクセストークンがありません"_s);
        }
        grant.account = accountFromIdToken(body.value(u"id_token"_s).toString());
        const qint64 expiresIn = body.value(u"expires_in"_s).toInteger();
        if (expiresIn > 0) grant.expiresAtSeconds = nowSeconds() + expiresIn;
        grant.scopes = scopeSet(body.value(u"scope"_s).toString(), scopes);
        grant.refreshToken = body.value(u"refresh_token"_s).toString();
    } catch (...) {
        waiting->close();
        waiting->finish(false);
        throw;
    }
    waiting->close();
    waiting->finish(true);
    co_return grant;
}

// Serves both the code exchange and the renewal. HTTP failures leave as GoogleSignInException, so
// callers need to handle just that type.
QCoro::Task<QJsonObject> DesktopGoogleSignIn::requestTokens(QList<std::pair<QString, QString>> fields) {
    HttpRequest request;
    request.method = "POST";
    request.url = m_options.tokenEndpoint;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formBody(fields);
    request.timeouts = m_options.tokenTimeouts;
    HttpClient client(m_network);
    std::optional<HttpResponse> response;
    std::optional<GoogleSignInException> failure;
    try {
        response = co_await client.send(std::move(request));
    } catch (const HttpException& error) {
        failure = tokenRequestFailure(error);
    }
    if (failure) throw *failure;
    // A reply that is not a JSON object becomes an empty one, so callers have to check the fields
    // they need.
    co_return QJsonDocument::fromJson(response->body).object();
}

// None means that there is nothing to renew with, and the user has to sign in again. An exception
// means that the renewal failed for another reason; the refresh token is then kept for a later
// try. The result is not stored here but handed to the caller for keep().
QCoro::Task<std::optional<DesktopGoogleSignIn::Grant>> DesktopGoogleSignIn::refresh() {
    const std::optional<QString> refreshToken = co_await storedRefreshToken();
    if (!refreshToken) co_return std::nullopt;

    std::optional<QJsonObject> body;
    // Carries the finding out of the handler, because C++ does not allow co_await inside a catch
    // block and the removal below needs it.
    bool grantGone = false;
    try {
        QList<std::pair<QString, QString>> renewal{{u"grant_type"_s, u"refresh_token"_s},
                                                   {u"refresh_token"_s, *refreshToken},
                                                   {u"client_id"_s, m_options.clientId},
                                                   {u"client_secret"_s, m_options.clientSecret}};
        body = co_await requestTokens(std::move(renewal));
    } catch (const GoogleSignInException& error) {
        // Google answers "invalid_grant" once the user revoked the grant or it expired.
        grantGone = error.code() == u"invalid_grant"_s;
        if (!grantGone) throw;
    }
    if (grantGone) {
        m_refreshToken.reset();
        try {
            co_await m_credentials.remove(refreshTokenItem);
        } catch (const CredentialStoreException& e) {
            // Google no longer honours it, so what is left behind opens nothing.
            qWarning().noquote() << e.message();
        }
        co_return std::nullopt;
    }

    Grant grant;
    grant.accessToken = body->value(u"access_token"_s).toString();
    if (grant.accessToken.isEmpty()) {
        throw GoogleSignInException(u"tokenRequestFailed"_s, u"Googleの応答にアクセストークンがありません"_s);
    }
    const QString idToken = body->value(u"id_token"_s).toString();
    // A renewal may come without an ID token. The account known from this run then stands in; on
    // the first renewal of a run there is none, and the call fails.
    if (!idToken.isEmpty()) {
        grant.account = accountFromIdToken(idToken);
    } else if (m_account) {
        grant.account = *m_account;
    } else {
        throw GoogleSignInException(u"invalidIdToken"_s, u"Googleの応答にIDトークンがありません"_s);
    }
    const qint64 expiresIn = body->value(u"expires_in"_s).toInteger();
    if (expiresIn > 0) grant.expiresAtSeconds = nowSeconds() + expiresIn;
    // With no scopes in the reply the set stays empty. Since keep() only adds scopes, those
    // already known remain.
    grant.scopes = scopeSet(body->value(u"scope"_s).toString(), {});
    grant.refreshToken = body->value(u"refresh_token"_s).toString();
    co_return grant;
}

// An outstanding deletion is finished first, and while it fails no token is given out, so a
// signed-out user does not come back. A token found in the store is remembered for the run; an
// empty one counts as missing.
QCoro::Task<std::optional<QString>> DesktopGoogleSignIn::storedRefreshToken() {
    const bool usable = co_await finishPendingSignOut();
    if (!usable) co_return std::nullopt;
    if (!m_refreshToken) {
        const std::optional<QString> stored = co_await m_credentials.read(refreshTokenItem);
        if (stored && !stored->isEmpty()) m_refreshToken = stored;
    }
    const std::optional<QString> token = m_refreshToken;
    co_return token;
}

QCoro::Task<> DesktopGoogleSignIn::keep(Grant grant) {
    m_account = grant.account;
    m_accessToken = grant.accessToken;
    m_accessTokenExpiresAt = grant.expiresAtSeconds;
    // Scopes are added, never replaced; signOut() is what clears them.
    m_grantedScopes.unite(grant.scopes);
    // A reply without a refresh token leaves the current one in place, and an unchanged one is not
    // written again.
    if (!grant.refreshToken.isEmpty() && grant.refreshToken != m_refreshToken) {
        // Otherwise the next run would delete the new sign-in in place of the old one.
        co_await finishPendingSignOut();
        m_refreshToken = grant.refreshToken;
        co_await m_credentials.write(refreshTokenItem, grant.refreshToken);
    }
}

// A token that expires at 1000 is usable up to 939 and refused from 940 on. An empty scope list
// asks about the token's age alone.
bool DesktopGoogleSignIn::hasUsableAccessToken(const QStringList& scopes) const {
    if (m_accessToken.isEmpty() || m_accessTokenExpiresAt - expiryMarginSeconds <= nowSeconds()) return false;
    return std::all_of(scopes.cbegin(), scopes.cend(),
                       [this](const QString& scope) { return m_grantedScopes.contains(scope); });
}

qint64 DesktopGoogleSignIn::nowSeconds() const {
    // Whole seconds, with the fraction cut off, to match the unit of Google's expires_in.
    return m_clock.nowMicrosecondsSinceEpoch() / 1'000'000;
}

// Stops a sign-in before a listener or browser is started. The silent route does not call this;
// without a client ID it simply returns none.
void DesktopGoogleSignIn::requireConfigured() const {
    if (m_options.clientId.isEmpty()) {
        throw GoogleSignInException(u"notConfigured"_s,
                                    u"このビルドにはGoogleログインのクライアントIDが設定されていません"_s);
    }
    if (!m_options.authorizationEndpoint.isValid() || !m_options.tokenEndpoint.isValid()) {
        throw GoogleSignInException(u"notConfigured"_s, u"Googleログインの接続先が設定されていません"_s);
    }
}

#include "DesktopGoogleSignIn.moc"
