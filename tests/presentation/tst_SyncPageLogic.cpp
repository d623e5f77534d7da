/*
 * Drives SyncPageLogic, the logic behind a page that imports word sheets from Google spreadsheets
 * and exports the word list, and checks what it shows, asks, requests and stores. Before each test
 * and data row, open() builds an AppContainer over a fake platform and a fake sheets API, then the
 * logic with a ScriptedUi in the widget's place. A typical test registers a spreadsheet, signs in,
 * loads the sheet list and runs an import or export; it then compares the statuses, the recorded
 * dialogs and snackbars, the requests and the stored words. The parts depend on one another, so
 * they are torn down in reverse: logic, UI, container, API.
 */
#include "app/AppContainer.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SavedUrlsStore.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/sync/UnsupportedDocumentError.h"
#include "presentation/SyncPageLogic.h"
#include "support/FakePlatform.h"
#include "support/FakeSheetsApi.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScriptedGoogleSignIn.h"
#include "support/TestAsync.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Must equal the path segment after /d/ in bookUrl: the fake API knows the spreadsheet by this id,
// while the logic is only given the URL. It also ends up inside the ids of imported words, as in
// sheet2-1Book-Id_42-A-1.
const QString bookId = u"1Book-Id_42"_s;
const QString bookUrl = u"https://docs.google.com/spreadsheets/d/1Book-Id_42/edit#gid=0"_s;
// The header that the automatic import accepts without asking, and the first row that an export
// writes. Both uses must stay equal for an exported sheet to import back without a dialog.
const QStringList standardHeader{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s};
// A header the import does not recognise, so the automatic strategy opens the column dialog. It
// has three cells, while the rows of wordRows have four.
const QStringList oddHeader{u"単語"_s, u"意味"_s, u"備考"_s};

GoogleAccount aiko() {
    return {u"田中 愛子"_s, u"aiko.tanaka@example.com"_s, u"108976543210"_s, std::nullopt, u"id-token"_s};
}

// Equality covers all three fields, so one comparison checks the text, the display time and the
// error look together.
struct Snack {
    QString text;
    int seconds;
    bool isError;
    friend bool operator==(const Snack&, const Snack&) = default;
};

// The widget's side as a script: dialog answers front to back (abort when none are left), and a record of all
// that was shown.
class ScriptedUi final : public SyncPageUi {
public:
    // The arguments of one dialog call. The three optionals are empty when the per-sheet strategy
    // runs over a single sheet.
    struct Asked {
        QStringList header;
        std::optional<QString> sheetName;
        std::optional<int> sheetCount;
        bool isBulk;
        std::optional<int> sheetIndex;
    };

    // Answers without suspending. The call is recorded before the hook runs, so a hook that counts
    // `asked` already sees the current dialog: in the third dialog the size is 3.
    QCoro::Task<ColumnMappingDialogResult> askColumnMapping(QStringList headerRow, std::optional<QString> sheetName,
                                                            std::optional<int> sheetCount, bool isBulk,
                                                            std::optional<int> sheetIndex) override {
        asked.append({headerRow, sheetName, sheetCount, isBulk, sheetIndex});
        // The hook may destroy the logic that is waiting for this answer. This object belongs to
        // the test, so its members are still there for the next lines.
        if (onAsk) onAsk();
        if (answers.isEmpty()) co_return ColumnMappingAbort{};
        co_return answers.takeFirst();
    }
    // Returns at once, as if the user had closed the dialog immediately, so a flow that awaits it
    // goes straight on.
    QCoro::Task<> showErrorDetail(QString text) override {
        details.append(text);
        co_return;
    }
    void showSnackbar(QString text, int seconds, bool isError) override { snackbars.append({text, seconds, isError}); }
    void clearSnackbars() override { ++clears; }

    // Taken one per dialog. A test that expects no further question leaves the list short: an
    // extra question then ends in an abort and shows up as missing words.
    QList<ColumnMappingDialogResult> answers;
    std::function<void()> onAsk;
    QList<Asked> asked;
    QStringList details;
    QList<Snack> snackbars;
    // Counted because a load that shows a snackbar is expected to clear the earlier ones exactly
    // once.
    int clears = 0;
};

// Column indices count from 0. Only the first two cells of a row are assigned; the two empty lists
// leave the third and fourth cells of wordRows unassigned.
ColumnMappingConfirm firstTwoColumns() {
    return {{{0}, {1}, {}, {}}};
}

// Gives count + 1 rows, as the header is row 0: three words make four rows, which is the number
// the preview test expects. The running number keeps the words of a sheet distinct, and the prefix
// keeps sheets apart.
QList<QStringList> wordRows(const QStringList& header, int count, const QString& prefix) {
    QList<QStringList> rows{header};
    for (int i = 1; i <= count; ++i) {
        rows.append(
            {prefix + QString::number(i), u"意味"_s + QString::number(i), u"メモ"_s + QString::number(i), u"生活"_s});
    }
    return rows;
}

}  // namespace

// Each private slot is a test, except init, cleanup and the _data slots, which supply the rows of
// the test they are named after. The members are declared so that implicit destruction, being in
// reverse order, matches the order in cleanup().
class TestSyncPageLogic : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeSheetsApi> m_api;
    // Not owned here; open() takes it anew for each app. It stands at 2025/03/07 09:05 until a
    // test moves it, hence the fixed dates in the expected texts. The steps passed to advance()
    // are in microseconds.
    FakeClock* m_clock = nullptr;
    // Points into the platform that was moved to the container, so it is valid only until the
    // container is reset.
    ScriptedGoogleSignIn* m_signIn = nullptr;
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<ScriptedUi> m_ui;
    std::unique_ptr<SyncPageLogic> m_logic;

    // Read through the container on each call, so after a second open() the helpers reach the new
    // app and not the old one.
    SharedPrefsUserDictionaryRepository& store() { return m_container->userRepositoryProvider.read(); }
    SavedUrlsNotifier& saved() { return m_container->savedUrlsProvider.read(); }
    DictionaryEntryList words() { return testing::waitFor(store().listAll()); }
    // Sets the account directly and bypasses ScriptedGoogleSignIn. Only the banner test goes
    // through the authentication itself.
    void signIn() { m_container->googleAccountProvider.set(aiko()); }

    // Registering the same id again replaces the content, which is how a test changes a sheet
    // between two imports. A title of nullopt means a spreadsheet that reports no title, as
    // opposed to an empty one.
    void addBook(const QList<FakeSheetsApi::Sheet>& sheets, std::optional<QString> title = u"中国語 単語帳"_s) {
        m_api->addSpreadsheet(bookId, {std::move(title), sheets});
    }
    // Signs in, loads the sheet list of the book and selects `sheet` (the all-sheets choice when none).
    void loadBook(std::optional<QString> sheet = std::nullopt) {
        signIn();
        m_logic->setImportUrl(bookUrl);
        testing::waitFor(m_logic->loadSheetsFromUrl());
        // This status is only given when at least one sheet was found, so the tests that follow
        // can rely on a filled list.
        QCOMPARE(m_logic->importStatus(), u"シート一覧を取得しました"_s);
        // Must come after the load: starting a load drops the selection, and a successful one
        // selects the all-sheets choice.
        if (sheet) m_logic->setSelectedSheet(*sheet);
    }
    void import() { testing::waitFor(m_logic->confirmImport()); }

    // A fresh app whose stored saved-URL list holds `stored`; the logic is made before that list has been read.
    void open(const SavedSyncUrlList& stored = {}) {
        // An earlier app may still exist when a test calls open() a second time. It goes before
        // the API is replaced, since its settings hold the address of the old one.
        m_logic.reset();
        m_ui.reset();
        m_container.reset();
        m_api = std::make_unique<FakeSheetsApi>();
        AppSettings settings = AppSettings::fromBuild();
        // Sends the sheets requests to the fake. This has to be set before the container is built
        // from the settings.
        settings.sheetsApiRoot = m_api->rootUrl();
        FakePlatform fake;
        auto scripted = std::make_unique<ScriptedGoogleSignIn>();
        scripted->account = aiko();
        // Taken before the move below, after which `scripted` is null.
        m_signIn = scripted.get();
        fake.platform.googleSignIn = std::move(scripted);
        m_clock = fake.clock;
        // Written to the preferences before the container exists, so the app finds the list as if
        // an earlier run had left it. Using SavedUrlsStore for it keeps the stored form the same
        // as the app's own.
        if (!stored.isEmpty()) {
            SavedUrlsStore urls(*fake.preferences);
            testing::waitFor(urls.save(stored));
        }
        // The platform is moved, so from here on the fakes are reached only through the saved
        // pointers and the container.
        m_container = std::make_unique<AppContainer>(settings, std::move(fake.platform));
        m_ui = std::make_unique<ScriptedUi>();
        m_logic = std::make_unique<SyncPageLogic>(*m_container);
        m_logic->setUi(m_ui.get());
    }

