#include "presentation/SyncPageLogic.h"

#include "app/AppContainer.h"
#include "application/SheetExportRows.h"
#include "application/SheetImportRows.h"
#include "application/ValidateImportFormatUseCase.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/sync/SyncRepository.h"
#include "infrastructure/sync/UnsupportedDocumentError.h"
#include "presentation/shared/GoogleSignInSequence.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// An AppException carries its text as a QString; other exceptions offer only what(), which is read
// as UTF-8. The pointer form of dynamic_cast gives null on a mismatch instead of throwing.
QString failureText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

// The type behind an exception_ptr can be learned only by rethrowing it. The pointer must not be
// null, since rethrowing a null one is undefined, so callers test it first.
QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        return u"不明なエラー"_s;
    }
}

// Nobody waits for these, so a failure ends in the log.
QCoro::Task<> logFailure(QCoro::Task<> task, QString what) {
    // The task and the text are parameters held by value, so they stay alive in this coroutine's
    // frame after the caller has dropped the returned task.
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning().noquote() << u"[SyncPage] "_s + what + u" failed: "_s + failureText(e);
    }
}

QCoro::Task<> sleep(std::chrono::milliseconds duration) {
    // The timer is a local of the coroutine frame, so it survives the suspension, and the event
    // loop runs freely until it fires.
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire early, which would cut the minimum loading look short.
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

// Until the stored list has been read it looks empty, and saving then would retitle a record already there.
QCoro::Task<> saveUrlIfNew(SavedUrlsNotifier& saved, QString url) {
    co_await saved.loaded();
    // Addresses are compared as exact text, so the same sheet saved with and without a trailing
    // "/edit" counts as two records.
    for (const SavedSyncUrl& record : saved.state()) {
        if (record.url() == url) co_return;
    }
    co_await saved.upsertByUrl(url, SavedSyncUrl::untitled);
}

const QString signInMissingBanner = u"Google にサインインできていません。"_s;
const QString importAborted = u"インポートを中止しました"_s;

}  // namespace

// A snapshot of the user's choices at the moment the import starts, so later edits on the screen
// do not change a run in progress.
struct SyncPageLogic::ImportRequest {
    QString url;
    QStringList sheets;
    ImportStrategy strategy;
    ImportConflictMode mode;
};

SyncPageLogic::SyncPageLogic(AppContainer& container, QObject* parent) : QObject(parent), m_container(container) {
    // Taken before the connection is made, so the first change signal is compared with the real
    // starting state and not with "signed out".
    m_lastAccount = container.googleAccountProvider.value();
    connect(&container.googleAccountProvider, &StateCellSignals::changed, this, &SyncPageLogic::onAccountChanged);
    // Starts reading the saved URLs now, so the check of a URL left in a field sees them.
    container.savedUrlsProvider.read();
}

SyncPageLogic::~SyncPageLogic() = default;

// The pointer is not owned and may be null, which is why the code below tests it before each use.
void SyncPageLogic::setUi(SyncPageUi* ui) {
    m_ui = ui;
}

void SyncPageLogic::close() {
    // Makes a second call harmless. Closing cancels no running coroutine; it only cuts the link to
    // the dialogs and to account changes.
    if (m_closed) return;
    m_closed = true;
    m_ui = nullptr;
    disconnect(&m_container.googleAccountProvider, nullptr, this, nullptr);
}

// The default is built from the clock on first read and then kept, so the name does not change
// while the screen stays open. A name the user has emptied still counts as set, so the default
// does not come back.
QString SyncPageLogic::newSheetName() {
    if (!m_newSheetNameController)
        m_newSheetNameController = sheetExport::defaultSheetName(m_container.platform().clock->now());
    return *m_newSheetNameController;
}

QString SyncPageLogic::newSpreadsheetTitle() {
    // Follows the same rule as the sheet name but with its own stored value, so the two defaults
    // can come from different moments.
    if (!m_newSpreadsheetTitleController) {
        m_newSpreadsheetTitleController = sheetExport::defaultSpreadsheetTitle(m_container.platform().clock->now());
    }
    return *m_newSpreadsheetTitleController;
}

std::optional<GoogleAccount> SyncPageLogic::account() const {
    return m_container.googleAccountProvider.value();
}

// --- Derived state ---

bool SyncPageLogic::isValidGoogleSheetsUrl(const QString& text) const {
    // Surrounding blanks from a paste are trimmed first. Strict mode then rejects malformed text
    // instead of trying to repair it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Text without a scheme, such as "host/spreadsheets/d/abc", parses as a relative path with no
    // authority and is refused here. Empty text is refused too.
    if (!url.isValid() || url.scheme().isEmpty() || url.authority().isEmpty()) return false;
    // The path needs the slash after "d": "/spreadsheets/d/abc/edit" passes, while
    // "/spreadsheets/d" does not.
    return url.host().contains(m_container.settings().googleDocsHost) && url.path().contains(u"/spreadsheets/d/"_s);
}

std::optional<QString> SyncPageLogic::urlFieldError(SyncUrlField field) const {
    const QString text = (field == SyncUrlField::importUrl ? m_importUrl : m_exportUrl).trimmed();
    // An empty field shows no error, although the can... getters still treat it as invalid and
    // keep their actions disabled.
    if (text.isEmpty() || isValidGoogleSheetsUrl(text)) return std::nullopt;
    return u"Google スプレッドシートの URL 形式で入力してください"_s;
}

