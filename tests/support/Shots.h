#pragma once

#include <QString>

class QWidget;

// Screenshots for looking at screens: written to $MIVORA_SHOTS_DIR/<name>.png when that variable is set.
// Each returns true when written or not asked for. A picture shows the moment it is taken: pending layouts are
// carried out, but no queued work runs, so a loading state is still loading.
namespace shots {

bool save(QWidget& window, const QString& name);
// With `floating` drawn where it floats when it is a window of its own (a menu or a popup), which a grab of the
// window leaves out; a dialog inside the window, with its scrim, is in the grab already.
bool saveWithFloating(QWidget& window, QWidget& floating, const QString& name);

}  // namespace shots
