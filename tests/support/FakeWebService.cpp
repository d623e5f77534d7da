/*
 * Three routes on a loopback HTTP server turn each request into a reply and write it out. Sign-in
 * and questions first record what arrived, then use up a scripted reply if one is queued, and only
 * then follow the built-in rules. The two are tied together by the list of issued tokens: sign-in
 * appends to it, and a question is honoured by its token's position there.
 */
#include "support/FakeWebService.h"

#include "support/TestJwt.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Written by hand: QHttpServerResponse does not keep the order of repeated headers.
void respond(QHttpServerResponder& responder, const FakeWebService::Reply& reply) {
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    for (const QByteArray& cookie : reply.setCookies) responder.writeHeader("Set-Cookie", cookie);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// As web frameworks read a query: "&" separates pairs, "+" is a space, then percent-decoding.
QString formValue(const QByteArray& rawQuery, const QByteArray& name) {
    // The first pair with a matching name wins. A missing name, a name without "=" and an empty
    // value all come out as empty text.
    for (const QByteArray& pair : rawQuery.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        if (key != name) continue;
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // This has to come before percent-decoding: "a%2Bb+c" becomes "a+b c", while the other
        // order would turn the encoded plus into a space as well.
        value.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
    }
    return {};
}

}  // namespace

FakeWebService::FakeWebService(const Clock& clock) : m_clock(clock) {
    m_server.route(u"/auth/google"_s, QHttpServerRequest::Method::Post,
                   [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                       respond(responder, signIn(request));
                   });
    m_server.route(u"/v1/gemini"_s, QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                       respond(responder, answer(request));
                   });
    m_server.route(u"/static/changelog-mivora.html"_s, QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest&, QHttpServerResponder&& responder) {
                       ++releasePageRequests;
                       respond(responder, releasePage);
                   });
    // Port 0 asks the system for any free port, so servers running side by side do not collide; a
    // result of 0 means that listening failed.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    if (m_port == 0) qFatal("the fake web service cannot listen on 127.0.0.1");
}

QUrl FakeWebService::baseUrl() const {
    return QUrl(u"http://127.0.0.1:%1"_s.arg(m_port));
}

FakeWebService::Reply FakeWebService::signIn(const QHttpServerRequest& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    const QString idToken = body.value(u"id_token"_s).toString();
    signIns.append({request.value("Content-Type"), request.body(), idToken});
    // The request is already recorded here, so scripted replies count in signIns too. A scripted
    // reply issues no token, so nothing is added to issuedTokens.
    if (!signInReplies.isEmpty()) return signInReplies.takeFirst();
    // Checked before the accepted list, so an ID token in both sets gets 403.
    if (forbiddenIdTokens.contains(idToken)) return Reply{403, json({{u"error"_s, u"forbidden"_s}})};
    if (!acceptedIdTokens.contains(idToken)) return Reply{401, json({{u"error"_s, u"invalid id_token"_s}})};
    const QString token = issueToken();
    if (tokenInCookie) {
        // The body holds no token here, and an unrelated cookie comes first, so a client has to
        // search the repeated headers by cookie name. Max-Age stays at 3600 whatever
        // tokenLifetimeSeconds is.
        return Reply{200,
                     json({{u"ok"_s, true}}),
                     "application/json",
                     {"theme=light; Path=/",
                      "token=" + token.toLatin1() + "; Path=/; Max-Age=3600; HttpOnly; Secure; SameSite=Lax"}};
    }
    return Reply{200, json({{u"token"_s, token}})};
}

FakeWebService::Reply FakeWebService::answer(const QHttpServerRequest& request) {
    // The fully encoded form keeps "%2B" apart from a bare "+", which formValue relies on.
    const QByteArray rawQuery = request.url().query(QUrl::FullyEncoded).toUtf8();
    const QString prompt = formValue(rawQuery, "q");
    const QByteArray authorization = request.value("Authorization");
    questions.append({prompt, authorization, rawQuery});
    if (!geminiReplies.isEmpty()) return geminiReplies.takeFirst();
    if (!honours(authorization)) return Reply{401, json({{u"error"_s, u"invalid token"_s}})};
    return Reply{200, json({{u"message"_s, answerTo(prompt)},
                            {u"remaining"_s, remaining},
                            {u"limit"_s, limit},
                            {u"reset_date"_s, resetDate}})};
}

QString FakeWebService::issueToken() {
    // Whole seconds, with the fraction dropped: 5'900'000 microseconds give 5. The label below
    // counts the tokens issued before this one, so it runs issued-0, issued-1 even within one
    // second.
    const qint64 now = m_clock.nowMicrosecondsSinceEpoch() / 1'000'000;
    const QString token =
        testing::jwtExpiringAt(now + tokenLifetimeSeconds, "issued-" + QByteArray::number(issuedTokens.size()));
    issuedTokens.append(token);
    return token;
}

bool FakeWebService::honours(const QByteArray& authorization) const {
    if (!authorization.startsWith("Bearer ")) return false;
    const QString token = QString::fromLatin1(authorization.mid(7));
    const qsizetype index = issuedTokens.indexOf(token);
    // An unknown token has index -1 and fails, as the mark never drops below 0. After two tokens
    // are issued and revoked the mark is 2, so indexes 0 and 1 are refused and the next token, at
    // 2, is honoured. Expiry is not looked at.
    return index >= m_revokedUpTo;
}
