/*
 * Drives the account button and its menu against a scripted Google sign-in, and checks the
 * entries, the avatar, the messages, the log and the navigation. Each test calls open, which
 * builds a fresh harness and puts the fake in place before the button is created; popUp and choose
 * then work the menu with mouse clicks on whatever m_button points at. The signed-in account lives
 * in the container's googleAccountProvider, which tests set to pretend someone is signed in and
 * read to see what an attempt did. Afterwards cleanup tears the harness down.
 */
#include "presentation/SettingsPage.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/AccountMenuButton.h"
#include "support/OutputCapture.h"
#include "support/ScreenHarness.h"
#include "support/ScriptedGoogleSignIn.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFrame>
#include <QHttpServer>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The accounts differ only in address and photo. The token starts with a recognisable text, so
// that the sign-in test can search the log for it and prove it was not printed.
GoogleAccount account(const QString& email, std::optional<QString> photoUrl = std::nullopt) {
    return GoogleAccount{.displayName = u"Test User"_s,
                         .email = email,
                         .id = u"1234567890"_s,
                         .photoUrl = std::move(photoUrl),
                         .idToken = u"eyJsecret.id.token"_s};
}

// Encodes the picture in memory, so no image file is needed. The colour is not checked; it only
// has to decode to a pixmap that is not null.
QByteArray redSquarePng() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class TestAccountMenuButton : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void theMenuOffersItsEntriesInOrder_data();
    void theMenuOffersItsEntriesInOrder();
    void theMenuWorksWithTheKeyboard_data();
    void theMenuWorksWithTheKeyboard();
    void theButtonShowsWhoIsSignedIn_data();
    void theButtonShowsWhoIsSignedIn();
    void theAvatarShowsThePhotoWhenItLoads();
    void signingInPublishesTheAccount();
    void aSecondSignInDoesNotInitialiseAgain();
    void aFailedSignInKeepsTheAccountAndSaysWhy_data();
    void aFailedSignInKeepsTheAccountAndSaysWhy();
    void aFailedInitialisationIsTriedAgainNextTime();
    void theButtonSpinsWhileSigningIn();
    void aSignInEndingAfterTheButtonLeftShowsNothing();
    void signingOutClearsTheAccount();
    void aFailedSignOutKeepsTheAccount();
    void settingsOpensOnTopAndHomeReturnsToTheFirstScreen();

private:
    AccountMenuButton* open(bool showHome);
    QFrame* popUp();
    void choose(const QString& entry);
    QString snackbarMessage() const;

    std::unique_ptr<ScreenHarness> m_harness;
    // Borrowed: open moves the ownership into the container, so the pointer is good only while
    // m_harness lives, and cleanup clears it.
    ScriptedGoogleSignIn* m_signIn = nullptr;
    // Turns null by itself when the button is deleted, be it by a test or together with its
    // screen. Tests may also point it at the button of another screen, and popUp and choose then
    // follow.
    QPointer<AccountMenuButton> m_button;
    QPointer<QWidget> m_home;
};

void TestAccountMenuButton::initTestCase() {
    // Moves the standard paths to separate test locations, so that a run does not touch the user's
    // own files there.
    QStandardPaths::setTestModeEnabled(true);
}

// Qt Test runs this after each test, a failed one included. Events still queued when the harness
// goes are handled here and not in the middle of the next test.
void TestAccountMenuButton::cleanup() {
    m_harness.reset();
    QCoreApplication::processEvents();
    m_signIn = nullptr;
}

// Has to come before popUp and choose, which need m_button. showHome is handed to the button and
// decides whether its menu has a home entry.
AccountMenuButton* TestAccountMenuButton::open(bool showHome) {
    m_harness = std::make_unique<ScreenHarness>();
    auto signIn = std::make_unique<ScriptedGoogleSignIn>();
    m_signIn = signIn.get();
    // Done before the button is created, so that nothing the button does can reach another
    // sign-in.
    m_harness->container().platform().googleSignIn = std::move(signIn);
    // A bar at the top of a home screen, as the screens hold the button.
    m_home = new QWidget;
    m_home->setObjectName(u"homeScreen"_s);
    m_button = new AccountMenuButton(m_harness->container(), showHome, m_home);
    // The home widget has no layout, so the button is placed by hand.
    m_button->move(1000, 12);
    m_harness->setHome(m_home);
    return m_button;
}