bool SyncPageLogic::canLoadSheets() const {
    return !m_loadingSheets && isValidGoogleSheetsUrl(m_importUrl);
}

// If the field is edited to an invalid address during a load, the indicator disappears while the
// load itself goes on.
bool SyncPageLogic::showsSheetLoading() const {
    return m_loadingSheets && isValidGoogleSheetsUrl(m_importUrl);
}

bool SyncPageLogic::allSheetsSelected() const {
    // With no selection the optional is empty and the comparison is simply false.
    return m_selectedSheet == allSheetsChoice;
}

bool SyncPageLogic::showsStrategySelector() const {
    // With one sheet the selector shows only while "all sheets" is chosen; with two or more it
    // shows for any selection.
    return !m_sheetList.isEmpty() && (allSheetsSelected() || m_sheetList.size() > 1);
}

// The "all sheets" entry comes first and is present even when no sheet has been loaded.
QStringList SyncPageLogic::sheetChoices() const {
    QStringList choices{allSheetsChoice};
    choices += m_sheetList;
    return choices;
}

QString SyncPageLogic::shownSheetChoice() const {
    // A selection that is no longer in the list falls back to "all sheets", so the result is
    // always one of sheetChoices().
    if (m_selectedSheet && (*m_selectedSheet == allSheetsChoice || m_sheetList.contains(*m_selectedSheet))) {
        return *m_selectedSheet;
    }
    return allSheetsChoice;
}

bool SyncPageLogic::showsPreviewButton() const {
    // A preview reads one named sheet, so the button is hidden while "all sheets" is selected.
    return !m_sheetList.isEmpty() && !allSheetsSelected();
}

bool SyncPageLogic::canPreview() const {
    return m_selectedSheet.has_value() && !m_previewing && isValidGoogleSheetsUrl(m_importUrl);
}

bool SyncPageLogic::canImport() const {
    return m_selectedSheet.has_value() && !m_importing && isValidGoogleSheetsUrl(m_importUrl);
}

bool SyncPageLogic::canExport() const {
    // Creating a new spreadsheet needs no target address, so the export field matters only in the
    // other mode.
    return !m_exporting && (m_exportMode == ExportMode::newSpreadsheet || isValidGoogleSheetsUrl(m_exportUrl));
}

QString SyncPageLogic::importProgressText() const {
    // The current sheet stays unset until the import loop reaches its first sheet, so the text is
    // empty while a bulk mapping is being chosen.
    if (!m_importing || !m_currentSheet) return {};
    const QString text = u"「"_s + *m_currentSheet + u"」を取込中"_s;
    // One sheet gets no counter; the second of three sheets ends in " (2 / 3)".
    if (m_sheetCount <= 1) return text;
    return text + u" ("_s + QString::number(m_currentSheetNumber) + u" / "_s + QString::number(m_sheetCount) + u')';
}

QString SyncPageLogic::previewLabel() const {
    return u"取込プレビュー（先頭20行 / "_s + m_selectedSheet.value_or(QString()) + u"）"_s;
}

QStringList SyncPageLogic::previewHeader() const {
    if (m_previewRows.isEmpty()) return {};
    // Works on a copy, so the placeholder for empty cells appears only on display and the stored
    // rows keep their real content.
    QStringList header = m_previewRows.first();
    for (QString& cell : header) {
        if (cell.isEmpty()) cell = u"(空)"_s;
    }
    return header;
}

QList<QStringList> SyncPageLogic::previewBody() const {
    QList<QStringList> body;
    if (m_previewRows.isEmpty()) return body;
    // The header row fixes the table width. With three header cells, a row of five is cut to three
    // and a row of one is padded with two empty cells.
    const qsizetype width = m_previewRows.first().size();
    // Starts at 1 because row 0 is the header, so twenty stored rows give nineteen body rows.
    for (qsizetype i = 1; i < m_previewRows.size(); ++i) {
        QStringList row = m_previewRows[i].mid(0, width);
        while (row.size() < width) row.append(QString());
        body.append(row);
    }
    return body;
}

QString SyncPageLogic::signInNote() const {
    if (const auto signedIn = account()) return u"ログイン中: "_s + signedIn->email;
    return u"シートの取り込み・書き出しには、右上のアカウントアイコンから Google にサインインしてください。"_s;
}

QString SyncPageLogic::strategyExplanation(ImportStrategy strategy) {
    // There is no default branch, which lets the compiler warn when a new enumerator has no text.
    // The return after the switch covers values outside the enumeration.
    switch (strategy) {
        case ImportStrategy::automatic:
            return u"標準ヘッダーを自動判定します。不明な列名の場合のみ確認ダイアログが表示されます。"_s;
        case ImportStrategy::bulk:
            return u"最初のシートで列の割り当てを設定し、全シートに同じ設定を適用します。"_s;
        case ImportStrategy::perSheet:
            return u"シートごとに列の割り当てを確認します。ヘッダーが異なるシートが混在する場合に使います。"_s;
    }
    return {};
}

