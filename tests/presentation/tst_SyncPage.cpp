/*
 * Drives the sync screen through simulated mouse and keyboard input in a real window, while a fake
 * Sheets API, a scripted Google sign-in and the harness's fake clipboard and URL opener stand in
 * for the outside world. Most tests start with open(), register spreadsheets in m_api, act on
 * controls found by object name, and then wait with the QTRY macros until the labels, the page's
 * logic or the stores show the result. One test enters from the settings screen and sets up its
 * own harness instead. State lives in the test object for the length of one test or data row, and
 * cleanup() takes it down in a fixed order. Several tests also check geometry, focus order or what
 * survives when the screen is closed in the middle of some work.
 */
#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SavedUrlsStore.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/SavedUrlsPage.h"
#include "presentation/SettingsPage.h"
#include "presentation/SyncPage.h"
#include "presentation/kit/BottomSheet.h"
#include "presentation/kit/ExpandablePanel.h"
#include "presentation/kit/SegmentedButton.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/ColumnMappingDialog.h"
#include "presentation/shared/GoogleSignInBrandButton.h"
#include "support/FakeSheetsApi.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/ScriptedGoogleSignIn.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// open() hands this to the page as the accepted host, while sheetUrl() and several test rows spell
// the same host out. Changing one without the others makes valid addresses fail the page's check.
const QString docsHost = u"docs.google.com"_s;

// The id goes in unescaped and must equal the key given to FakeSheetsApi::addSpreadsheet(),
// because that is how a typed address reaches its fake spreadsheet. For "book" the path becomes
// /spreadsheets/d/book/edit.
QString sheetUrl(const QString& id) {
    return u"https://docs.google.com/spreadsheets/d/"_s + id + u"/edit"_s;
}

// Serves both as the account already signed in and as the one the scripted sign-in delivers. Tests
// compare the sign-in note with this email literally, so a change here has to be repeated there.
GoogleAccount aiko() {
    return GoogleAccount{.displayName = u"田中 愛子"_s,
                         .email = u"aiko.tanaka@example.com"_s,
                         .id = u"1001"_s,
                         .idToken = u"id-token"_s};
}

// The first row is a header the import recognizes, so a sheet built from this is imported without
// the column dialog. Three data rows follow, which is the 3 that closingTheScreenDuringAnImport()
// expects in the dictionary. The last row has an empty memo cell.
const QList<QStringList> standardWords = {
    {u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s},
    {u"鍋"_s, u"锅"_s, u"台所で使う深い鍋。火鍋（huǒguō）の「锅」と同じ字。"_s, u"台所//HSK4"_s},
    {u"暑い"_s, u"热"_s, u"気温が高いとき。"_s, u"天気"_s},
    {u"図書館"_s, u"图书馆"_s, QString(), u"場所"_s},
};

// Gives a time in March 2025: at(7, 9, 5) is shown by the picker as 2025/03/07 09:05. The result
// is dereferenced directly, so the arguments have to form a real date and time.
LocalDateTime at(int day, int hour, int minute) {
    return *LocalDateTime::fromFields(2025, 3, day, hour, minute);
}

}  // namespace

// Qt Test runs the private slots as tests, once per row where a matching _data slot exists, and
// calls cleanup() after each run. The helpers sit in the plain private section so that they are
// not taken for tests.
class TestSyncPage : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test and redirects QStandardPaths to test locations, which keeps
    // the tests away from the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void opensWithBothPanelsClosedAndTheInitialTexts();
    void panelHeadersToggleTheirPanels();
    void urlFieldChecksTheAddressAsTyped_data();
    void urlFieldChecksTheAddressAsTyped();
    void pasteClearAndAutomaticSaving();
    void loadingTheSheetList_data();
    void loadingTheSheetList();
    void theErrorDetailDialogShowsSelectableTextAndCloses_data();
    void theErrorDetailDialogShowsSelectableTextAndCloses();
    void signingInFromTheBannerRemovesItAndAsksToLoadAgain();
    void choosingOneSheetShowsThePreviewButtonAndItsTable();
    void thePreviewTableSharesItsWidthAndShowsLongCellsWhole_data();
    void thePreviewTableSharesItsWidthAndShowsLongCellsWhole();
    void importingANonStandardSheetAsksForTheColumns_data();
    void importingANonStandardSheetAsksForTheColumns();
    void closingTheScreenDuringAnImport_data();
    void closingTheScreenDuringAnImport();
    void exportShowsTheResultLinkWhichCopiesAndOpens_data();
    void exportShowsTheResultLinkWhichCopiesAndOpens();
    void thePickerListsSavedUrlsAndFillsTheField();
    void thePickerOpensTheSavedUrlsScreen();
    void backKeysLeaveTheScreen_data();
    void backKeysLeaveTheScreen();
    void backKeysCloseThePickerFirst_data();
    void backKeysCloseThePickerFirst();
    void tabMovesThroughTheControlsInVisualOrder();
    void enterAndSpaceActivateTheFocusedControl();
    void theSettingsRowOpensTheScreenAndCountsImportsOnReturn();
    void shots_data();
    void shots();