// Clicks the button and waits for the menu. Returns null when it does not appear in time, because
// QVERIFY cannot be used in a function that returns a value; callers check the result themselves.
QFrame* TestAccountMenuButton::popUp() {
    QTest::mouseClick(m_button, Qt::LeftButton);
    if (!testing::waitUntil([this] { return m_button->openMenu() && m_button->openMenu()->isVisible(); }))
        return nullptr;
    return m_button->openMenu();
}

// The entry is the object name of the item, not its label, so it is the same in every test
// whatever the text says. A failed check leaves only this method: the calling test is marked as
// failed but carries on with its next line.
void TestAccountMenuButton::choose(const QString& entry) {
    QFrame* menu = popUp();
    QVERIFY(menu);
    auto* item = menu->findChild<QAbstractButton*>(entry);
    QVERIFY2(item, qPrintable(entry));
    QTest::mouseClick(item, Qt::LeftButton);
    // Home may take the button away with its screen.
    QTRY_VERIFY(!m_button || !m_button->openMenu());
}

// Empty both when there is no snackbar and when it shows nothing, so comparing with an empty
// string checks that the user was told nothing.
QString TestAccountMenuButton::snackbarMessage() const {
    const kit::Snackbar* snackbar = kit::Snackbar::find(&m_harness->window());
    return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
}

// The menu here is the signed-out one with home, in the order home, settings, sign-in; three times
// Down therefore passes settings and sign-in and lands on home again. A depth of 1 is the first
// screen alone, 2 has the settings on top. An empty focus means that an entry was chosen and the
// menu has to be gone.
void TestAccountMenuButton::theMenuWorksWithTheKeyboard_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("depth");
    QTest::newRow("it opens on its first entry") << QStringList() << u"accountMenuHome"_s << 1;
    QTest::newRow("Down moves to the next entry") << QStringList{u"Down"_s} << u"accountMenuSettings"_s << 1;
    QTest::newRow("Up on the first entry goes round to the last")
        << QStringList{u"Up"_s} << u"accountMenuSignIn"_s << 1;
    QTest::newRow("Down on the last entry goes round to the first")
        << QStringList{u"Down"_s, u"Down"_s, u"Down"_s} << u"accountMenuHome"_s << 1;
    QTest::newRow("Enter chooses the settings") << QStringList{u"Down"_s, u"Return"_s} << QString() << 2;
    QTest::newRow("Space chooses the settings") << QStringList{u"Down"_s, u"Space"_s} << QString() << 2;
    QTest::newRow("Esc closes it and the button keeps the focus")
        << QStringList{u"Esc"_s} << u"accountMenuButton"_s << 1;
}

void TestAccountMenuButton::theMenuWorksWithTheKeyboard() {
    QFETCH(QStringList, keys);
    QFETCH(QString, focus);
    QFETCH(int, depth);
    open(true);
    // Keyboard focus needs an active window, so this comes before the focus is set.
    m_harness->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    m_button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_button, Qt::Key_Return);
    QTRY_VERIFY(m_button->openMenu() && m_button->openMenu()->isVisible());
    // The keys below go to whichever widget has the focus. Sent before the menu took it, they
    // would land on the button instead.
    QTRY_VERIFY(m_button->openMenu()->isAncestorOf(QApplication::focusWidget()));

    for (const QString& key : keys) {
        // Turns a name such as "Down" into its key and modifiers; each name stands for one key
        // press, so the first combination is enough.
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        // The focus is looked up again for every key because the key before may have moved it.
        QTest::keyClick(QApplication::focusWidget(), combination.key(), combination.keyboardModifiers());
    }
    QTRY_COMPARE(m_harness->navigator().depth(), depth);
    // The rows that choose the settings end here: which widget has the focus on the new screen is
    // not their concern.
    if (focus.isEmpty()) {
        QTRY_VERIFY(!m_button || !m_button->openMenu());
        return;
    }
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    const bool open = m_button->openMenu() && m_button->openMenu()->isVisible();
    // Focus back on the button is the Esc row and needs a closed menu; in the other rows the focus
    // is on an entry and the menu must still be open.
    QCOMPARE(open, focus != u"accountMenuButton"_s);
}

