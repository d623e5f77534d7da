#pragma once

#include "domain/GoogleAccount.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

// Google sign-in for desktop. Failures of the user-facing steps are GoogleSignInException.
class GoogleSignIn {
public:
    virtual ~GoogleSignIn() = default;

    // Must complete before the interactive sign-in.
    virtual QCoro::Task<> initialize(QString serverClientId) = 0;
    // Shows Google's sign-in page; `scopeHint` names the scopes the app will ask for.
    virtual QCoro::Task<GoogleAccount> authenticate(QStringList scopeHint) = 0;
    // Forgets the signed-in user.
    virtual QCoro::Task<> signOut() = 0;
    // The remembered user without any window, or none.
    virtual QCoro::Task<std::optional<GoogleAccount>> attemptLightweightAuthentication() = 0;
    // An access token for `scopes`: silently when possible, else interactively.
    virtual QCoro::Task<QString> authorizeScopes(GoogleAccount account, QStringList scopes) = 0;
    // Why the sign-in's own configuration could not be used, told once to whoever asks first; none when fine.
    virtual std::optional<QString> takeSetupProblem() { return std::nullopt; }
};

// Stands in until a sign-in client is configured for the build: every sign-in fails, saying so.
class NotConfiguredGoogleSignIn final : public GoogleSignIn {
public:
    QCoro::Task<> initialize(QString serverClientId) override;
    QCoro::Task<GoogleAccount> authenticate(QStringList scopeHint) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<std::optional<GoogleAccount>> attemptLightweightAuthentication() override;
    QCoro::Task<QString> authorizeScopes(GoogleAccount account, QStringList scopes) override;
};
