/*
 * Drives the settings screen through a real window and checks what the user sees against what the
 * app stores. Most tests call open(), which fills a fresh harness with dictionary words, swaps in
 * a scripted Google sign-in and pushes the page over an empty home. They then click widgets found
 * by object name and poll for the result, because deletions, sign-ins and navigation finish
 * through the event loop. The update tests use UpdateHarness instead, whose container talks to a
 * local fake web service. Object names, Japanese texts and the dates in fixture() are fixed
 * expectations, so a change to one of them has to be made on both sides.
 */
#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "platform/GoogleOAuthClientFile.h"
#include "platform/SqliteKeyValueStore.h"
#include "presentation/AboutPage.h"
#include "presentation/DictLinkSettingsPage.h"
#include "presentation/SettingsPage.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/ExpandablePanel.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/AccountMenuButton.h"
#include "presentation/shared/GoogleSignInBrandButton.h"
#include "support/FakeWebService.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/OutputCapture.h"
#include "support/ScreenHarness.h"
#include "support/ScriptedGoogleSignIn.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The failed-deletion test refuses writes to this preference key alone. It has to match the key
// the word repository writes, or the deletion would succeed and the test would wait for an error
// that never comes.
const QString storageKey = u"user_dictionary_v1"_s;
// The ID between /d/ and /edit is longer than a session tile shows, so the shortened form with an
// ellipsis can be tested.
const QString longSheetUrl =
    u"https://docs.google.com/spreadsheets/d/1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdefgh/edit"_s;

// The result is dereferenced without a check, so pass only fields that form a real date and time.
LocalDateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return *LocalDateTime::fromFields(year, month, day, hour, minute);
}

// Builds one entry whose two texts derive from the id, so each word stays distinct. Arguments left
// out stay unset: a userSheet word without a session stands for an import of unknown origin, and
// one without dates adds no date to the counts.
DictionaryEntry word(const QString& id, EntrySourceType type, std::optional<QString> session = std::nullopt,
                     std::optional<LocalDateTime> createdAt = std::nullopt,
                     std::optional<LocalDateTime> updatedAt = std::nullopt, std::optional<QString> url = std::nullopt) {
    return DictionaryEntry({.id = id,
                            .lang1 = u"語"_s + id,
                            .lang2 = u"词"_s + id,
                            .sourceType = type,
                            .sourceUrl = std::move(url),
                            .importSessionId = std::move(session),
                            .createdAt = createdAt,
                            .updatedAt = updatedAt});
}

// Two import sessions, imported words without one, manual words and a word from the built-in dictionary.
DictionaryEntryList fixture() {
    // The tests trace their numbers from this list: 7 words in all, 4 from sheets (s1a, u1, s1b,
    // s2), 2 manual (m1, m2) and h1 from the built-in dictionary. The words of the two sessions
    // and of the manual group are interleaved on purpose of order checks: what remains after a
    // deletion must keep this sequence. Adding or moving a word changes the expected counts, dates
    // and id lists below.
    return {
        word(u"m1"_s, EntrySourceType::manual, {}, at(2025, 1, 5, 10, 0), at(2025, 2, 1, 8, 30)),
        word(u"s1a"_s, EntrySourceType::userSheet, u"1700000000000"_s, at(2024, 11, 1, 12, 0), {}, longSheetUrl),
        word(u"u1"_s, EntrySourceType::userSheet),
        word(u"s1b"_s, EntrySourceType::userSheet, u"1700000000000"_s, at(2024, 11, 1, 12, 0), at(2025, 3, 1, 9, 0),
             longSheetUrl),
        word(u"s2"_s, EntrySourceType::userSheet, u"1710000000000"_s, at(2024, 12, 24, 18, 45), {},
             u"https://example.com/sheet"_s),
        word(u"m2"_s, EntrySourceType::manual, {}, at(2025, 1, 6, 7, 0)),
        word(u"h1"_s, EntrySourceType::hokujiro, {}, at(2025, 3, 5, 7, 0)),
    };
}

// Only the address varies between tests, as it is the part the account card shows.
GoogleAccount account(const QString& email) {
    return GoogleAccount{.displayName = u"User"_s, .email = email, .id = u"42"_s, .idToken = u"id-token"_s};
}

// A window like the harness's, around a container whose web service is a local fake serving a release page.
struct UpdateHarness {
    // The web service takes the fake clock, and the container takes the service's address, so both
    // must exist before the container is built. The platform is moved into the container, while
    // the tests go on reading fake.urls to see which addresses were opened.
    explicit UpdateHarness(const QByteArray& releasePage) : web(*fake.clock) {
        web.releasePage = FakeWebService::Reply{200, releasePage, "text/html"};
        AppSettings settings = AppSettings::fromBuild();
        settings.serviceBaseUrl = web.baseUrl();
        container = std::make_unique<AppContainer>(settings, std::move(fake.platform));
        stack = new QStackedWidget;
        navigator = new Navigator(*stack, &window);
        window.setCentralWidget(stack);
        window.resize(1100, 760);
        window.show();
    }

