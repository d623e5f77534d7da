/*
 * Runs the desktop Google sign-in end to end against a local fake of Google, a fake browser and
 * in-memory stores. A typical test sets up the fake, builds a Run around it, waits for
 * authenticate, authorizeScopes or the silent sign-in, and then compares the result with what the
 * fake issued, counted and refused. The fake Google and the credential store are declared outside
 * Run, so two runs in a row stand for an app that was restarted; a shared preferences store
 * carries a sign-out still to be finished. Failures are compared by their code, and several tests
 * capture the output to prove that no secret is printed.
 */
#include "platform/DesktopGoogleSignIn.h"
#include "support/FakeGoogleOAuth.h"
#include "support/FakePlatform.h"
#include "support/InMemoryCredentialStore.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/OutputCapture.h"
#include "support/TestAsync.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString sheetsScope = u"https://www.googleapis.com/auth/spreadsheets"_s;
const QString driveFileScope = u"https://www.googleapis.com/auth/drive.file"_s;
const QString item = DesktopGoogleSignIn::refreshTokenItem;
// The tests tell the outcome shown in the browser by these two texts, so they have to match the
// wording of the pages the sign-in serves.
const QString successPage = u"ログインが完了しました"_s;
const QString failurePage = u"ログインできませんでした。アプリに戻ってもう一度お試しください。"_s;

// The redirect Google sent, at another path of the same listener.
QUrl atPath(QUrl redirect, const QString& path) {
    // The query keeps its genuine code and state, so a request built here differs from the real
    // redirect by its path alone.
    redirect.setPath(path);
    return redirect;
}

// The redirect Google sent, with another query.
QUrl withQuery(QUrl redirect, const QString& query) {
    // The whole query is replaced: the genuine code and state are gone unless the caller's text
    // brings its own.
    redirect.setQuery(query);
    return redirect;
}

// One app run: the sign-in over the fake Google, a browser and a credential store that may outlive it.
struct Run {
    // A test overrides just what it is about: the limit for the browser step, the client secret,
    // the time-outs of the token request or the preferences. Without shared preferences the run
    // uses its own, which end with it.
    Run(FakeGoogleOAuth& google, InMemoryCredentialStore& credentials, std::chrono::milliseconds timeout = 10s,
        std::optional<QString> clientSecret = std::nullopt, HttpTimeouts tokenTimeouts = {30s, 30s},
        InMemoryKeyValueStore* sharedPreferences = nullptr)
        : preferences(sharedPreferences ? *sharedPreferences : ownPreferences),
          signIn(DesktopGoogleSignInOptions{google.clientId, clientSecret.value_or(google.clientSecret),
                                            google.authorizationEndpoint(), google.tokenEndpoint(), timeout,
                                            tokenTimeouts},
                 browser, credentials, preferences, clock) {}
    // A later run on the same machine: the same credential store and preferences.
    Run(FakeGoogleOAuth& google, InMemoryCredentialStore& credentials, InMemoryKeyValueStore& sharedPreferences)
        : Run(google, credentials, 10s, std::nullopt, {30s, 30s}, &sharedPreferences) {}

    // The order of the members matters. They are built from top to bottom, and signIn comes last
    // because it is handed the browser, the preferences and the clock; it is also destroyed first,
    // while those still exist.
    FakeClock clock;
    BrowserUrlOpener browser;
    InMemoryKeyValueStore ownPreferences;
    InMemoryKeyValueStore& preferences;
    DesktopGoogleSignIn signIn;
};

// Waits for the task and gives the code of its GoogleSignInException. The result of a task that
// succeeds is dropped and a text that is no real code returned, so an unexpected success shows up
// as a readable mismatch. Other exceptions pass through.
template <typename T>
QString failureCode(QCoro::Task<T> task) {
    try {
        testing::waitFor(std::move(task));
    } catch (const GoogleSignInException& failure) {
        return failure.code();
    }
    return u"(no failure)"_s;
}

