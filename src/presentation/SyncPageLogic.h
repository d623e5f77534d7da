#pragma once

#include "application/SheetImportRun.h"
#include "domain/ColumnMapping.h"
#include "domain/GoogleAccount.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class AppContainer;

// How the columns of each sheet of an import are assigned. (`auto` itself is a keyword.)
enum class ImportStrategy {
    automatic,  // validate each header; the dialog only where that fails
    bulk,       // one dialog for the first sheet, used for every sheet
    perSheet,   // the dialog for every sheet
};

enum class ExportMode {
    addSheetToExisting,  // a new sheet in the spreadsheet of the export URL
    newSpreadsheet,      // a new spreadsheet whose only sheet is "Sheet1"
};

enum class SyncUrlField { importUrl, exportUrl };

// What the sync screen's logic needs from its widget: the dialogs and the snackbar. The tests script it.
class SyncPageUi {
public:
    virtual ~SyncPageUi() = default;

    // The column mapping dialog; `sheetIndex` counts from 1. A dialog closed without a choice, or closed because the
    // screen went away, gives abort; the logic then no longer touches the screen.
    virtual QCoro::Task<ColumnMappingDialogResult> askColumnMapping(QStringList headerRow,
                                                                    std::optional<QString> sheetName,
                                                                    std::optional<int> sheetCount, bool isBulk,
                                                                    std::optional<int> sheetIndex) = 0;
    // "エラー詳細" with the text selectable and "閉じる"; completes when it has been closed.
    virtual QCoro::Task<> showErrorDetail(QString text) = 0;
    // A floating snackbar message; `isError` draws it on the error colour.
    virtual void showSnackbar(QString text, int seconds, bool isError) = 0;
    virtual void clearSnackbars() = 0;
};

// The whole state and every operation of the Google Sheets sync screen, without widgets. The widget renders the
// getters after every changed() and forwards the user's edits and actions.
//
// Operations are coroutines that may be started without waiting. A change that arrives after close() (or after
// this object went away) is dropped; an import that is running then still finishes its write in the background
// without touching the screen.
class SyncPageLogic final : public QObject {
    Q_OBJECT

public:
    static inline const QString allSheetsChoice = QStringLiteral("（全シート）");
    static constexpr std::chrono::milliseconds minimumLoadingDuration{450};

    explicit SyncPageLogic(AppContainer& container, QObject* parent = nullptr);
    ~SyncPageLogic() override;
    Q_DISABLE_COPY_MOVE(SyncPageLogic)

    // Without a UI (none set, or after close()) dialogs give abort and snackbars are not shown.
    void setUi(SyncPageUi* ui);
    // The screen has gone: drops every later change and stops listening to the account. The widget calls it (or
    // deletes this object) before it goes away.
    void close();
    bool isShown() const { return !m_closed; }

    // --- State ---
    const QString& generalStatus() const { return m_generalStatus; }
    const QString& importStatus() const { return m_importStatus; }
    const std::optional<QString>& resultUrl() const { return m_resultUrl; }
    const QString& importUrl() const { return m_importUrl; }
    const QString& exportUrl() const { return m_exportUrl; }
    // The export name fields are made with their dated initial texts the first time they are read.
    QString newSheetName();
    QString newSpreadsheetTitle();
    bool hasNewSheetNameField() const { return m_newSheetNameController.has_value(); }
    bool hasNewSpreadsheetTitleField() const { return m_newSpreadsheetTitleController.has_value(); }
    const QStringList& sheetList() const { return m_sheetList; }
    const std::optional<QString>& selectedSheet() const { return m_selectedSheet; }
    const QList<QStringList>& previewRows() const { return m_previewRows; }
    bool isLoadingSheets() const { return m_loadingSheets; }
    bool isPreviewing() const { return m_previewing; }
    bool isImporting() const { return m_importing; }
    const std::optional<QString>& currentSheet() const { return m_currentSheet; }
    int currentSheetNumber() const { return m_currentSheetNumber; }
    int sheetCount() const { return m_sheetCount; }
    bool isExporting() const { return m_exporting; }
    ExportMode exportMode() const { return m_exportMode; }
    ImportStrategy importStrategy() const { return m_importStrategy; }
    ImportConflictMode conflictMode() const { return m_conflictMode; }
    bool isImportPanelOpen() const { return m_importPanelOpen; }
    bool isExportPanelOpen() const { return m_exportPanelOpen; }
    const std::optional<QString>& bannerMessage() const { return m_bannerMessage; }
    bool bannerIsError() const { return m_bannerIsError; }
    bool bannerOffersSignIn() const { return m_bannerOffersSignIn; }
    bool isSigningIn() const { return m_signingIn; }
    std::optional<GoogleAccount> account() const;

