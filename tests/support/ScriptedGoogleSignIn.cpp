/*
 * Each asynchronous call records that it was made, then throws its scripted failure or gives its
 * scripted answer. The signedIn account links them: authenticate sets it, signOut clears it, and
 * the lightweight attempt returns it.
 */
#include "support/ScriptedGoogleSignIn.h"

#include <QCoroFuture>

QCoro::Task<> ScriptedGoogleSignIn::initialize(QString serverClientId) {
    ++initializeCount;
    lastServerClientId = serverClientId;
    if (initializeFailure) std::rethrow_exception(initializeFailure);
    co_return;
}

QCoro::Task<GoogleAccount> ScriptedGoogleSignIn::authenticate(QStringList scopeHint) {
    ++authenticateCount;
    lastScopeHint = scopeHint;
    if (holdAuthentication) {
        // The local pointer keeps the promise alive while this call waits, even after release()
        // has emptied the member.
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        m_gate = gate;
        QFuture<void> opened = gate->future();
        co_await opened;
    }
    // Read after the wait, so a test can still choose the outcome while the sign-in is held.
    if (authenticateFailure) std::rethrow_exception(authenticateFailure);
    signedIn = account;
    GoogleAccount result = account;
    co_return result;
}

void ScriptedGoogleSignIn::release() {
    holdAuthentication = false;
    // Taking the gate out first makes a repeated release, or one with nothing waiting, do nothing.
    if (auto gate = std::exchange(m_gate, nullptr)) gate->finish();
}

QCoro::Task<> ScriptedGoogleSignIn::signOut() {
    ++signOutCount;
    // A failed sign-out leaves the account signed in.
    if (signOutFailure) std::rethrow_exception(signOutFailure);
    signedIn.reset();
    co_return;
}

QCoro::Task<std::optional<GoogleAccount>> ScriptedGoogleSignIn::attemptLightweightAuthentication() {
    ++lightweightCount;
    std::optional<GoogleAccount> result = signedIn;
    co_return result;
}

QCoro::Task<QString> ScriptedGoogleSignIn::authorizeScopes(GoogleAccount forAccount, QStringList scopes) {
    authorizedAccounts.append(forAccount);
    authorizedScopes.append(scopes);
    if (authorizeFailure) std::rethrow_exception(authorizeFailure);
    QString token = accessToken;
    co_return token;
}