QString SyncPageLogic::conflictModeExplanation(ImportConflictMode mode) {
    switch (mode) {
        case ImportConflictMode::overwrite:
            return u"既存の単語データを最新データで上書きします。"_s;
        case ImportConflictMode::addOnly:
            return u"ソース言語（A列）が既存データと重複する行はスキップし、新規分のみ追加します。"_s;
    }
    return {};
}

// --- Edits ---

void SyncPageLogic::setImportUrl(const QString& text) {
    // Writing the current text back does nothing, so a redraw that sets the field cannot start
    // another round of changed().
    if (text == m_importUrl) return;
    m_importUrl = text;
    emit changed();
}

void SyncPageLogic::setExportUrl(const QString& text) {
    if (text == m_exportUrl) return;
    m_exportUrl = text;
    emit changed();
}

// Emits nothing itself; the caller does so once its whole edit is complete, so listeners do not
// see a half-cleared state.
void SyncPageLogic::clearImportSide() {
    m_sheetList.clear();
    m_selectedSheet.reset();
    m_previewRows.clear();
}

void SyncPageLogic::clearUrl(SyncUrlField field) {
    if (field == SyncUrlField::importUrl) {
        m_importUrl.clear();
        clearImportSide();
    } else {
        m_exportUrl.clear();
    }
    emit changed();
}

void SyncPageLogic::pickSavedUrl(SyncUrlField field, const QString& url) {
    if (field == SyncUrlField::importUrl) {
        m_importUrl = url;
        // The loaded sheets and preview belong to the previous address, so they are dropped along
        // with it.
        clearImportSide();
    } else {
        m_exportUrl = url;
    }
    emit changed();
}

void SyncPageLogic::pasteUrl(SyncUrlField field, const std::optional<QString>& clipboardText) {
    // A missing clipboard text and one made only of blanks are treated alike: the field keeps its
    // content and only the status line changes.
    const QString text = clipboardText.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        m_generalStatus = u"貼り付け失敗: クリップボードにテキストがありません"_s;
    } else {
        (field == SyncUrlField::importUrl ? m_importUrl : m_exportUrl) = text;
        m_generalStatus = u"URLを貼り付けました"_s;
    }
    emit changed();
}

void SyncPageLogic::urlFieldLeft(SyncUrlField field) {
    // The raw text is trimmed but not checked here; autoSaveUrl ignores anything that is not a
    // valid sheet address.
    autoSaveUrl((field == SyncUrlField::importUrl ? m_importUrl : m_exportUrl).trimmed());
}

void SyncPageLogic::setNewSheetName(const QString& text) {
    // Before a default or an edit exists the stored value is empty, so even an empty text counts
    // as a change and is kept.
    if (m_newSheetNameController == text) return;
    m_newSheetNameController = text;
    emit changed();
}

void SyncPageLogic::setNewSpreadsheetTitle(const QString& text) {
    if (m_newSpreadsheetTitleController == text) return;
    m_newSpreadsheetTitleController = text;
    emit changed();
}

// Unlike the text setters, this and the simple setters below emit even when the value is the same,
// so calling one from a handler of changed() would loop.
void SyncPageLogic::setSelectedSheet(const QString& sheet) {
    m_selectedSheet = sheet;
    emit changed();
}

void SyncPageLogic::setExportMode(ExportMode mode) {
    m_exportMode = mode;
    emit changed();
}

void SyncPageLogic::setImportStrategy(ImportStrategy strategy) {
    m_importStrategy = strategy;
    emit changed();
}

void SyncPageLogic::setConflictMode(ImportConflictMode mode) {
    m_conflictMode = mode;
    emit changed();
}

void SyncPageLogic::setImportPanelOpen(bool open) {
    m_importPanelOpen = open;
    emit changed();
}

void SyncPageLogic::setExportPanelOpen(bool open) {
    m_exportPanelOpen = open;
    emit changed();
}

// --- Shared means of the operations ---

QCoro::Task<bool> SyncPageLogic::ensureAuthenticated() {
    // Only looks at the current account and starts no sign-in; the caller has to stop its own work
    // when this yields false.
    if (account()) co_return true;
    m_generalStatus = u"右上のアカウントアイコンから Google にサインインしてください。"_s;
    emit changed();
    co_return false;
}

// isAuthError decides whether the banner also offers the sign-in button. All three banner members
// are written together, so nothing remains from an earlier message.
void SyncPageLogic::setImportBanner(const QString& message, bool isError, bool isAuthError) {
    m_bannerMessage = message;
    m_bannerIsError = isError;
    m_bannerOffersSignIn = isAuthError;
    emit changed();
}

void SyncPageLogic::clearImportBanner() {
    // The error flag is left as it is, because it matters only with a message and setImportBanner
    // rewrites it each time.
    m_bannerMessage.reset();
    m_bannerOffersSignIn = false;
    emit changed();
}

