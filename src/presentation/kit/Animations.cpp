#include "presentation/kit/Animations.h"

#include <QAbstractAnimation>

namespace kit {
namespace {
bool enabled = true;
}

void setAnimationsEnabled(bool on) {
    enabled = on;
}

bool animationsEnabled() {
    return enabled;
}

void startAnimation(QAbstractAnimation& animation, bool deleteWhenStopped) {
    animation.start(deleteWhenStopped ? QAbstractAnimation::DeleteWhenStopped : QAbstractAnimation::KeepWhenStopped);
    // Setting the time to the end applies the final value and stops the animation synchronously.
    if (!enabled) animation.setCurrentTime(animation.totalDuration());
}

}  // namespace kit
