/*
 * Runs sign-in and sign-out as coroutines over the providers in AppContainer. Shared state changes
 * only after the awaited step has succeeded, so an exception skips the update and reaches the
 * caller, which can word a failed sign-out with signOutFailureMessage.
 */
#include "presentation/shared/GoogleSignInSequence.h"

#include "app/AppContainer.h"

// The observer is taken by value so that it lives across the suspensions; the container is a
// reference and must outlive the task.
QCoro::Task<GoogleAccount> runInteractiveSignIn(AppContainer& container, GoogleSignInObserver observer) {
    GoogleSignIn& signIn = container.googleSignInProvider.read();
    if (!container.googleSignInInitializedProvider.value()) {
        co_await signIn.initialize(container.settings().googleServerClientId);
        // Set after the await, so a failed initialisation is tried again at the next sign-in.
        container.googleSignInInitializedProvider.set(true);
        if (observer.initialized) observer.initialized();
    }
    const QStringList scopes{spreadsheetsScope};
    GoogleAccount account = co_await signIn.authenticate(scopes);
    if (observer.authenticated) observer.authenticated(account);
    container.googleAccountProvider.set(account);
    co_return account;
}

QCoro::Task<> runSignOut(AppContainer& container) {
    co_await container.googleSignInProvider.read().signOut();
    container.googleAccountProvider.set(std::nullopt);
}

QString signOutFailureMessage(const std::exception& failure) {
    QString detail = QString::fromUtf8(failure.what());
    if (const auto* signIn = dynamic_cast<const GoogleSignInException*>(&failure)) {
        // A missing or empty description falls back to the code.
        detail = signIn->description() && !signIn->description()->isEmpty() ? *signIn->description() : signIn->code();
    } else if (const auto* app = dynamic_cast<const AppException*>(&failure)) {
        detail = app->message();
    }
    return QStringLiteral("ログアウトに失敗しました\n") + detail;
}
