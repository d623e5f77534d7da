#pragma once

class QApplication;

namespace kit {

// The app-wide rules of the mouse wheel, the Enter key and windows that close, installed once by applyAppTheme:
// - a drop-down, slider or spin box takes the wheel only while it has the keyboard focus; otherwise the wheel
//   scrolls the screen around it, so scrolling a screen never changes a setting;
// - Return and Enter press the focused button, as Space does;
// - when a dialog that is a window of its own closes (a file chooser, a message box), its window is activated
//   again and the control that opened it gets the focus back.
void installInputRules(QApplication& app);

}  // namespace kit
