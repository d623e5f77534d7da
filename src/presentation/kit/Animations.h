#pragma once

class QAbstractAnimation;

namespace kit {

// Switches every kit animation on or off for the whole app; tests switch them off so that each animation
// jumps straight to its end state.
void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

// Starts `animation`, or, with animations off, runs it to its end at once (its finished() fires before this
// returns). Ownership follows `deleteWhenStopped`, as with QAbstractAnimation::start.
void startAnimation(QAbstractAnimation& animation, bool deleteWhenStopped = false);

}  // namespace kit
