#pragma once

#include <QMargins>
#include <QString>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kit {

// The width of a screen's content column and the room kept beside it.
inline constexpr int contentMaxWidth = 760;
inline constexpr int screenSidePadding = 16;

// Lays `child` into `outer`, centred and as wide as `outer` allows inside `margins`, at most `maxWidth`.
void centreInside(QWidget& outer, QWidget* child, QMargins margins, int maxWidth = contentMaxWidth);
// A new centred column in `outer` (see centreInside), its layout without margins.
QVBoxLayout* centredColumn(QWidget& outer, QMargins margins, int maxWidth = contentMaxWidth);
// A frameless area that scrolls its content vertically and keeps it as wide as itself.
QScrollArea* verticalScrollArea(const QString& objectName, QWidget* parent = nullptr);

}  // namespace kit