    // The order of these members matters, as they are destroyed from the bottom up: the window
    // with its pages goes first, then the container those pages refer to, then the web service and
    // the fake it was built from. The stack belongs to the window once it is the central widget,
    // so the two raw pointers need no deletion.
    FakePlatform fake;
    FakeWebService web;
    std::unique_ptr<AppContainer> container;
    QMainWindow window;
    QStackedWidget* stack;
    Navigator* navigator;
};

// Writes the version tags into an otherwise empty page. Without a minimum version the third tag is
// left out altogether instead of being written empty, which is the case of an optional update.
QByteArray releasePage(const QString& version, const QString& minVersion = {},
                       const QString& downloadUrl = u"https://example.com/mivora.dmg"_s) {
    // Both values go in through one arg() call, which fills the placeholders in a single pass.
    // With two chained calls, a percent sign followed by a digit in the first value could be taken
    // for a placeholder.
    QString page =
        u"<html><head><meta name=\"mivora:version\" content=\"%1\">"
        "<meta name=\"mivora:download-url\" content=\"%2\">"_s.arg(version, downloadUrl);
    if (!minVersion.isEmpty()) page += u"<meta name=\"mivora:min-version\" content=\"%1\">"_s.arg(minVersion);
    return (page + u"</head></html>"_s).toUtf8();
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data
// supplies the rows for the slot of the same name, which then runs once for each row, with
// cleanup() after each run. The helpers stay outside the slots section so that they are not run as
// tests.
class TestSettingsPage : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, while cleanup() runs after each one, also after a failure.
    void initTestCase();
    void cleanup();

    void countsTheWordsByOrigin();
    void listsTheImportSessionsNewestFirst();
    void anEmptyListOffersNoDeletion();
    void oneImportSessionIsDeletedFromItsRow();
    void deletionsAskFirstThenDeleteAndReload_data();
    void deletionsAskFirstThenDeleteAndReload();
    void cancellingADeletionKeepsEverything();
    void aFailedDeletionSaysSoAndKeepsTheRows();
    void theAccountCardFollowsTheSignedInAccount();
    void theDictionaryRowOpensTheLinkSettings();
    void theAboutRowShowsTheVersionTheFoldersAndTheLicences();
    void signingInHereShowsProgressAndFailures_data();
    void signingInHereShowsProgressAndFailures();
    void signingOutHere();
    void aClientFileProblemIsToldOnceOnTheSignInLine();
    void aLongAddressWrapsAndTheButtonsStayInsideTheCardsAtThreeHundredSixty();
    void theFaqOpensToItsAnswer();
    void theUpdateNoticeAppearsOnlyForANewerVersion_data();
    void theUpdateNoticeAppearsOnlyForANewerVersion();
    void theDownloadButtonOpensOnlyAWebPage_data();
    void theDownloadButtonOpensOnlyAWebPage();

private:
    void open(const DictionaryEntryList& words = fixture());
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        // Searches the page alone, at any depth, and gives null once the page is gone. Dialogs
        // have to be looked up from the window, as waitForDialog() does.
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }
    QString countOf(const QString& row) const;
    QStringList sessionSummaries() const;
    QStringList storedIds();
    QString snackbarMessage() const;
    QDialog* waitForDialog();

    std::unique_ptr<ScreenHarness> m_harness;
    // Borrowed: the container's platform owns the object, so this pointer is good only as long as
    // m_harness lives.
    ScriptedGoogleSignIn* m_signIn = nullptr;
    // Turns null by itself when the page is deleted, which find() relies on.
    QPointer<SettingsPage> m_page;
    // The task returned by pushing the page, kept here so that it outlives open(). It is optional
    // because there is none before the first push.
    std::optional<QCoro::Task<QVariant>> m_closed;
};

void TestSettingsPage::initTestCase() {
    // Test mode points the writable standard paths at separate test folders, so a run does not
    // touch the settings of the person running it.
    QStandardPaths::setTestModeEnabled(true);
    // Themes the application once for every window of this test.
    ScreenHarness themed;
}

void TestSettingsPage::cleanup() {
    // The harness goes first, taking the container and the scripted sign-in with it, so m_signIn
    // dangles until it is cleared below. The turn of the event loop lets work queued by the
    // teardown run while the task of the page still exists.
    m_harness.reset();
    QCoreApplication::processEvents();
    m_closed.reset();
    m_signIn = nullptr;
}

// The order matters: the sign-in is replaced and the words are stored before the page is created,
// so its first load already sees both. Afterwards the navigator holds two screens, the empty home
// and the settings, which is why tests that open a further one expect a depth of 3.
void TestSettingsPage::open(const DictionaryEntryList& words) {
    m_harness = std::make_unique<ScreenHarness>();
    auto signIn = std::make_unique<ScriptedGoogleSignIn>();
    // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
    m_signIn = signIn.get();
    m_harness->container().platform().googleSignIn = std::move(signIn);
    SharedPrefsUserDictionaryRepository& store = m_harness->container().userRepositoryProvider.read();
    for (const DictionaryEntry& entry : words) testing::waitFor(store.upsert(entry));
    m_harness->setHome(new QWidget);
    m_page = new SettingsPage(m_harness->container());
    m_closed.emplace(m_harness->navigator().push(m_page));
    // The data rows appear only once the words have been read, so this waits for the first load. A
    // failed check here returns from open() alone: the failure is recorded, but the calling test
    // runs on.
    QVERIFY(testing::waitUntil([this] { return find(u"allDataRow"_s) != nullptr; }));
}