// Takes just the port from the URL and tries it on the local host. A closed port is normally
// refused at once, so the two seconds are an upper bound.
bool acceptsConnections(const QUrl& url) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    return socket.waitForConnected(2000);
}

// Gives the first secret found in the output, or an empty string when there is none. Comparing
// with QString() therefore names the leaked secret when the check fails.
QString printedSecret(OutputCapture& output, const FakeGoogleOAuth& google) {
    const QString printed = output.text();
    for (const QString& secret : google.secrets()) {
        // The plain form is tried first, then the percent-encoded one: a token such as
        // 1//left-over would appear in a URL as 1%2F%2Fleft-over and escape the first search.
        if (printed.contains(secret)) return secret;
        // Google's codes and refresh tokens contain "/", so they would also show up encoded.
        if (printed.contains(QString::fromLatin1(QUrl::toPercentEncoding(secret)))) return secret;
    }
    return {};
}

}  // namespace

class TestDesktopGoogleSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Qt's network diagnostics are on, so a token they printed would be caught too.
        QLoggingCategory::setFilterRules(u"qt.network*=true"_s);
    }

    void aSignInInTheBrowserYieldsTheAccountOfTheIdToken() {
        // Declared first, so it is destroyed last and is in place before the sign-in does anything
        // that could print.
        OutputCapture output;
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        Run run(google, credentials);

        const GoogleAccount account = testing::waitFor(run.signIn.authenticate({sheetsScope}));

        QCOMPARE(account.id, google.person.sub);
        QCOMPARE(account.email, google.person.email);
        QCOMPARE(account.displayName, google.person.name);
        QCOMPARE(account.photoUrl, std::optional(google.person.picture));
        // The account carries the very ID token the fake issued, not just the fields read from it.
        QCOMPARE(account.idToken, std::optional(google.issuedIdTokens.value(0)));
        QCOMPARE(google.codeExchanges, 1);
        QCOMPARE(google.refusedTokenRequests, QStringList());
        QCOMPARE(credentials.value(item), std::optional(google.issuedRefreshTokens.value(0)));

        QCOMPARE(run.browser.opened.size(), 1);
        const QUrlQuery asked = google.authorizations.value(0);
        // The scope parameter is a list separated by spaces. Looking for one entry lets the
        // sign-in ask for further scopes beside the requested one.
        QVERIFY(asked.queryItemValue(u"scope"_s, QUrl::FullyDecoded).split(u' ').contains(sheetsScope));
        const QUrl redirect(asked.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
        QCOMPARE(redirect.scheme(), u"http"_s);
        QCOMPARE(redirect.host(), u"127.0.0.1"_s);
        // The port has to be part of the redirect address, since the browser must find the
        // listener of this one attempt.
        QVERIFY(redirect.port() > 0);
        QVERIFY(asked.queryItemValue(u"state"_s).size() >= 43);
        // The page travels to the browser separately from the result of the task, so it may arrive
        // a little later; the macro keeps the event loop running until it does.
        QTRY_VERIFY(run.browser.lastPage.contains(u"ログインが完了しました"_s));
        // The listener served its one redirect and is gone.
        QVERIFY(!acceptsConnections(redirect));
        // Checked at the end, so the output of the whole sign-in and of the closing listener is
        // covered.
        QCOMPARE(printedSecret(output, google), QString());
    }

    // Both attempts use the same object, so a value created once per object instead of once per
    // attempt would be noticed.
    void everyAttemptHasItsOwnStateVerifierAndPort() {
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        Run run(google, credentials);
        testing::waitFor(run.signIn.authenticate({sheetsScope}));
        testing::waitFor(run.signIn.authenticate({sheetsScope}));

        QCOMPARE(google.codeExchanges, 2);
        const QUrlQuery first = google.authorizations.value(0);
        const QUrlQuery second = google.authorizations.value(1);
        // The port is compared through redirect_uri, which contains it.
        for (const QString& key : {u"state"_s, u"code_challenge"_s, u"redirect_uri"_s}) {
            QVERIFY2(first.queryItemValue(key) != second.queryItemValue(key), qPrintable(key));
        }
        // The verifier itself never appears in the authorization request, which carries only the
        // challenge made from it, so it is compared as the token endpoint received it.
        QVERIFY(google.receivedVerifiers.value(0) != google.receivedVerifiers.value(1));
        // A second consent brings a new refresh token, which replaces the first.
        QCOMPARE(credentials.value(item), std::optional(google.issuedRefreshTokens.value(1)));
    }

    void aSignInTheUserNeverFinishesIsCancelled_data() {
        QTest::addColumn<bool>("appAsksToStop");
        QTest::newRow("the browser is closed and the wait runs out") << false;
        QTest::newRow("the app asks the sign-in to stop") << true;
    }

    void aSignInTheUserNeverFinishesIsCancelled() {
        QFETCH(bool, appAsksToStop);
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        // Both rows expect the same code, so the limits keep the causes apart: with 60 s the end
        // can come only from cancel(), with 300 ms it comes from the wait running out.
        Run run(google, credentials, appAsksToStop ? 60s : 300ms);
        run.browser.userClosesWindow = true;
        QObject context;
        if (appAsksToStop) {
            // The zero timer puts cancel() off until the event loop runs again, so it is not
            // called from within the browser's own onOpen call. The context object drops the timer
            // if the test ends first.
            run.browser.onOpen = [&] { QTimer::singleShot(0, &context, [&] { run.signIn.cancel(); }); };
        }

        QCOMPARE(failureCode(run.signIn.authenticate({sheetsScope})), u"canceled"_s);

        QCOMPARE(run.browser.opened.size(), 1);
        QCOMPARE(google.codeExchanges, 0);
        QCOMPARE(credentials.value(item), std::nullopt);
        // The address is taken from the URL handed to the browser, as the user never got as far as
        // a redirect.
        const QUrl redirect(
            QUrlQuery(run.browser.opened.value(0)).queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
        QVERIFY(!acceptsConnections(redirect));
        QCOMPARE(testing::waitFor(run.signIn.attemptLightweightAuthentication()), std::nullopt);
    }

    void aSignInGoogleOrTheAppRefusesFailsWithItsReason_data() {
        // An empty refusal means that the fake Google agrees, and an empty clientSecret that the
        // right one is used. The last column counts the requests the token endpoint turned down.
        QTest::addColumn<bool>("foreignState");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("codeExchangesTried");
        QTest::newRow("a redirect carrying another state is ignored until the wait runs out")
            << true << QString() << QString() << u"canceled"_s << 0;
        QTest::newRow("the user denies access on Google's page")
            << false << u"access_denied"_s << QString() << u"access_denied"_s << 0;
        // The only row that gets past the browser step: the code is genuine, so the failure comes
        // from the exchange.
        QTest::newRow("the token endpoint refuses a wrong client secret")
            << false << QString() << u"GOCSPX-wrong"_s << u"invalid_client"_s << 1;
    }

    void aSignInGoogleOrTheAppRefusesFailsWithItsReason() {
        QFETCH(bool, foreignState);
        QFETCH(QString, refusal);
        QFETCH(QString, clientSecret);
        QFETCH(QString, code);
        QFETCH(int, codeExchangesTried);
        FakeGoogleOAuth google;
        google.returnsForeignState = foreignState;
        google.refusal = refusal;
        InMemoryCredentialStore credentials;
        // With a foreign state the sign-in has to wait until its limit, so that is kept at 500 ms.
        // The other rows get 10 s and should fail on the answer they receive, long before that.
        Run run(google, credentials, foreignState ? 500ms : 10s,
                clientSecret.isEmpty() ? std::nullopt : std::optional(clientSecret));

        QCOMPARE(failureCode(run.signIn.authenticate({sheetsScope})), code);
        // The browser never says a failed sign-in worked, even when it got as far as the exchange.
        QTRY_VERIFY(!run.browser.lastPage.isEmpty());
        QVERIFY2(run.browser.lastPage.contains(failurePage), qPrintable(run.browser.lastPage));
        QVERIFY(!run.browser.lastPage.contains(successPage));

        // A request that was turned down does not count as an exchange, so this stays 0 even in
        // the row that tried one.
        QCOMPARE(google.codeExchanges, 0);
        QCOMPARE(google.refusedTokenRequests.size(), codeExchangesTried);
        QCOMPARE(credentials.value(item), std::nullopt);
        // The empty store alone would not show a token that was written and then removed again;
        // the write count does.
        QCOMPARE(credentials.writeCount(), 0);
    }

    void theBrowsersNextRequestDoesNotEndTheSignIn_data() {
        QTest::addColumn<int>("faviconDelayMs");
        QTest::newRow("the icon is asked for at once") << 0;
        QTest::newRow("the icon is asked for 50 ms later") << 50;
        QTest::newRow("the icon is asked for 150 ms later") << 150;
        QTest::newRow("the icon is asked for 500 ms later, after the exchange") << 500;
    }

    void theBrowsersNextRequestDoesNotEndTheSignIn() {
        QFETCH(int, faviconDelayMs);
        FakeGoogleOAuth google;
        // The slow token answer keeps the sign-in busy for a while, so the icon delays of the
        // table spread the second request over different moments around its end.
        google.tokenDelay = 300ms;
        InMemoryCredentialStore credentials;
        Run run(google, credentials);
        run.browser.faviconDelay = std::chrono::milliseconds(faviconDelayMs);
        QElapsedTimer clock;
        clock.start();

        const GoogleAccount account = testing::waitFor(run.signIn.authenticate({sheetsScope}));
        // Taken before the wait for the icon, so that the reported time is the sign-in's alone.
        const qint64 signInMs = clock.elapsed();

        QCOMPARE(account.email, google.person.email);
        QCOMPARE(google.codeExchanges, 1);
        QCOMPARE(credentials.value(item), std::optional(google.issuedRefreshTokens.value(0)));
        // With the longest delay the icon may be asked for after authenticate has returned, so its
        // answer has to be waited for before it is read.
        QTRY_VERIFY(run.browser.favicon.has_value());
        // The page, and so the icon's request, comes once the exchange has ended: answered as unknown while the
        // listener is still up, refused once it has closed; never the sign-in's page.
        const int iconStatus = run.browser.favicon->status;
        // 0 stands for a connection that got no answer. Both values are accepted because which one
        // occurs depends on whether the listener has closed by then.
        QVERIFY2(iconStatus == 404 || iconStatus == 0, qPrintable(QString::number(iconStatus)));
        QVERIFY(!run.browser.favicon->page.contains(successPage));
        QVERIFY(run.browser.lastPage.contains(successPage));
        qInfo().noquote() << u"icon after %1 ms: sign-in completed in %2 ms, icon answered %3"_s.arg(faviconDelayMs)
                                 .arg(signInMs)
                                 .arg(iconStatus);
    }

    void onlyTheRegisteredPathCarriesTheRedirect_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("another path") << u"/elsewhere/callback"_s;
        QTest::newRow("the root") << u"/"_s;
        // A path that merely starts with the registered one must not match, so comparing the
        // beginnings is not enough.
        QTest::newRow("below the registered path") << u"/oauth2callback/more"_s;
    }

    void onlyTheRegisteredPathCarriesTheRedirect() {
        QFETCH(QString, path);
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        // Nothing valid will arrive, so each row lasts as long as this limit; it is kept short but
        // leaves time for the detour to be answered.
        Run run(google, credentials, 800ms);
        run.browser.detours = [&](const QUrl& redirect) { return QList<QUrl>{atPath(redirect, path)}; };
        // Without this the browser would go on to the genuine redirect, the sign-in would succeed
        // and the effect of the wrong path would be hidden.
        run.browser.followsRedirect = false;

        QCOMPARE(failureCode(run.signIn.authenticate({sheetsScope})), u"canceled"_s);

        QCOMPARE(run.browser.detourVisits.size(), 1);
        QCOMPARE(run.browser.detourVisits[0].status, 404);
        // Successful and refused token requests are added up, so 0 means the code in the detour's
        // query was never sent on.
        QCOMPARE(google.codeExchanges + int(google.refusedTokenRequests.size()), 0);
        QCOMPARE(credentials.value(item), std::nullopt);
    }

    void anAnswerWithAForeignStateLeavesTheSignInWaiting_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("a refusal with a forged state") << u"error=access_denied&state=forged"_s;
        QTest::newRow("a refusal without a state") << u"error=access_denied"_s;
        // The code is encoded as it would be in a real redirect: 4%2Fforged is 4/forged.
        QTest::newRow("a code with a forged state") << u"code=4%2Fforged&state=forged"_s;
    }

    void anAnswerWithAForeignStateLeavesTheSignInWaiting() {
        QFETCH(QString, query);
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        Run run(google, credentials);
        // The browser makes this forged visit and still follows the genuine redirect, as
        // followsRedirect is left alone. The sign-in therefore has to outlast the first answer to
        // succeed with the second.
        run.browser.detours = [&](const QUrl& redirect) { return QList<QUrl>{withQuery(redirect, query)}; };

        const GoogleAccount account = testing::waitFor(run.signIn.authenticate({sheetsScope}));

        QCOMPARE(account.email, google.person.email);
        QCOMPARE(run.browser.detourVisits.size(), 1);
        // The path is the registered one, so the visitor gets a page and not a 404. It is the
        // failure page, although the sign-in itself goes on.
        QCOMPARE(run.browser.detourVisits[0].status, 200);
        QVERIFY(run.browser.detourVisits[0].page.contains(failurePage));
        QTRY_VERIFY(run.browser.lastPage.contains(successPage));
        QCOMPARE(google.codeExchanges, 1);
        // An empty list shows that the forged code was dropped before the exchange; sent on, it
        // would have reached the token endpoint as a second request.
        QCOMPARE(google.refusedTokenRequests, QStringList());
    }

    void theCodeExchangeGivesUpAfterItsOwnTimeOut() {
        FakeGoogleOAuth google;
        google.tokenDelay = 3s;
        InMemoryCredentialStore credentials;
        // The token answer takes 3 s, longer than either of these time-outs, while the browser
        // step may last 20 s. Only the time-outs of the exchange can end the attempt early.
        Run run(google, credentials, 20s, std::nullopt, HttpTimeouts{1s, 300ms});
        QElapsedTimer clock;
        clock.start();

        // The code separates the causes: "canceled" would mean that the browser step ran out.
        QCOMPARE(failureCode(run.signIn.authenticate({sheetsScope})), u"network"_s);

        // Long before the browser step's own limit of 20 s, which would blame the browser; the margin leaves room
        // for a loaded machine or a sanitizer build.
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(credentials.value(item), std::nullopt);
        QTRY_VERIFY(!run.browser.lastPage.isEmpty());
        QVERIFY2(run.browser.lastPage.contains(failurePage), qPrintable(run.browser.lastPage));
    }

    void theBrowserHearsOfTheSignInOnlyOnceTheExchangeHasEnded() {
        FakeGoogleOAuth google;
        google.tokenDelay = 1s;
        InMemoryCredentialStore credentials;
        Run run(google, credentials);
        QElapsedTimer clock;
        // Started before the sign-in, so the measured time contains the whole delay of the token
        // endpoint and the lower bound of 1000 ms holds however slow the machine is.
        clock.start();
        // The task is kept instead of awaited at once, because the test has to see when the page
        // arrives while the sign-in is still under way.
        auto signingIn = run.signIn.authenticate({sheetsScope});
        QVERIFY(testing::waitUntil([&] { return !run.browser.lastPage.isEmpty(); }));
        // The token endpoint answers a second after it was asked, so a page that came sooner did not wait for it.
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        // The task has to finish before the end of the test destroys the objects it works with.
        testing::waitFor(std::move(signingIn));
        QVERIFY(run.browser.lastPage.contains(successPage));
        QCOMPARE(google.codeExchanges, 1);
    }

    void theCodeExchangeIsNotRedirectedToAnotherOrigin() {
        FakeGoogleOAuth google;
        // A second fake with its own port, and so another origin. It records whatever reaches it.
        FakeGoogleOAuth elsewhere;
        google.tokenRedirect = elsewhere.tokenEndpoint();
        InMemoryCredentialStore credentials;
        Run run(google, credentials, 5s);

        const QString code = failureCode(run.signIn.authenticate({sheetsScope}));

        // The exact code is left open. What counts is that the attempt fails, and not by running
        // out of time as "canceled" would mean.
        QVERIFY(code != u"(no failure)"_s);
        QVERIFY(code != u"canceled"_s);
        // Following the redirect would hand the code and its verifier to the other server, so it
        // may have seen neither a token request nor a verifier.
        QCOMPARE(elsewhere.codeExchanges + int(elsewhere.refusedTokenRequests.size()), 0);
        QCOMPARE(elsewhere.receivedVerifiers, QStringList());
    }

    void aSilentSignInUsesTheStoredRefreshTokenOnly_data() {
        QTest::addColumn<bool>("signedInBefore");
        QTest::addColumn<bool>("grantRevoked");
        QTest::addColumn<bool>("findsAccount");
        QTest::newRow("a refresh token from an earlier run signs in without a window") << true << false << true;
        QTest::newRow("without a stored refresh token nobody is found") << false << false << false;
        QTest::newRow("a revoked grant finds nobody and its refresh token is dropped") << true << true << false;
    }

    void aSilentSignInUsesTheStoredRefreshTokenOnly() {
        QFETCH(bool, signedInBefore);
        QFETCH(bool, grantRevoked);
        QFETCH(bool, findsAccount);
        OutputCapture output;
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        std::optional<GoogleAccount> earlier;
        // The block ends the first run before the next begins. What remains is the fake Google and
        // the credential store, just what a restart would leave.
        if (signedInBefore) {
            Run first(google, credentials);
            earlier = testing::waitFor(first.signIn.authenticate({sheetsScope}));
        }
        // Revoked after the first run, so a refresh token is still stored but no longer accepted.
        if (grantRevoked) google.revokeGrants();

        Run later(google, credentials);
        const std::optional<GoogleAccount> found = testing::waitFor(later.signIn.attemptLightweightAuthentication());

        // Holds for every row: a silent sign-in may find nobody, but it may not open the browser.
        QCOMPARE(later.browser.opened.size(), 0);
        QCOMPARE(found.has_value(), findsAccount);
        // Reading earlier is possible here because the one row that finds an account also signed
        // in before.
        if (findsAccount) {
            QCOMPARE(found->email, earlier->email);
            QCOMPARE(found->id, earlier->id);
            // A renewal brings a new ID token for the web service.
            QCOMPARE(found->idToken, std::optional(google.issuedIdTokens.last()));
            QVERIFY(found->idToken != earlier->idToken);
            QCOMPARE(google.refreshes, 1);
            // The access token of the renewal is ready for the spreadsheet calls.
            QCOMPARE(testing::waitFor(later.signIn.authorizeScopes(*found, {sheetsScope})),
                     google.issuedAccessTokens.last());
            // Still 1: the access token from the renewal was used again instead of fetching
            // another.
            QCOMPARE(google.refreshes, 1);
        }
        // A refused token has to leave the store, or each later start would try it again.
        if (grantRevoked) QCOMPARE(credentials.value(item), std::nullopt);
        QCOMPARE(printedSecret(output, google), QString());
    }

    void scopeAuthorisationRenewsExpiredTokensAndAsksOnlyForNewScopes() {
        OutputCapture output;
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        Run run(google, credentials);
        const GoogleAccount account = testing::waitFor(run.signIn.authenticate({sheetsScope}));
        const QString fromSignIn = google.issuedAccessTokens.value(0);

        // The same scope within the token's life: the stored token is returned without any
        // request.
        QCOMPARE(testing::waitFor(run.signIn.authorizeScopes(account, {sheetsScope})), fromSignIn);
        QCOMPARE(google.refreshes, 0);

        // The clock counts microseconds. A life of 3600 s, for example, would give 3601 ×
        // 1,000,000 = 3,601,000,000, too much for 32 bits, so the cast comes before the
        // multiplication. The extra second takes the clock past the expiry.
        run.clock.advance(qint64(google.expiresInSeconds + 1) * 1'000'000);
        const QString renewed = testing::waitFor(run.signIn.authorizeScopes(account, {sheetsScope}));
        QCOMPARE(google.refreshes, 1);
        QCOMPARE(renewed, google.issuedAccessTokens.value(1));
        QVERIFY(renewed != fromSignIn);
        // Still the one window of the sign-in: the renewal used the refresh token.
        QCOMPARE(run.browser.opened.size(), 1);

        // This scope was not part of the sign-in, and no refresh can add it, so the user has to
        // consent in the browser and a second code is exchanged.
        const QString wider = testing::waitFor(run.signIn.authorizeScopes(account, {driveFileScope}));
        QCOMPARE(run.browser.opened.size(), 2);
        QCOMPARE(google.codeExchanges, 2);
        QCOMPARE(wider, google.issuedAccessTokens.last());
        const QUrlQuery asked = google.authorizations.value(1);
        // The hint names the account already signed in, so that Google can offer the same one for
        // the wider consent.
        QCOMPARE(asked.queryItemValue(u"login_hint"_s, QUrl::FullyDecoded), account.email);
        QVERIFY(asked.queryItemValue(u"scope"_s, QUrl::FullyDecoded).split(u' ').contains(driveFileScope));
        QCOMPARE(printedSecret(output, google), QString());
    }

    void signingOutLeavesNothingForASilentSignIn() {
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        Run run(google, credentials);
        const GoogleAccount account = testing::waitFor(run.signIn.authenticate({sheetsScope}));

        testing::waitFor(run.signIn.signOut());

        QCOMPARE(credentials.value(item), std::nullopt);
        // Asked twice: here of the object that signed out, and below of a new run that knows only
        // what the credential store holds.
        QCOMPARE(testing::waitFor(run.signIn.attemptLightweightAuthentication()), std::nullopt);
        Run restarted(google, credentials);
        QCOMPARE(testing::waitFor(restarted.signIn.attemptLightweightAuthentication()), std::nullopt);
        // The count is taken before the next sign-in and shows that no silent attempt went to the
        // token endpoint.
        QCOMPARE(google.refreshes, 0);
        // The access token went too: asking for it again needs the browser.
        testing::waitFor(run.signIn.authorizeScopes(account, {sheetsScope}));
        QCOMPARE(run.browser.opened.size(), 2);
    }

    void aRefusedDeletionIsReportedAndFinishedInTheNextRun() {
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        // Shared by all three runs, because the note that a deletion is due has to outlive the run
        // in which it failed.
        InMemoryKeyValueStore preferences;
        {
            Run run(google, credentials, preferences);
            testing::waitFor(run.signIn.authenticate({sheetsScope}));
            // Set after the sign-in, so storing the token works and just its removal is refused.
            credentials.refusesRemoval = true;

            QCOMPARE(failureCode(run.signIn.signOut()), u"signOutIncomplete"_s);

            // The token the keychain kept is never used, not even in this run.
            QVERIFY(credentials.value(item).has_value());
            QCOMPARE(testing::waitFor(run.signIn.attemptLightweightAuthentication()), std::nullopt);
            QCOMPARE(google.refreshes, 0);
        }
        {
            // Still refused in the next run: still nobody, and the deletion stays due.
            Run next(google, credentials, preferences);
            QCOMPARE(testing::waitFor(next.signIn.attemptLightweightAuthentication()), std::nullopt);
            QCOMPARE(google.refreshes, 0);
            // The note may go only once the token is really deleted; dropped here, the next run
            // would sign in with a token the user gave up.
            QVERIFY(preferences.value(DesktopGoogleSignIn::signOutPendingKey).has_value());
        }
        credentials.refusesRemoval = false;
        Run later(google, credentials, preferences);
        // The silent attempt itself makes up for the deletion: afterwards both the token and the
        // note are gone, and nothing was refreshed.
        QCOMPARE(testing::waitFor(later.signIn.attemptLightweightAuthentication()), std::nullopt);
        QCOMPARE(credentials.value(item), std::nullopt);
        QCOMPARE(preferences.value(DesktopGoogleSignIn::signOutPendingKey), std::nullopt);
        QCOMPARE(google.refreshes, 0);
    }

    void aNewSignInAfterARefusedDeletionSurvivesTheNextRun() {
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        InMemoryKeyValueStore preferences;
        {
            Run run(google, credentials, preferences);
            testing::waitFor(run.signIn.authenticate({sheetsScope}));
            credentials.refusesRemoval = true;
            QCOMPARE(failureCode(run.signIn.signOut()), u"signOutIncomplete"_s);
            // Removal works again from here on. If the new sign-in left the old note in place, the
            // next run would carry it out and delete the new token.
            credentials.refusesRemoval = false;
            testing::waitFor(run.signIn.authenticate({sheetsScope}));
        }
        // Index 1 is the token of the second consent, which has replaced the one whose deletion
        // failed.
        QCOMPARE(credentials.value(item), std::optional(google.issuedRefreshTokens.value(1)));
        Run next(google, credentials, preferences);
        const std::optional<GoogleAccount> found = testing::waitFor(next.signIn.attemptLightweightAuthentication());
        QVERIFY(found.has_value());
        QCOMPARE(found->email, google.person.email);
    }

    void aBuildWithoutAClientIdentifierFailsClearly() {
        FakeGoogleOAuth google;
        InMemoryCredentialStore credentials;
        // A token from an earlier build gives the silent sign-in something to try, so finding
        // nobody below is not just the result of an empty store.
        credentials.setValue(item, u"1//left-over"_s);
        FakeClock clock;
        BrowserUrlOpener browser;
        InMemoryKeyValueStore preferences;
        // Built by hand, because Run always passes on the fake's client identifier. Here both the
        // identifier and the secret are empty.
        DesktopGoogleSignIn signIn(DesktopGoogleSignInOptions{QString(), QString(), google.authorizationEndpoint(),
                                                              google.tokenEndpoint(), 10s},
                                   browser, credentials, preferences, clock);
        // The identifier of a server does not stand in for the absent one of the app: the calls
        // below still fail.
        testing::waitFor(signIn.initialize(u"server-client"_s));

        QCOMPARE(failureCode(signIn.authenticate({sheetsScope})), u"notConfigured"_s);
        QCOMPARE(failureCode(signIn.authorizeScopes(GoogleAccount{}, {sheetsScope})), u"notConfigured"_s);
        // The silent attempt reports nobody instead of throwing, unlike the two calls above that
        // the user starts.
        QCOMPARE(testing::waitFor(signIn.attemptLightweightAuthentication()), std::nullopt);
        QCOMPARE(browser.opened.size(), 0);
        // Renewals, exchanges and refused requests are added up, so 0 means that the token
        // endpoint was never asked.
        QCOMPARE(google.refreshes + google.codeExchanges + int(google.refusedTokenRequests.size()), 0);
    }
};

// The application object has to exist before the first test, as the timers and sockets used here
// depend on its event loop.
QTEST_MAIN(TestDesktopGoogleSignIn)
#include "tst_DesktopGoogleSignIn.moc"
