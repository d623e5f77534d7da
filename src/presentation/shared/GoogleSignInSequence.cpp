/*
 * Runs sign-in and sign-out as coroutines over the container's providers and turns their
 * exceptions into Japanese text for the user. Sign-in initialises if needed, authenticates and
 * then publishes the account; sign-out ends the session first and then publishes an empty account.
 * Neither catches anything, so an exception skips the remaining steps and reaches the awaiting
 * caller.
 */
#include "presentation/shared/GoogleSignInSequence.h"

#include "app/AppContainer.h"

#include <algorithm>

QCoro::Task<GoogleAccount> runInteractiveSignIn(AppContainer& container, GoogleSignInObserver observer) {
    GoogleSignIn& signIn = container.googleSignInProvider.read();
    // The flag is set after the await, so an initialisation that throws leaves it false and the
    // next attempt initialises again.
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

namespace {

// Texts from our own code are Japanese sentences; those of libraries and servers are English codes and phrases.
bool isJapanese(const QString& text) {
    // One character from U+3000 up is enough, which takes in kana, kanji and full-width forms:
    // "ログイン" starts at U+30ED, while "canceled" stays far below.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x3000; });
}

}  // namespace

QString signInFailureMessage(const std::exception& failure) {
    QString sentence = QStringLiteral("時間をおいて、もう一度お試しください。");
    if (const auto* signIn = dynamic_cast<const GoogleSignInException*>(&failure)) {
        const QString description = signIn->description().value_or(QString());
        // A Japanese description wins over the code; with an English one, code "canceled" gives
        // the cancelled sentence and an unlisted code keeps the general one.
        if (isJapanese(description)) {
            sentence = description;
        } else if (signIn->code() == QStringLiteral("canceled")) {
            sentence = QStringLiteral("ログインが取り消されました。");
        } else if (signIn->code() == QStringLiteral("notConfigured")) {
            sentence = QStringLiteral("このビルドではGoogleログインが設定されていません。");
        }
    } else if (const auto* app = dynamic_cast<const AppException*>(&failure); app && isJapanese(app->message())) {
        sentence = app->message();
    }
    return QStringLiteral("ログインに失敗しました\n") + sentence;
}