// Being signed in swaps the last entry and leaves the dividers alone; the home entry brings one
// divider more, 2 instead of 1.
void TestAccountMenuButton::theMenuOffersItsEntriesInOrder_data() {
    QTest::addColumn<bool>("showHome");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("dividers");
    QTest::newRow("on the home screen signed out: settings and sign-in")
        << false << false << QStringList({u"設定"_s, u"Googleでログイン"_s}) << 1;
    QTest::newRow("on the home screen signed in: settings and sign-out")
        << false << true << QStringList({u"設定"_s, u"ログアウト"_s}) << 1;
    QTest::newRow("elsewhere signed out: home first")
        << true << false << QStringList({u"ホーム"_s, u"設定"_s, u"Googleでログイン"_s}) << 2;
    QTest::newRow("elsewhere signed in: home, settings and sign-out")
        << true << true << QStringList({u"ホーム"_s, u"設定"_s, u"ログアウト"_s}) << 2;
}

void TestAccountMenuButton::theMenuOffersItsEntriesInOrder() {
    QFETCH(bool, showHome);
    QFETCH(bool, signedIn);
    QFETCH(QStringList, entries);
    QFETCH(int, dividers);
    open(showHome);
    // Set after the button was created and before the menu opens, so the menu has to follow the
    // account of the moment and not the one at construction.
    if (signedIn) m_harness->container().googleAccountProvider.set(account(u"user@example.com"_s));
    QFrame* menu = popUp();
    QVERIFY(menu);
    QStringList shown;
    int dividerCount = 0;
    QList<int> dividerPositions;
    // Direct children only, so that widgets inside an entry are not counted. They come in the
    // order of the menu's child list, and that is the order compared with the expected labels.
    for (QWidget* child : menu->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* entry = qobject_cast<QAbstractButton*>(child)) {
            shown.append(entry->accessibleName());
            QCOMPARE(entry->height(), 48);
        } else if (child->objectName() == u"accountMenuDivider"_s) {
            ++dividerCount;
            // Notes how many entries came before this divider: 1 means it follows the first entry,
            // while 0 or the full number of entries would put it at an edge, which the check below
            // refuses.
            dividerPositions.append(int(shown.size()));
            QCOMPARE(child->height(), 16);
        }
    }
    QCOMPARE(shown, entries);
    QCOMPARE(dividerCount, dividers);
    // Every divider stands between two entries.
    for (int position : dividerPositions) QVERIFY(position > 0 && position < shown.size());
    // The menu opens 48 below the button's top (give or take the frame margin the platform adds to a popup).
    const int offset = menu->pos().y() - m_button->mapToGlobal(QPoint()).y();
    QVERIFY2(offset >= 48 && offset <= 50, qPrintable(QString::number(offset)));
    // One picture is enough, and this row has home, settings and sign-out in it. The menu is
    // passed along with the window because it floats above it.
    if (showHome && signedIn) QVERIFY(shots::saveWithFloating(m_harness->window(), *menu, u"account-menu-open"_s));
}

// An empty letter stands for the icon, with the avatar hidden. The photo that fails has an address
// on the local machine, so the row does not depend on a network.
void TestAccountMenuButton::theButtonShowsWhoIsSignedIn_data() {
    QTest::addColumn<std::optional<GoogleAccount>>("signedIn");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("letter");
    QTest::newRow("nobody signed in shows the account icon")
        << std::optional<GoogleAccount>() << u"アカウント"_s << QString();
    QTest::newRow("an address starting with a lower-case a shows a capital A")
        << std::optional(account(u"alice@example.com"_s)) << u"alice@example.com"_s << u"A"_s;
    QTest::newRow("an address starting with a digit shows the digit")
        << std::optional(account(u"7seas@example.com"_s)) << u"7seas@example.com"_s << u"7"_s;
    QTest::newRow("a photo that fails to load leaves the letter")
        << std::optional(account(u"bob@example.com"_s, u"http://127.0.0.1:9/none.png"_s)) << u"bob@example.com"_s
        << u"B"_s;
}

