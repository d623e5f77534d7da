#pragma once

#include "presentation/kit/Button.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kit {

class DialogScrim;

// A Material dialog inside its window: centred over a 32 % black scrim that takes the window's clicks, corners
// of 28, surface-container-high background, 24 of padding, a 22-pixel title, the content, and the actions
// right-aligned at the bottom. It keeps the keyboard while it shows (Tab cycles within it, the screen's shortcuts
// wait); Enter presses the focused button, else the confirming one when it is enabled; Escape cancels. Without a
// parent it is a window of its own.
class Dialog : public QDialog {
    Q_OBJECT

public:
    Dialog(const QString& title, QWidget* parent);
    ~Dialog() override;

    QLabel* titleLabel() const { return m_title; }
    // Where the content goes, between the title and the actions.
    QVBoxLayout* contentLayout() const { return m_content; }
    // Appends an action button at the right; the caller connects it (to accept(), reject() or its own work).
    Button* addAction(const QString& text, ButtonVariant variant = ButtonVariant::Text);
    // The button that Enter presses when the focus is not on another button.
    void setConfirmButton(Button* button);

    // The width the dialog takes when the window has room for it; a narrower window gets a narrower dialog.
    void setPreferredWidth(int width);
    int preferredWidth() const { return m_preferredWidth; }
    // A tap on the scrim around it cancels it, as for a dialog that only shows something.
    void setClosesOnOutsideTap(bool closes) { m_closesOnOutsideTap = closes; }

    QSize sizeHint() const override;
    void setVisible(bool visible) override;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class DialogScrim;
    // Stacks the action buttons when they do not fit side by side in a dialog `width` wide.
    void fitActions(int width);

    QLabel* m_title;
    QVBoxLayout* m_content;
    QHBoxLayout* m_actions;
    DialogScrim* m_scrim = nullptr;
    QPointer<Button> m_confirm;
    int m_preferredWidth = 400;
    bool m_closesOnOutsideTap = false;
};

// Opens `dialog` modally without a nested event loop and waits until it finishes; gives its result, or
// QDialog::Rejected when it was destroyed unfinished. The dialog is left alive for the caller to read.
QCoro::Task<int> openDialog(QDialog* dialog);

// Asks before a destructive action: "キャンセル" and a confirming button in the error colours. True only when
// the user confirmed; Escape, closing the window or destroying `parent` count as cancelling. An empty `message`
// leaves the title alone.
// The dialog's object name is "confirmDialog"; its buttons are "confirmDialogCancel" and "confirmDialogConfirm".
QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString message, QString confirmLabel);

}  // namespace kit