// Gives an empty string while the row is missing, so a polling comparison can run across a reload
// in which the rows are absent for a moment. A row that is present must hold its count label.
QString TestSettingsPage::countOf(const QString& row) const {
    QWidget* rowWidget = find(row);
    return rowWidget ? rowWidget->findChild<QLabel*>(u"dataRowCount"_s)->text() : QString();
}

// Joins each tile's summary and, if it has one, its address label with a bar. The tiles come in
// the order of the widget tree, which lets a test check their sorting.
QStringList TestSettingsPage::sessionSummaries() const {
    QStringList summaries;
    for (QWidget* tile : m_page->findChildren<QWidget*>(u"importSessionTile"_s)) {
        QString text = tile->findChild<QLabel*>(u"importSessionSummary"_s)->text();
        if (auto* url = tile->findChild<QLabel*>(u"importSessionUrl"_s)) text += u" | "_s + url->text();
        summaries.append(text);
    }
    return summaries;
}

// Reads the repository and not the page, so it proves what was really stored. The ids keep the
// order of listAll(), and the tests compare that order too.
QStringList TestSettingsPage::storedIds() {
    QStringList ids;
    const DictionaryEntryList all = testing::waitFor(m_harness->container().userRepositoryProvider.read().listAll());
    for (const DictionaryEntry& entry : all) ids.append(entry.id());
    return ids;
}

// Gives an empty string both when there is no snackbar and when it shows nothing, so a test can
// poll for a message or check that none came.
QString TestSettingsPage::snackbarMessage() const {
    const kit::Snackbar* snackbar = kit::Snackbar::find(m_page);
    return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
}

QDialog* TestSettingsPage::waitForDialog() {
    QDialog* dialog = nullptr;
    // The dialog is looked up again on each round because it may not exist yet when the click
    // returns. Waiting for visibility as well matters, since the callers click its buttons with
    // the mouse next.
    testing::waitUntil([&] {
        dialog = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s);
        return dialog && dialog->isVisible();
    });
    return dialog;
}

void TestSettingsPage::countsTheWordsByOrigin() {
    // The date beside a count is the newest creation or update time in the group. All words give
    // h1's creation on 2025/03/05, the imported ones s1b's update on 2025/03/01, and the manual
    // ones m1's update on 2025/02/01, which beats m2's creation on 2025/01/06.
    open();
    QCOMPARE(find<QLabel>(u"topBarTitle"_s)->text(), u"設定"_s);
    QVERIFY(find<AccountMenuButton>(u"accountMenuButton"_s)->showsHome());
    // The built-in word counts only among all words.
    QCOMPARE(countOf(u"allDataRow"_s), u"7 件  2025/03/05 07:00"_s);
    QCOMPARE(countOf(u"importedDataRow"_s), u"4 件  2025/03/01 09:00"_s);
    QCOMPARE(countOf(u"manualDataRow"_s), u"2 件  2025/02/01 08:30"_s);
    QVERIFY(find(u"allDataRow"_s)->findChild<QAbstractButton*>(u"deleteAllButton"_s));
    QVERIFY(find(u"manualDataRow"_s)->findChild<QAbstractButton*>(u"deleteManualButton"_s));
    QVERIFY(m_harness->shoot(u"settings-signed-out"_s));
}

void TestSettingsPage::listsTheImportSessionsNewestFirst() {
    open();
    // Sessions are dated by creation, not by update: s1b was updated on 2025/03/01, yet its
    // session shows 2024/11/01 and comes after the one of 2024/12/24. The imported word without a
    // session comes last with an unknown date. A Google Sheets address is cut to the first 12
    // characters of its ID, another address to its host.
    QCOMPARE(sessionSummaries(),
             QStringList({u"1 件  2024/12/24 18:45 | example.com"_s, u"2 件  2024/11/01 12:00 | ID: 1AbCdEfGhIjK…"_s,
                          u"1 件  取込日時不明"_s}));
    // With several sessions each tile has its own button and the row has none.
    QVERIFY(!find(u"importedDataRow"_s)->findChild<QAbstractButton*>(u"deleteImportButton"_s));
    const auto buttons = m_page->findChildren<QAbstractButton*>(u"deleteSessionButton"_s);
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.first()->toolTip(), u"この取込データを削除"_s);
}

void TestSettingsPage::anEmptyListOffersNoDeletion() {
    // With no words the counts carry no date, and the buttons are absent rather than disabled.
    open({});
    QCOMPARE(countOf(u"allDataRow"_s), u"0 件"_s);
    QCOMPARE(countOf(u"importedDataRow"_s), u"0 件"_s);
    QCOMPARE(countOf(u"manualDataRow"_s), u"0 件"_s);
    QVERIFY(!find(u"deleteAllButton"_s));
    QVERIFY(!find(u"deleteImportButton"_s));
    QVERIFY(!find(u"deleteManualButton"_s));
    QVERIFY(sessionSummaries().isEmpty());
}