private slots:
    void init() { open(); }
    void cleanup() {
        // A read still pending when the app goes would leave its coroutine frames behind.
        if (m_container) testing::waitFor(saved().loaded());
        // Same order as in open(). The API goes last, as the container was set up with its
        // address.
        m_logic.reset();
        m_ui.reset();
        m_container.reset();
        m_api.reset();
    }

    // The state with nobody signed in, no URL typed and no account event seen.
    void startsAsTheScreenOpens() {
        QCOMPARE(m_logic->generalStatus(), u"未同期"_s);
        QVERIFY(m_logic->importStatus().isEmpty());
        QCOMPARE(m_logic->importStrategy(), ImportStrategy::automatic);
        QCOMPARE(m_logic->conflictMode(), ImportConflictMode::overwrite);
        QCOMPARE(m_logic->exportMode(), ExportMode::addSheetToExisting);
        QVERIFY(!m_logic->isImportPanelOpen() && !m_logic->isExportPanelOpen());
        QVERIFY(!m_logic->bannerMessage());
        // The two name fields do not exist yet: each is made on first use, with the date of that
        // moment.
        QVERIFY(!m_logic->hasNewSheetNameField() && !m_logic->hasNewSpreadsheetTitleField());
        // The default mode adds a sheet to an existing spreadsheet and so needs a valid target
        // URL. In the new-spreadsheet mode an export is possible without one.
        QVERIFY(m_logic->canExport() == false);
    }

    // A URL counts when it has the https scheme, the docs host and the /spreadsheets/d/ path. The
    // part after the id may be missing, and surrounding blanks are ignored.
    void checksSpreadsheetUrls_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("an edit link") << bookUrl << true;
        QTest::newRow("without /edit") << u"https://docs.google.com/spreadsheets/d/abc"_s << true;
        QTest::newRow("with blanks around it") << u"  https://docs.google.com/spreadsheets/d/abc/edit \n"_s << true;
        QTest::newRow("the docs host without /spreadsheets/d/")
            << u"https://docs.google.com/document/d/abc/edit"_s << false;
        QTest::newRow("without a scheme") << u"docs.google.com/spreadsheets/d/abc/edit"_s << false;
        QTest::newRow("another host") << u"https://example.com/spreadsheets/d/abc/edit"_s << false;
        QTest::newRow("plain text") << u"単語帳"_s << false;
    }
    // Checks that the validation, the load button and the field's error text agree on every input.
    // Nobody is signed in here: the button does not depend on an account, which is only checked
    // when the load runs.
    void checksSpreadsheetUrls() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(m_logic->isValidGoogleSheetsUrl(text), valid);
        m_logic->setImportUrl(text);
        QCOMPARE(m_logic->canLoadSheets(), valid);
        QCOMPARE(m_logic->urlFieldError(SyncUrlField::importUrl).has_value(), !valid);
        if (!valid) {
            QCOMPARE(*m_logic->urlFieldError(SyncUrlField::importUrl),
                     u"Google スプレッドシートの URL 形式で入力してください"_s);
        }
    }

    // `book` picks the shape of the spreadsheet built in the test. An empty banner, snackbar or
    // detail means that none may appear, and a detail of "*" accepts any text that is not empty.
    void loadsTheSheetList_data() {
        QTest::addColumn<QString>("book");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("bannerIsError");
        QTest::addColumn<bool>("offersSignIn");
        QTest::addColumn<QString>("snackbar");
        QTest::addColumn<bool>("snackbarIsError");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("sheets");

        QTest::newRow("a spreadsheet with two sheets")
            << u"two"_s << true << u"シート一覧を取得しました"_s << QString() << false << false << QString() << false
            << QString() << QStringList{u"Sheet1"_s, u"旅行"_s};
        // An empty list is a warning and not a failure: the banner and the snackbar appear without
        // the error look, and no detail dialog opens.
        QTest::newRow("a spreadsheet without sheets")
            << u"empty"_s << true << u"シートが見つかりませんでした"_s
            << u"このブックからシート名を取得できませんでした。共有設定（閲覧権限）と URL を確認してください。"_s
            << false << false << u"シート一覧が空です。共有範囲を確認してください。"_s << false << QString()
            << QStringList();
        QTest::newRow("an uploaded Excel file")
            << u"excel"_s << true << u"シート一覧取得失敗"_s
            << u"このファイルはGoogle スプレッドシート形式ではありません。"_s << true << false
            << u"Google スプレッドシートに変換してから共有URLを使用してください。詳細はダイアログを参照。"_s << true
            << UnsupportedDocumentError().message() << QStringList();
        QTest::newRow("a spreadsheet shared with somebody else (403)")
            << u"private"_s << true << u"シート一覧取得失敗"_s << u"シート一覧を取得できませんでした。"_s << true
            << false
            << u"ログイン・ネットワーク・スプレッドシートの共有設定を確認してください。詳細はダイアログを参照。"_s
            << true << u"*"_s << QStringList();
        // The spreadsheet itself is readable here, so the missing account is the only reason to
        // stop. This is the one row whose banner offers the sign-in.
        QTest::newRow("nobody signed in")
            << u"two"_s << false << u"シート一覧取得を中断しました（Google 未ログイン）"_s
            << u"Google にサインインできていません。"_s << true << true
            << u"右上のアカウントアイコンから Google にサインインしてから、もう一度「シート一覧取得」を押してください。"_s
            << true << QString() << QStringList();
    }
    void loadsTheSheetList() {
        QFETCH(QString, book);
        QFETCH(bool, signedIn);
        QFETCH(QString, status);
        QFETCH(QString, banner);
        QFETCH(bool, bannerIsError);
        QFETCH(bool, offersSignIn);
        QFETCH(QString, snackbar);
        QFETCH(bool, snackbarIsError);
        QFETCH(QString, detail);
        QFETCH(QStringList, sheets);

        // Starts without sheets; only "two" gets any. The other shapes differ in the two flags
        // below: "excel" is not native and "private" is not accessible.
        FakeSheetsApi::Spreadsheet spreadsheet{u"単語帳"_s, {}};
        if (book == u"two"_s) {
            spreadsheet.sheets = {FakeSheetsApi::textSheet(u"Sheet1"_s, {standardHeader}),
                                  FakeSheetsApi::textSheet(u"旅行"_s, {standardHeader})};
        }
        spreadsheet.native = book != u"excel"_s;
        spreadsheet.accessible = book != u"private"_s;
        m_api->addSpreadsheet(bookId, spreadsheet);
        if (signedIn) signIn();
        m_logic->setImportUrl(bookUrl);
        // A selection left from an earlier list. The check after the start sees that it is dropped
        // at once and not only when the answer arrives.
        m_logic->setSelectedSheet(u"古いシート"_s);

        QSignalSpy changes(m_logic.get(), &SyncPageLogic::changed);
        // The coroutine runs up to its first suspension within this call, so the loading state can
        // be checked before anything is awaited. It holds in the signed-out row too: the flag goes
        // up before the missing account is reported.
        auto loading = m_logic->loadSheetsFromUrl();
        QVERIFY(m_logic->isLoadingSheets());
        QVERIFY(m_logic->showsSheetLoading());
        QVERIFY(!m_logic->canLoadSheets());
        QVERIFY(m_logic->isImportPanelOpen());
        QVERIFY(!m_logic->selectedSheet());
        testing::waitFor(std::move(loading));

        QVERIFY(!m_logic->isLoadingSheets());
        // At least one signal for the start and one for the end; without the second the widget
        // would keep the loading look.
        QVERIFY(changes.size() >= 2);
        QCOMPARE(m_logic->importStatus(), status);
        QCOMPARE(m_logic->bannerMessage().value_or(QString()), banner);
        if (!banner.isEmpty()) {
            QCOMPARE(m_logic->bannerIsError(), bannerIsError);
            QCOMPARE(m_logic->bannerOffersSignIn(), offersSignIn);
        }
        QCOMPARE(m_logic->sheetList(), sheets);
        if (sheets.isEmpty()) {
            QVERIFY(!m_logic->selectedSheet());
        } else {
            // A successful load selects all sheets by itself. That choice stands first in the
            // selector, so two sheets give three choices.
            QCOMPARE(m_logic->selectedSheet(), std::optional(SyncPageLogic::allSheetsChoice));
            QCOMPARE(m_logic->sheetChoices(), QStringList{SyncPageLogic::allSheetsChoice} + sheets);
        }
        if (snackbar.isEmpty()) {
            QVERIFY(m_ui->snackbars.isEmpty());
        } else {
            // Comparing the whole list also proves that there was exactly one snackbar.
            QCOMPARE(m_ui->snackbars, (QList<Snack>{{snackbar, 4, snackbarIsError}}));
            QCOMPARE(m_ui->clears, 1);
        }
        if (detail.isEmpty()) {
            QVERIFY(m_ui->details.isEmpty());
        } else {
            QCOMPARE(m_ui->details.size(), 1);
            if (detail != u"*"_s) QCOMPARE(m_ui->details.first(), detail);
            QVERIFY(!m_ui->details.first().isEmpty());
        }
        // Without an account nothing may reach the API, and the general status tells where to sign
        // in.
        if (!signedIn) {
            QVERIFY(m_api->requests.isEmpty());
            QCOMPARE(m_logic->generalStatus(), u"右上のアカウントアイコンから Google にサインインしてください。"_s);
        }
    }

    // Signed in on purpose, so that only the URL can stop the load. The form is explained in the
    // detail dialog, with the reason in the banner.
    void anInvalidUrlIsNotSentAndExplainsTheForm() {
        signIn();
        m_logic->setImportUrl(u"https://docs.google.com/document/d/abc"_s);
        testing::waitFor(m_logic->loadSheetsFromUrl());
        QCOMPARE(m_logic->importStatus(), u"URL が無効です"_s);
        QCOMPARE(*m_logic->bannerMessage(),
                 u"Google スプレッドシートの URL 形式ではありません（docs.google.com /spreadsheets/d/…）。"_s);
        QCOMPARE(m_ui->details,
                 QStringList{u"ブラウザで開いているスプレッドシートのアドレスバーから、そのままコピーしてください。\n\n"
                             u"入力例:\nhttps://docs.google.com/spreadsheets/d/（スプレッドシートID）/edit"_s});
        QVERIFY(!m_logic->isLoadingSheets());
        QVERIFY(m_api->requests.isEmpty());
    }

    // The reply takes 60 ms, yet the loading look has to last at least 450 ms. Without a minimum a
    // quick answer would make it flicker.
    void aQuickAnswerStillShowsTheLoadingLookForTheMinimum() {
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {standardHeader})});
        m_api->replyDelay = std::chrono::milliseconds(60);
        signIn();
        m_logic->setImportUrl(bookUrl);
        QElapsedTimer clock;
        clock.start();
        // A negative value means that the end has not been seen yet, so only the first change
        // after loading is timed and later signals do not move it.
        qint64 loadingEndedAt = -1;
        connect(m_logic.get(), &SyncPageLogic::changed, this, [&] {
            if (loadingEndedAt < 0 && !m_logic->isLoadingSheets() && m_logic->importStatus().startsWith(u"シート"_s))
                loadingEndedAt = clock.elapsed();
        });
        testing::waitFor(m_logic->loadSheetsFromUrl());
        // A lower bound only, so a slow machine cannot fail the test. The measured milliseconds
        // are printed on failure.
        QVERIFY2(loadingEndedAt >= 450, qPrintable(QString::number(loadingEndedAt)));
        // The sheet list takes a single request.
        QVERIFY(m_api->requests.size() == 1);
        QCOMPARE(m_logic->sheetList(), QStringList{u"Sheet1"_s});
    }

    // An empty title and a missing one lead to the same fallback name.
    void savesTheSpreadsheetTitleWithTheUrl_data() {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("saved");
        QTest::newRow("the spreadsheet's title") << std::optional(u"中国語 単語帳"_s) << u"中国語 単語帳"_s;
        QTest::newRow("an empty title") << std::optional(QString()) << u"スプレッドシート"_s;
        QTest::newRow("no title at all") << std::optional<QString>() << u"スプレッドシート"_s;
    }
    void savesTheSpreadsheetTitleWithTheUrl() {
        QFETCH(std::optional<QString>, title);
        // This local hides the method of the same name, hence this->saved() below.
        QFETCH(QString, saved);
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {standardHeader})}, title);
        signIn();
        // Leaving the field saves the URL before its title is known.
        m_logic->setImportUrl(u" "_s + bookUrl);
        m_logic->urlFieldLeft(SyncUrlField::importUrl);
        // Leaving the field returns before the URL is stored, so the list is polled. The URL is
        // stored without the blank typed in front of it.
        QTRY_COMPARE(this->saved().state().size(), 1);
        QCOMPARE(this->saved().state().first().title(), u"（タイトル未取得）"_s);
        QCOMPARE(this->saved().state().first().url(), bookUrl);
        // Leaving it again with the same URL adds nothing.
        m_logic->urlFieldLeft(SyncUrlField::importUrl);
        testing::waitFor(m_logic->loadSheetsFromUrl());
        // The load fills in the title of the entry that is already there, matched by its URL,
        // instead of adding a second one.
        QCOMPARE(this->saved().state().size(), 1);
        QCOMPARE(this->saved().state().first().title(), saved);
    }

    void aUrlLeftBeforeTheSavedListHasLoadedKeepsItsSavedTitle() {
        const LocalDateTime createdAt = *LocalDateTime::fromFields(2025, 3, 1, 9, 0);
        testing::waitFor(saved().loaded());  // the app made for every test goes with nothing pending
        // Starts a second app with one titled entry in its storage. Both fields are left before
        // that list has been read, so the entry must neither be lost nor renamed to the
        // placeholder.
        open({SavedSyncUrl(u"1"_s, u"HSK 4級"_s, bookUrl, createdAt)});
        m_logic->setImportUrl(bookUrl);
        m_logic->urlFieldLeft(SyncUrlField::importUrl);
        m_logic->setExportUrl(u"https://docs.google.com/spreadsheets/d/other"_s);
        m_logic->urlFieldLeft(SyncUrlField::exportUrl);
        QTRY_COMPARE(saved().state().size(), 2);
        // "x" is not a saved URL, so this changes no entry. Awaiting it puts the checks below
        // after a completed call to the notifier.
        testing::waitFor(saved().updateLastExportedAt(u"x"_s));
        QCOMPARE(saved().state().first().title(), u"HSK 4級"_s);
        QCOMPARE(saved().state().first().createdAt(), createdAt);
        // The second URL was never loaded, so it keeps the placeholder title; it goes to the end
        // of the list.
        QCOMPARE(saved().state().last().title(), SavedSyncUrl::untitled);
    }

    void anInvalidUrlLeftInTheFieldIsNotSaved() {
        m_logic->setExportUrl(u"https://example.com/sheet"_s);
        m_logic->urlFieldLeft(SyncUrlField::exportUrl);
        // Something that must not happen cannot be polled for. The test awaits another call on the
        // notifier first and then looks at the list.
        testing::waitFor(saved().updateLastExportedAt(u"x"_s));
        QVERIFY(saved().state().isEmpty());
    }

    // The sheets and the preview belong to the import URL. Picking or clearing the export URL must
    // leave them alone, while the same action on the import URL drops them along with the
    // selection.
    void clearingOrPickingTheImportUrlForgetsTheSheets() {
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {standardHeader, {u"鍋"_s, u"锅"_s}})});
        loadBook(u"Sheet1"_s);
        testing::waitFor(m_logic->previewImport());
        // The header and the one word: preview rows include the header.
        QCOMPARE(m_logic->previewRows().size(), 2);

        m_logic->pickSavedUrl(SyncUrlField::exportUrl, u"https://docs.google.com/spreadsheets/d/other"_s);
        QCOMPARE(m_logic->sheetList(), QStringList{u"Sheet1"_s});
        QCOMPARE(m_logic->previewRows().size(), 2);
        m_logic->clearUrl(SyncUrlField::exportUrl);
        QCOMPARE(m_logic->sheetList(), QStringList{u"Sheet1"_s});

        m_logic->pickSavedUrl(SyncUrlField::importUrl, u"https://docs.google.com/spreadsheets/d/other"_s);
        QCOMPARE(m_logic->importUrl(), u"https://docs.google.com/spreadsheets/d/other"_s);
        QVERIFY(m_logic->sheetList().isEmpty());
        QVERIFY(!m_logic->selectedSheet());
        QVERIFY(m_logic->previewRows().isEmpty());

        m_logic->setImportUrl(bookUrl);
        // The pick above emptied the list, so it is loaded again to give clearUrl something to
        // forget.
        testing::waitFor(m_logic->loadSheetsFromUrl());
        QVERIFY(!m_logic->sheetList().isEmpty());
        m_logic->clearUrl(SyncUrlField::importUrl);
        QVERIFY(m_logic->importUrl().isEmpty());
        QVERIFY(m_logic->sheetList().isEmpty());
        QVERIFY(!m_logic->selectedSheet());
    }

    // Text made only of blanks is treated like an empty clipboard: the field keeps its text and
    // the status reports the failure.
    void pastesTrimmedClipboardText_data() {
        QTest::addColumn<std::optional<QString>>("clipboard");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("status");
        QTest::newRow("a URL with blanks")
            << std::optional(u"  "_s + bookUrl + u"\n"_s) << bookUrl << u"URLを貼り付けました"_s;
        QTest::newRow("only blanks") << std::optional(u"  \n"_s) << u"前の文字"_s
                                     << u"貼り付け失敗: クリップボードにテキストがありません"_s;
        QTest::newRow("no text") << std::optional<QString>() << u"前の文字"_s
                                 << u"貼り付け失敗: クリップボードにテキストがありません"_s;
    }
    void pastesTrimmedClipboardText() {
        QFETCH(std::optional<QString>, clipboard);
        QFETCH(QString, field);
        QFETCH(QString, status);
        // The field is filled beforehand so that a failed paste which emptied it would be noticed.
        m_logic->setExportUrl(u"前の文字"_s);
        m_logic->pasteUrl(SyncUrlField::exportUrl, clipboard);
        QCOMPARE(m_logic->exportUrl(), field);
        QCOMPARE(m_logic->generalStatus(), status);
        // Pasting does not save; leaving the field does.
        testing::waitFor(saved().updateLastExportedAt(u"x"_s));
        QVERIFY(saved().state().isEmpty());
    }

    void showsTheSelectorsAndButtonsTheSelectionCallsFor() {
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {standardHeader})});
        loadBook();
        // The all-sheets choice shows the strategy selector even for one sheet, and no preview button.
        QVERIFY(m_logic->allSheetsSelected());
        QVERIFY(m_logic->showsStrategySelector());
        QVERIFY(!m_logic->showsPreviewButton());
        // An import can run over all sheets, whereas a preview needs one named sheet.
        QVERIFY(m_logic->canImport());
        m_logic->setSelectedSheet(u"Sheet1"_s);
        QVERIFY(!m_logic->showsStrategySelector());
        QVERIFY(m_logic->showsPreviewButton());
        QVERIFY(m_logic->canPreview());
        QCOMPARE(m_logic->shownSheetChoice(), u"Sheet1"_s);
        // A selection that is not in the loaded list is shown as the all-sheets choice, so the
        // selector has a valid entry to display.
        m_logic->setSelectedSheet(u"消えたシート"_s);
        QCOMPARE(m_logic->shownSheetChoice(), SyncPageLogic::allSheetsChoice);
    }

    // The limit of 20 counts the header: with 30 words there are 31 rows, and the preview shows
    // the header and 19 words. The status names the limit even when fewer rows exist, as with the
    // 4 rows of the second case.
    void previewsTheFirstRowsOfASheet_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("bannerIsError");
        QTest::addColumn<int>("shownRows");
        QTest::addColumn<int>("snackbars");
        QTest::newRow("a standard header over 30 words")
            << wordRows(standardHeader, 30, u"词"_s) << u"プレビュー取得完了（先頭20行）"_s << QString() << false << 20
            << 0;
        QTest::newRow("a header the import does not know")
            << wordRows(oddHeader, 3, u"词"_s) << u"プレビュー取得完了（先頭20行）"_s
            << u"標準ヘッダーが見つかりません。インポート時に列マッピングダイアログが表示されます。"_s << false << 4
            << 0;
        // Nothing to show counts as an error here and adds a snackbar, unlike the unknown header,
        // which only gets a plain banner.
        QTest::newRow("an empty sheet") << QList<QStringList>() << u"データが空です"_s
                                        << u"シート上にデータがありません（または読み取れません）。"_s << true << 0
                                        << 1;
    }
    void previewsTheFirstRowsOfASheet() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, status);
        QFETCH(QString, banner);
        QFETCH(bool, bannerIsError);
        QFETCH(int, shownRows);
        QFETCH(int, snackbars);
        addBook({FakeSheetsApi::textSheet(u"単語"_s, rows)});
        loadBook(u"単語"_s);
        // As with loading, the flag is already up when the call returns, which blocks a second
        // preview.
        auto preview = m_logic->previewImport();
        QVERIFY(m_logic->isPreviewing());
        QVERIFY(!m_logic->canPreview());
        testing::waitFor(std::move(preview));
        QVERIFY(!m_logic->isPreviewing());
        QCOMPARE(m_logic->importStatus(), status);
        QCOMPARE(m_logic->bannerMessage().value_or(QString()), banner);
        if (!banner.isEmpty()) QCOMPARE(m_logic->bannerIsError(), bannerIsError);
        QCOMPARE(m_logic->previewRows().size(), shownRows);
        // The rows come through unchanged and in order, starting with the header at index 0.
        QCOMPARE(m_logic->previewRows(), rows.mid(0, shownRows));
        QCOMPARE(m_ui->snackbars.size(), snackbars);
        if (snackbars) QCOMPARE(m_ui->snackbars.first(), (Snack{u"プレビュー対象が空です"_s, 4, true}));
        QCOMPARE(m_logic->previewLabel(), u"取込プレビュー（先頭20行 / 単語）"_s);
    }

    void thePreviewTableShowsRowsAtTheHeadersWidthUntrimmed() {
        addBook({FakeSheetsApi::textSheet(
            u"表"_s,
            {{u"ソース言語"_s, QString(), u"ターゲット言語"_s}, {u" 鍋 "_s}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}})});
        loadBook(u"表"_s);
        testing::waitFor(m_logic->previewImport());
        QCOMPARE(m_logic->previewHeader(), (QStringList{u"ソース言語"_s, u"(空)"_s, u"ターゲット言語"_s}));
        QCOMPARE(m_logic->previewBody(),
                 (QList<QStringList>{{u" 鍋 "_s, QString(), QString()}, {u"a"_s, u"b"_s, u"c"_s}}));
    }

    void previewAndImportNeedASignedInAccount_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("snackbar");
        QTest::newRow("preview") << true << u"プレビューを中断（未ログイン）"_s
                                 << u"ログイン後にプレビューを実行してください。"_s;
        QTest::newRow("import") << false << u"インポートを中断（未ログイン）"_s
                                << u"ログイン後にインポートを実行してください。"_s;
    }
    void previewAndImportNeedASignedInAccount() {
        QFETCH(bool, preview);
        QFETCH(QString, status);
        QFETCH(QString, snackbar);
        // Real words are in the sheet, so an import that ran in spite of the missing account would
        // show up in words().
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, wordRows(standardHeader, 2, u"词"_s))});
        loadBook(u"Sheet1"_s);
        // Signs out only after the list was loaded and a sheet selected, so that the account is
        // the one thing missing.
        m_container->googleAccountProvider.set(std::nullopt);
        // Loading has already sent requests, so the count is taken here and must not grow.
        const qsizetype requests = m_api->requests.size();
        testing::waitFor(preview ? m_logic->previewImport() : m_logic->confirmImport());
        QCOMPARE(m_logic->importStatus(), status);
        QCOMPARE(*m_logic->bannerMessage(), u"Google にサインインできていません。"_s);
        QVERIFY(m_logic->bannerOffersSignIn());
        QCOMPARE(m_ui->snackbars.last(), (Snack{snackbar, 4, true}));
        QCOMPARE(m_api->requests.size(), requests);
        QVERIFY(words().isEmpty());
    }

    // Exports one word and imports the resulting sheet. The export writes the standard header, so
    // no columns have to be assigned. The spreadsheet's own sheet is empty and plays no part.
    void anExportedSheetImportsBackWithoutTheDialog() {
        signIn();
        DictionaryEntryFields fields;
        fields.id = u"m1"_s;
        fields.lang1 = u"旅行"_s;
        fields.lang2 = u"旅行"_s;
        fields.memo = u"一行目\n二行目"_s;
        fields.categories = {u"生活"_s, u"旅行"_s};
        fields.sourceType = EntrySourceType::manual;
        testing::waitFor(store().upsertMany({DictionaryEntry(fields)}));
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {})});

        m_logic->setExportUrl(bookUrl);
        testing::waitFor(m_logic->exportWithMode());
        QCOMPARE(m_logic->generalStatus(), u"エクスポート完了"_s);

        // The export named its new sheet after the date of the fake clock, 2025/03/07.
        loadBook(u"25/03/07"_s);
        import();
        QVERIFY(m_ui->asked.isEmpty());
        const DictionaryEntryList all = words();
        // The word entered by hand stays, and the imported copy is added beside it under an id of
        // its own.
        QCOMPARE(all.size(), 2);
        const DictionaryEntry& back = all.last();
        // The id is built from the spreadsheet id, the sheet name and the word's row number, with
        // the first row below the header as 1.
        QCOMPARE(back.id(), u"sheet2-1Book-Id_42-25/03/07-1"_s);
        QCOMPARE(back.lang1(), u"旅行"_s);
        // On import the column's header is put in front of the memo text, so a memo does not come
        // back exactly as it went out.
        QCOMPARE(back.memo(), u"メモ: 一行目\n二行目"_s);
        // The sheet name becomes the first category. The exported cell holds both categories
        // joined by "//" and comes back as one category, not two.
        QCOMPARE(back.categories(), (QStringList{u"25/03/07"_s, u"生活//旅行"_s}));
        QCOMPARE(back.sourceType(), EntrySourceType::userSheet);
        QCOMPARE(back.sourceUrl(), std::optional(bookUrl));
        QVERIFY(m_logic->importStatus().startsWith(u"完了: 新規 1 件（2025/03/07 09:05）"_s));
        QCOMPARE(m_ui->snackbars.last().text, u"インポート完了: 新規 1 件（2025/03/07 09:05）"_s);
        QVERIFY(!m_logic->isImporting());
        QVERIFY(!m_logic->currentSheet());
    }

    // The bulk strategy asks once, with the header of the first sheet, and applies that answer to
    // all sheets, B with its standard header included. The words add up to 2 + 2 + 3 = 7.
    void bulkAssignsTheColumnsOnceForEverySheet() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(oddHeader, 2, u"甲"_s)),
                 FakeSheetsApi::textSheet(u"B"_s, wordRows(standardHeader, 2, u"乙"_s)),
                 FakeSheetsApi::textSheet(u"C"_s, wordRows(oddHeader, 3, u"丙"_s))});
        loadBook();
        m_logic->setImportStrategy(ImportStrategy::bulk);
        // Only one answer is supplied, so a second dialog would abort the import.
        m_ui->answers = {firstTwoColumns()};
        QStringList progress;
        connect(m_logic.get(), &SyncPageLogic::changed, this, [&] {
            // The text is empty outside the import, and the signal may come several times per
            // sheet. Dropping both cases leaves one line per sheet.
            const QString text = m_logic->importProgressText();
            if (!text.isEmpty() && (progress.isEmpty() || progress.last() != text)) progress.append(text);
        });
        import();
        QCOMPARE(m_ui->asked.size(), 1);
        QCOMPARE(m_ui->asked.first().header, oddHeader);
        QCOMPARE(m_ui->asked.first().sheetName, std::optional(u"A"_s));
        QCOMPARE(m_ui->asked.first().sheetCount, std::optional(3));
        QVERIFY(m_ui->asked.first().isBulk);
        QCOMPARE(words().size(), 7);
        QCOMPARE(progress,
                 (QStringList{u"「A」を取込中 (1 / 3)"_s, u"「B」を取込中 (2 / 3)"_s, u"「C」を取込中 (3 / 3)"_s}));
        QVERIFY(m_logic->importStatus().startsWith(u"完了: 新規 7 件（"_s));
        // Sheets are read one after another: the first twice (dialog, then import), each once more after.
        QStringList reads;
        for (const auto& request : m_api->requests) {
            // Counts only reads of cell values, which leaves out the request for the sheet list
            // made by loadBook().
            if (request.target.contains("/values/")) reads.append(QString::fromUtf8(request.target));
        }
        // A is read twice, B and C once each.
        QCOMPARE(reads.size(), 4);
    }

    // The dialog still opens for an empty first sheet, with no columns to offer. The script has no
    // answer, which means abort, and so B is not imported although it has words.
    void bulkOverAnEmptyFirstSheetCanOnlyAbort() {
        addBook(
            {FakeSheetsApi::textSheet(u"空"_s, {}), FakeSheetsApi::textSheet(u"B"_s, wordRows(oddHeader, 2, u"乙"_s))});
        loadBook();
        m_logic->setImportStrategy(ImportStrategy::bulk);
        import();
        QCOMPARE(m_ui->asked.size(), 1);
        QVERIFY(m_ui->asked.first().header.isEmpty());
        QCOMPARE(m_logic->importStatus(), u"インポートを中止しました"_s);
        QVERIFY(words().isEmpty());
        QVERIFY(!m_logic->isImporting());
    }

    // With a single sheet there is nothing to share an assignment with, so a standard header is
    // accepted without a dialog. Had one opened, the empty script would have aborted and left no
    // words.
    void bulkWithOneSheetValidatesLikeAuto() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(standardHeader, 2, u"甲"_s))});
        loadBook(u"A"_s);
        m_logic->setImportStrategy(ImportStrategy::bulk);
        import();
        QVERIFY(m_ui->asked.isEmpty());
        QCOMPARE(words().size(), 2);
    }

    // Asks even for a standard header. A gives 2 words, B is skipped in its dialog, the sheet with
    // only a header is skipped without one, and D gives 1 word: three dialogs and three words for
    // four sheets.
    void perSheetAsksForEverySheetAndSkips() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(standardHeader, 2, u"甲"_s)),
                 FakeSheetsApi::textSheet(u"B"_s, wordRows(standardHeader, 2, u"乙"_s)),
                 FakeSheetsApi::textSheet(u"見出しだけ"_s, {standardHeader}),
                 FakeSheetsApi::textSheet(u"D"_s, wordRows(oddHeader, 1, u"丁"_s))});
        loadBook();
        m_logic->setImportStrategy(ImportStrategy::perSheet);
        // One answer per dialog and not per sheet: the third belongs to D, as the header-only
        // sheet takes none.
        m_ui->answers = {firstTwoColumns(), ColumnMappingSkip{}, firstTwoColumns()};
        QStringList statuses;
        connect(m_logic.get(), &SyncPageLogic::changed, this, [&] {
            if (statuses.isEmpty() || statuses.last() != m_logic->importStatus())
                statuses.append(m_logic->importStatus());
        });
        import();
        QCOMPARE(m_ui->asked.size(), 3);
        QCOMPARE(m_ui->asked[1].sheetName, std::optional(u"B"_s));
        QCOMPARE(m_ui->asked[1].sheetIndex, std::optional(2));
        // The index counts from 1 over all sheets, so it is 4 here although this is only the third
        // dialog.
        QCOMPARE(m_ui->asked[2].sheetIndex, std::optional(4));
        QVERIFY(!m_ui->asked[0].isBulk);
        QVERIFY(statuses.contains(u"「B」の列設定中… (2/4)"_s));
        QVERIFY(statuses.contains(u"「D」を取得中… (4/4)"_s));
        QCOMPARE(words().size(), 3);
        // Sheets skipped by the user and sheets without words are listed together, in sheet order.
        QVERIFY(m_logic->importStatus().endsWith(u"（スキップ: B, 見出しだけ）"_s));
    }

    void perSheetWithOneSheetLeavesOutTheSheetDetails() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(standardHeader, 2, u"甲"_s))});
        loadBook(u"A"_s);
        m_logic->setImportStrategy(ImportStrategy::perSheet);
        m_ui->answers = {firstTwoColumns()};
        import();
        QCOMPARE(m_ui->asked.size(), 1);
        QVERIFY(!m_ui->asked.first().sheetName && !m_ui->asked.first().sheetCount && !m_ui->asked.first().sheetIndex);
    }

    // In both rows A and B have been assigned by the time the import stops. Their words must still
    // not be stored: writing starts only after every sheet has been gone through.
    void anAbortInALaterSheetWritesNothing_data() {
        QTest::addColumn<int>("closeAt");  // 0: the user aborts; else the screen closes in that dialog
        QTest::newRow("the user aborts the third sheet's dialog") << 0;
        QTest::newRow("the screen closes while the third sheet's dialog is open") << 3;
    }
    void anAbortInALaterSheetWritesNothing() {
        QFETCH(int, closeAt);
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(oddHeader, 2, u"甲"_s)),
                 FakeSheetsApi::textSheet(u"B"_s, wordRows(oddHeader, 2, u"乙"_s)),
                 FakeSheetsApi::textSheet(u"C"_s, wordRows(oddHeader, 2, u"丙"_s))});
        loadBook();
        // Two answers for three dialogs, so the third one aborts unless another answer is added
        // below.
        m_ui->answers = {firstTwoColumns(), firstTwoColumns()};
        if (closeAt) {
            // The third dialog is confirmed in this case, so closing the screen is the only thing
            // that can keep the words from being written.
            m_ui->answers.append(firstTwoColumns());
            m_ui->onAsk = [&] {
                // Destroys the logic while its import is waiting for this very dialog; the import
                // has to notice this when it resumes. From here on m_logic is null, hence the
                // guard around the last checks.
                if (m_ui->asked.size() == closeAt) m_logic.reset();
            };
        }
        import();
        QCOMPARE(m_ui->asked.size(), 3);
        QVERIFY(words().isEmpty());
        if (!closeAt) {
            QCOMPARE(m_logic->importStatus(), u"インポートを中止しました"_s);
            QVERIFY(!m_logic->isImporting());
        }
    }

    void aSheetThatCannotBeReadIsSkipped() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(standardHeader, 2, u"甲"_s)),
                 FakeSheetsApi::textSheet(u"B"_s, wordRows(standardHeader, 2, u"乙"_s))});
        loadBook();
        // The second read is refused.
        m_api->scriptedReplies = {};
        // A scripted reply set up in advance would be used for the first read. It is therefore
        // added when the status announces that B is being fetched.
        QObject::connect(m_logic.get(), &SyncPageLogic::changed, this, [&] {
            // Sheet numbers count from 1. The test for an empty list keeps a repeated signal from
            // adding a second reply while the first is still waiting.
            if (m_logic->currentSheetNumber() == 2 && m_api->scriptedReplies.isEmpty() &&
                m_logic->importStatus().startsWith(u"「B」を取得中"_s)) {
                m_api->scriptedReplies.append(
                    {500, R"({"error":{"code":500,"message":"Internal error encountered.","status":"INTERNAL"}})"});
            }
        });
        import();
        // A failed read costs only its own sheet: the two words of A are stored and B is named
        // among the skipped ones.
        QCOMPARE(words().size(), 2);
        QVERIFY(m_logic->importStatus().endsWith(u"（スキップ: B）"_s));
        // The server's message is passed on in an error snackbar. No detail dialog opens, so a
        // long import is not held up by one bad sheet.
        QVERIFY(std::any_of(m_ui->snackbars.cbegin(), m_ui->snackbars.cend(), [](const Snack& s) {
            return s.isError && s.seconds == 4 && s.text.contains(u"Internal error encountered."_s);
        }));
        QVERIFY(m_ui->details.isEmpty());
    }

    // The second run finds that all three words exist already. This is reported as a normal
    // outcome, not as an error.
    void addOnlyLeavesOutKnownWords() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(standardHeader, 3, u"词"_s))});
        loadBook(u"A"_s);
        import();
        QCOMPARE(words().size(), 3);
        m_logic->setConflictMode(ImportConflictMode::addOnly);
        // Removes the snackbars of the first import, so that the comparison below sees only those
        // of the second.
        m_ui->snackbars.clear();
        import();
        QCOMPARE(m_logic->importStatus(), u"追加対象なし（全件が既存データと重複）"_s);
        QCOMPARE(m_ui->snackbars, (QList<Snack>{{u"追加対象なし（全件が既存データと重複）"_s, 4, false}}));
        QCOMPARE(words().size(), 3);
    }

    // Overwriting keeps the id, the creation time and the import session of the first import, and
    // renews the update time. Marks that the user has set since then are reset.
    void importingTheSameSheetTwiceOverwritesAndKeepsTheOrigin() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(standardHeader, 3, u"词"_s))});
        loadBook(u"A"_s);
        import();
        const DictionaryEntryList first = words();
        QCOMPARE(first.size(), 3);
        // Gives the first word a favourite mark and a score, both of which the second import has
        // to put back to false and 0.
        testing::waitFor(store().upsert(first.first().copyWith({.isFavorite = true, .reviewScore = 4})));
        // The import time is noted on a saved URL, so the list needs an entry for this
        // spreadsheet.
        testing::waitFor(saved().upsertByUrl(bookUrl, u"単語帳"_s));
        // One hour, which turns 09:05 into 10:05 in the status. The product is 3,600,000,000 and
        // does not fit a 32-bit int, hence the qint64.
        m_clock->advance(qint64(3600) * 1000 * 1000);
        import();
        QVERIFY(m_logic->importStatus().startsWith(u"完了: 3 件を上書き（2025/03/07 10:05）"_s));
        const DictionaryEntryList second = words();
        QCOMPARE(second.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(second[i].id(), first[i].id());
            QCOMPARE(second[i].createdAt(), first[i].createdAt());
            QCOMPARE(second[i].importSessionId(), first[i].importSessionId());
            // Can only differ because the clock was moved; otherwise both imports would carry the
            // same time.
            QVERIFY(second[i].updatedAt() != first[i].updatedAt());
            QVERIFY(!second[i].isFavorite());
            QCOMPARE(second[i].reviewScore(), 0);
        }
        // Polled, as the saved list may be updated a little after the import has finished.
        QTRY_VERIFY(saved().state().first().lastImportedAt().has_value());
    }

    // Ids follow the row position and not the word. Without word 1, word 2 takes over id 1 and
    // word 3 takes id 2. The entry with id 3 is gone, so an import replaces all that the sheet had
    // brought in before.
    void aDeletedRowMovesTheLaterWordsUp() {
        QList<QStringList> rows = wordRows(standardHeader, 3, u"词"_s);
        addBook({FakeSheetsApi::textSheet(u"A"_s, rows)});
        loadBook(u"A"_s);
        import();
        // Index 0 is the header, so this removes the first word.
        rows.removeAt(1);
        m_api->addSpreadsheet(bookId, {u"中国語 単語帳"_s, {FakeSheetsApi::textSheet(u"A"_s, rows)}});
        import();
        const DictionaryEntryList after = words();
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0].id(), u"sheet2-1Book-Id_42-A-1"_s);
        QCOMPARE(after[0].lang1(), u"词2"_s);
        QCOMPARE(after[1].id(), u"sheet2-1Book-Id_42-A-2"_s);
        QCOMPARE(after[1].lang1(), u"词3"_s);
        QVERIFY(m_logic->importStatus().startsWith(u"完了: 2 件を上書き"_s));
    }

    // A row needs both words. One row here lacks the second and the other the first, so nothing is
    // left although the header is recognised.
    void nothingImportableIsReported() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, {standardHeader, {u"鍋"_s, QString()}, {QString(), u"锅"_s}})});
        loadBook(u"A"_s);
        import();
        QCOMPARE(m_logic->importStatus(), u"取り込める行が見つかりませんでした"_s);
        QCOMPARE(*m_logic->bannerMessage(), u"取り込める行が見つかりませんでした。"_s);
        QCOMPARE(m_ui->snackbars.last(), (Snack{u"列の割り当てとシートの内容を確認してください。"_s, 4, true}));
        QVERIFY(words().isEmpty());
    }

    // Closing the screen while no dialog is open does not stop an import: it goes on without the
    // logic and stores the words of both sheets, 5 + 5. Compare the dialog case above, where
    // closing discards everything.
    void closingTheScreenLetsARunningImportFinishItsWrite() {
        addBook({FakeSheetsApi::textSheet(u"A"_s, wordRows(standardHeader, 5, u"词"_s)),
                 FakeSheetsApi::textSheet(u"B"_s, wordRows(standardHeader, 5, u"字"_s))});
        loadBook();
        // Slows the replies down so that the import is still running when the logic is destroyed.
        m_api->replyDelay = std::chrono::milliseconds(50);
        auto running = m_logic->confirmImport();
        QVERIFY(m_logic->isImporting());
        QVERIFY(!m_logic->canImport());
        // Its flag holds back only the import: an export may start meanwhile.
        m_logic->setExportMode(ExportMode::newSpreadsheet);
        QVERIFY(m_logic->canExport());
        const qsizetype before = m_api->requests.size();
        // Waits for a request of the import to arrive, so that the screen closes in the middle of
        // the reading and not before it.
        QTRY_VERIFY(m_api->requests.size() > before);
        m_logic.reset();
        testing::waitFor(std::move(running));
        QCOMPARE(words().size(), 10);
    }

    // The untouched default carries the date, while a field that the user has emptied falls back
    // to a plain name without one.
    void exportsTheWordList_data() {
        QTest::addColumn<bool>("newSpreadsheet");
        QTest::addColumn<QString>("name");  // typed into the name field; "-" leaves the initial text
        QTest::addColumn<QString>("target");
        QTest::newRow("a new sheet with the dated default name") << false << u"-"_s << u"25/03/07"_s;
        QTest::newRow("a new sheet with a blank name") << false << u"  "_s << u"Sheet"_s;
        QTest::newRow("a new spreadsheet with the dated default title")
            << true << u"-"_s << u"Mivora Export 20250307"_s;
        QTest::newRow("a new spreadsheet with a blank title") << true << QString() << u"Mivora Export"_s;
    }
    void exportsTheWordList() {
        QFETCH(bool, newSpreadsheet);
        QFETCH(QString, name);
        QFETCH(QString, target);
        signIn();
        DictionaryEntryFields fields;
        fields.id = u"w1"_s;
        // Looks like a formula, but has to arrive in the sheet as text; the check of the input
        // option at the end belongs to it.
        fields.lang1 = u"=SUM(A1:A2)"_s;
        fields.lang2 = u"合計"_s;
        fields.memo = u"式ではない\n文字列"_s;
        fields.categories = {u"生活"_s, u"旅行"_s};
        // A word without memo and categories: its row still has four cells, the last two empty.
        DictionaryEntryFields bare;
        bare.id = u"w2"_s;
        bare.lang1 = u"鍋"_s;
        bare.lang2 = u"锅"_s;
        testing::waitFor(store().upsertMany({DictionaryEntry(fields), DictionaryEntry(bare)}));
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {})});
        // A saved entry is needed to see whether the export notes its time on it.
        testing::waitFor(saved().upsertByUrl(bookUrl, u"単語帳"_s));
        m_logic->setExportUrl(bookUrl);
        if (newSpreadsheet) m_logic->setExportMode(ExportMode::newSpreadsheet);
        if (name != u"-"_s) {
            if (newSpreadsheet) {
                m_logic->setNewSpreadsheetTitle(name);
            } else {
                m_logic->setNewSheetName(name);
            }
        }
        // The export flag is up as soon as the call returns, which blocks a second export.
        auto exporting = m_logic->exportWithMode();
        QVERIFY(m_logic->isExporting());
        QVERIFY(!m_logic->canExport());
        testing::waitFor(std::move(exporting));
        QVERIFY(!m_logic->isExporting());
        QCOMPARE(m_logic->generalStatus(), u"エクスポート完了"_s);
        const QList<QStringList> expected{standardHeader,
                                          {u"=SUM(A1:A2)"_s, u"合計"_s, u"式ではない\n文字列"_s, u"生活//旅行"_s},
                                          {u"鍋"_s, u"锅"_s, QString(), QString()}};
        if (newSpreadsheet) {
            QCOMPARE(m_api->createdIds.size(), 1);
            const auto book = m_api->spreadsheet(m_api->createdIds.first());
            QCOMPARE(book->title, std::optional(target));
            QCOMPARE(m_api->sheetText(m_api->createdIds.first(), u"Sheet1"_s), std::optional(expected));
            QVERIFY(m_logic->resultUrl()->contains(m_api->createdIds.first()));
            // The export URL is filled in here too, but a new spreadsheet was the target. The
            // saved entry of the other one must stay untouched.
            QVERIFY(!saved().state().first().lastExportedAt());
        } else {
            QCOMPARE(m_api->sheetText(bookId, target), std::optional(expected));
            // The link is built from the id, so the #gid part of the typed URL is not in it.
            QCOMPARE(m_logic->resultUrl(), std::optional(u"https://docs.google.com/spreadsheets/d/1Book-Id_42/edit"_s));
            QTRY_VERIFY(saved().state().first().lastExportedAt().has_value());
        }
        // Stays false when no PUT was sent, so the check also fails if nothing was written. With
        // RAW the sheets API stores values as they are and does not evaluate them as formulas.
        bool raw = false;
        for (const auto& request : m_api->requests) {
            if (request.method == "PUT") raw = request.target.contains("valueInputOption=RAW");
        }
        QVERIFY(raw);
    }

    // Both exports use the default name of the same day, 25/03/07, and a spreadsheet cannot hold
    // two sheets of one name. The failure appears only in the general status, and the link of the
    // first export remains.
    void theSameDefaultSheetNameTwiceFailsWithGooglesMessage() {
        signIn();
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {})});
        m_logic->setExportUrl(bookUrl);
        testing::waitFor(m_logic->exportWithMode());
        const std::optional<QString> first = m_logic->resultUrl();
        QVERIFY(first);
        testing::waitFor(m_logic->exportWithMode());
        QVERIFY(m_logic->generalStatus().startsWith(u"エクスポート失敗: "_s));
        QVERIFY(m_logic->generalStatus().contains(u"25/03/07"_s));
        QCOMPARE(m_logic->resultUrl(), first);
        QVERIFY(!m_logic->bannerMessage());
        QVERIFY(m_ui->snackbars.isEmpty());
    }

    // A missing account brings a banner that offers the sign-in, while an unusable target only
    // changes the status. In both cases no request is sent.
    void exportChecksSignInAndTarget_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("banner");
        QTest::newRow("nobody signed in") << false << bookUrl << u"エクスポートを中断（未ログイン）"_s << true;
        QTest::newRow("no valid target URL")
            << true << u"https://example.com"_s << u"有効なエクスポート先URLを入力してください"_s << false;
    }
    void exportChecksSignInAndTarget() {
        QFETCH(bool, signedIn);
        QFETCH(QString, url);
        QFETCH(QString, status);
        QFETCH(bool, banner);
        if (signedIn) signIn();
        m_logic->setExportUrl(url);
        testing::waitFor(m_logic->exportWithMode());
        QCOMPARE(m_logic->generalStatus(), status);
        QCOMPARE(m_logic->bannerMessage().has_value(), banner);
        if (banner) QVERIFY(m_logic->bannerOffersSignIn());
        QVERIFY(!m_logic->isExporting());
        QVERIFY(m_api->requests.isEmpty());
    }

    // Each name field is dated when it is first needed and then keeps its text. The export on 7
    // March makes the sheet name, but the spreadsheet title is first asked for a day later.
    void theNameFieldsAreMadeWithTheDateOfFirstUse() {
        signIn();
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {})});
        m_logic->setExportUrl(bookUrl);
        testing::waitFor(m_logic->exportWithMode());
        QCOMPARE(m_logic->generalStatus(), u"エクスポート完了"_s);
        QVERIFY(m_logic->hasNewSheetNameField());
        QVERIFY(!m_logic->hasNewSpreadsheetTitleField());
        QCOMPARE(m_logic->newSheetName(), u"25/03/07"_s);
        // One day in microseconds.
        m_clock->advance(qint64(86400) * 1000 * 1000);
        QCOMPARE(m_logic->newSheetName(), u"25/03/07"_s);
        // Reading the title is what makes the field, so it gets the date of 8 March.
        QCOMPARE(m_logic->newSpreadsheetTitle(), u"Mivora Export 20250308"_s);
    }

    void signingInFromTheBanner_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("is cancelled") << true;
    }
    void signingInFromTheBanner() {
        QFETCH(bool, fails);
        addBook({FakeSheetsApi::textSheet(u"Sheet1"_s, {standardHeader})});
        m_logic->setImportUrl(bookUrl);
        // Nobody is signed in, so this load stops and leaves the banner whose sign-in is tested
        // here.
        testing::waitFor(m_logic->loadSheetsFromUrl());
        QVERIFY(m_logic->bannerOffersSignIn());
        if (fails)
            m_signIn->authenticateFailure =
                std::make_exception_ptr(GoogleSignInException(u"canceled"_s, u"ユーザーが閉じました"_s));
        // Keeps the authentication open until release(), so that the state in between can be
        // observed.
        m_signIn->holdAuthentication = true;
        auto signingIn = m_logic->signInFromBanner();
        QVERIFY(m_logic->isSigningIn());
        m_signIn->release();
        testing::waitFor(std::move(signingIn));
        QVERIFY(!m_logic->isSigningIn());
        if (fails) {
            // The failure text is shown for 6 seconds instead of the usual 4. The banner stays, so
            // the user can try again.
            QCOMPARE(m_ui->snackbars.last(), (Snack{u"ログインに失敗しました\nユーザーが閉じました"_s, 6, true}));
            QVERIFY(m_logic->bannerMessage());
        } else {
            QVERIFY(!m_logic->bannerMessage());
            QVERIFY(m_logic->importStatus().isEmpty());
            QCOMPARE(m_logic->generalStatus(), u"Googleログイン完了 — 再度「シート一覧取得」を押してください。"_s);
            // The interrupted load is not repeated after the sign-in; the status asks the user to
            // press the button again.
            QVERIFY(m_logic->sheetList().isEmpty());
            QCOMPARE(m_logic->signInNote(), u"ログイン中: aiko.tanaka@example.com"_s);
        }
    }

    // The logic follows changes of the account provider without any call from the page. After
    // close() the object still exists, but a new sign-in neither alters its status nor makes it
    // emit changed().
    void followsSignOutAndStopsListeningWhenClosed() {
        signIn();
        m_container->googleAccountProvider.set(std::nullopt);
        QCOMPARE(m_logic->generalStatus(), u"サインアウトしました"_s);
        m_logic->close();
        QSignalSpy changes(m_logic.get(), &SyncPageLogic::changed);
        signIn();
        QCOMPARE(m_logic->generalStatus(), u"サインアウトしました"_s);
        QCOMPARE(changes.size(), 0);
    }
};

// Supplies main() for this test program. The class has Q_OBJECT and is defined in a .cpp file, so
// the moc output has to be included after it.
QTEST_MAIN(TestSyncPageLogic)
#include "tst_SyncPageLogic.moc"