void TestAccountMenuButton::theButtonShowsWhoIsSignedIn() {
    QFETCH(std::optional<GoogleAccount>, signedIn);
    QFETCH(QString, tooltip);
    QFETCH(QString, letter);
    open(false);
    // Listens before the account is set, since setting it may start the fetch. The signal also
    // comes for a request that failed, which is the case awaited here.
    QSignalSpy fetched(&m_harness->container().httpClientProvider.read(), &QNetworkAccessManager::finished);
    m_harness->container().googleAccountProvider.set(signedIn);
    auto* avatar = m_button->findChild<QLabel*>(u"accountAvatar"_s);
    auto* icon = m_button->findChild<QLabel*>(u"accountIcon"_s);
    QCOMPARE(m_button->toolTip(), tooltip);
    QCOMPARE(m_button->accessibleName(), tooltip);
    QCOMPARE(icon->isVisible(), !signedIn.has_value());
    // Icon and avatar exclude each other: one of the two is visible, depending on whether there is
    // an account.
    QCOMPARE(avatar->isVisible(), signedIn.has_value());
    // The letter must survive the failed fetch of the photo.
    if (signedIn && signedIn->photoUrl) QTRY_COMPARE(fetched.size(), 1);
    QCOMPARE(avatar->text(), letter);
    // The pixmap stays null in every signed-in row here: three have no picture to show, one of
    // them because its fetch fails.
    if (signedIn) QVERIFY(avatar->pixmap().isNull());
    if (QTest::currentDataTag() == QByteArray("an address starting with a lower-case a shows a capital A"))
        QVERIFY(m_harness->shoot(u"account-button-letter"_s));
}

// Serves the photo from a small local server that counts its requests, which shows both that the
// photo arrives and that it is fetched once.
void TestAccountMenuButton::theAvatarShowsThePhotoWhenItLoads() {
    QHttpServer photos;
    int requests = 0;
    photos.route(u"/photo.png"_s, [&requests] {
        ++requests;
        return QHttpServerResponse("image/png", redSquarePng());
    });
    // Port 0 lets the system pick a free one, so parallel runs do not collide; listen returns the
    // port it got, or 0 when it failed.
    const quint16 port = photos.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    open(false);
    m_harness->container().googleAccountProvider.set(
        account(u"carol@example.com"_s, u"http://127.0.0.1:%1/photo.png"_s.arg(port)));
    auto* avatar = m_button->findChild<QLabel*>(u"accountAvatar"_s);
    QTRY_VERIFY(!avatar->pixmap().isNull());
    // A QLabel holds either text or a pixmap, so the letter is gone once the photo is set.
    QCOMPARE(avatar->text(), QString());
    QCOMPARE(requests, 1);
    // A rebuild for the same account keeps the photo without fetching it again.
    m_harness->container().googleAccountProvider.set(m_harness->container().googleAccountProvider.value());
    // Checked without waiting: a rebuild that dropped the photo to load it anew would be seen here
    // with an empty avatar.
    QVERIFY(!avatar->pixmap().isNull());
    QCOMPARE(requests, 1);
}

void TestAccountMenuButton::signingInPublishesTheAccount() {
    open(false);
    m_signIn->account = account(u"dave@example.com"_s);
    // Starts before the click, so that the very first line of the attempt is captured.
    OutputCapture output;
    choose(u"accountMenuSignIn"_s);
    // Returns from the test if no account appears, which keeps the access to the optional on the
    // next line valid.
    QTRY_VERIFY(m_harness->container().googleAccountProvider.value().has_value());
    QCOMPARE(m_harness->container().googleAccountProvider.value()->email, u"dave@example.com"_s);
    QVERIFY(m_harness->container().googleSignInInitializedProvider.value());
    QCOMPARE(m_signIn->initializeCount, 1);
    QCOMPARE(m_signIn->lastServerClientId, m_harness->container().settings().googleServerClientId);
    QCOMPARE(m_signIn->lastScopeHint, QStringList({u"https://www.googleapis.com/auth/spreadsheets"_s}));
    // Waited for separately, since the account can be published while the button is still busy.
    QTRY_VERIFY(!m_button->isBusy());
    QCOMPARE(m_button->toolTip(), u"dave@example.com"_s);
    QCOMPARE(snackbarMessage(), QString());

    const QString printed = output.text();
    QVERIFY2(printed.contains(u"[AccountMenu] signIn start — already initialized: false  serverClientId: "_s),
             qPrintable(printed));
    QVERIFY(printed.contains(u"[AccountMenu] initialize() done"_s));
    QVERIFY(printed.contains(u"[AccountMenu] authenticate() OK — email: dave@example.com"_s));
    // The account's id token must not reach the log, though its address may.
    QVERIFY(!printed.contains(u"eyJsecret"_s));
}