void TestSettingsPage::oneImportSessionIsDeletedFromItsRow() {
    // Two words share session 17, so there is a single session: no tiles are shown and the
    // imported row carries the button itself. The date in the dialog comes from the words'
    // creation time, not from the session id.
    open({word(u"s1"_s, EntrySourceType::userSheet, u"17"_s, at(2024, 5, 6, 7, 8)),
          word(u"s2"_s, EntrySourceType::userSheet, u"17"_s, at(2024, 5, 6, 7, 8)),
          word(u"m"_s, EntrySourceType::manual)});
    QVERIFY(sessionSummaries().isEmpty());
    auto* button = find(u"importedDataRow"_s)->findChild<QAbstractButton*>(u"deleteImportButton"_s);
    QVERIFY(button);
    QCOMPARE(button->text(), u"削除"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(u"confirmDialogMessage"_s)->text(),
             u"2024/05/06 07:08 に取り込んだ 2 件を削除しますか？\nこの操作は元に戻せません。"_s);
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s), Qt::LeftButton);
    QTRY_COMPARE(snackbarMessage(), u"2 件を削除しました"_s);
    // The message appears after the deletion, so the store can be read without polling. The row
    // count needs polling because the page still has to load the list again.
    QCOMPARE(storedIds(), QStringList({u"m"_s}));
    QTRY_COMPARE(countOf(u"allDataRow"_s), u"1 件"_s);
}

void TestSettingsPage::deletionsAskFirstThenDeleteAndReload_data() {
    QTest::addColumn<QString>("button");
    // An index among the buttons of the same name, needed for the session tiles, which all use one
    // name. -1 marks a button that exists once.
    QTest::addColumn<int>("tile");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("done");
    QTest::addColumn<QString>("allCount");
    QTest::newRow("resetting everything empties the list")
        << u"deleteAllButton"_s << -1 << u"全データのリセット"_s
        << u"7 件をすべて削除しますか？\nこの操作は元に戻せません。"_s << u"全て削除"_s << QStringList()
        << u"7 件を削除しました"_s << u"0 件"_s;
    // Tile 1 is the second newest session, made of s1a and s1b, so 5 of the 7 words stay. The
    // newest date of all words is unchanged because it comes from h1.
    QTest::newRow("deleting a dated session removes its words only")
        << u"deleteSessionButton"_s << 1 << u"取込データの削除"_s
        << u"2024/11/01 12:00 に取り込んだ 2 件を削除しますか？\nこの操作は元に戻せません。"_s << u"削除"_s
        << QStringList({u"m1"_s, u"u1"_s, u"s2"_s, u"m2"_s, u"h1"_s}) << u"2 件を削除しました"_s
        << u"5 件  2025/03/05 07:00"_s;
    QTest::newRow("deleting the unknown session removes imported words without a session")
        << u"deleteSessionButton"_s << 2 << u"取込データの削除"_s
        << u"不明 に取り込んだ 1 件を削除しますか？\nこの操作は元に戻せません。"_s << u"削除"_s
        << QStringList({u"m1"_s, u"s1a"_s, u"s1b"_s, u"s2"_s, u"m2"_s, u"h1"_s}) << u"1 件を削除しました"_s
        << u"6 件  2025/03/05 07:00"_s;
    QTest::newRow("deleting the manual words keeps the others")
        << u"deleteManualButton"_s << -1 << u"手動登録データの削除"_s
        << u"手動で登録した単語 2 件をすべて削除しますか？\nこの操作は元に戻せません。"_s << u"削除"_s
        << QStringList({u"s1a"_s, u"u1"_s, u"s1b"_s, u"s2"_s, u"h1"_s}) << u"2 件を削除しました"_s
        << u"5 件  2025/03/05 07:00"_s;
}

void TestSettingsPage::deletionsAskFirstThenDeleteAndReload() {
    QFETCH(QString, button);
    QFETCH(int, tile);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, confirm);
    QFETCH(QStringList, left);
    QFETCH(QString, done);
    QFETCH(QString, allCount);
    open();
    const auto buttons = m_page->findChildren<QAbstractButton*>(button);
    QVERIFY(!buttons.isEmpty());
    // Tile -1 picks the first match. Tiles 1 and 2 count from zero, so they mean the second and
    // third session on the page.
    QTest::mouseClick(buttons.at(tile < 0 ? 0 : tile), Qt::LeftButton);
    QDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), title);
    QCOMPARE(dialog->findChild<QLabel*>(u"confirmDialogMessage"_s)->text(), message);
    auto* confirmButton = dialog->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s);
    QCOMPARE(confirmButton->text(), confirm);
    QCOMPARE(dialog->findChild<QAbstractButton*>(u"confirmDialogCancel"_s)->text(), u"キャンセル"_s);
    // One picture is enough, so only the row with the unknown session takes it.
    if (tile == 2) QVERIFY(shots::saveWithFloating(m_harness->window(), *dialog, u"settings-delete-session-dialog"_s));
    QTest::mouseClick(confirmButton, Qt::LeftButton);
    // The message is awaited first, because only then is the deletion known to be over and
    // storedIds() sure to show its result.
    QTRY_COMPARE(snackbarMessage(), done);
    QCOMPARE(storedIds(), left);
    // The section has read the list again.
    QTRY_COMPARE(countOf(u"allDataRow"_s), allCount);
}

