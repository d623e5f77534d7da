#pragma once

#include "presentation/kit/Dialog.h"

// The help that F1 or Ctrl+/ opens: "キーボードショートカット", the rows of keyboardShortcuts() grouped by where
// they work, and "閉じる".
// Object name "keyboardShortcutsDialog"; its close button is "keyboardShortcutsClose".
class KeyboardShortcutsDialog final : public kit::Dialog {
    Q_OBJECT

public:
    explicit KeyboardShortcutsDialog(QWidget* parent);
};
