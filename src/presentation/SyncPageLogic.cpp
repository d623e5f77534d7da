#include "presentation/SyncPageLogic.h"

#include "app/AppContainer.h"

SyncPageLogic::SyncPageLogic(AppContainer& container, QObject* parent) : QObject(parent), m_container(container) {}
SyncPageLogic::~SyncPageLogic() = default;

struct SyncPageLogic::ImportRequest {};

void SyncPageLogic::setUi(SyncPageUi* ui) {
    m_ui = ui;
}
void SyncPageLogic::close() {
    m_closed = true;
}
QString SyncPageLogic::newSheetName() {
    return m_newSheetName.value_or(QString());
}
QString SyncPageLogic::newSpreadsheetTitle() {
    return m_newSpreadsheetTitle.value_or(QString());
}
std::optional<GoogleAccount> SyncPageLogic::account() const {
    return std::nullopt;
}
bool SyncPageLogic::isValidGoogleSheetsUrl(const QString&) const {
    return false;
}
std::optional<QString> SyncPageLogic::urlFieldError(SyncUrlField) const {
    return std::nullopt;
}
bool SyncPageLogic::canLoadSheets() const {
    return false;
}
bool SyncPageLogic::showsSheetLoading() const {
    return false;
}
bool SyncPageLogic::showsStrategySelector() const {
    return false;
}
bool SyncPageLogic::allSheetsSelected() const {
    return false;
}
QStringList SyncPageLogic::sheetChoices() const {
    return {};
}
QString SyncPageLogic::shownSheetChoice() const {
    return {};
}
bool SyncPageLogic::showsPreviewButton() const {
    return false;
}
bool SyncPageLogic::canPreview() const {
    return false;
}
bool SyncPageLogic::canImport() const {
    return false;
}
bool SyncPageLogic::canExport() const {
    return false;
}
QString SyncPageLogic::importProgressText() const {
    return {};
}
QString SyncPageLogic::previewLabel() const {
    return {};
}
QStringList SyncPageLogic::previewHeader() const {
    return {};
}
QList<QStringList> SyncPageLogic::previewBody() const {
    return {};
}
QString SyncPageLogic::signInNote() const {
    return {};
}
QString SyncPageLogic::strategyExplanation(ImportStrategy) {
    return {};
}
QString SyncPageLogic::conflictModeExplanation(ImportConflictMode) {
    return {};
}
void SyncPageLogic::setImportUrl(const QString&) {}
void SyncPageLogic::setExportUrl(const QString&) {}
void SyncPageLogic::clearUrl(SyncUrlField) {}
void SyncPageLogic::pickSavedUrl(SyncUrlField, const QString&) {}
void SyncPageLogic::pasteUrl(SyncUrlField, const std::optional<QString>&) {}
void SyncPageLogic::urlFieldLeft(SyncUrlField) {}
void SyncPageLogic::setNewSheetName(const QString&) {}
void SyncPageLogic::setNewSpreadsheetTitle(const QString&) {}
void SyncPageLogic::setSelectedSheet(const QString&) {}
void SyncPageLogic::setExportMode(ExportMode) {}
void SyncPageLogic::setImportStrategy(ImportStrategy) {}
void SyncPageLogic::setConflictMode(ImportConflictMode) {}
void SyncPageLogic::setImportPanelOpen(bool) {}
void SyncPageLogic::setExportPanelOpen(bool) {}
QCoro::Task<> SyncPageLogic::loadSheetsFromUrl() {
    co_return;
}
QCoro::Task<> SyncPageLogic::previewImport() {
    co_return;
}
QCoro::Task<> SyncPageLogic::confirmImport() {
    co_return;
}
QCoro::Task<> SyncPageLogic::exportWithMode() {
    co_return;
}
QCoro::Task<> SyncPageLogic::signInFromBanner() {
    co_return;
}
QCoro::Task<bool> SyncPageLogic::ensureAuthenticated() {
    co_return false;
}
void SyncPageLogic::setImportBanner(const QString&, bool, bool) {}
void SyncPageLogic::clearImportBanner() {}
QCoro::Task<> SyncPageLogic::notifyImportProblem(QString, QString, std::optional<QString>, bool) {
    co_return;
}
QCoro::Task<> SyncPageLogic::waitForLoadingUiFrame() {
    co_return;
}
QCoro::Task<> SyncPageLogic::ensureMinimumLoadingDuration(QElapsedTimer) {
    co_return;
}
void SyncPageLogic::autoSaveUrl(const QString&) {}
QCoro::Task<> SyncPageLogic::runImport(AppContainer&, QPointer<SyncPageLogic>, ImportRequest) {
    co_return;
}
void SyncPageLogic::onAccountChanged() {}
void SyncPageLogic::clearImportSide() {}
