#pragma once

#include "application/ColumnMappingSelection.h"
#include "domain/ColumnMapping.h"
#include "presentation/kit/Dialog.h"

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QScrollArea;
class QWidget;
namespace kit {
class Button;
}

// What the dialog is told besides the sheet's header: where the columns come from, the columns that are never a
// term, and whether "1行目もデータとして取り込む" is offered when the first row names no known column.
struct ColumnMappingOptions {
    ColumnMappingSelection::Origin origin = ColumnMappingSelection::Origin::sheet;
    QList<int> metadataColumns;
    bool firstRowMayBeData = false;
};

// "列の割り当て": which columns of a sheet hold the source term, the target term, the memo and the categories.
// Closing it any way but with its three buttons counts as "中止". Enter confirms when both required roles have
// a column; Escape aborts.
class ColumnMappingDialog final : public kit::Dialog {
    Q_OBJECT

public:
    // `sheetIndex` counts from 1.
    ColumnMappingDialog(QStringList headerRow, std::optional<QString> sheetName, std::optional<int> sheetCount,
                        bool isBulk, std::optional<int> sheetIndex, QWidget* parent,
                        const ColumnMappingOptions& options = {});
    Q_DISABLE_COPY_MOVE(ColumnMappingDialog)

    // What the button that closed the dialog chose; abort until then.
    const ColumnMappingDialogResult& choice() const { return m_choice; }
    const ColumnMappingSelection& selection() const { return m_selection; }
    // There is content below the visible part of the scrolling content.
    bool hasMoreContent() const { return m_moreContent; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildContent(bool isBulk, std::optional<int> sheetCount, std::optional<int> sheetIndex,
                          const ColumnMappingOptions& options);
    QWidget* buildFieldSection(ColumnMappingSelection::Role role, QStringView icon, const QString& label,
                               const QString& description, bool required, QWidget* parent);
    void refreshConfirm();
    void updateScrollIndicators();
    void placeFade();
    void confirm();

    ColumnMappingSelection m_selection;
    ColumnMappingDialogResult m_choice = ColumnMappingAbort{};
    QScrollArea* m_scroll = nullptr;
    QWidget* m_errorBanner = nullptr;
    QWidget* m_fade = nullptr;
    kit::Button* m_confirm = nullptr;
    QCheckBox* m_firstRowIsData = nullptr;
    bool m_moreContent = false;
};

// Opens the dialog window-modally over `parent`'s window and gives its result; a dialog closed without one of
// its buttons, or closed because `parent` went away, gives ColumnMappingAbort.
QCoro::Task<ColumnMappingDialogResult> showColumnMappingDialog(QWidget* parent, QStringList headerRow,
                                                               std::optional<QString> sheetName,
                                                               std::optional<int> sheetCount, bool isBulk = false,
                                                               std::optional<int> sheetIndex = std::nullopt,
                                                               ColumnMappingOptions options = {});
