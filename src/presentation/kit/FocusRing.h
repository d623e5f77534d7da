#pragma once

class QApplication;

namespace kit {

// Draws the app's one focus ring, 2 px in primary, around whichever control has the keyboard focus once the user
// moved there with the keyboard (a click shows none). Text fields and drop-downs are left out: their own border
// turns 2 px primary. The ring of a window is a child named "focusRing" that takes no clicks.
void installFocusRing(QApplication& app);

}  // namespace kit