private:
    void open(QSize windowSize = QSize(1280, 800), bool signedIn = true);
    // Searches below the page at any depth and yields null once the page has been destroyed.
    // Dialogs and bottom sheets are looked up from the window instead, so this helper is not the
    // way to reach them.
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }
    // Gives null when the panel is not found, which click() then reports as a failure instead of
    // crashing on it.
    QAbstractButton* panelHeader(const QString& panel) const {
        auto* expandable = find<kit::ExpandablePanel>(panel);
        return expandable ? expandable->header() : nullptr;
    }
    void click(QWidget* widget);
    void typeUrl(const QString& field, const QString& text);
    void loadSheets(const QString& id);
    // A missing label reads as an empty string. Comparing with an empty text therefore cannot tell
    // a blank label from an absent one; shown() answers that question.
    QString labelText(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    // isVisible() also depends on the ancestors, so a control inside a closed panel counts as not
    // shown. A control that is merely scrolled out of view still counts as shown.
    bool shown(const QString& name) const {
        QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    QDialog* topDialog(const QString& name) const;
    kit::BottomSheet* openPicker(const QString& field);
    void saveUrls(const SavedSyncUrlList& records);
    // The screen as it stands once earlier messages have gone, after checking that no control reaches past
    // the window's right edge.
    bool shoot(const QString& name);

    // The API is declared before the harness so that plain member destruction, which runs in
    // reverse, also ends the harness first. cleanup() follows the same order.
    std::unique_ptr<FakeSheetsApi> m_api;
    std::unique_ptr<ScreenHarness> m_harness;
    // Not owned: the object belongs to the platform services in the harness's container and dies
    // with them, so cleanup() sets this back to null after the harness is gone.
    ScriptedGoogleSignIn* m_signIn = nullptr;
    // Turns null by itself when the navigator destroys the page. Tests wait for that null to prove
    // that the screen was really left and not just covered or hidden.
    QPointer<SyncPage> m_page;
};

void TestSyncPage::cleanup() {
    // The harness goes first, because its page may still have requests open to the API. Pending
    // events then run while the API still exists, and only after that is the API destroyed.
    m_harness.reset();
    QCoreApplication::processEvents();
    m_api.reset();
    m_signIn = nullptr;
}

// Builds the whole environment and leaves the sync page visible in an active window. Tests add
// their spreadsheets afterwards, which works because the page asks for them only when a load or an
// import is started.
void TestSyncPage::open(QSize windowSize, bool signedIn) {
    // The API has to exist before the harness, since its root URL goes into the settings from
    // which the harness is constructed.
    m_api = std::make_unique<FakeSheetsApi>();
    AppSettings settings = AppSettings::fromBuild();
    settings.googleDocsHost = docsHost;
    settings.sheetsApiRoot = m_api->rootUrl();
    m_harness = std::make_unique<ScreenHarness>(windowSize, settings);
    auto signIn = std::make_unique<ScriptedGoogleSignIn>();
    // The raw pointer is taken before the move below empties the unique_ptr, so that tests can go
    // on steering the sign-in. Replacing the service must also come before the page is created
    // from this container.
    m_signIn = signIn.get();
    // Set even when the test starts signed out, because those tests sign in through the banner and
    // expect this account to come back.
    m_signIn->account = aiko();
    m_harness->container().platform().googleSignIn = std::move(signIn);
    // Being signed in takes both parts: the sign-in service has to report the account, and the
    // provider that the page watches has to hold it.
    if (signedIn) {
        m_signIn->signedIn = aiko();
        m_harness->container().googleAccountProvider.set(aiko());
    }
    // An empty widget forms the bottom of the stack. With the sync page on top the depth is 2, and
    // the tests that go back expect 1.
    m_harness->setHome(new QWidget);
    m_page = new SyncPage(m_harness->container());
    m_harness->navigator().push(m_page);
    QTRY_VERIFY(m_page->isVisible());
    // Focus changes, and with them the saving on leaving a field, happen only in the active window.
    m_harness->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
}

// A failed check records the failure and returns from this helper alone, so the calling test
// carries on without the click having happened. The null check comes first because the checks
// after it dereference the widget. Demanding a visible and enabled widget matters, as a simulated
// click on a disabled button would simply do nothing.
void TestSyncPage::click(QWidget* widget) {
    QVERIFY(widget);
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
    QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Selecting the old text first makes the typed characters replace it. The page sees the address
// grow one character at a time, as with a real user. An empty text types nothing and so leaves the
// field as it was, which suits the empty row of the address test because the field starts out
// empty.
void TestSyncPage::typeUrl(const QString& field, const QString& text) {
    auto* edit = find<QLineEdit>(field);
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Returns when loading has ended, whether it worked or not. Callers go on to wait for the control
// they expect, such as the sheet list after a success or the sign-in banner without an account.
void TestSyncPage::loadSheets(const QString& id) {
    // The header toggles, so clicking it while the panel is open would close the panel and hide
    // the field needed next.
    if (!m_page->logic().isImportPanelOpen()) click(panelHeader(u"importPanel"_s));
    typeUrl(u"importUrl"_s, sheetUrl(id));
    click(find(u"loadSheets"_s));
    QTRY_VERIFY(!m_page->logic().isLoadingSheets());
}

// Skips hidden dialogs, so a closed dialog that has not been destroyed yet does not count. Null
// therefore means that no dialog of this name is on screen, which is what the tests wait for after
// closing one.
QDialog* TestSyncPage::topDialog(const QString& name) const {
    for (QDialog* dialog : m_harness->window().findChildren<QDialog*>(name))
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

// Derives the button from the field's name, so "importUrl" leads to "importUrlPicker", and first
// opens the panel holding that field if it is shut.
kit::BottomSheet* TestSyncPage::openPicker(const QString& field) {
    if (field == u"importUrl"_s && !m_page->logic().isImportPanelOpen()) click(panelHeader(u"importPanel"_s));
    if (field == u"exportUrl"_s && !m_page->logic().isExportPanelOpen()) click(panelHeader(u"exportPanel"_s));
    click(find(field + u"Picker"_s));
    kit::BottomSheet* sheet = nullptr;
    // On failure QTRY_VERIFY executes a plain return, which does not compile in a function that
    // returns a pointer; the lambda takes that return instead. After a timeout the failure is
    // recorded and the caller receives whatever was found last, possibly null.
    [&] { QTRY_VERIFY((sheet = m_harness->window().findChild<kit::BottomSheet*>()) && sheet->isVisible()); }();
    return sheet;
}

// Waits for one record to be stored before adding the next, so the records go in one after another
// in the order given.
void TestSyncPage::saveUrls(const SavedSyncUrlList& records) {
    for (const SavedSyncUrl& record : records)
        testing::waitFor(m_harness->container().savedUrlsProvider.read().add(record));
}

bool TestSyncPage::shoot(const QString& name) {
    // A message left over from an earlier step would otherwise appear in the picture, depending on
    // how fast the test ran.
    kit::clearSnackbars(m_page);
    QCoreApplication::processEvents();
    const int right = m_page->width();
    for (QWidget* widget : m_page->findChildren<QWidget*>()) {
        // Only what can take the focus is measured; plain labels are passed over.
        if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus) continue;
        // A scroll area keeps its contents in a viewport, so the grandparent of a direct content
        // widget is the scroll area itself. Deeper descendants are still measured, which is why
        // the controls inside the page's own scroll area do not escape the check.
        if (widget->parentWidget() && qobject_cast<QAbstractScrollArea*>(widget->parentWidget()->parentWidget()))
            continue;  // the inside of a scrolling table moves under its frame
        // This is the first x beyond the widget. In a page 360 wide, a control at 300 with a width
        // of 60 gives 360 and passes, while a width of 61 gives 361 and fails.
        const int edge = widget->mapTo(m_page, QPoint(widget->width(), 0)).x();
        if (edge > right) {
            qWarning("%s reaches %d of %d", qPrintable(widget->objectName()), edge, right);
            return false;
        }
    }
    return m_harness->shoot(name);
}

void TestSyncPage::opensWithBothPanelsClosedAndTheInitialTexts() {
    open();
    QVERIFY(!find<kit::ExpandablePanel>(u"importPanel"_s)->isExpanded());
    QVERIFY(!find<kit::ExpandablePanel>(u"exportPanel"_s)->isExpanded());
    QCOMPARE(find<kit::ExpandablePanel>(u"importPanel"_s)->summary(), u"タップしてURL・シート・プレビューを設定"_s);
    QCOMPARE(find<kit::ExpandablePanel>(u"exportPanel"_s)->summary(), u"タップして書き出し先・方式を設定"_s);
    QCOMPARE(labelText(u"syncStatus"_s), u"状態: 未同期"_s);
    QCOMPARE(labelText(u"signInNote"_s), u"ログイン中: aiko.tanaka@example.com"_s);
    QVERIFY(!shown(u"resultUrlRow"_s));
    QVERIFY(!shown(u"sheetListLoadingStrip"_s));
    // Signs out behind the page's back, by changing the provider alone. Both labels have to follow
    // without any action on the screen itself.
    m_harness->container().googleAccountProvider.set(std::nullopt);
    QTRY_COMPARE(labelText(u"signInNote"_s),
                 u"シートの取り込み・書き出しには、右上のアカウントアイコンから Google にサインインしてください。"_s);
    QTRY_COMPARE(labelText(u"syncStatus"_s), u"状態: サインアウトしました"_s);
}

void TestSyncPage::panelHeadersToggleTheirPanels() {
    open();
    click(panelHeader(u"importPanel"_s));
    QTRY_VERIFY(m_page->logic().isImportPanelOpen());
    QTRY_VERIFY(shown(u"importUrl"_s));
    QCOMPARE(find<kit::ExpandablePanel>(u"importPanel"_s)->summary(), u"スプレッドシートから単語を取り込みます"_s);
    click(panelHeader(u"exportPanel"_s));
    QTRY_VERIFY(shown(u"exportModeAddSheet"_s));
    QVERIFY(shown(u"importUrl"_s));  // both may be open at once
    // Both proposed names spell out 7 March 2025, here as yy/MM/dd and further down as yyyyMMdd.
    // The literals tie this test to the date the screen sees in the harness.
    QCOMPARE(find<QLineEdit>(u"newSheetName"_s)->text(), u"25/03/07"_s);
    click(find(u"exportModeNewSpreadsheet"_s));
    QTRY_VERIFY(shown(u"newSpreadsheetTitle"_s));
    QVERIFY(!shown(u"exportUrl"_s));
    QCOMPARE(find<QLineEdit>(u"newSpreadsheetTitle"_s)->text(), u"Mivora Export 20250307"_s);
    // A new spreadsheet needs no address, so the export can start at once. In the other mode the
    // button stays disabled until an address is entered, as
    // exportShowsTheResultLinkWhichCopiesAndOpens() checks.
    QVERIFY(find(u"runExport"_s)->isEnabled());
    click(panelHeader(u"importPanel"_s));
    QTRY_VERIFY(!m_page->logic().isImportPanelOpen());
    QTRY_VERIFY(!shown(u"importUrl"_s));
}

// The error and the ability to load are separate columns because they are not opposites: an empty
// field shows no error and still cannot load.
void TestSyncPage::urlFieldChecksTheAddressAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("showsError");
    QTest::addColumn<bool>("canLoad");
    QTest::newRow("an empty field shows no error and cannot load") << QString() << false << false;
    QTest::newRow("a spreadsheet address can load") << sheetUrl(u"book"_s) << false << true;
    QTest::newRow("a spreadsheet address without its edit part can load")
        << u"https://docs.google.com/spreadsheets/d/book"_s << false << true;
    QTest::newRow("a document of the same host is refused")
        << u"https://docs.google.com/document/d/abc/edit"_s << true << false;
    QTest::newRow("an address without a scheme is refused")
        << u"docs.google.com/spreadsheets/d/abc/edit"_s << true << false;
    QTest::newRow("another host is refused") << u"https://example.com/spreadsheets/d/abc"_s << true << false;
}

void TestSyncPage::urlFieldChecksTheAddressAsTyped() {
    QFETCH(QString, text);
    QFETCH(bool, showsError);
    QFETCH(bool, canLoad);
    open();
    click(panelHeader(u"importPanel"_s));
    typeUrl(u"importUrl"_s, text);
    QTRY_COMPARE(shown(u"importUrlError"_s), showsError);
    if (showsError) QCOMPARE(labelText(u"importUrlError"_s), u"Google スプレッドシートの URL 形式で入力してください"_s);
    QCOMPARE(find(u"loadSheets"_s)->isEnabled(), canLoad);
    // Paste and clear share one condition: an empty field offers to paste, a filled one to clear,
    // even if what it holds is not a valid address.
    QCOMPARE(shown(u"importUrlPaste"_s), text.isEmpty());
    QCOMPARE(shown(u"importUrlClear"_s), !text.isEmpty());
}

void TestSyncPage::pasteClearAndAutomaticSaving() {
    open();
    click(panelHeader(u"importPanel"_s));
    // The fake clipboard holds no text at this point, so the first attempt has to report a failure
    // in the status line and leave the field alone.
    click(find(u"importUrlPaste"_s));
    QTRY_COMPARE(labelText(u"syncStatus"_s), u"状態: 貼り付け失敗: クリップボードにテキストがありません"_s);

    // The spaces in front and the line break at the end must be trimmed on pasting, as the
    // comparison below expects the bare address.
    m_harness->fake.clipboard->texts.append(u"  "_s + sheetUrl(u"pasted"_s) + u"\n"_s);
    click(find(u"importUrlPaste"_s));
    QTRY_COMPARE(find<QLineEdit>(u"importUrl"_s)->text(), sheetUrl(u"pasted"_s));
    QCOMPARE(labelText(u"syncStatus"_s), u"状態: URLを貼り付けました"_s);
    QCOMPARE(find<QLineEdit>(u"importUrl"_s)->cursorPosition(), sheetUrl(u"pasted"_s).size());
    QCOMPARE(m_page->focusWidget(), find<QLineEdit>(u"importUrl"_s));
    SavedUrlsNotifier& saved = m_harness->container().savedUrlsProvider.read();
    QVERIFY(saved.state().isEmpty());  // pasting alone does not save

    // Leaving the field saves the new address under a placeholder title.
    find(u"importUrlClear"_s)->setFocus(Qt::TabFocusReason);
    // Moving the focus to the clear button is not a click, so the address is still in the field
    // when the save takes place. No sheet list was loaded, hence no title is known yet.
    QTRY_COMPARE(saved.state().size(), 1);
    QCOMPARE(saved.state().first().url(), sheetUrl(u"pasted"_s));
    QCOMPARE(saved.state().first().title(), u"（タイトル未取得）"_s);

    click(find(u"importUrlClear"_s));
    QTRY_COMPARE(find<QLineEdit>(u"importUrl"_s)->text(), QString());
    QVERIFY(shown(u"importUrlPaste"_s));
    QVERIFY(!find(u"loadSheets"_s)->isEnabled());
}

void TestSyncPage::loadingTheSheetList_data() {
    // The situation is used three times: as the spreadsheet's id, as the address typed, and, for
    // "signedOut", to open the page without an account.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("importStatus");
    QTest::addColumn<QString>("banner");
    // Also decides the tone expected of the snackbar: Error when true and Standard when false, as
    // for the spreadsheet without sheets.
    QTest::addColumn<bool>("bannerIsError");
    QTest::addColumn<bool>("offersSignIn");
    QTest::addColumn<QString>("snackbar");
    QTest::addColumn<bool>("detailDialog");
    QTest::newRow("three sheets are listed under the all-sheets choice")
        << u"book"_s << u"シート一覧を取得しました"_s << QString() << false << false << QString() << false;
    QTest::newRow("a spreadsheet without sheets shows a notice")
        << u"empty"_s << u"シートが見つかりませんでした"_s
        << u"このブックからシート名を取得できませんでした。共有設定（閲覧権限）と URL を確認してください。"_s << false
        << false << u"シート一覧が空です。共有範囲を確認してください。"_s << false;
    QTest::newRow("an uploaded Excel file asks for a conversion")
        << u"excel"_s << u"シート一覧取得失敗"_s << u"このファイルはGoogle スプレッドシート形式ではありません。"_s
        << true << false
        << u"Google スプレッドシートに変換してから共有URLを使用してください。詳細はダイアログを参照。"_s << true;
    QTest::newRow("a spreadsheet shared with others only fails with the detail")
        << u"private"_s << u"シート一覧取得失敗"_s << u"シート一覧を取得できませんでした。"_s << true << false
        << u"ログイン・ネットワーク・スプレッドシートの共有設定を確認してください。詳細はダイアログを参照。"_s << true;
    QTest::newRow("without a sign-in the banner offers one")
        << u"signedOut"_s << u"シート一覧取得を中断しました（Google 未ログイン）"_s
        << u"Google にサインインできていません。"_s << true << true
        << u"右上のアカウントアイコンから Google にサインインしてから、もう一度「シート一覧取得」を押してください。"_s
        << false;
}

void TestSyncPage::loadingTheSheetList() {
    QFETCH(QString, situation);
    QFETCH(QString, importStatus);
    QFETCH(QString, banner);
    QFETCH(bool, bannerIsError);
    QFETCH(bool, offersSignIn);
    QFETCH(QString, snackbar);
    QFETCH(bool, detailDialog);
    open(QSize(1280, 800), situation != u"signedOut"_s);
    m_api->addSpreadsheet(u"book"_s, {u"中国語 単語帳"_s,
                                      {FakeSheetsApi::textSheet(u"HSK4"_s, standardWords),
                                       FakeSheetsApi::textSheet(u"HSK5"_s, standardWords),
                                       FakeSheetsApi::textSheet(u"旅行"_s, standardWords)}});
    m_api->addSpreadsheet(u"empty"_s, {u"空のブック"_s, {}});
    // Of the two optional flags at the end, turning the first off gives an uploaded file that is
    // not a native spreadsheet, and turning the second off, as in the next entry, gives a
    // spreadsheet this account may not read.
    m_api->addSpreadsheet(u"excel"_s, {u"単語.xlsx"_s, {FakeSheetsApi::textSheet(u"Sheet1"_s, standardWords)}, false});
    m_api->addSpreadsheet(u"private"_s, {u"他人の表"_s, {}, true, false});
    m_api->addSpreadsheet(u"signedOut"_s, {u"中国語 単語帳"_s, {FakeSheetsApi::textSheet(u"HSK4"_s, standardWords)}});

    click(panelHeader(u"importPanel"_s));
    typeUrl(u"importUrl"_s, sheetUrl(situation));
    QElapsedTimer clock;
    // Started before the click, so the measured time covers the whole loading look. The check
    // further down asks for 440 ms, which leaves 10 ms of slack under the 450.
    clock.start();
    click(find(u"loadSheets"_s));
    // The loading look is checked right after the click because it is gone again in about half a
    // second.
    QTRY_VERIFY(shown(u"sheetListLoadingStrip"_s));
    QVERIFY(shown(u"sheetListLoading"_s));
    QVERIFY(!shown(u"loadSheets"_s));
    if (detailDialog) {
        QDialog* detail = nullptr;
        // The search is repeated on each retry and its result assigned inside the condition, so
        // the pointer holds the visible dialog once the wait succeeds. The extra parentheses mark
        // the assignment as intended.
        QTRY_VERIFY((detail = topDialog(u"errorDetailDialog"_s)));
        QVERIFY(!detail->findChild<QPlainTextEdit*>(u"errorDetailText"_s)->toPlainText().isEmpty());
        click(detail->findChild<QAbstractButton*>(u"errorDetailClose"_s));
        QTRY_VERIFY(!topDialog(u"errorDetailDialog"_s));
    }
    QTRY_VERIFY(shown(u"loadSheets"_s));
    QVERIFY(!shown(u"sheetListLoadingStrip"_s));
    // The loading look stays up for 450 ms even when the answer comes at once.
    QVERIFY2(clock.elapsed() >= 440, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(labelText(u"importStatus"_s), importStatus);
    QCOMPARE(shown(u"importBanner"_s), !banner.isEmpty());
    if (!banner.isEmpty()) {
        QCOMPARE(labelText(u"importBannerText"_s), banner);
        QCOMPARE(find(u"importBanner"_s)->property("bannerIsError").toBool(), bannerIsError);
        QCOMPARE(shown(u"importBannerSignIn"_s), offersSignIn);
    }
    kit::Snackbar* bar = kit::Snackbar::find(m_page);
    if (snackbar.isEmpty()) {
        // Either no snackbar was ever created or one exists but is idle; both count as silence.
        QVERIFY(!bar || !bar->isShowingMessage());
    } else {
        QVERIFY(bar);
        QCOMPARE(bar->message(), snackbar);
        QCOMPARE(bar->tone(), bannerIsError ? kit::SnackbarTone::Error : kit::SnackbarTone::Standard);
    }

    // Only "book" has sheets that can be read, so the list and the import button have to stay away
    // in all other situations.
    const bool listed = situation == u"book"_s;
    QCOMPARE(shown(u"sheetSelect"_s), listed);
    QCOMPARE(shown(u"confirmImport"_s), listed);
    if (listed) {
        // The choice of all sheets occupies index 0, which moves each sheet up by one: HSK4 is at
        // 1 and 旅行 at 3. Other tests rely on this when they select index 1 for the first sheet.
        auto* select = find<QComboBox>(u"sheetSelect"_s);
        QStringList items;
        for (int i = 0; i < select->count(); ++i) items.append(select->itemText(i));
        QCOMPARE(items, (QStringList{u"（全シート）"_s, u"HSK4"_s, u"HSK5"_s, u"旅行"_s}));
        QCOMPARE(select->currentText(), u"（全シート）"_s);
        QVERIFY(shown(u"importStrategy"_s));
        QVERIFY(shown(u"conflictMode"_s));
        // A preview covers a single sheet, so its button stays hidden while all sheets are chosen.
        QVERIFY(!shown(u"previewImport"_s));
        // The loaded spreadsheet was saved with its title.
        QTRY_COMPARE(m_harness->container().savedUrlsProvider.read().state().size(), 1);
        QCOMPARE(m_harness->container().savedUrlsProvider.read().state().first().title(), u"中国語 単語帳"_s);
    }
}

void TestSyncPage::theErrorDetailDialogShowsSelectableTextAndCloses_data() {
    QTest::addColumn<QString>("closedBy");
    QTest::newRow("Escape closes it") << u"escape"_s;
    QTest::newRow("its button closes it") << u"button"_s;
    QTest::newRow("a tap outside it closes it") << u"outside"_s;
}

void TestSyncPage::theErrorDetailDialogShowsSelectableTextAndCloses() {
    QFETCH(QString, closedBy);
    open();
    m_api->addSpreadsheet(u"private"_s, {u"他人の表"_s, {}, true, false});
    click(panelHeader(u"importPanel"_s));
    typeUrl(u"importUrl"_s, sheetUrl(u"private"_s));
    click(find(u"loadSheets"_s));
    QDialog* detail = nullptr;
    QTRY_VERIFY((detail = topDialog(u"errorDetailDialog"_s)));
    auto* text = detail->findChild<QPlainTextEdit*>(u"errorDetailText"_s);
    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    QVERIFY(text->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QVERIFY(detail->findChild<QLabel*>() && detail->findChildren<QLabel*>().first()->text() == u"エラー詳細"_s);
    if (closedBy == u"escape"_s) {
        QTest::keyClick(detail, Qt::Key_Escape);
    } else if (closedBy == u"button"_s) {
        click(detail->findChild<QWidget*>(u"errorDetailClose"_s));
    } else {
        QWidget* scrim = m_harness->window().findChild<QWidget*>(u"dialogScrim"_s);
        QVERIFY(scrim && scrim->isVisible());
        // Lies near the window's corner. The check after it makes sure the dialog does not cover
        // this point, since a click inside the dialog would say nothing about tapping outside.
        const QPoint corner(8, 8);
        QVERIFY(!detail->geometry().contains(corner));
        QTest::mouseClick(scrim, Qt::LeftButton, {}, corner);
    }
    QTRY_VERIFY(!topDialog(u"errorDetailDialog"_s));
    QTRY_VERIFY(!m_page->logic().isLoadingSheets());
    QVERIFY(m_page->isVisible());  // the dialog closed, not the screen
}

void TestSyncPage::signingInFromTheBannerRemovesItAndAsksToLoadAgain() {
    open(QSize(1280, 800), false);
    m_api->addSpreadsheet(u"book"_s, {u"中国語 単語帳"_s, {FakeSheetsApi::textSheet(u"HSK4"_s, standardWords)}});
    loadSheets(u"book"_s);
    QTRY_VERIFY(shown(u"importBannerSignIn"_s));
    // Keeps the sign-in pending until release(), so that the button's loading state can be
    // observed; otherwise the answer could arrive before the check.
    m_signIn->holdAuthentication = true;
    click(find(u"importBannerSignIn"_s));
    QTRY_VERIFY(find<GoogleSignInBrandButton>(u"importBannerSignIn"_s)->isLoading());
    m_signIn->release();
    QTRY_VERIFY(!shown(u"importBanner"_s));
    QCOMPARE(labelText(u"syncStatus"_s), u"状態: Googleログイン完了 — 再度「シート一覧取得」を押してください。"_s);
    QCOMPARE(labelText(u"signInNote"_s), u"ログイン中: aiko.tanaka@example.com"_s);
    QVERIFY(!shown(u"sheetSelect"_s));  // not loaded by itself
}

void TestSyncPage::choosingOneSheetShowsThePreviewButtonAndItsTable() {
    open();
    // The header has an empty name in the middle, the first data row is too short and the second
    // too long. The header sets the three columns, so 余分 in the fourth cell is left out of the
    // table and the missing cells stay blank.
    const QList<QStringList> ragged = {
        {u"単語"_s, QString(), u"意味"_s},
        {u"  鍋  "_s},
        {u"暑い"_s, u"热"_s, u"気温が高い"_s, u"余分"_s},
    };
    m_api->addSpreadsheet(u"one"_s, {u"一枚"_s, {FakeSheetsApi::textSheet(u"語彙"_s, ragged)}});
    loadSheets(u"one"_s);
    QTRY_VERIFY(shown(u"sheetSelect"_s));
    auto* select = find<QComboBox>(u"sheetSelect"_s);
    select->setFocus();
    // Setting the index from code does not emit activated(), which QComboBox reserves for a choice
    // by the user, so the signal is emitted by hand to make the page react.
    select->setCurrentIndex(1);
    emit select->activated(1);
    QTRY_VERIFY(shown(u"previewImport"_s));
    QVERIFY(!shown(u"importStrategy"_s));  // one sheet chosen of one
    click(find(u"previewImport"_s));
    QTRY_VERIFY(shown(u"previewTable"_s));
    QCOMPARE(labelText(u"previewLabel"_s), u"取込プレビュー（先頭20行 / 語彙）"_s);
    QCOMPARE(labelText(u"importBannerText"_s),
             u"標準ヘッダーが見つかりません。インポート時に列マッピングダイアログが表示されます。"_s);
    auto* table = find<QTableWidget>(u"previewTable"_s);
    QCOMPARE(table->height(), 220);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), u"(空)"_s);
    // The sheet has three rows, but the first one became the column headers.
    QCOMPARE(table->rowCount(), 2);
    // The preview shows the cell as it is in the sheet, with its surrounding spaces kept.
    QCOMPARE(table->item(0, 0)->text(), u"  鍋  "_s);
    QVERIFY(!table->item(0, 1) || table->item(0, 1)->text().isEmpty());
    QCOMPARE(table->item(1, 2)->text(), u"気温が高い"_s);
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void TestSyncPage::thePreviewTableSharesItsWidthAndShowsLongCellsWhole_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("scrollsSideways");
    // In the two wider windows the columns must fill the viewport exactly; at 360 they may not be
    // squeezed to fit and have to scroll instead.
    QTest::newRow("the default window") << QSize(1100, 760) << false;
    QTest::newRow("a small window") << QSize(800, 600) << false;
    QTest::newRow("a narrow window") << QSize(360, 760) << true;
}

void TestSyncPage::thePreviewTableSharesItsWidthAndShowsLongCellsWhole() {
    QFETCH(QSize, window);
    QFETCH(bool, scrollsSideways);
    open(window);
    const QString memo = u"鍋で煮込む料理に使う。台所にある道具の中でいちばん大きく、冬には毎晩のように使われる。"_s;
    const QList<QStringList> rows = {
        {u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s},
        {u"鍋"_s, u"锅"_s, memo, u"台所//HSK4"_s},
        {u"暑い"_s, u"热"_s, u""_s, u"天気"_s},
    };
    m_api->addSpreadsheet(u"one"_s, {u"一枚"_s, {FakeSheetsApi::textSheet(u"語彙"_s, rows)}});
    loadSheets(u"one"_s);
    QTRY_VERIFY(shown(u"sheetSelect"_s));
    auto* select = find<QComboBox>(u"sheetSelect"_s);
    select->setCurrentIndex(1);
    emit select->activated(1);
    QTRY_VERIFY(shown(u"previewImport"_s));
    click(find(u"previewImport"_s));
    QTRY_VERIFY(shown(u"previewTable"_s));
    auto* table = find<QTableWidget>(u"previewTable"_s);
    // Lets pending layout work finish first, as the column widths are read directly below without
    // any retry.
    QCoreApplication::processEvents();

    int columns = 0;
    for (int c = 0; c < table->columnCount(); ++c) columns += table->columnWidth(c);
    if (scrollsSideways) {
        QVERIFY(columns > table->viewport()->width());
        QVERIFY(table->horizontalScrollBar()->maximum() > 0);
    } else {
        // No empty grey header beside the last column, and no column squeezed while room is left.
        QCOMPARE(columns, table->viewport()->width());
    }
    // Whole on one line where it fits, wrapped where it does not, and whole on hovering either way.
    const QTableWidgetItem* category = table->item(0, 3);
    // The text plus the item's margins of 3 on either side and the grid line.
    QVERIFY(table->columnWidth(3) >= table->fontMetrics().horizontalAdvance(category->text()) + 7);
    QCOMPARE(category->toolTip(), u"台所//HSK4"_s);
    QCOMPARE(table->item(0, 2)->toolTip(), memo);
    // Whether the memo fits on one line depends on the window and the font, so two lines of height
    // are demanded only when the column is narrower than the text.
    if (table->columnWidth(2) < table->fontMetrics().horizontalAdvance(memo))
        QVERIFY(table->rowHeight(0) >= 2 * table->fontMetrics().height());
    QCOMPARE(table->horizontalHeaderItem(2)->toolTip(), u"メモ"_s);
    auto* scroll = find<QScrollArea>(u"syncScroll"_s);
    // Scrolls the table into view with 16 pixels of room above and below, so that the picture
    // shows it and not the top of the page.
    scroll->ensureWidgetVisible(table, 0, 16);
    QVERIFY(shoot(u"sync-preview-table-%1"_s.arg(window.width())));
}

void TestSyncPage::importingANonStandardSheetAsksForTheColumns_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("wordsAfter");
    // Both data rows of the sheet arrive; its header row does not become a word.
    QTest::newRow("confirming the proposed columns imports the rows") << true << 2;
    QTest::newRow("aborting the dialog writes nothing") << false << 0;
}

void TestSyncPage::importingANonStandardSheetAsksForTheColumns() {
    QFETCH(bool, confirm);
    QFETCH(int, wordsAfter);
    open();
    // These two column names are not among the standard headers, so the import has to stop and ask
    // which column holds what.
    const QList<QStringList> odd = {
        {u"単語"_s, u"意味"_s},
        {u"鍋"_s, u"锅"_s},
        {u"暑い"_s, u"热"_s},
    };
    m_api->addSpreadsheet(u"odd"_s, {u"独自の表"_s, {FakeSheetsApi::textSheet(u"語彙"_s, odd)}});
    loadSheets(u"odd"_s);
    QTRY_VERIFY(shown(u"confirmImport"_s));
    click(find(u"confirmImport"_s));
    QDialog* mapping = nullptr;
    // Should the dialog fail to appear, the message carries the import status and the banner text,
    // which tell what the page did instead.
    QTRY_VERIFY2((mapping = m_harness->window().findChild<ColumnMappingDialog*>()) && mapping->isVisible(),
                 qPrintable(labelText(u"importStatus"_s) + u" / "_s + labelText(u"importBannerText"_s)));
    // The import counts as running while the dialog waits for an answer. The disabled button keeps
    // a second import from being started in the meantime.
    QVERIFY(m_page->logic().isImporting());
    QCOMPARE(find<QAbstractButton>(u"confirmImport"_s)->text(), u"取込中..."_s);
    QVERIFY(!find(u"confirmImport"_s)->isEnabled());
    if (confirm) {
        // The chips are named by role and column number, so these two assign column 0 to the
        // source and column 1 to the target language. A chip that is already checked is left
        // alone, since clicking it again could undo the choice.
        for (const QString& chip : {u"columnMappingChip_source_0"_s, u"columnMappingChip_target_1"_s}) {
            auto* button = mapping->findChild<QAbstractButton*>(chip);
            QVERIFY(button);
            if (!button->isChecked()) button->click();
        }
        click(mapping->findChild<QWidget*>(u"columnMappingConfirm"_s));
    } else {
        QTest::keyClick(mapping, Qt::Key_Escape);
    }
    QTRY_VERIFY(!m_page->logic().isImporting());
    QCOMPARE(find<QAbstractButton>(u"confirmImport"_s)->text(), u"インポート"_s);
    SharedPrefsUserDictionaryRepository& store = m_harness->container().userRepositoryProvider.read();
    QCOMPARE(testing::waitFor(store.listAll()).size(), wordsAfter);
    QVERIFY(!labelText(u"importStatus"_s).isEmpty());
}

void TestSyncPage::closingTheScreenDuringAnImport_data() {
    QTest::addColumn<bool>("inTheDialog");
    QTest::addColumn<int>("wordsAfter");
    QTest::newRow("with the column dialog open it writes nothing") << true << 0;
    QTest::newRow("while the rows are on their way the write still lands") << false << 3;
}

void TestSyncPage::closingTheScreenDuringAnImport() {
    QFETCH(bool, inTheDialog);
    QFETCH(int, wordsAfter);
    open();
    const QList<QStringList> odd = {{u"単語"_s, u"意味"_s}, {u"鍋"_s, u"锅"_s}, {u"暑い"_s, u"热"_s}};
    m_api->addSpreadsheet(
        u"book"_s, {u"中国語 単語帳"_s, {FakeSheetsApi::textSheet(u"語彙"_s, inTheDialog ? odd : standardWords)}});
    loadSheets(u"book"_s);
    QTRY_VERIFY(shown(u"confirmImport"_s));
    // Set after the sheet list has loaded, so only the requests of the import are slowed down. The
    // 200 ms leave time to close the screen before the rows arrive.
    m_api->replyDelay = std::chrono::milliseconds(inTheDialog ? 0 : 200);
    click(find(u"confirmImport"_s));
    if (inTheDialog) {
        QTRY_VERIFY(m_harness->window().findChild<ColumnMappingDialog*>());
    } else {
        // A current sheet means that the import has moved on to a particular sheet, so the screen
        // is closed during the work and not before it began.
        QTRY_VERIFY(m_page->logic().currentSheet().has_value());
    }
    // Watched apart from the page because the two may end at different times: an import already
    // under way has to finish its write after the page is gone. The page's disappearance alone
    // therefore does not prove that nothing can write any more.
    QPointer<SyncPageLogic> logic = &m_page->logic();
    m_harness->navigator().pop();
    QTRY_VERIFY(!m_page);
    QTRY_VERIFY(!m_harness->window().findChild<ColumnMappingDialog*>());
    SharedPrefsUserDictionaryRepository& store = m_harness->container().userRepositoryProvider.read();
    if (wordsAfter > 0) {
        // The macro evaluates its expression again on each retry, so the dictionary is read afresh
        // until the delayed write has landed. The store belongs to the container and outlives the
        // page.
        QTRY_COMPARE(testing::waitFor(store.listAll()).size(), wordsAfter);
    } else {
        // Nothing is left that could still write: the logic went with the screen.
        QTRY_VERIFY(!logic);
        QCOMPARE(testing::waitFor(store.listAll()).size(), 0);
    }
}

void TestSyncPage::exportShowsTheResultLinkWhichCopiesAndOpens_data() {
    QTest::addColumn<bool>("newSpreadsheet");
    QTest::newRow("a new spreadsheet") << true;
    QTest::newRow("a new sheet in a spreadsheet") << false;
}

void TestSyncPage::exportShowsTheResultLinkWhichCopiesAndOpens() {
    QFETCH(bool, newSpreadsheet);
    open();
    m_api->addSpreadsheet(u"target"_s, {u"書き出し先"_s, {FakeSheetsApi::textSheet(u"Sheet1"_s, {})}});
    SharedPrefsUserDictionaryRepository& store = m_harness->container().userRepositoryProvider.read();
    // Puts one word into the dictionary so that the export has something to write.
    testing::waitFor(store.upsert(DictionaryEntry({.id = u"user-1"_s, .lang1 = u"鍋"_s, .lang2 = u"锅"_s})));
    click(panelHeader(u"exportPanel"_s));
    if (newSpreadsheet) {
        click(find(u"exportModeNewSpreadsheet"_s));
        QTRY_VERIFY(shown(u"newSpreadsheetTitle"_s));
    } else {
        QTRY_VERIFY(shown(u"exportUrl"_s));
        QVERIFY(!find(u"runExport"_s)->isEnabled());
        typeUrl(u"exportUrl"_s, sheetUrl(u"target"_s));
        QTRY_VERIFY(find(u"runExport"_s)->isEnabled());
    }
    click(find(u"runExport"_s));
    QTRY_VERIFY(shown(u"resultUrlRow"_s));
    auto* link = find<QAbstractButton>(u"resultUrlLink"_s);
    QVERIFY(link->text().startsWith(u"https://docs.google.com/spreadsheets/d/"_s));
    click(find(u"copyResultUrl"_s));
    // value(0) gives an empty string as long as nothing has been copied, which makes it possible
    // to poll the list without reading past its end. The opened URLs are polled the same way
    // below.
    QTRY_COMPARE(m_harness->fake.clipboard->texts.value(0), link->text());
    kit::Snackbar* bar = kit::Snackbar::find(m_page);
    QVERIFY(bar);
    QCOMPARE(bar->message(), u"URLをコピーしました"_s);
    QCOMPARE(bar->duration(), kit::SnackbarDuration::Short);
    click(link);
    QTRY_COMPARE(m_harness->fake.urls->opened.value(0), QUrl(link->text()));
    QVERIFY(labelText(u"syncStatus"_s).startsWith(u"状態: "_s));
}

void TestSyncPage::thePickerListsSavedUrlsAndFillsTheField() {
    open();
    m_api->addSpreadsheet(u"book"_s, {u"中国語 単語帳"_s, {FakeSheetsApi::textSheet(u"HSK4"_s, standardWords)}});
    kit::BottomSheet* empty = openPicker(u"importUrl"_s);
    QVERIFY(empty->content()->findChild<QLabel*>(u"savedUrlPickerEmpty"_s));
    QCOMPARE(empty->content()->findChild<QLabel*>(u"savedUrlPickerEmpty"_s)->text(),
             u"保存済みURLがありません\n「URL管理」から追加できます"_s);
    QCOMPARE(empty->heights().maximum, 0.9);
    QTest::keyClick(empty, Qt::Key_Escape);
    // The sheet must be destroyed and not just hidden, because openPicker() takes the first bottom
    // sheet it finds in the window and could otherwise pick up this one.
    QTRY_VERIFY(!m_harness->window().findChild<kit::BottomSheet*>());

    // Only the first record carries a fifth argument, the time of its last import. Its row is
    // therefore expected to show 2025/03/07 09:05, while the second row must have no such label at
    // all.
    saveUrls({SavedSyncUrl(u"1"_s, u"HSK 4級"_s, sheetUrl(u"a"_s), at(1, 8, 0), at(7, 9, 5)),
              SavedSyncUrl(u"2"_s, u"旅行会話"_s, sheetUrl(u"b"_s), at(2, 8, 0))});
    loadSheets(u"book"_s);
    QTRY_VERIFY(shown(u"sheetSelect"_s));
    kit::BottomSheet* sheet = openPicker(u"importUrl"_s);
    const auto rows = sheet->content()->findChildren<QAbstractButton*>(u"savedUrlPickerRow"_s);
    QCOMPARE(rows.size(), 3);  // the loaded spreadsheet was saved too
    QCOMPARE(rows[0]->findChild<QLabel*>(u"pickerRowImported"_s)->text(), u"インポート: 2025/03/07 09:05"_s);
    QVERIFY(!rows[1]->findChild<QLabel*>(u"pickerRowImported"_s));
    // The two records saved here are expected on top in their given order, with the loaded
    // spreadsheet after them, so row 1 is the address ending in "b".
    click(rows[1]);
    QTRY_COMPARE(find<QLineEdit>(u"importUrl"_s)->text(), sheetUrl(u"b"_s));
    QTRY_VERIFY(!m_harness->window().findChild<kit::BottomSheet*>());
    QVERIFY(!shown(u"sheetSelect"_s));  // the old sheet list went with the old address

    // The export field takes a pick without touching the import side.
    kit::BottomSheet* exportSheet = openPicker(u"exportUrl"_s);
    click(exportSheet->content()->findChildren<QAbstractButton*>(u"savedUrlPickerRow"_s).at(0));
    QTRY_COMPARE(find<QLineEdit>(u"exportUrl"_s)->text(), sheetUrl(u"a"_s));
    QCOMPARE(find<QLineEdit>(u"importUrl"_s)->text(), sheetUrl(u"b"_s));
}

void TestSyncPage::thePickerOpensTheSavedUrlsScreen() {
    open();
    kit::BottomSheet* sheet = openPicker(u"importUrl"_s);
    click(sheet->content()->findChild<QAbstractButton*>(u"savedUrlPickerManage"_s));
    QTRY_VERIFY(qobject_cast<SavedUrlsPage*>(m_harness->navigator().top()));
    QTRY_VERIFY(!m_harness->window().findChild<kit::BottomSheet*>());
    m_harness->navigator().pop();
    // Going back must reveal the very page that was left, not a new one. data() supplies the raw
    // pointer for the comparison.
    QTRY_COMPARE(m_harness->navigator().top(), m_page.data());
}

void TestSyncPage::backKeysLeaveTheScreen_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
    QTest::newRow("Alt+Left") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::AltModifier);
}

