#pragma once

#include "domain/GoogleAccount.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

class AppContainer;

// The one OAuth scope the app asks for: reading and writing the user's spreadsheets.
inline const QString spreadsheetsScope = QStringLiteral("https://www.googleapis.com/auth/spreadsheets");

// Optional observers of the sign-in's steps, for screens that report them.
struct GoogleSignInObserver {
    std::function<void()> initialized;
    std::function<void(const GoogleAccount&)> authenticated;
};

// Initialises the facility once per run, signs in interactively and publishes the account. Failures pass on
// and leave the account as it was.
QCoro::Task<GoogleAccount> runInteractiveSignIn(AppContainer& container, GoogleSignInObserver observer);

// Forgets the user at the facility, then clears the account; a failure leaves the account as it was.
QCoro::Task<> runSignOut(AppContainer& container);

// What a screen shows when signing out failed, for example because the keychain kept the stored sign-in.
QString signOutFailureMessage(const std::exception& failure);
// "ログインに失敗しました" and a Japanese sentence saying what happened; codes and English details go to the log only.
QString signInFailureMessage(const std::exception& failure);