// Reports one problem in up to three places: the banner, a snackbar and, when there is detail
// text, a dialog. The caller resumes only after the dialog has finished, so it must test again
// whether the screen still exists.
QCoro::Task<> SyncPageLogic::notifyImportProblem(QString bannerText, QString snackbarText,
                                                 std::optional<QString> detailForDialog, bool isAuthError) {
    // Set before the screen check, so the message is part of the state even when there is nobody
    // to show a snackbar to.
    setImportBanner(bannerText, true, isAuthError);
    if (!isShown() || !m_ui) co_return;
    // Older snackbars go first, so the new message is not kept waiting behind them.
    m_ui->clearSnackbars();
    m_ui->showSnackbar(snackbarText, 4, true);
    if (detailForDialog && !detailForDialog->isEmpty()) co_await m_ui->showErrorDetail(*detailForDialog);
}

QCoro::Task<> SyncPageLogic::waitForLoadingUiFrame() {
    // The zero wait returns to the event loop once, so events already queued by changed() can run;
    // the second wait then leaves time for the loading look to be painted before work starts.
    co_await sleep(std::chrono::milliseconds(0));
    co_await sleep(std::chrono::milliseconds(32));
}

QCoro::Task<> SyncPageLogic::ensureMinimumLoadingDuration(QElapsedTimer stopwatch) {
    // The stopwatch is passed by value, and a copied QElapsedTimer keeps its start time, so the
    // elapsed time counts from the caller's start.
    const auto elapsed = std::chrono::nanoseconds(stopwatch.nsecsElapsed());
    if (elapsed >= minimumLoadingDuration) co_return;
    // Rounds up to whole milliseconds: with 120.3 ms left it waits 121 ms, where rounding down
    // would end before the minimum.
    co_await sleep(std::chrono::ceil<std::chrono::milliseconds>(minimumLoadingDuration - elapsed));
}

void SyncPageLogic::autoSaveUrl(const QString& url) {
    if (!isValidGoogleSheetsUrl(url)) return;
    // The returned task is dropped on purpose: leaving a field must not wait for storage.
    logFailure(saveUrlIfNew(m_container.savedUrlsProvider.read(), url), u"saving the URL"_s);
}

void SyncPageLogic::onAccountChanged() {
    if (m_closed) return;
    const std::optional<GoogleAccount> now = m_container.googleAccountProvider.value();
    const bool wasSignedIn = m_lastAccount.has_value();
    // Stored before any signal goes out, so a further change caused by a listener is compared with
    // the newest account.
    m_lastAccount = now;
    // Only the step between signed out and signed in is reported. A switch from one account
    // straight to another updates m_lastAccount and nothing else.
    if (!wasSignedIn && now) {
        m_bannerMessage.reset();
        m_bannerOffersSignIn = false;
        m_importStatus.clear();
        m_generalStatus = u"Googleログイン完了 — 再度「シート一覧取得」を押してください。"_s;
        emit changed();
    } else if (wasSignedIn && !now) {
        m_generalStatus = u"サインアウトしました"_s;
        emit changed();
    }
}

// --- Loading the sheet list ---

QCoro::Task<> SyncPageLogic::loadSheetsFromUrl() {
    // Becomes null when this object is destroyed. It is tested after waits, before the members are
    // used, because a resumed coroutine would otherwise touch freed memory.
    QPointer self(this);
    const QString url = m_importUrl.trimmed();
    const QString host = m_container.settings().googleDocsHost;
    // Checked before the loading flag is set, so this exit has no flag to reset.
    if (!isValidGoogleSheetsUrl(url)) {
        m_importStatus = u"URL が無効です"_s;
        emit changed();
        co_await notifyImportProblem(
            u"Google スプレッドシートの URL 形式ではありません（"_s + host + u" /spreadsheets/d/…）。"_s,
            u"正しい URL を貼り付けてから「シート一覧取得」を押してください。"_s,
            u"ブラウザで開いているスプレッドシートのアドレスバーから、そのままコピーしてください。\n\n入力例:\n"
            u"https://"_s +
                host + u"/spreadsheets/d/（スプレッドシートID）/edit"_s);
        co_return;
    }

    // Both references are taken before the first wait, so saving the title later needs nothing
    // from this object.
    SyncRepository& sheetsApi = m_container.syncRepositoryProvider.read();
    SavedUrlsNotifier& saved = m_container.savedUrlsProvider.read();
    QElapsedTimer stopwatch;
    // Started before the frame wait, so that wait counts towards the minimum loading time.
    stopwatch.start();
    m_bannerMessage.reset();
    m_bannerOffersSignIn = false;
    m_importStatus.clear();
    m_loadingSheets = true;
    m_importPanelOpen = true;
    // The old list goes before the new request, so a failed load leaves no sheet selected and
    // import and preview stay disabled.
    clearImportSide();
    emit changed();

    co_await waitForLoadingUiFrame();
    if (!self || !isShown()) co_return;

    // This branch does not return early: it falls through to the shared ending, which keeps the
    // minimum loading time and resets the flag.
    if (!co_await ensureAuthenticated()) {
        m_importStatus = u"シート一覧取得を中断しました（Google 未ログイン）"_s;
        emit changed();
        co_await notifyImportProblem(
            signInMissingBanner,
            u"右上のアカウントアイコンから Google にサインインしてから、もう一度「シート一覧取得」を押してください。"_s,
            std::nullopt, true);
    } else {
        // C++ forbids co_await inside a catch handler, so failures are only recorded there and
        // reported after the block.
        std::exception_ptr failure;
        bool unsupported = false;
        QString unsupportedMessage;
        try {
            const SpreadsheetSheets sheets = co_await sheetsApi.listSheetNames(url);
            // The title is saved also when the screen has gone meanwhile.
            const QString title = sheets.title && !sheets.title->isEmpty() ? *sheets.title : u"スプレッドシート"_s;
            co_await saved.upsertByUrl(url, title);
            if (!self || !isShown()) co_return;
            if (!sheets.sheetNames.isEmpty()) {
                m_sheetList = sheets.sheetNames;
                // Selecting "all sheets" at once makes the import available without a further
                // choice.
                m_selectedSheet = allSheetsChoice;
                m_importStatus = u"シート一覧を取得しました"_s;
                emit changed();
                clearImportBanner();
            } else {
                clearImportSide();
                m_importStatus = u"シートが見つかりませんでした"_s;
                emit changed();
                setImportBanner(
                    u"このブックからシート名を取得できませんでした。共有設定（閲覧権限）と URL を確認してください。"_s,
                    false);
                if (m_ui) {
                    m_ui->clearSnackbars();
                    m_ui->showSnackbar(u"シート一覧が空です。共有範囲を確認してください。"_s, 4, false);
                }
            }
        } catch (const UnsupportedDocumentError& e) {
            // Kept apart from other failures because it gets its own advice, and its message goes
            // to the dialog.
            unsupported = true;
            unsupportedMessage = e.message();
        } catch (...) {
            failure = std::current_exception();
        }
        // The pointer has to be tested on its own first, since isShown() is a call on the object
        // that may be gone.
        if (!self) co_return;
        if ((unsupported || failure) && isShown()) {
            m_importStatus = u"シート一覧取得失敗"_s;
            emit changed();
            if (unsupported) {
                co_await notifyImportProblem(
                    u"このファイルはGoogle スプレッドシート形式ではありません。"_s,
                    u"Google スプレッドシートに変換してから共有URLを使用してください。詳細はダイアログを参照。"_s,
                    unsupportedMessage);
            } else {
                co_await notifyImportProblem(
                    u"シート一覧を取得できませんでした。"_s,
                    u"ログイン・ネットワーク・スプレッドシートの共有設定を確認してください。詳細はダイアログを参照。"_s,
                    failureText(failure));
            }
        }
    }
    if (!self || !isShown()) co_return;
    // Returns at once when the request or an error dialog has already taken longer than the
    // minimum.
    co_await ensureMinimumLoadingDuration(stopwatch);
    if (!self || !isShown()) co_return;
    m_loadingSheets = false;
    emit changed();
}