void TestSyncPage::backKeysLeaveTheScreen() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    open();
    click(panelHeader(u"importPanel"_s));
    QTRY_VERIFY(shown(u"importUrl"_s));
    // In the URL field, whose text takes the arrow keys.
    find(u"importUrl"_s)->setFocus();
    QTRY_VERIFY(find(u"importUrl"_s)->hasFocus());
    // Sent to whatever has the focus, here the text field, so the key has to get past the field's
    // own handling to reach the navigation.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    QTRY_VERIFY(!m_page);
    QCOMPARE(m_harness->navigator().depth(), 1);
}

void TestSyncPage::backKeysCloseThePickerFirst_data() {
    QTest::addColumn<bool>("mouse");
    QTest::newRow("Alt+Left") << false;
    QTest::newRow("the mouse's back button") << true;
}

void TestSyncPage::backKeysCloseThePickerFirst() {
    QFETCH(bool, mouse);
    open();
    // Closing may destroy the sheet, so a guarded pointer is needed to ask about it afterwards.
    const QPointer<kit::BottomSheet> sheet = openPicker(u"importUrl"_s);
    // Looks up the focus anew for each press, because closing the sheet moves it. When nothing has
    // the focus the window itself receives the input.
    const auto press = [&] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &m_harness->window();
        if (mouse) {
            QTest::mouseClick(target, Qt::BackButton);
        } else {
            QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
        }
    };
    press();
    QTRY_VERIFY(!sheet || !sheet->isVisible());
    QVERIFY(m_page);
    // Still the home widget and the sync page: the first press was used up by the sheet, and only
    // the second one leaves the screen.
    QCOMPARE(m_harness->navigator().depth(), 2);
    press();
    QTRY_VERIFY(!m_page);
    QCOMPARE(m_harness->navigator().depth(), 1);
}

