#include "platform/DesktopGoogleSignIn.h"

#include "platform/HttpClient.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

// One interactive sign-in: owns its listener, flow and network access, and ends exactly once.
class GoogleSignInAttempt final : public QObject {
    Q_OBJECT

public:
    void succeed() { end(nullptr); }
    void fail(const GoogleSignInException& failure) { end(std::make_exception_ptr(failure)); }
    bool isDone() const { return m_done; }
    std::exception_ptr failure() const { return m_failure; }

signals:
    void ended();

private:
    void end(std::exception_ptr failure) {
        if (m_done) return;
        m_done = true;
        m_failure = std::move(failure);
        emit ended();
    }

    bool m_done = false;
    std::exception_ptr m_failure;
};

namespace {

// The identity scopes that make Google issue an ID token with the name, e-mail address and picture.
const QStringList identityScopes = {u"openid"_s, u"email"_s, u"profile"_s};
constexpr qint64 expiryMarginSeconds = 60;
constexpr HttpTimeouts refreshTimeouts{std::chrono::seconds(30), std::chrono::seconds(30)};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// 256 bits from the system's generator, base64url: used for the state and the PKCE verifier.
QString randomToken() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QString::fromLatin1(
        base64Url(QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)))));
}

QString challengeFor(const QString& verifier) {
    return QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

// Qt builds request bodies with QUrlQuery, which takes "%XX" as an escape and leaves "+" and "&" alone:
// handing it the fully encoded form makes every value arrive exactly as given.
QString escapedForQuery(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QStringList withIdentity(const QStringList& scopes) {
    QStringList all = identityScopes;
    for (const QString& scope : scopes) {
        if (!all.contains(scope)) all.append(scope);
    }
    return all;
}

QSet<QString> scopeSet(const QString& spaceSeparated, const QStringList& fallback) {
    const QStringList listed = spaceSeparated.split(u' ', Qt::SkipEmptyParts);
    const QStringList& scopes = listed.isEmpty() ? fallback : listed;
    return QSet<QString>(scopes.cbegin(), scopes.cend());
}

GoogleAccount accountFromIdToken(const QString& idToken) {
    const QStringList parts = idToken.split(u'.');
    const auto invalid = [] {
        return GoogleSignInException(u"invalidIdToken"_s, u"Googleから受け取ったIDトークンを読めませんでした"_s);
    };
    if (parts.size() != 3) throw invalid();
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw invalid();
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

// The OAuth error of a refused token request, when its body says one.
GoogleSignInException tokenRequestFailure(QNetworkReply* reply) {
    const QJsonObject body = QJsonDocument::fromJson(reply->peek(reply->bytesAvailable())).object();
    const QString error = body.value(u"error"_s).toString();
    if (!error.isEmpty()) {
        const QString description = body.value(u"error_description"_s).toString();
        return GoogleSignInException(error, description.isEmpty() ? std::nullopt : std::optional(description));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        return GoogleSignInException(u"tokenRequestFailed"_s,
                                     u"Googleがトークンの発行を断りました（HTTP %1）"_s.arg(status.toInt()));
    }
    return GoogleSignInException(u"network"_s, u"Googleに接続できませんでした"_s);
}

QByteArray formBody(const QList<std::pair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (value.isEmpty()) continue;
        if (!body.isEmpty()) body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

}  // namespace

DesktopGoogleSignIn::DesktopGoogleSignIn(DesktopGoogleSignInOptions options, UrlOpener& urlOpener,
                                         CredentialStore& credentials, const Clock& clock)
    : m_options(std::move(options)), m_urlOpener(urlOpener), m_credentials(credentials), m_clock(clock) {}

DesktopGoogleSignIn::~DesktopGoogleSignIn() = default;

QCoro::Task<> DesktopGoogleSignIn::initialize(QString serverClientId) {
    // Google accepts the desktop client's ID tokens for the web client of the same project; nothing to set up.
    m_serverClientId = std::move(serverClientId);
    co_return;
}

QCoro::Task<GoogleAccount> DesktopGoogleSignIn::authenticate(QStringList scopeHint) {
    requireConfigured();
    Grant grant = co_await runBrowserSignIn(withIdentity(scopeHint), QString());
    const GoogleAccount account = grant.account;
    co_await keep(std::move(grant));
    co_return account;
}

QCoro::Task<> DesktopGoogleSignIn::signOut() {
    m_refreshToken.reset();
    m_accessToken.clear();
    m_accessTokenExpiresAt = 0;
    m_grantedScopes.clear();
    m_account.reset();
    co_await m_credentials.remove(refreshTokenItem);
}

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

QCoro::Task<QString> DesktopGoogleSignIn::authorizeScopes(GoogleAccount account, QStringList scopes) {
    requireConfigured();
    if (!hasUsableAccessToken(scopes)) {
        const QSet<QString> wanted(scopes.cbegin(), scopes.cend());
        // Before the first renewal of a run the granted scopes are unknown; the renewal reports them.
        const bool mayBeGranted = m_grantedScopes.isEmpty() || m_grantedScopes.contains(wanted);
        if (mayBeGranted) {
            std::optional<Grant> renewed = co_await refresh();
            if (renewed) co_await keep(std::move(*renewed));
        }
    }
    if (!hasUsableAccessToken(scopes)) {
        Grant grant = co_await runBrowserSignIn(withIdentity(scopes), account.email);
        co_await keep(std::move(grant));
        if (!hasUsableAccessToken(scopes)) {
            throw GoogleSignInException(u"scopeNotGranted"_s, u"必要な権限が許可されませんでした"_s);
        }
    }
    const QString token = m_accessToken;
    co_return token;
}

void DesktopGoogleSignIn::cancel() {
    const QList<GoogleSignInAttempt*> running = m_attempts;
    for (GoogleSignInAttempt* attempt : running) attempt->fail(GoogleSignInException(u"canceled"_s, std::nullopt));
}

QCoro::Task<DesktopGoogleSignIn::Grant> DesktopGoogleSignIn::runBrowserSignIn(QStringList scopes, QString loginHint) {
    std::unique_ptr<GoogleSignInAttempt, DeleteLater> owner(new GoogleSignInAttempt);
    GoogleSignInAttempt* attempt = owner.get();

    // The constructor without an address would listen on every interface.
    auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, attempt);
    if (!handler->isListening()) {
        throw GoogleSignInException(u"listenFailed"_s, u"ログインの応答を受け取る準備ができませんでした"_s);
    }
    handler->setCallbackText(u"ログインが完了しました。このページを閉じてアプリに戻ってください。"_s);
    // A loopback literal, not "localhost", so the browser cannot reach another interface or a hosts-file entry.
    const QString redirectUri = u"http://127.0.0.1:%1/"_s.arg(handler->port());

    auto* network = new QNetworkAccessManager(attempt);
    auto* flow = new QOAuth2AuthorizationCodeFlow(network, attempt);
    flow->setReplyHandler(handler);
    flow->setAuthorizationUrl(m_options.authorizationEndpoint);
    flow->setAccessTokenUrl(m_options.tokenEndpoint);
    flow->setClientIdentifier(m_options.clientId);
    flow->setClientIdentifierSharedKey(m_options.clientSecret);
    flow->setScope(scopes.join(u' '));
    // Qt's own state is short and seeded from the time.
    const QString state = randomToken();
    flow->setState(state);
    const QString verifier = randomToken();
    const QString challenge = challengeFor(verifier);
    auto code = std::make_shared<QString>();

    flow->setModifyParametersFunction([=](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            parameters->replace(u"redirect_uri"_s, redirectUri);
            parameters->replace(u"code_challenge"_s, challenge);
            parameters->replace(u"code_challenge_method"_s, u"S256"_s);
            parameters->replace(u"include_granted_scopes"_s, u"true"_s);
            if (!loginHint.isEmpty()) parameters->replace(u"login_hint"_s, loginHint);
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            parameters->replace(u"code"_s, escapedForQuery(*code));
            parameters->replace(u"redirect_uri"_s, escapedForQuery(redirectUri));
            parameters->replace(u"code_verifier"_s, verifier);
        }
    });

    // Connected before the flow's own handling, which would ignore a wrong state without a word.
    QObject::connect(handler, &QAbstractOAuthReplyHandler::callbackReceived, attempt, [=](const QVariantMap& data) {
        const QString error = data.value(u"error"_s).toString();
        if (!error.isEmpty()) {
            const QString description = QUrl::fromPercentEncoding(data.value(u"error_description"_s).toByteArray());
            attempt->fail(
                GoogleSignInException(error, description.isEmpty() ? std::nullopt : std::optional(description)));
            return;
        }
        if (QUrl::fromPercentEncoding(data.value(u"state"_s).toByteArray()) != state) {
            attempt->fail(
                GoogleSignInException(u"stateMismatch"_s, u"ログインの応答がこのアプリの要求と一致しません"_s));
            return;
        }
        // The listener hands the code over still percent-encoded.
        *code = QUrl::fromPercentEncoding(data.value(u"code"_s).toByteArray());
        if (code->isEmpty()) {
            attempt->fail(GoogleSignInException(u"noCode"_s, u"Googleから認可コードが届きませんでした"_s));
        }
    });
    // The flow only warns about a refused or unreadable token reply and would wait for ever.
    QObject::connect(network, &QNetworkAccessManager::finished, attempt, [=](QNetworkReply* reply) {
        if (reply->error() != QNetworkReply::NoError) {
            attempt->fail(tokenRequestFailure(reply));
            return;
        }
        const QJsonObject body = QJsonDocument::fromJson(reply->peek(reply->bytesAvailable())).object();
        if (body.value(u"access_token"_s).toString().isEmpty()) attempt->fail(tokenRequestFailure(reply));
    });
    QObject::connect(
        flow, &QAbstractOAuth2::error, attempt, [=](const QString& error, const QString& description, const QUrl&) {
            attempt->fail(
                GoogleSignInException(error, description.isEmpty() ? std::nullopt : std::optional(description)));
        });
    QObject::connect(flow, &QAbstractOAuth::granted, attempt, [=] { attempt->succeed(); });
    auto authorizationUrl = std::make_shared<QUrl>();
    QObject::connect(flow, &QAbstractOAuth::authorizeWithBrowser, attempt,
                     [authorizationUrl](const QUrl& url) { *authorizationUrl = url; });

    auto* timeout = new QTimer(attempt);
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, attempt, [attempt] {
        attempt->fail(GoogleSignInException(u"canceled"_s, u"ブラウザでのログインが時間内に終わりませんでした"_s));
    });

    m_attempts.append(attempt);
    flow->grant();
    if (authorizationUrl->isEmpty()) {
        m_attempts.removeOne(attempt);
        throw GoogleSignInException(u"notConfigured"_s, u"Googleログインの接続先が設定されていません"_s);
    }
    timeout->start(m_options.signInTimeout);
    const bool opened = co_await m_urlOpener.open(*authorizationUrl);
    if (!opened) attempt->fail(GoogleSignInException(u"browserUnavailable"_s, u"ブラウザを開けませんでした"_s));
    if (!attempt->isDone()) co_await qCoro(attempt, &GoogleSignInAttempt::ended);
    m_attempts.removeOne(attempt);
    timeout->stop();
    handler->close();
    if (attempt->failure()) std::rethrow_exception(attempt->failure());

    Grant grant;
    grant.account = accountFromIdToken(flow->extraTokens().value(u"id_token"_s).toString());
    grant.accessToken = flow->token();
    if (const QDateTime expiry = flow->expirationAt(); expiry.isValid()) {
        grant.expiresAtSeconds = nowSeconds() + QDateTime::currentDateTime().secsTo(expiry);
    }
    grant.scopes = scopeSet(flow->scope(), scopes);
    grant.refreshToken = flow->refreshToken();
    co_return grant;
}