// Shows that the shared flag in the container, and not the button, decides whether to initialise:
// with the flag set from outside, the attempt goes straight to authentication.
void TestAccountMenuButton::aSecondSignInDoesNotInitialiseAgain() {
    open(false);
    // The first initialisation came from another screen.
    m_harness->container().googleSignInInitializedProvider.set(true);
    m_signIn->account = account(u"erin@example.com"_s);
    OutputCapture output;
    choose(u"accountMenuSignIn"_s);
    QTRY_VERIFY(m_harness->container().googleAccountProvider.value().has_value());
    QCOMPARE(m_signIn->initializeCount, 0);
    QCOMPARE(m_signIn->authenticateCount, 1);
    QVERIFY(output.text().contains(u"already initialized: true"_s));
    QVERIFY(!output.text().contains(u"initialize() done"_s));

    // Signed out and in again through this button: still one initialisation in all.
    m_harness->container().googleSignInInitializedProvider.set(false);
    // Without an account the menu offers the sign-in entry again, which the next choose looks for.
    m_harness->container().googleAccountProvider.set(std::nullopt);
    choose(u"accountMenuSignIn"_s);
    QTRY_VERIFY(m_harness->container().googleAccountProvider.value().has_value());
    choose(u"accountMenuSignOut"_s);
    QTRY_VERIFY(!m_harness->container().googleAccountProvider.value().has_value());
    choose(u"accountMenuSignIn"_s);
    QTRY_VERIFY(m_harness->container().googleAccountProvider.value().has_value());
    // The counts run over the whole test: the first sign-in added nothing, the second one
    // initialised, and the third found the flag still set after the sign-out. That gives 1
    // initialisation for 3 authentications.
    QCOMPARE(m_signIn->initializeCount, 1);
    QCOMPARE(m_signIn->authenticateCount, 3);
}

// The message is a fixed first line and a reason below it. A Japanese description is used as the
// reason itself; otherwise "canceled" and "notConfigured" have sentences of their own and the rest
// get the general one. Whatever the user is not shown, such as the code or an English text, has to
// be in the log. An exception_ptr lets one column carry both exception types.
void TestAccountMenuButton::aFailedSignInKeepsTheAccountAndSaysWhy_data() {
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("printed");
    QTest::newRow("cancelled without a description says so in a sentence")
        << std::make_exception_ptr(GoogleSignInException(u"canceled"_s, std::nullopt))
        << u"ログインに失敗しました\nログインが取り消されました。"_s
        << u"[AccountMenu] GoogleSignInException\n  code    : canceled\n  description: null"_s;
    QTest::newRow("an empty description is left out")
        << std::make_exception_ptr(GoogleSignInException(u"canceled"_s, u""_s))
        << u"ログインに失敗しました\nログインが取り消されました。"_s << u"  code    : canceled"_s;
    QTest::newRow("an English description goes to the log only")
        << std::make_exception_ptr(GoogleSignInException(u"interrupted"_s, u"the browser closed"_s))
        << u"ログインに失敗しました\n時間をおいて、もう一度お試しください。"_s
        << u"  description: the browser closed"_s;
    QTest::newRow("a build without a client says so without its code")
        << std::make_exception_ptr(GoogleSignInException(u"notConfigured"_s, std::nullopt))
        << u"ログインに失敗しました\nこのビルドではGoogleログインが設定されていません。"_s
        << u"  code    : notConfigured"_s;
    QTest::newRow("a Japanese description is the sentence")
        << std::make_exception_ptr(GoogleSignInException(u"network_error"_s, u"接続できませんでした"_s))
        << u"ログインに失敗しました\n接続できませんでした"_s << u"  code    : network_error"_s;
    QTest::newRow("another failure's English text goes to the log only")
        << std::make_exception_ptr(AppException(u"network down"_s))
        << u"ログインに失敗しました\n時間をおいて、もう一度お試しください。"_s
        << u"[AccountMenu] login error: network down"_s;
}

