#include "presentation/shared/GoogleSignInSequence.h"

#include "app/AppContainer.h"

QCoro::Task<GoogleAccount> runInteractiveSignIn(AppContainer& container, GoogleSignInObserver observer) {
    GoogleSignIn& signIn = container.googleSignInProvider.read();
    if (!container.googleSignInInitializedProvider.value()) {
        co_await signIn.initialize(container.settings().googleServerClientId);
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