void TestSyncPage::tabMovesThroughTheControlsInVisualOrder() {
    open();
    m_api->addSpreadsheet(u"book"_s, {u"中国語 単語帳"_s,
                                      {FakeSheetsApi::textSheet(u"HSK4"_s, standardWords),
                                       FakeSheetsApi::textSheet(u"HSK5"_s, standardWords)}});
    click(panelHeader(u"exportPanel"_s));
    typeUrl(u"exportUrl"_s, sheetUrl(u"book"_s));
    loadSheets(u"book"_s);
    QTRY_VERIFY(shown(u"sheetSelect"_s));
    m_harness->window().resize(1280, 2400);  // everything on screen at once, so positions compare
    QTRY_VERIFY(find(u"runExport"_s)->isVisible());
    panelHeader(u"importPanel"_s)->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    // Ends when the focus returns to a control already seen or disappears. The limit of 60 keeps
    // the loop finite in any case.
    for (int i = 0; i < 60; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || visited.contains(focused)) break;
        visited.append(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QStringList names;
    for (QWidget* widget : visited) names.append(widget->objectName());
    for (const QString& expected : {u"importUrl"_s, u"importUrlClear"_s, u"importUrlPicker"_s, u"loadSheets"_s,
                                    u"sheetSelect"_s, u"confirmImport"_s, u"expandablePanelHeader"_s,
                                    u"exportModeAddSheet"_s, u"exportUrl"_s, u"newSheetName"_s, u"runExport"_s})
        QVERIFY2(names.contains(expected), qPrintable(expected + u" not in "_s + names.join(u", "_s)));
    // Within the screen's content, each control lies below or right of the one before it.
    QWidget* content = find(u"syncScroll"_s);
    QPoint last(-1, -1);
    for (QWidget* widget : visited) {
        // Controls outside the scrolling content, such as the top bar's, are not part of the order
        // compared here.
        if (!content->isAncestorOf(widget)) continue;
        // Takes the middle of the left edge, so controls of different heights in one row compare
        // at about the same y. The next control may sit higher than the last one by less than its
        // own height: with the last at y 300 and a height of 40, anything below 260 on the way
        // down the page passes. Otherwise it has to be further right. Starting from -1, -1 lets
        // the first control through.
        const QPoint at = widget->mapTo(m_page, QPoint(0, widget->height() / 2));
        QVERIFY2(at.y() > last.y() - widget->height() || at.x() > last.x(),
                 qPrintable(widget->objectName() + u" comes before where it is"_s));
        last = at;
    }
}

void TestSyncPage::enterAndSpaceActivateTheFocusedControl() {
    open();
    QAbstractButton* header = panelHeader(u"importPanel"_s);
    header->setFocus(Qt::TabFocusReason);
    QTest::keyClick(header, Qt::Key_Return);
    QTRY_VERIFY(m_page->logic().isImportPanelOpen());
    QTest::keyClick(header, Qt::Key_Space);
    QTRY_VERIFY(!m_page->logic().isImportPanelOpen());
    QAbstractButton* exportHeader = panelHeader(u"exportPanel"_s);
    exportHeader->setFocus(Qt::TabFocusReason);
    // Key_Enter is the key on the number pad and Key_Return the one on the main block; both have
    // to work, so each is used on one of the headers.
    QTest::keyClick(exportHeader, Qt::Key_Enter);
    QTRY_VERIFY(m_page->logic().isExportPanelOpen());
    auto* mode = find<QRadioButton>(u"exportModeNewSpreadsheet"_s);
    mode->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mode, Qt::Key_Space);
    QTRY_COMPARE(m_page->logic().exportMode(), ExportMode::newSpreadsheet);

    // The picker closes on Escape and leaves the screen where it was.
    auto* picker = find(u"exportUrlPicker"_s);
    // The export address and its picker exist on screen only when adding to an existing
    // spreadsheet, so the mode is switched back before the picker is used.
    mode = find<QRadioButton>(u"exportModeAddSheet"_s);
    mode->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mode, Qt::Key_Return);
    QTRY_COMPARE(m_page->logic().exportMode(), ExportMode::addSheetToExisting);
    QTRY_VERIFY(picker->isVisible());
    picker->setFocus(Qt::TabFocusReason);
    QTest::keyClick(picker, Qt::Key_Return);
    kit::BottomSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = m_harness->window().findChild<kit::BottomSheet*>()) && sheet->isVisible());
    // Escape goes to the control focused inside the sheet, or to the sheet itself when none is.
    QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, Qt::Key_Escape);
    QTRY_VERIFY(!m_harness->window().findChild<kit::BottomSheet*>());
    QCOMPARE(m_harness->navigator().top(), m_page.data());

    // The back button is the one the window's back keys press.
    auto* back = m_page->findChild<QAbstractButton*>(u"topBarBack"_s);
    QVERIFY(back && back->isVisible());
    click(back);
    QTRY_VERIFY(!m_page);
}