    // --- What the widget derives from the state ---
    bool isValidGoogleSheetsUrl(const QString& text) const;
    // "Google スプレッドシートの URL 形式で入力してください" for a non-blank invalid text, else none.
    std::optional<QString> urlFieldError(SyncUrlField field) const;
    bool canLoadSheets() const;
    // The loading strip and the spinner in place of "シート一覧取得".
    bool showsSheetLoading() const;
    bool showsStrategySelector() const;
    bool allSheetsSelected() const;
    // The sheet drop-down's items: the all-sheets choice, then the sheets; and the one shown.
    QStringList sheetChoices() const;
    QString shownSheetChoice() const;
    bool showsPreviewButton() const;
    bool canPreview() const;
    bool canImport() const;
    bool canExport() const;
    // "「…」を取込中" or "「…」を取込中 (n / m)"; empty when no progress strip is shown.
    QString importProgressText() const;
    // "取込プレビュー（先頭20行 / …）"
    QString previewLabel() const;
    // The preview table: the header cells ("(空)" for an empty one) and the other rows padded or cut to its width,
    // cells untrimmed.
    QStringList previewHeader() const;
    QList<QStringList> previewBody() const;
    QString signInNote() const;
    static QString strategyExplanation(ImportStrategy strategy);
    static QString conflictModeExplanation(ImportConflictMode mode);

    // --- The user's edits ---
    void setImportUrl(const QString& text);
    void setExportUrl(const QString& text);
    // "クリア": the import side also forgets its sheet list, selection and preview.
    void clearUrl(SyncUrlField field);
    // A row chosen in the saved-URL picker.
    void pickSavedUrl(SyncUrlField field, const QString& url);
    // "貼り付け" with what the clipboard held (none: no text there).
    void pasteUrl(SyncUrlField field, const std::optional<QString>& clipboardText);
    // The field lost the focus.
    void urlFieldLeft(SyncUrlField field);
    void setNewSheetName(const QString& text);
    void setNewSpreadsheetTitle(const QString& text);
    void setSelectedSheet(const QString& sheet);
    void setExportMode(ExportMode mode);
    void setImportStrategy(ImportStrategy strategy);
    void setConflictMode(ImportConflictMode mode);
    void setImportPanelOpen(bool open);
    void setExportPanelOpen(bool open);

    // --- Operations ---
    QCoro::Task<> loadSheetsFromUrl();
    QCoro::Task<> previewImport();
    QCoro::Task<> confirmImport();
    QCoro::Task<> exportWithMode();
    QCoro::Task<> signInFromBanner();

    // True when a Google account is signed in; otherwise says so in the general status line.
    QCoro::Task<bool> ensureAuthenticated();
    void setImportBanner(const QString& message, bool isError, bool isAuthError = false);
    // Removes the message and the sign-in offer; the look stays.
    void clearImportBanner();
    QCoro::Task<> notifyImportProblem(QString bannerText, QString snackbarText,
                                      std::optional<QString> detailForDialog = std::nullopt, bool isAuthError = false);
    // A zero-length wait, then 32 ms, so the loading look is drawn before the work starts.
    static QCoro::Task<> waitForLoadingUiFrame();
    // Waits for what is left of the minimum loading duration on `stopwatch`.
    static QCoro::Task<> ensureMinimumLoadingDuration(QElapsedTimer stopwatch);
    // Saves a valid URL that no saved record has yet, titled "（タイトル未取得）", without waiting.
    void autoSaveUrl(const QString& url);

signals:
    void changed();
    // An import run has ended, whatever its outcome; also sent when it ends after close().
    void importFinished();

private:
    struct ImportRequest;
    static QCoro::Task<> runImport(AppContainer& container, QPointer<SyncPageLogic> self, ImportRequest request);
    static void finishImport(const QPointer<SyncPageLogic>& self);
    void onAccountChanged();
    void clearImportSide();

    AppContainer& m_container;
    SyncPageUi* m_ui = nullptr;
    bool m_closed = false;
    std::optional<GoogleAccount> m_lastAccount;

    QString m_generalStatus = QStringLiteral("未同期");
    QString m_importStatus;
    std::optional<QString> m_resultUrl;
    QString m_importUrl;
    QString m_exportUrl;
    std::optional<QString> m_newSheetNameController;
    std::optional<QString> m_newSpreadsheetTitleController;
    QStringList m_sheetList;
    std::optional<QString> m_selectedSheet;
    QList<QStringList> m_previewRows;
    bool m_loadingSheets = false;
    bool m_previewing = false;
    bool m_importing = false;
    std::optional<QString> m_currentSheet;
    int m_currentSheetNumber = 0;
    int m_sheetCount = 0;
    bool m_exporting = false;
    ExportMode m_exportMode = ExportMode::addSheetToExisting;
    ImportStrategy m_importStrategy = ImportStrategy::automatic;
    ImportConflictMode m_conflictMode = ImportConflictMode::overwrite;
    bool m_importPanelOpen = false;
    bool m_exportPanelOpen = false;
    std::optional<QString> m_bannerMessage;
    bool m_bannerIsError = false;
    bool m_bannerOffersSignIn = false;
    bool m_signingIn = false;
};
