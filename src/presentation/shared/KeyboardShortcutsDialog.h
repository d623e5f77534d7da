#pragma once

#include "presentation/kit/Dialog.h"

#include <QList>
#include <QString>

// One line of the keyboard help: where the keys work, the keys as shown, and what they do.
struct KeyboardShortcutRow {
    QString where;
    QString keys;
    QString does;
};

// Every key of the app, in the order the help lists them.
QList<KeyboardShortcutRow> keyboardShortcutRows();

// The help that F1 or Ctrl+/ opens: "キーボードショートカット", the rows grouped by where they work, and "閉じる".
// Object name "keyboardShortcutsDialog"; its close button is "keyboardShortcutsClose".
class KeyboardShortcutsDialog final : public kit::Dialog {
    Q_OBJECT

public:
    explicit KeyboardShortcutsDialog(QWidget* parent);
};