// --- Preview ---

QCoro::Task<> SyncPageLogic::previewImport() {
    QPointer self(this);
    if (!co_await ensureAuthenticated()) {
        m_importStatus = u"プレビューを中断（未ログイン）"_s;
        emit changed();
        co_await notifyImportProblem(signInMissingBanner, u"ログイン後にプレビューを実行してください。"_s, std::nullopt,
                                     true);
        co_return;
    }
    const QString url = m_importUrl.trimmed();
    // Repeats the conditions of the button, because the state can change between a redraw and the
    // call, and the selection is dereferenced below.
    if (!isValidGoogleSheetsUrl(url) || !m_selectedSheet) {
        m_importStatus = u"URL またはシートが不足しています"_s;
        emit changed();
        co_await notifyImportProblem(u"有効なスプレッドシート URL と、取得済みのシートを選んでください。"_s,
                                     u"先に「シート一覧取得」でシートを表示してからプレビューしてください。"_s);
        co_return;
    }
    // A copy, so selecting another sheet while the request runs does not change which one is read.
    const QString sheet = *m_selectedSheet;
    m_bannerMessage.reset();
    m_bannerOffersSignIn = false;
    m_importStatus.clear();
    m_previewing = true;
    emit changed();

    std::exception_ptr failure;
    try {
        const SheetRows rows = co_await m_container.syncRepositoryProvider.read().importRowsFromSheet(sheet, url);
        if (!self || !isShown()) co_return;
        if (rows.isEmpty()) {
            m_previewRows.clear();
            m_importStatus = u"データが空です"_s;
            emit changed();
            setImportBanner(u"シート上にデータがありません（または読み取れません）。"_s, true);
            if (m_ui) {
                m_ui->clearSnackbars();
                m_ui->showSnackbar(u"プレビュー対象が空です"_s, 4, true);
            }
        } else {
            bool standard = true;
            try {
                // Only the header row is checked. A validation error here is an answer, not a
                // failure, so it is caught on the spot and never reaches the outer handler.
                m_container.validateImportFormatUseCaseProvider.read().execute(rows.first());
            } catch (const ImportValidationError&) {
                standard = false;
            }
            // mid() stops at the end of a shorter sheet. The header is one of the twenty rows, so
            // at most nineteen data rows are kept.
            m_previewRows = rows.mid(0, 20);
            m_importStatus = u"プレビュー取得完了（先頭20行）"_s;
            emit changed();
            if (standard) {
                clearImportBanner();
            } else {
                setImportBanner(u"標準ヘッダーが見つかりません。インポート時に列マッピングダイアログが表示されます。"_s,
                                false);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isShown()) co_return;
    if (failure) {
        m_importStatus = u"プレビュー取得失敗"_s;
        emit changed();
        co_await notifyImportProblem(u"プレビュー用データを取得できませんでした。"_s,
                                     u"権限・ネットワーク・シート名を確認してください。"_s, failureText(failure));
        // The error dialog was awaited above, so the screen may have closed in the meantime.
        if (!self || !isShown()) co_return;
    }
    // Reset only after the error dialog is done, so canPreview() stays false until then.
    m_previewing = false;
    emit changed();
}

// --- Import ---

QCoro::Task<> SyncPageLogic::confirmImport() {
    QPointer self(this);
    if (!co_await ensureAuthenticated()) {
        m_importStatus = u"インポートを中断（未ログイン）"_s;
        emit changed();
        co_await notifyImportProblem(signInMissingBanner, u"ログイン後にインポートを実行してください。"_s, std::nullopt,
                                     true);
        co_return;
    }
    const QString url = m_importUrl.trimmed();
    // The selection must exist here because it is dereferenced when the request is built.
    if (!isValidGoogleSheetsUrl(url) || !m_selectedSheet) {
        m_importStatus = u"URL またはシートが不足しています"_s;
        emit changed();
        co_await notifyImportProblem(u"有効な URL とシートを指定してください。"_s,
                                     u"シート一覧取得とシート選択を済ませてからインポートしてください。"_s);
        co_return;
    }
    m_bannerMessage.reset();
    m_bannerOffersSignIn = false;
    m_importStatus.clear();
    m_importing = true;
    // Clears the progress of an earlier run, so its last sheet name does not show before this one
    // reaches its first sheet.
    m_currentSheet.reset();
    m_currentSheetNumber = 0;
    m_sheetCount = 0;
    emit changed();

    // "All sheets" is expanded to the real names here, so the run handles one sheet and many in
    // the same loop.
    ImportRequest request{
        .url = url,
        .sheets = *m_selectedSheet == allSheetsChoice ? m_sheetList : QStringList{*m_selectedSheet},
        .strategy = m_importStrategy,
        .mode = m_conflictMode,
    };
    // From here on `this` may go away; the run holds what it needs and reaches the screen only through `self`.
    AppContainer& container = m_container;
    co_await runImport(container, self, std::move(request));
}

QCoro::Task<> SyncPageLogic::runImport(AppContainer& container, QPointer<SyncPageLogic> self, ImportRequest request) {
    const auto shown = [&self] { return self && self->isShown(); };
    const auto ui = [&]() -> SyncPageUi* { return shown() ? self->m_ui : nullptr; };
    const auto setStatus = [&](const QString& text) {
        if (!shown()) return;
        self->m_importStatus = text;
        emit self->changed();
    };
    const auto ask = [&](QStringList header, std::optional<QString> name, std::optional<int> count, bool isBulk,
                         std::optional<int> index) -> QCoro::Task<ColumnMappingDialogResult> {
        SyncPageUi* dialogs = ui();
        if (!dialogs) co_return ColumnMappingAbort{};
        co_return co_await dialogs->askColumnMapping(std::move(header), std::move(name), count, isBulk, index);
    };

    SyncRepository& sheetsApi = container.syncRepositoryProvider.read();
    SharedPrefsUserDictionaryRepository& store = container.userRepositoryProvider.read();
    const Clock& clock = *container.platform().clock;
    const QStringList& sheets = request.sheets;
    const int sheetCount = int(sheets.size());
    const bool multiple = sheetCount >= 2;

    std::exception_ptr failure;
    try {
        const QString sessionId = sheetImport::sessionIdentifier(clock.nowMicrosecondsSinceEpoch());
        DictionaryEntryList existing = co_await store.listAll();
        // Indexing a large list would hold up the UI thread, so the run's bookkeeping is built and fed on a worker;
        // only one side touches it at a time. The run holds the only copy of the list: once the write has replaced
        // the words, freeing them takes longer than a frame, and the run is freed on a worker.
        std::shared_ptr<SheetImportRun> run;
        {
            auto build = [url = request.url, mode = request.mode, sessionId, existing = std::move(existing)] {
                return std::make_shared<SheetImportRun>(url, mode, sessionId, existing);
            };
            QFuture<std::shared_ptr<SheetImportRun>> built = QtConcurrent::run(std::move(build));
            run = co_await built;
        }

        std::optional<ColumnMappingResult> bulkMapping;
        if (request.strategy == ImportStrategy::bulk && multiple) {
            setStatus(u"列マッピングを設定中…"_s);
            SheetRows first;
            std::exception_ptr readFailure;
            try {
                first = co_await sheetsApi.importRowsFromSheet(sheets.first(), request.url);
            } catch (...) {
                readFailure = std::current_exception();
            }
            if (readFailure) {
                if (shown())
                    co_await self->notifyImportProblem(importTexts::fetchFailed(sheets.first()),
                                                       failureText(readFailure));
                {
                    finishImport(self);
                    co_return;
                }
            }
            if (!shown()) {
                finishImport(self);
                co_return;
            }
            QStringList header = first.isEmpty() ? QStringList() : first.first();
            std::optional<QString> name = sheets.first();
            const std::optional<int> count = sheetCount;
            const std::optional<int> noIndex;
            const ColumnMappingDialogResult choice =
                co_await ask(std::move(header), std::move(name), count, true, noIndex);
            if (!std::holds_alternative<ColumnMappingConfirm>(choice)) {
                setStatus(importAborted);
                {
                    finishImport(self);
                    co_return;
                }
            }
            if (!shown()) {
                finishImport(self);
                co_return;
            }
            bulkMapping = std::get<ColumnMappingConfirm>(choice).mapping;
        }

        if (shown()) {
            self->m_sheetCount = sheetCount;
            emit self->changed();
        }
        bool aborted = false;
        for (int i = 0; i < sheetCount && !aborted; ++i) {
            const QString& sheet = sheets[i];
            const int number = i + 1;
            if (shown()) {
                self->m_currentSheet = sheet;
                self->m_currentSheetNumber = number;
                self->m_importStatus = importTexts::fetching(sheet, number, sheetCount);
                emit self->changed();
            }

            SheetRows rows;
            std::exception_ptr readFailure;
            try {
                rows = co_await sheetsApi.importRowsFromSheet(sheet, request.url);
            } catch (...) {
                readFailure = std::current_exception();
            }
            if (readFailure) {
                if (shown())
                    co_await self->notifyImportProblem(importTexts::fetchFailed(sheet), failureText(readFailure));
                run->skipSheet(sheet);
                continue;
            }
            if (rows.size() < 2) {
                run->skipSheet(sheet);
                continue;
            }

            std::optional<ColumnMappingResult> mapping = bulkMapping;
            if (!mapping) {
                bool needsDialog = request.strategy == ImportStrategy::perSheet;
                if (!needsDialog) {
                    try {
                        const FormatValidationResult found =
                            container.validateImportFormatUseCaseProvider.read().execute(rows.first());
                        mapping = sheetImport::columnMappingFromValidation(found.sourceColumn, found.targetColumn,
                                                                           found.memoColumn, found.categoryColumns);
                    } catch (const ImportValidationError&) {
                        needsDialog = true;
                    }
                }
                if (needsDialog) {
                    if (!shown()) {
                        aborted = true;
                        break;
                    }
                    if (request.strategy == ImportStrategy::perSheet) {
                        setStatus(importTexts::assigningColumns(sheet, number, sheetCount));
                    }
                    QStringList header = rows.first();
                    std::optional<QString> name;
                    std::optional<int> count;
                    std::optional<int> index;
                    if (multiple) {
                        name = sheet;
                        count = sheetCount;
                        index = number;
                    }
                    const ColumnMappingDialogResult choice =
                        co_await ask(std::move(header), std::move(name), count, false, index);
                    if (std::holds_alternative<ColumnMappingSkip>(choice)) {
                        run->skipSheet(sheet);
                        continue;
                    }
                    if (!std::holds_alternative<ColumnMappingConfirm>(choice)) {
                        setStatus(importAborted);
                        aborted = true;
                        break;
                    }
                    if (!shown()) {
                        aborted = true;
                        break;
                    }
                    mapping = std::get<ColumnMappingConfirm>(choice).mapping;
                }
            }

            const LocalDateTime convertedAt = clock.now();
            // The worker takes the only reference to the rows, so that it also frees them.
            auto convert = [run, sheet, rows = std::move(rows), mapping = *mapping, convertedAt] {
                run->addSheet(sheet, rows, mapping, convertedAt);
            };
            QFuture<void> converted = QtConcurrent::run(std::move(convert));
            co_await converted;
        }
        if (aborted) {
            finishImport(self);
            co_return;
        }

        const DictionaryEntryList entries = run->entriesToWrite();
        const QStringList deletions = run->idsToDelete();
        co_await store.upsertManyAndDelete(entries, deletions);
        if (!shown()) {
            finishImport(self);
            co_return;
        }

        const ImportOutcome outcome = run->outcome(clock.now());
        // Freeing the index of a large list takes longer than a frame too.
        auto release = [discarded = std::move(run)]() mutable { discarded.reset(); };
        QThreadPool::globalInstance()->start(std::move(release));
        self->m_bannerMessage.reset();
        self->m_bannerOffersSignIn = false;
        self->m_importStatus = outcome.statusLine;
        emit self->changed();
        switch (outcome.kind) {
            case ImportOutcome::Kind::imported:
                logFailure(container.savedUrlsProvider.read().updateLastImportedAt(request.url),
                           u"recording the import time"_s);
                [[fallthrough]];
            case ImportOutcome::Kind::nothingNew:
                if (SyncPageUi* dialogs = ui()) {
                    dialogs->clearSnackbars();
                    dialogs->showSnackbar(outcome.message, 4, false);
                }
                break;
            case ImportOutcome::Kind::nothingImportable:
                co_await self->notifyImportProblem(outcome.message, outcome.hint);
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qWarning().noquote() << u"[SyncPage] import failed: "_s + failureText(failure);
        if (shown()) {
            setStatus(u"インポート失敗"_s);
            co_await self->notifyImportProblem(u"インポート中にエラーが発生しました。"_s,
                                               u"通信・権限・シート内容を確認してください。"_s, failureText(failure));
        }
    }
    finishImport(self);
}

// Every way out of runImport passes through here. The busy flag and a redraw are for a visible
// screen, while importFinished() goes out as long as the object exists.
void SyncPageLogic::finishImport(const QPointer<SyncPageLogic>& self) {
    if (!self) return;
    if (self->isShown()) {
        self->m_importing = false;
        self->m_currentSheet.reset();
        emit self->changed();
    }
    emit self->importFinished();
}

// --- Export ---

QCoro::Task<> SyncPageLogic::exportWithMode() {
    QPointer self(this);
    // Set before the first wait, so canExport() is false at once and the button cannot start a
    // second export.
    m_exporting = true;
    emit changed();
    co_await waitForLoadingUiFrame();
    if (!self || !isShown()) co_return;

    if (!co_await ensureAuthenticated()) {
        m_generalStatus = u"エクスポートを中断（未ログイン）"_s;
        emit changed();
        co_await notifyImportProblem(signInMissingBanner, u"ログイン後にエクスポートを実行してください。"_s,
                                     std::nullopt, true);
        if (!self || !isShown()) co_return;
        m_exporting = false;
        emit changed();
        co_return;
    }

    // Taken now, so an export whose screen has gone still completes.
    SyncRepository& sheetsApi = m_container.syncRepositoryProvider.read();
    SavedUrlsNotifier& saved = m_container.savedUrlsProvider.read();
    SharedPrefsUserDictionaryRepository& store = m_container.userRepositoryProvider.read();
    // Mode and address are copied before the storage and network calls, so later edits do not
    // redirect a running export.
    const ExportMode mode = m_exportMode;
    const QString url = m_exportUrl.trimmed();
    // Only the field this mode uses is read, so the other keeps the date of its own first use.
    const QString name = mode == ExportMode::addSheetToExisting
                             ? sheetExport::sheetNameOrFallback(newSheetName())
                             : sheetExport::spreadsheetTitleOrFallback(newSpreadsheetTitle());
    // Also guards against an address that changed after the button was enabled; the busy flag has
    // to be reset by hand on this exit.
    if (mode == ExportMode::addSheetToExisting && !isValidGoogleSheetsUrl(url)) {
        m_generalStatus = u"有効なエクスポート先URLを入力してください"_s;
        m_exporting = false;
        emit changed();
        co_return;
    }

    std::exception_ptr failure;
    std::optional<QString> written;
    try {
        // The list is read when the export starts, so words changed during the upload are not part
        // of it.
        const DictionaryEntryList words = co_await store.listAll();
        // Fifty thousand words take longer than a frame to lay out, so the rows are built on a worker.
        auto build = [words] { return sheetExport::exportRows(words); };
        QFuture<QList<QStringList>> built = QtConcurrent::run(build);
        // Awaited without using a result, since the rows are moved out of the future afterwards
        // with takeResult().
        co_await built;
        // Handed on as the only reference, so that the gateway can free its two hundred thousand cells on a worker.
        SheetRows rows = built.takeResult();
        if (mode == ExportMode::addSheetToExisting) {
            written = co_await sheetsApi.exportRowsToNewSheet(name, std::move(rows), url);
        } else {
            written = co_await sheetsApi.exportRowsToNewSpreadsheet(name, std::move(rows));
        }
    } catch (...) {
        // Recorded only, so that a failed read, layout or upload all end in the same reporting
        // code below.
        failure = std::current_exception();
    }
    const bool addedToSaved = written && (self ? self->m_exportMode : mode) == ExportMode::addSheetToExisting;
    if (addedToSaved) {
        const QString recorded = self ? self->m_exportUrl.trimmed() : url;
        logFailure(saved.updateLastExportedAt(recorded), u"recording the export time"_s);
    }
    if (!failure) {
        if (!self || !isShown()) co_return;
        m_generalStatus = u"エクスポート完了"_s;
        // Holds the address the export call returned, or stays empty if it gave none.
        m_resultUrl = written;
    } else {
        // The log line comes before the screen check, so the failure of an export left behind is
        // not lost.
        qWarning().noquote() << u"[SyncPage] export failed: "_s + failureText(failure);
        if (!self || !isShown()) co_return;
        m_generalStatus = u"エクスポート失敗: "_s + failureText(failure);
    }
    m_exporting = false;
    emit changed();
}

// --- Signing in from the banner ---

QCoro::Task<> SyncPageLogic::signInFromBanner() {
    QPointer self(this);
    m_signingIn = true;
    emit changed();
    const bool initialized = m_container.googleSignInInitializedProvider.value();
    qInfo().noquote() << u"[SyncPage] signIn start — already initialized: "_s + (initialized ? u"true"_s : u"false"_s);
    QString error;
    const GoogleSignInObserver observer;
    try {
        co_await runInteractiveSignIn(m_container, observer);
    } catch (const GoogleSignInException& e) {
        qWarning().noquote() << u"[SyncPage] sign-in failed: "_s + e.code() + u": "_s +
                                    e.description().value_or(QString());
        error = signInFailureMessage(e);
    } catch (const std::exception& e) {
        qWarning().noquote() << u"[SyncPage] sign-in failed: "_s + failureText(e);
        error = signInFailureMessage(e);
    }
    if (!self || !isShown()) co_return;
    if (!error.isEmpty() && m_ui) m_ui->showSnackbar(error, 6, true);
    m_signingIn = false;
    emit changed();
}