// Begins on the settings screen and does not call open(), so m_page stays null and the lookups
// that go through it are of no use here. Controls are found from the settings page or the
// navigator's top page.
void TestSyncPage::theSettingsRowOpensTheScreenAndCountsImportsOnReturn() {
    m_api = std::make_unique<FakeSheetsApi>();
    m_harness = std::make_unique<ScreenHarness>();
    m_harness->setHome(new QWidget);
    auto* settings = new SettingsPage(m_harness->container());
    m_harness->navigator().push(settings);
    QTRY_VERIFY(settings->findChild<QWidget*>(u"allDataRow"_s));
    // Finds the row again on each call, so a row that has been rebuilt in the meantime does not
    // leave a stale pointer behind.
    auto countText = [settings] {
        auto* row = settings->findChild<QWidget*>(u"allDataRow"_s);
        return row ? row->findChild<QLabel*>(u"dataRowCount"_s)->text() : QString();
    };
    QTRY_VERIFY(countText().startsWith(u"0 件"_s));
    auto* row = settings->findChild<QAbstractButton*>(u"syncRow"_s);
    QVERIFY(row);
    QCOMPARE(row->accessibleName(), u"Google Sheets で同期"_s);
    QCOMPARE(row->accessibleDescription(),
             u"スプレッドシートから単語を取り込んだり、端末の単語を書き出したりできます。"_s);
    click(row);
    QTRY_VERIFY(qobject_cast<SyncPage*>(m_harness->navigator().top()));
    // An import made while the sync screen is up.
    SharedPrefsUserDictionaryRepository& store = m_harness->container().userRepositoryProvider.read();
    testing::waitFor(store.upsertMany(
        {DictionaryEntry(
             {.id = u"sheet2-a"_s, .lang1 = u"鍋"_s, .lang2 = u"锅"_s, .sourceType = EntrySourceType::userSheet}),
         DictionaryEntry(
             {.id = u"sheet2-b"_s, .lang1 = u"暑い"_s, .lang2 = u"热"_s, .sourceType = EntrySourceType::userSheet})}));
    // The covered settings screen still shows the old count although the words are already stored;
    // it is the return to it that has to refresh the number.
    QVERIFY(countText().startsWith(u"0 件"_s));
    m_harness->navigator().top()->findChild<QAbstractButton*>(u"topBarBack"_s)->click();
    QTRY_COMPARE(m_harness->navigator().top(), settings);
    QTRY_VERIFY(countText().startsWith(u"2 件"_s));
}