void TestSettingsPage::cancellingADeletionKeepsEverything() {
    open();
    QTest::mouseClick(find<QAbstractButton>(u"deleteAllButton"_s), Qt::LeftButton);
    QDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"confirmDialogCancel"_s), Qt::LeftButton);
    // A closed dialog may be deleted or merely hidden, and either counts as gone.
    QTRY_VERIFY(!m_harness->window().findChild<QDialog*>(u"confirmDialog"_s) ||
                !m_harness->window().findChild<QDialog*>(u"confirmDialog"_s)->isVisible());
    // Gives work queued by the cancel click a turn, so that a deletion started by mistake would
    // show in the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(storedIds().size(), 7);
    QCOMPARE(snackbarMessage(), QString());
    QCOMPARE(countOf(u"allDataRow"_s), u"7 件  2025/03/05 07:00"_s);
}

void TestSettingsPage::aFailedDeletionSaysSoAndKeepsTheRows() {
    open();
    // Set after open(), because open() stores the words itself and would fail on the same key.
    // Other keys can still be written.
    m_harness->fake.preferences->failWrites = [](const QString& key) { return key == storageKey; };
    QTest::mouseClick(find<QAbstractButton>(u"deleteManualButton"_s), Qt::LeftButton);
    QDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s), Qt::LeftButton);
    QTRY_VERIFY(snackbarMessage().startsWith(u"削除に失敗しました: "_s));
    // A longer text proves that a reason follows the fixed prefix.
    QVERIFY(snackbarMessage().size() > u"削除に失敗しました: "_s.size());
    // The rows are back, still counting what the section had read.
    QTRY_VERIFY(find(u"manualDataRow"_s));
    QCOMPARE(countOf(u"manualDataRow"_s), u"2 件  2025/02/01 08:30"_s);
}

void TestSettingsPage::theAccountCardFollowsTheSignedInAccount() {
    open();
    QVERIFY(find(u"signInPrompt"_s)->isVisible());
    QCOMPARE(find<QLabel>(u"signInPrompt"_s)->text(), u"ログインすると Google Sheets との同期が使えます。"_s);
    QVERIFY(find(u"googleSignInButton"_s)->isVisible());
    QVERIFY(!find(u"signOutButton"_s)->isVisible());
    // A sign-in made elsewhere shows at once.
    m_harness->container().googleAccountProvider.set(account(u"kim@example.com"_s));
    // There is no polling here on purpose: the card has to change within the call that sets the
    // account.
    QVERIFY(!find(u"googleSignInButton"_s)->isVisible());
    QCOMPARE(find<QLabel>(u"signedInEmail"_s)->accessibleName(), u"ログイン中: kim@example.com"_s);
    // The visible label carries zero-width spaces where a long address may break. They are removed
    // before comparing, and the accessible name must not contain them.
    QCOMPARE(find<QLabel>(u"signedInEmail"_s)->text().remove(QChar(0x200B)), u"ログイン中: kim@example.com"_s);
    QVERIFY(find(u"signOutButton"_s)->isVisible());
    QVERIFY(m_harness->shoot(u"settings-signed-in"_s));
    m_harness->window().resize(800, 600);
    QVERIFY(m_harness->shoot(u"settings-signed-in-800x600"_s));
    m_harness->container().googleAccountProvider.set(std::nullopt);
    QVERIFY(find(u"googleSignInButton"_s)->isVisible());
}

void TestSettingsPage::signingInHereShowsProgressAndFailures_data() {
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("errorText");
    // A null exception pointer stands for success and goes with an empty error text, which is what
    // the test branches on.
    QTest::newRow("a success publishes the account") << std::exception_ptr() << QString();
    QTest::newRow("a cancellation without description shows the code")
        << std::make_exception_ptr(GoogleSignInException(u"canceled"_s, std::nullopt)) << u"canceled"_s;
    // The description wins over the code: access_denied is shown and not failed. The row above
    // covers the fallback to the code.
    QTest::newRow("a refusal with a description shows the description")
        << std::make_exception_ptr(GoogleSignInException(u"failed"_s, u"access_denied"_s)) << u"access_denied"_s;
    QTest::newRow("another failure shows its text")
        << std::make_exception_ptr(AppException(u"no network"_s)) << u"no network"_s;
}

