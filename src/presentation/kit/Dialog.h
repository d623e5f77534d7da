#pragma once

#include "presentation/kit/Button.h"

#include <QCoroTask>
#include <QDialog>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kit {

// A Material dialog: surface-container-high background, 24 of padding, a 22-pixel title, the content, and the
// actions right-aligned at the bottom.
class Dialog : public QDialog {
    Q_OBJECT

public:
    Dialog(const QString& title, QWidget* parent);

    QLabel* titleLabel() const { return m_title; }
    // Where the content goes, between the title and the actions.
    QVBoxLayout* contentLayout() const { return m_content; }
    // Appends an action button at the right; the caller connects it (to accept(), reject() or its own work).
    Button* addAction(const QString& text, ButtonVariant variant = ButtonVariant::Text);

private:
    QLabel* m_title;
    QVBoxLayout* m_content;
    QHBoxLayout* m_actions;
};

// Opens `dialog` window-modally without a nested event loop and waits until it finishes; gives its result, or
// QDialog::Rejected when it was destroyed unfinished. The dialog is left alive for the caller to read.
QCoro::Task<int> openDialog(QDialog* dialog);

// Asks before a destructive action: "キャンセル" and a confirming button in the error colours. True only when
// the user confirmed; Escape, closing the window or destroying `parent` count as cancelling.
// The dialog's object name is "confirmDialog"; its buttons are "confirmDialogCancel" and "confirmDialogConfirm".
QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString message, QString confirmLabel);

}  // namespace kit