void TestAccountMenuButton::aFailedSignInKeepsTheAccountAndSaysWhy() {
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, message);
    QFETCH(QString, printed);
    open(true);
    const GoogleAccount before = account(u"frank@example.com"_s);
    m_harness->container().googleAccountProvider.set(before);
    // Skips the initialisation, so that the attempt reaches the authentication, where the scripted
    // failure waits.
    m_harness->container().googleSignInInitializedProvider.set(true);
    m_signIn->authenticateFailure = failure;
    OutputCapture output;
    // The sign-in entry only shows signed out, so the attempt goes through a second button on a signed-out view.
    m_harness->container().googleAccountProvider.set(std::nullopt);
    // The open menu keeps its sign-in entry when the account is put back below. The click then
    // starts an attempt while somebody is signed in, and only so can the test see that the failure
    // leaves that account alone.
    QFrame* menu = popUp();
    QVERIFY(menu);
    m_harness->container().googleAccountProvider.set(before);
    QTest::mouseClick(menu->findChild<QAbstractButton*>(u"accountMenuSignIn"_s), Qt::LeftButton);
    QTRY_COMPARE(snackbarMessage(), message);
    // Looked up only after the message was seen, so the snackbar is known to exist.
    QCOMPARE(kit::Snackbar::find(&m_harness->window())->duration(), kit::SnackbarDuration::Long);
    QCOMPARE(m_harness->container().googleAccountProvider.value(), std::optional(before));
    // Not waited for: by the time the message is up, the button must have stopped being busy.
    QVERIFY(!m_button->isBusy());
    QVERIFY2(output.text().contains(printed), qPrintable(output.text()));
}

// The flag may be set only after an initialisation that worked. The first attempt fails before it
// reaches the authentication and leaves the flag false, so the second one initialises again.
void TestAccountMenuButton::aFailedInitialisationIsTriedAgainNextTime() {
    open(false);
    m_signIn->initializeFailure = std::make_exception_ptr(AppException(u"no client"_s));
    choose(u"accountMenuSignIn"_s);
    QTRY_COMPARE(snackbarMessage(), u"ログインに失敗しました\n時間をおいて、もう一度お試しください。"_s);
    QVERIFY(!m_harness->container().googleSignInInitializedProvider.value());
    QCOMPARE(m_signIn->authenticateCount, 0);

    m_signIn->initializeFailure = nullptr;
    m_signIn->account = account(u"gina@example.com"_s);
    choose(u"accountMenuSignIn"_s);
    QTRY_VERIFY(m_harness->container().googleAccountProvider.value().has_value());
    // The failed call counts as well: one for each attempt, 2 in all.
    QCOMPARE(m_signIn->initializeCount, 2);
    QVERIFY(m_harness->container().googleSignInInitializedProvider.value());
}

// Holds the authentication open, so that the busy state lasts until release and can be looked at
// without a race.
void TestAccountMenuButton::theButtonSpinsWhileSigningIn() {
    open(false);
    m_signIn->holdAuthentication = true;
    m_signIn->account = account(u"hana@example.com"_s);
    choose(u"accountMenuSignIn"_s);
    QTRY_VERIFY(m_button->isBusy());
    QVERIFY(m_button->findChild<QWidget*>(u"accountMenuBusy"_s)->isVisible());
    QVERIFY(!m_button->findChild<QWidget*>(u"accountIcon"_s)->isVisible());
    // The menu stays usable while busy.
    QVERIFY(popUp());
    // popUp left the menu open; it is closed before the attempt may go on.
    m_button->openMenu()->close();
    m_signIn->release();
    QTRY_VERIFY(!m_button->isBusy());
    QVERIFY(!m_button->findChild<QWidget*>(u"accountMenuBusy"_s)->isVisible());
    // The account arrived with the release, so the avatar takes the place of the spinner and not
    // the icon.
    QVERIFY(m_button->findChild<QWidget*>(u"accountAvatar"_s)->isVisible());
}