void TestSettingsPage::signingInHereShowsProgressAndFailures() {
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, errorText);
    open();
    m_signIn->account = account(u"lee@example.com"_s);
    m_signIn->authenticateFailure = failure;
    // Holds the sign-in open until release(), so that the loading state lasts long enough to be
    // checked and photographed.
    m_signIn->holdAuthentication = true;
    OutputCapture output;
    auto* button = find<GoogleSignInBrandButton>(u"googleSignInButton"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(button->isLoading());
    QVERIFY(m_harness->shoot(u"settings-signing-in"_s));
    // Pressing again while it loads starts nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_signIn->authenticateCount, 1);
    m_signIn->release();
    QTRY_VERIFY(!button->isLoading());
    // Initialization counts as done even when the sign-in after it fails, so this holds for each
    // row.
    QCOMPARE(m_signIn->initializeCount, 1);
    QVERIFY(m_harness->container().googleSignInInitializedProvider.value());
    if (errorText.isEmpty()) {
        QCOMPARE(m_harness->container().googleAccountProvider.value()->email, u"lee@example.com"_s);
        QVERIFY(find(u"signOutButton"_s)->isVisible());
    } else {
        QVERIFY(!m_harness->container().googleAccountProvider.value());
        QVERIFY(find(u"signInError"_s)->isVisible());
        QCOMPARE(find<QLabel>(u"signInError"_s)->text(), errorText);
        // The next attempt starts without the old error.
        m_signIn->holdAuthentication = true;
        // The error has to vanish as soon as the new attempt starts, so it is checked while the
        // button is still loading.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->isLoading());
        QVERIFY(!find(u"signInError"_s)->isVisible());
        m_signIn->release();
        QTRY_VERIFY(!button->isLoading());
    }
    // Failures on this screen belong on the line under the button. They go neither to the log
    // under the account menu's tag nor to the snackbar.
    QVERIFY(!output.text().contains(u"[AccountMenu]"_s));
    QCOMPARE(snackbarMessage(), QString());
}

void TestSettingsPage::aClientFileProblemIsToldOnceOnTheSignInLine() {
    open();
    const QString problem =
        u"Googleのクライアント設定ファイル（google-oauth-client.json）を使えません: JSONとして読めません"_s;
    // The page from open() was built before the problem existed, so two more pages are pushed: the
    // first has to report it, the second has to stay silent.
    m_signIn->setupProblem = problem;
    auto* first = new SettingsPage(m_harness->container());
    auto firstClosed = m_harness->navigator().push(first);
    auto* line = first->findChild<QLabel*>(u"signInError"_s);
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(line->text(), problem);
    QVERIFY(m_harness->shoot(u"settings-client-file-problem"_s));

    auto* second = new SettingsPage(m_harness->container());
    auto secondClosed = m_harness->navigator().push(second);
    QTRY_VERIFY(second->isVisible());
    QVERIFY(!second->findChild<QLabel*>(u"signInError"_s)->isVisible());
}

void TestSettingsPage::signingOutHere() {
    open();
    m_harness->container().googleAccountProvider.set(account(u"max@example.com"_s));
    auto* button = find<kit::Button>(u"signOutButton"_s);
    QCOMPARE(button->text(), u"ログアウト"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!m_harness->container().googleAccountProvider.value());
    QCOMPARE(m_signIn->signOutCount, 1);
    QVERIFY(find(u"googleSignInButton"_s)->isVisible());
    QVERIFY(!find<GoogleSignInBrandButton>(u"googleSignInButton"_s)->isLoading());

    // A keychain that keeps the stored sign-in is told, and the account stays.
    m_harness->container().googleAccountProvider.set(account(u"max@example.com"_s));
    // The failure is scripted only after the first sign-out has succeeded, so both outcomes run on
    // one page. The count of 2 below shows that the second click did reach the sign-in service.
    m_signIn->signOutFailure =
        std::make_exception_ptr(GoogleSignInException(u"signOutIncomplete"_s, u"削除できません"_s));
    QTest::mouseClick(find<kit::Button>(u"signOutButton"_s), Qt::LeftButton);
    QTRY_COMPARE(snackbarMessage(), u"ログアウトに失敗しました\n削除できません"_s);
    QVERIFY(m_harness->shoot(u"settings-sign-out-refused"_s));
    m_harness->window().resize(360, 640);
    QVERIFY(m_harness->shoot(u"settings-sign-out-refused-360"_s));
    QCOMPARE(m_signIn->signOutCount, 2);
    QVERIFY(m_harness->container().googleAccountProvider.value().has_value());
    // The button must become usable again after a refusal, or the user could not retry.
    QTRY_VERIFY(find(u"signOutButton"_s)->isEnabled());
}

void TestSettingsPage::aLongAddressWrapsAndTheButtonsStayInsideTheCardsAtThreeHundredSixty() {
    open();
    m_harness->container().googleAccountProvider.set(account(u"yamada.taro.vocabulary.learner@example.co.jp"_s));
    m_harness->window().resize(360, 640);
    auto* button = find<kit::Button>(u"signOutButton"_s);
    QTRY_VERIFY(button->isVisible());
    // Handles pending layout requests at once, so that the positions measured below are those of
    // the narrow window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(m_harness->shoot(u"settings-long-address-360"_s));
    // Every control of the account card and the data rows lies inside its card with room to spare.
    const QStringList names = {u"signOutButton"_s, u"deleteSessionButton"_s};
    for (const QString& name : names) {
        for (QWidget* control : m_page->findChildren<QWidget*>(name)) {
            if (!control->isVisible()) continue;
            // Climbs from the control to the nearest card around it. Reaching the top without
            // finding one leaves null, which fails the check.
            QWidget* card = control->parentWidget();
            while (card && !qobject_cast<kit::Card*>(card)) card = card->parentWidget();
            QVERIFY(card);
            // QRect::right() is the last pixel inside, that is x + width - 1. In a card 328 wide a
            // control may end at pixel 316 at the latest, which leaves 11 free pixels, 317 to 327.
            const QRect inCard(control->mapTo(card, QPoint(0, 0)), control->size());
            QVERIFY2(inCard.right() <= card->width() - 12,
                     qPrintable(u"%1 ends at %2 of %3"_s.arg(name).arg(inCard.right()).arg(card->width())));
            // In a window 360 wide the last visible pixel is 359, hence the strict comparison.
            const QRect inWindow(card->mapTo(&m_harness->window(), QPoint(0, 0)), card->size());
            QVERIFY2(inWindow.right() < 360, qPrintable(u"card ends at %1"_s.arg(inWindow.right())));
        }
    }
    // The accessible name must still hold the end of the address, whatever the label does with it
    // on screen.
    QVERIFY(find<QLabel>(u"signedInEmail"_s)->accessibleName().endsWith(u"learner@example.co.jp"_s));
}

