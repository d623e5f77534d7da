/*
 * Answers for a build without a sign-in client: initialising and signing out do nothing, the
 * silent attempt finds no user, and the two calls that need Google throw "notConfigured".
 */
#include "platform/GoogleSignIn.h"

using namespace Qt::StringLiterals;

namespace {

GoogleSignInException notConfigured() {
    return GoogleSignInException(u"notConfigured"_s, u"Googleログインはこのビルドでは設定されていません"_s);
}

}  // namespace

QCoro::Task<> NotConfiguredGoogleSignIn::initialize(QString) {
    co_return;
}

QCoro::Task<GoogleAccount> NotConfiguredGoogleSignIn::authenticate(QStringList) {
    throw notConfigured();
    // Never reached, but it makes this function a coroutine, so the exception surfaces when the
    // task is awaited.
    co_return {};
}

QCoro::Task<> NotConfiguredGoogleSignIn::signOut() {
    co_return;
}

QCoro::Task<std::optional<GoogleAccount>> NotConfiguredGoogleSignIn::attemptLightweightAuthentication() {
    co_return std::nullopt;
}

QCoro::Task<QString> NotConfiguredGoogleSignIn::authorizeScopes(GoogleAccount, QStringList) {
    throw notConfigured();
    co_return {};
}