void TestSyncPage::shots_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("a desktop window") << QSize(1280, 800) << u"1280"_s;
    QTest::newRow("a small window") << QSize(800, 600) << u"800"_s;
    QTest::newRow("a narrow window") << QSize(360, 720) << u"360"_s;
}

// Walks through the screen's states in one go, with each stage building on the one before: the
// address typed while signed out is loaded again after signing in, and the spreadsheet loaded then
// is also the target of the export.
void TestSyncPage::shots() {
    QFETCH(QSize, size);
    QFETCH(QString, suffix);
    // Starts signed out, as the banner with the sign-in button is the first thing needed after the
    // closed panels.
    open(size, false);
    QVERIFY(shoot(u"sync-closed-"_s + suffix));

    // The banner with the sign-in button.
    m_api->addSpreadsheet(u"1BxiMVs0XRA5nFMdKvBdBZjgmUUqptlbs74OgvE2upms"_s,
                          {u"中国語 単語帳（HSK 4〜5級・授業用）"_s,
                           {FakeSheetsApi::textSheet(u"HSK4 基本語彙"_s, standardWords),
                            FakeSheetsApi::textSheet(u"HSK5 発展語彙（動詞・形容詞）"_s, standardWords),
                            FakeSheetsApi::textSheet(u"旅行会話"_s, standardWords)}});
    loadSheets(u"1BxiMVs0XRA5nFMdKvBdBZjgmUUqptlbs74OgvE2upms"_s);
    QTRY_VERIFY(shown(u"importBannerSignIn"_s));
    // At its own width the button shows its whole label.
    QCOMPARE(find(u"importBannerSignIn"_s)->findChild<QLabel*>(u"googleSignInLabel"_s)->text(), u"Googleでログイン"_s);
    QVERIFY(shoot(u"sync-banner-signin-"_s + suffix));

    // Signed in, the sheet list loaded.
    click(find(u"importBannerSignIn"_s));
    QTRY_VERIFY(!shown(u"importBanner"_s));
    click(find(u"loadSheets"_s));
    QTRY_VERIFY(shown(u"sheetSelect"_s));
    QTRY_VERIFY(!m_page->logic().isLoadingSheets());
    QVERIFY(shoot(u"sync-sheet-list-"_s + suffix));

    // A preview table of one sheet.
    auto* select = find<QComboBox>(u"sheetSelect"_s);
    // Index 2 is the second sheet, since index 0 stands for all sheets.
    select->setCurrentIndex(2);
    emit select->activated(2);
    click(find(u"previewImport"_s));
    QTRY_VERIFY(shown(u"previewTable"_s));
    QTRY_VERIFY(!m_page->logic().isPreviewing());
    auto* scroll = find<QScrollArea>(u"syncScroll"_s);
    // Brings the layout up to date before scrolling; positions from before the table appeared
    // could leave it outside the picture.
    QCoreApplication::processEvents();
    scroll->ensureWidgetVisible(find(u"previewTable"_s), 0, 16);
    QVERIFY(shoot(u"sync-preview-"_s + suffix));

    // Export in both modes, with the result link.
    click(panelHeader(u"importPanel"_s));
    click(panelHeader(u"exportPanel"_s));
    QTRY_VERIFY(shown(u"exportUrl"_s));
    typeUrl(u"exportUrl"_s, sheetUrl(u"1BxiMVs0XRA5nFMdKvBdBZjgmUUqptlbs74OgvE2upms"_s));
    click(find(u"runExport"_s));
    QTRY_VERIFY(shown(u"resultUrlRow"_s));
    QTRY_VERIFY(!m_page->logic().isExporting());
    QCoreApplication::processEvents();
    scroll->ensureWidgetVisible(find(u"resultUrlRow"_s), 0, 16);
    QVERIFY(shoot(u"sync-export-add-sheet-"_s + suffix));
    click(find(u"exportModeNewSpreadsheet"_s));
    QTRY_VERIFY(shown(u"newSpreadsheetTitle"_s));
    click(find(u"runExport"_s));
    // The link row may still be on screen from the first export, so its presence would not show
    // that the second has finished. The exporting state is awaited instead.
    QTRY_VERIFY(!m_page->logic().isExporting());
    QCoreApplication::processEvents();
    scroll->ensureWidgetVisible(find(u"resultUrlRow"_s), 0, 16);
    QVERIFY(shoot(u"sync-export-new-spreadsheet-"_s + suffix));

    // The picker with three saved URLs (the loaded one and two more).
    saveUrls({SavedSyncUrl(u"1"_s, u"日本語能力試験 N2 語彙（2025年春学期・授業で配られた分をまとめたもの）"_s,
                           sheetUrl(u"1qA2wS3edR4rfV5tgB6yhN7ujM8ikL9olP0"_s), at(1, 8, 0), at(6, 21, 30)),
              SavedSyncUrl(u"2"_s, u"（タイトル未取得）"_s, sheetUrl(u"1C"_s), at(2, 8, 0))});
    click(panelHeader(u"exportPanel"_s));
    kit::BottomSheet* sheet = openPicker(u"importUrl"_s);
    // The export used the same address that was loaded for the import, so it adds no row of its
    // own to the two records saved above.
    QCOMPARE(sheet->content()->findChildren<QAbstractButton*>(u"savedUrlPickerRow"_s).size(), 3);
    QVERIFY(shoot(u"sync-picker-"_s + suffix));
}

// Supplies main() with a QApplication and runs the test class. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSyncPage)
#include "tst_SyncPage.moc"