void TestSettingsPage::theFaqOpensToItsAnswer() {
    open();
    auto* faq = find<kit::ExpandablePanel>(u"faqPanel"_s);
    QCOMPARE(faq->title(), u"Q. なぜ Google ログインが必要ですか？"_s);
    QVERIFY(!faq->isExpanded());
    // The panel opens by a click on its header, and the answer is polled for because it need not
    // be visible at once.
    QTest::mouseClick(faq->header(), Qt::LeftButton);
    QTRY_VERIFY(find(u"faqAnswer"_s)->isVisible());
    QVERIFY(find<QLabel>(u"faqAnswer"_s)->text().startsWith(u"A. ブラウザで「リンクを知っている全員が閲覧可」"_s));
    QVERIFY(find<QLabel>(u"faqAnswer"_s)->text().endsWith(u"（API キーだけの匿名アクセスは行っていません。）"_s));
}

void TestSettingsPage::theUpdateNoticeAppearsOnlyForANewerVersion_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("forced");
    // The rows assume that the build's own version is 1.1.0, as does the text v1.1.0 expected
    // below. When that version is raised, these numbers have to move with it.
    QTest::newRow("the same version shows nothing") << releasePage(u"1.1.0"_s) << QString() << false;
    QTest::newRow("a page without the tags shows nothing") << QByteArray("<html></html>") << QString() << false;
    QTest::newRow("a newer version offers the update")
        << releasePage(u"1.2.0"_s) << u"アップデートが利用可能です"_s << false;
    // The latest version alone does not force an update. It is forced because the minimum 1.1.1
    // lies above the running 1.1.0.
    QTest::newRow("a minimum above the running version demands it")
        << releasePage(u"2.0.0"_s, u"1.1.1"_s) << u"必須アップデートがあります"_s << true;
}

void TestSettingsPage::theUpdateNoticeAppearsOnlyForANewerVersion() {
    QFETCH(QByteArray, page);
    QFETCH(QString, title);
    QFETCH(bool, forced);
    UpdateHarness harness(page);
    harness.navigator->setHome(new QWidget);
    auto* settings = new SettingsPage(*harness.container);
    auto closed = harness.navigator->push(settings);
    // Waits for the request, then for the result, then for one turn of the event loop. Without
    // this, the rows that expect no notice would pass simply by looking too early.
    QTRY_COMPARE(harness.web.releasePageRequests, 1);
    QTRY_VERIFY(harness.container->updateInfoProvider.status() !=
                AsyncValue<std::optional<UpdateInfo>>::Status::loading);
    QCoreApplication::processEvents();
    auto* notice = settings->findChild<QWidget*>(u"updateNotice"_s);
    if (title.isEmpty()) {
        QVERIFY(!notice);
        return;
    }
    QVERIFY(notice);
    QCOMPARE(notice->findChild<QLabel*>(u"updateNoticeTitle"_s)->text(), title);
    QCOMPARE(notice->property("forced").toBool(), forced);
    const QString latest = forced ? u"2.0.0"_s : u"1.2.0"_s;
    QCOMPARE(notice->findChild<QLabel*>(u"updateNoticeVersions"_s)->text(), u"v1.1.0 → v"_s + latest);

    QTest::mouseClick(notice->findChild<QAbstractButton*>(u"updateDownloadButton"_s), Qt::LeftButton);
    // Each click is awaited before the next, so last() is known to belong to the button just
    // pressed.
    QTRY_COMPARE(harness.fake.urls->opened.size(), 1);
    QCOMPARE(harness.fake.urls->opened.last(), QUrl(u"https://example.com/mivora.dmg"_s));
    QTest::mouseClick(notice->findChild<QAbstractButton*>(u"updateReleaseNotesButton"_s), Qt::LeftButton);
    QTRY_COMPARE(harness.fake.urls->opened.size(), 2);
    QCOMPARE(harness.fake.urls->opened.last(),
             harness.web.baseUrl().resolved(QUrl(u"/static/changelog-mivora.html"_s)));

    // A second settings screen reuses the one check of this run.
    auto* second = new SettingsPage(*harness.container);
    auto closedSecond = harness.navigator->push(second);
    // Checked without polling: the result is already in the container, so the notice has to be
    // there as soon as the page is built.
    QVERIFY(second->findChild<QWidget*>(u"updateNotice"_s));
    QCOMPARE(harness.web.releasePageRequests, 1);
    harness.navigator->pop();

    QVERIFY(shots::save(harness.window, forced ? u"settings-update-forced"_s : u"settings-update-available"_s));
}

