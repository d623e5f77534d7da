#pragma once

class QApplication;
class QWidget;

namespace kit {

// Draws the app's one focus ring, 2 px in primary, around whichever control has the keyboard focus once the user
// moved there with the keyboard (a click shows none). Text fields and drop-downs are left out: their own border
// turns 2 px primary. The ring of a window is a child named "focusRing" that takes no clicks.
void installFocusRing(QApplication& app);

// Whether the last input in `window` (or the window of the widget given) was a key rather than a click or a tap,
// so that its focus is the keyboard's to mark.
bool focusCameFromKeyboard(const QWidget& window);

}  // namespace kit