QCoro::Task<std::optional<DesktopGoogleSignIn::Grant>> DesktopGoogleSignIn::refresh() {
    const std::optional<QString> refreshToken = co_await storedRefreshToken();
    if (!refreshToken) co_return std::nullopt;

    HttpRequest request;
    request.method = "POST";
    request.url = m_options.tokenEndpoint;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formBody({{u"grant_type"_s, u"refresh_token"_s},
                             {u"refresh_token"_s, *refreshToken},
                             {u"client_id"_s, m_options.clientId},
                             {u"client_secret"_s, m_options.clientSecret}});
    request.timeouts = refreshTimeouts;
    HttpClient client(m_network);
    std::optional<HttpResponse> response;
    bool grantGone = false;
    QString failure;
    try {
        response = co_await client.send(std::move(request));
    } catch (const HttpException& error) {
        // Google answers 400 "invalid_grant" once the user revoked the grant or it expired.
        grantGone = error.kind() == HttpException::Kind::status && error.status() == 400;
        failure = error.message();
    }
    if (grantGone) {
        m_refreshToken.reset();
        co_await m_credentials.remove(refreshTokenItem);
        co_return std::nullopt;
    }
    if (!response) throw GoogleSignInException(u"network"_s, failure);

    const QJsonObject body = QJsonDocument::fromJson(response->body).object();
    Grant grant;
    grant.accessToken = body.value(u"access_token"_s).toString();
    if (grant.accessToken.isEmpty()) {
        throw GoogleSignInException(u"tokenRequestFailed"_s, u"Googleの応答にアクセストークンがありません"_s);
    }
    const QString idToken = body.value(u"id_token"_s).toString();
    if (!idToken.isEmpty()) {
        grant.account = accountFromIdToken(idToken);
    } else if (m_account) {
        grant.account = *m_account;
    } else {
        throw GoogleSignInException(u"invalidIdToken"_s, u"Googleの応答にIDトークンがありません"_s);
    }
    const qint64 expiresIn = body.value(u"expires_in"_s).toInteger();
    if (expiresIn > 0) grant.expiresAtSeconds = nowSeconds() + expiresIn;
    grant.scopes = scopeSet(body.value(u"scope"_s).toString(), {});
    grant.refreshToken = body.value(u"refresh_token"_s).toString();
    co_return grant;
}

QCoro::Task<std::optional<QString>> DesktopGoogleSignIn::storedRefreshToken() {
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
    m_grantedScopes.unite(grant.scopes);
    if (!grant.refreshToken.isEmpty() && grant.refreshToken != m_refreshToken) {
        m_refreshToken = grant.refreshToken;
        co_await m_credentials.write(refreshTokenItem, grant.refreshToken);
    }
}

bool DesktopGoogleSignIn::hasUsableAccessToken(const QStringList& scopes) const {
    if (m_accessToken.isEmpty() || m_accessTokenExpiresAt - expiryMarginSeconds <= nowSeconds()) return false;
    return std::all_of(scopes.cbegin(), scopes.cend(),
                       [this](const QString& scope) { return m_grantedScopes.contains(scope); });
}

qint64 DesktopGoogleSignIn::nowSeconds() const {
    return m_clock.nowMicrosecondsSinceEpoch() / 1'000'000;
}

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