void TestSettingsPage::theDownloadButtonOpensOnlyAWebPage_data() {
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<bool>("opened");
    // The address comes from the fetched page, so the page's word is not enough: it is opened only
    // if its scheme is one for the web. Of these rows only the https one expects the download to
    // open.
    QTest::newRow("an https download is opened") << u"https://example.com/mivora.dmg"_s << true;
    QTest::newRow("a local file is not opened") << u"file:///Applications/Mivora.app"_s << false;
    QTest::newRow("script is not run") << u"javascript:alert(1)"_s << false;
    QTest::newRow("an ftp address is not opened") << u"ftp://example.com/mivora.dmg"_s << false;
}

void TestSettingsPage::theDownloadButtonOpensOnlyAWebPage() {
    QFETCH(QString, downloadUrl);
    QFETCH(bool, opened);
    // Version 1.2.0 is above the running one, so the notice with its download button appears in
    // each row.
    UpdateHarness harness(releasePage(u"1.2.0"_s, {}, downloadUrl));
    harness.navigator->setHome(new QWidget);
    auto* settings = new SettingsPage(*harness.container);
    auto closed = harness.navigator->push(settings);
    QTRY_VERIFY(settings->findChild<QWidget*>(u"updateNotice"_s));
    auto* notice = settings->findChild<QWidget*>(u"updateNotice"_s);

    // The release notes button opens a web page either way, so its arrival marks that the download click is over.
    QTest::mouseClick(notice->findChild<QAbstractButton*>(u"updateDownloadButton"_s), Qt::LeftButton);
    QTest::mouseClick(notice->findChild<QAbstractButton*>(u"updateReleaseNotesButton"_s), Qt::LeftButton);
    const QUrl releaseNotes = harness.web.baseUrl().resolved(QUrl(u"/static/changelog-mivora.html"_s));
    QTRY_COMPARE(harness.fake.urls->opened.size(), opened ? 2 : 1);
    // One more turn of the event loop, so that an address opened late would still show up in the
    // exact comparison below.
    QCoreApplication::processEvents();
    const QList<QUrl> expected = opened ? QList<QUrl>({QUrl(downloadUrl), releaseNotes}) : QList<QUrl>({releaseNotes});
    QCOMPARE(harness.fake.urls->opened, expected);
}

void TestSettingsPage::theDictionaryRowOpensTheLinkSettings() {
    open();
    auto* row = find<QAbstractButton>(u"dictLinkSettingsRow"_s);
    QVERIFY(row);
    QCOMPARE(row->accessibleName(), u"外部辞書の設定"_s);
    QCOMPARE(row->accessibleDescription(), u"検索結果に表示する外部辞書リンクのON/OFFや並び順を変更します。"_s);
    QTest::mouseClick(row, Qt::LeftButton);
    // Home, settings and the link settings make 3.
    QTRY_COMPARE(m_harness->navigator().depth(), 3);
    QVERIFY(qobject_cast<DictLinkSettingsPage*>(m_harness->navigator().top()));
}

void TestSettingsPage::theAboutRowShowsTheVersionTheFoldersAndTheLicences() {
    open();
    auto* row = find<QAbstractButton>(u"aboutRow"_s);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    QTRY_COMPARE(m_harness->navigator().depth(), 3);
    auto* about = qobject_cast<AboutPage*>(m_harness->navigator().top());
    QVERIFY(about);
    QCOMPARE(about->findChild<QLabel*>(u"aboutVersion"_s)->text(),
             u"バージョン "_s + m_harness->container().settings().appVersion);
    // Both paths are compared with what the classes themselves report, so the page cannot drift
    // away from the files really used.
    QCOMPARE(about->findChild<QLabel*>(u"aboutPreferencesFile"_s)->text(), SqliteKeyValueStore::defaultFilePath());
    QCOMPARE(about->findChild<QLabel*>(u"aboutOAuthClientFile"_s)->text(), GoogleOAuthClientFile::defaultFilePath());
    for (const QString& library :
         {u"Qt 6"_s, u"QCoro"_s, u"QtKeychain"_s, u"nlohmann/json"_s, u"simdjson"_s, u"libcsv"_s, u"QuaZip"_s,
          u"Zstandard (zstd)"_s, u"Gumbo"_s, u"EDICT（© Electronic Dictionary Research and Development Group）"_s,
          u"OpenCC"_s, u"MeCab"_s}) {
        // Each notice is found by a name made of a prefix and the library's title, so a title
        // changed on the page has to be changed in this list too.
        auto* notice = about->findChild<QWidget*>(u"licence:"_s + library);
        QVERIFY2(notice, qPrintable(library));
        QVERIFY(notice->accessibleName().startsWith(library + u" — "_s));
    }
    QVERIFY(m_harness->shoot(u"about"_s));
}

// Supplies main() with an application object and runs the class. The generated moc code is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestSettingsPage)
#include "tst_SettingsPage.moc"
