#pragma once

#include <QString>

class QWidget;

// Screenshots for looking at screens: written to $MIVORA_SHOTS_DIR/<name>.png when that variable is set.
// Each returns true when written or not asked for.
namespace shots {

bool save(QWidget& window, const QString& name);
// With `floating` (a menu or dialog, which a grab of the window leaves out) drawn where it floats, over the
// dialog scrim when asked.
bool saveWithFloating(QWidget& window, QWidget& floating, const QString& name, bool scrim);

}  // namespace shots