// The attempt outlives the button that began it. When it ends it must still write its failure to
// the log, but it has no screen left to show a message on.
void TestAccountMenuButton::aSignInEndingAfterTheButtonLeftShowsNothing() {
    open(false);
    m_signIn->holdAuthentication = true;
    m_signIn->authenticateFailure = std::make_exception_ptr(GoogleSignInException(u"canceled"_s, std::nullopt));
    choose(u"accountMenuSignIn"_s);
    QTRY_VERIFY(m_button->isBusy());
    OutputCapture output;
    // Deleted while the authentication is held, so the attempt is certain to end after the button
    // is gone; m_button turns null.
    delete m_button;
    m_signIn->release();
    // The log line is the only sign that the attempt has ended. Without waiting for it, the empty
    // snackbar would prove nothing.
    QTRY_VERIFY(output.text().contains(u"[AccountMenu] GoogleSignInException"_s));
    QCOMPARE(snackbarMessage(), QString());
}

void TestAccountMenuButton::signingOutClearsTheAccount() {
    open(false);
    m_harness->container().googleAccountProvider.set(account(u"ivan@example.com"_s));
    m_harness->container().googleSignInInitializedProvider.set(true);
    choose(u"accountMenuSignOut"_s);
    QTRY_VERIFY(!m_harness->container().googleAccountProvider.value().has_value());
    QCOMPARE(m_signIn->signOutCount, 1);
    QTRY_VERIFY(!m_button->isBusy());
    QCOMPARE(m_button->toolTip(), u"アカウント"_s);
    // Signing out removes the account but not the initialisation, so a later sign-in can go
    // straight to the authentication.
    QVERIFY(m_harness->container().googleSignInInitializedProvider.value());
}

void TestAccountMenuButton::aFailedSignOutKeepsTheAccount() {
    open(false);
    const GoogleAccount signedIn = account(u"jun@example.com"_s);
    m_harness->container().googleAccountProvider.set(signedIn);
    // The description is Japanese, so it is shown as it stands below the sign-out heading.
    m_signIn->signOutFailure = std::make_exception_ptr(GoogleSignInException(
        u"signOutIncomplete"_s, u"保存されたログイン情報を削除できませんでした。次回の起動時にもう一度削除します"_s));
    OutputCapture output;
    choose(u"accountMenuSignOut"_s);
    // Comes before the busy check, because the button is also not busy while the sign-out has yet
    // to begin.
    QTRY_COMPARE(m_signIn->signOutCount, 1);
    QTRY_VERIFY(!m_button->isBusy());
    QCOMPARE(m_harness->container().googleAccountProvider.value(), std::optional(signedIn));
    // Told for six seconds, so the user knows the stored sign-in is still there.
    QCOMPARE(
        snackbarMessage(),
        u"ログアウトに失敗しました\n保存されたログイン情報を削除できませんでした。次回の起動時にもう一度削除します"_s);
    QCOMPARE(kit::Snackbar::find(&m_harness->window())->duration(), kit::SnackbarDuration::Long);
}

// Follows the depth from 1 to 2 and 3 and back to 1, which shows that settings adds a screen each
// time while home drops all those above the first in one go.
void TestAccountMenuButton::settingsOpensOnTopAndHomeReturnsToTheFirstScreen() {
    open(false);
    Navigator& navigator = m_harness->navigator();
    choose(u"accountMenuSettings"_s);
    QTRY_COMPARE(navigator.depth(), 2);
    QVERIFY(qobject_cast<SettingsPage*>(navigator.top()));

    // The settings screen's own menu opens a second settings screen, then home goes back to the first.
    auto* settingsMenu = navigator.top()->findChild<AccountMenuButton*>();
    QVERIFY(settingsMenu);
    // The first screen's button was built without a home entry; the one on the settings screen
    // needs it to lead back.
    QVERIFY(settingsMenu->showsHome());
    // popUp and choose act on m_button, so it has to be pointed at the button of the top screen
    // before each choice.
    m_button = settingsMenu;
    choose(u"accountMenuSettings"_s);
    QTRY_COMPARE(navigator.depth(), 3);
    // Fetched again, since a third screen with a button of its own now lies on top. Home may
    // delete that button with its screen, which choose allows for.
    m_button = navigator.top()->findChild<AccountMenuButton*>();
    choose(u"accountMenuHome"_s);
    QTRY_COMPARE(navigator.depth(), 1);
    // The very widget that open created, and not a new home screen.
    QCOMPARE(navigator.top(), m_home.data());
}

QTEST_MAIN(TestAccountMenuButton)
#include "tst_AccountMenuButton.moc"
