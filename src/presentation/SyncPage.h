#pragma once

#include "presentation/SyncPageLogic.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class AppContainer;
class GoogleSignInBrandButton;
class QAbstractButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class ImportPreviewTable;

namespace kit {
class Button;
class ExpandablePanel;
class IconButton;
class SegmentedButton;
class TopBar;
}  // namespace kit

// "Google Sheets で同期": imports words from a Google spreadsheet and exports the word list to one. The state and
// every operation live in SyncPageLogic; this screen draws that state after each change and forwards the user's
// edits, and gives the logic its dialogs, snackbars and the saved-URL picker.
class SyncPage final : public QWidget, private SyncPageUi {
    Q_OBJECT

public:
    // The container is kept as a reference in m_container, so it must outlive the page.
    explicit SyncPage(AppContainer& container, QWidget* parent = nullptr);
    ~SyncPage() override;
    Q_DISABLE_COPY_MOVE(SyncPage)

    SyncPageLogic& logic() { return *m_logic; }

    // The saved-URL picker for one of the URL fields; a chosen row fills that field.
    void showUrlPickerSheet(SyncUrlField field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Groups the controls of one URL field so that import and export can share the same code. The
    // pointers start null, and the struct deletes nothing.
    struct UrlField {
        QLineEdit* edit = nullptr;
        QLabel* error = nullptr;
        kit::IconButton* paste = nullptr;
        kit::IconButton* clear = nullptr;
        kit::IconButton* picker = nullptr;
    };

    // Arguments come by value because a coroutine keeps its own copies while the dialog is open.
    // For sheet 2 of 3 the logic passes the name, 3, false and 2; the bulk question passes true
    // and no index, and a single-sheet import passes no name, count or index.
    QCoro::Task<ColumnMappingDialogResult> askColumnMapping(QStringList headerRow, std::optional<QString> sheetName,
                                                            std::optional<int> sheetCount, bool isBulk,
                                                            std::optional<int> sheetIndex) override;
    // The logic awaits this, so the operation that reported the error resumes only once this task
    // has finished.
    QCoro::Task<> showErrorDetail(QString text) override;
    void showSnackbar(QString text, int seconds, bool isError) override;
    void clearSnackbars() override;

    QWidget* buildImportBody();
    QWidget* buildExportBody();
    QWidget* buildUrlField(SyncUrlField field, const QString& label, QWidget* parent);
    QWidget* buildStrategySelector(QWidget* parent);
    QWidget* buildConflictModeSelector(QWidget* parent);
    QWidget* importResultBanner(QWidget* parent);
    // Returns a reference, so callers can fill in the field's pointers; a value other than
    // importUrl selects the export field.
    UrlField& urlField(SyncUrlField field) { return field == SyncUrlField::importUrl ? m_importUrl : m_exportUrl; }

    void render();
    void renderUrlField(SyncUrlField field, const QString& text);
    void renderSheetChoices();
    void renderPreview();
    void renderExportNames();
    QCoro::Task<> pasteToController(SyncUrlField field);
    QCoro::Task<> copyResultUrl();
    QCoro::Task<> openResultUrl();
    void openSavedUrls();

    AppContainer& m_container;
    SyncPageLogic* m_logic;
    bool m_rendering = false;

    // The pointers from here to m_signInNote have no initializer and hold no usable value until
    // the constructor assigns them.
    kit::TopBar* m_topBar;
    QWidget* m_loadingStrip;
    QScrollArea* m_scroll;
    kit::ExpandablePanel* m_importPanel;
    kit::ExpandablePanel* m_exportPanel;
    QLabel* m_status;
    QWidget* m_resultRow;
    QAbstractButton* m_resultLink;
    kit::IconButton* m_copyResult;
    QLabel* m_signInNote;

    UrlField m_importUrl;
    UrlField m_exportUrl;
    kit::Button* m_loadSheets = nullptr;
    QWidget* m_sheetsLoading = nullptr;
    QWidget* m_sheetOptions = nullptr;
    QWidget* m_strategyBox = nullptr;
    kit::SegmentedButton* m_strategy = nullptr;
    QLabel* m_strategyText = nullptr;
    kit::SegmentedButton* m_conflict = nullptr;
    QLabel* m_conflictText = nullptr;
    QComboBox* m_sheetSelect = nullptr;
    QString m_sheetKey;
    QFrame* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerText = nullptr;
    GoogleSignInBrandButton* m_bannerSignIn = nullptr;
    QWidget* m_actions = nullptr;
    kit::Button* m_preview = nullptr;
    kit::Button* m_import = nullptr;
    QWidget* m_progressStrip = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_importStatus = nullptr;
    QWidget* m_previewBox = nullptr;
    QLabel* m_previewLabel = nullptr;
    ImportPreviewTable* m_previewTable = nullptr;
    QList<QStringList> m_shownPreview;

    QRadioButton* m_modeAddSheet = nullptr;
    QRadioButton* m_modeNewSpreadsheet = nullptr;
    QWidget* m_addSheetFields = nullptr;
    QLineEdit* m_newSheetName = nullptr;
    QWidget* m_newSpreadsheetFields = nullptr;
    QLineEdit* m_newSpreadsheetTitle = nullptr;
    kit::Button* m_export = nullptr;
};
