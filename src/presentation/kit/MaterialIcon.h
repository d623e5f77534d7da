#pragma once

#include <QColor>
#include <QIcon>
#include <QStringView>

namespace kit {

// An icon of the Material Icons font, by its ligature name (u"history", u"menu_book"), tinted with `colour`.
// It is drawn from the font at whatever size and pixel ratio it is shown, so it stays sharp on any screen;
// `px` is its natural size. The disabled mode draws it at 38 % opacity.
QIcon materialIcon(QStringView name, const QColor& colour, int px = 24);

// Whether the icon font has a glyph for `name`; a name it lacks would be drawn as its letters.
bool hasMaterialIcon(QStringView name);

// The icon font's family, loaded from the app's resources on first use.
QString materialIconFamily();

}  // namespace kit
