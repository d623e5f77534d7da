#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

class QApplication;
class QFrame;
class QLabel;
class QWidget;

namespace kit {

// The app's one light colour scheme: Material 3 roles, plus the few component colours the screens share.
struct AppTheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, inverseOnSurface, inversePrimary;
    QColor surfaceTint, scrim;

    QColor topBarBackground, topBarForeground;
    QColor card, cardBorder;  // cardBorder carries its 60 % opacity in its alpha
    QColor filledButtonBackground, filledButtonForeground;
};

AppTheme buildAppTheme();
// The app's theme, built once.
const AppTheme& theme();
// Gives `widget` the text colour `colour`, for labels whose colour follows state.
void setTextColour(QWidget& widget, const QColor& colour);
// A label showing the icon `name` at `px` in `colour`.
QLabel* iconLabel(QStringView name, const QColor& colour, int px, QWidget* parent = nullptr);

// Sets the palette, the interface font and the one style sheet of the app's windows (Qt's own dialogs keep Qt's
// looks). Call once, before any window shows.
void applyAppTheme(QApplication& app, const AppTheme& theme = buildAppTheme());

// The style sheet that applyAppTheme installs.
QString appStyleSheet(const AppTheme& theme);

// Interface faces: Japanese first on each platform, then whatever the system offers.
QStringList interfaceFontFamilies();
// Faces for target-language (`lang2`) text, so that shared Han characters take Chinese shapes.
QStringList chineseFontFamilies();
// `base` drawn in the Simplified Chinese faces, size and weight kept.
QFont chineseFont(QFont base);
// Makes `widget` (and its children that inherit its font) draw in the Simplified Chinese faces.
void useChineseFace(QWidget& widget);

// Text looks of the style sheet, in pixels: Body 14, Small 12 muted, Title 20, DialogTitle 22,
// Headline 28 bold, Term bold body, Error 12 in the error colour, Section 14 in primary.
enum class TextStyle { Body, Small, Title, DialogTitle, Headline, Term, Error, Section };
void setTextStyle(QLabel& label, TextStyle style);

// A one-pixel line in outline-variant, horizontal unless asked otherwise.
QFrame* makeDivider(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

// Whether `widget` should draw its focus: it has the focus and the user moved there with the keyboard, so a
// click or the window's first focus shows no ring.
bool hasVisibleFocus(const QWidget& widget);

// Re-applies the style sheet after a dynamic property that a selector tests has changed.
void repolish(QWidget& widget);

}  // namespace kit
