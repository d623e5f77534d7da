#pragma once

#include "platform/GoogleSignIn.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

// A Google sign-in that answers as the test scripts and counts what it was asked.
class ScriptedGoogleSignIn final : public GoogleSignIn {
public:
    QCoro::Task<> initialize(QString serverClientId) override;
    QCoro::Task<GoogleAccount> authenticate(QStringList scopeHint) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<std::optional<GoogleAccount>> attemptLightweightAuthentication() override;
    QCoro::Task<QString> authorizeScopes(GoogleAccount account, QStringList scopes) override;
    std::optional<QString> takeSetupProblem() override { return std::exchange(setupProblem, std::nullopt); }

    // What the next interactive sign-in gives: the account, or the failure when one is set.
    GoogleAccount account;
    std::exception_ptr authenticateFailure;
    std::exception_ptr initializeFailure;
    std::exception_ptr signOutFailure;
    // What the sign-in found wrong with its configuration, told once.
    std::optional<QString> setupProblem;
    // While set, sign-ins wait until release() is called.
    bool holdAuthentication = false;
    void release();

    int initializeCount = 0;
    int authenticateCount = 0;
    int signOutCount = 0;
    QString lastServerClientId;
    QStringList lastScopeHint;
    std::optional<GoogleAccount> signedIn;
    QString accessToken = QStringLiteral("scripted-access-token");
    // Scope authorisation: the failure it ends with when set, and what it was asked.
    std::exception_ptr authorizeFailure;
    QList<QStringList> authorizedScopes;
    QList<GoogleAccount> authorizedAccounts;
    int lightweightCount = 0;

private:
    std::shared_ptr<QPromise<void>> m_gate;
};
