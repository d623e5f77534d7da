/*
 * Builds a fixed-size tool button that regenerates its icon whenever the name or the colour
 * changes, and lays a translucent circle over itself while it has visible focus.
 */
#include "presentation/kit/IconButton.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/MaterialIcon.h"

#include <QPainter>

namespace kit {

// The theme colour is read once here and stays until setIconColor() replaces it. Both members must
// be set before refreshIcon() runs.
IconButton::IconButton(QStringView iconName, const QString& label, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName.toString()), m_colour(buildAppTheme().onSurfaceVariant) {
    setObjectName(m_iconName);
    setFixedSize(40, 40);
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setLabel(label);
    refreshIcon();
}

void IconButton::setIconName(QStringView name) {
    m_iconName = name.toString();
    refreshIcon();
}

void IconButton::setLabel(const QString& label) {
    setToolTip(label);
    setAccessibleName(label);
}

void IconButton::setIconColor(const QColor& colour) {
    m_colour = colour;
    refreshIcon();
}

void IconButton::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the 12 % layer lies over the icon and tints it too.
    QToolButton::paintEvent(event);
    if (!hasVisibleFocus(*this)) return;
    QColor layer = buildAppTheme().onSurface;
    layer.setAlphaF(0.12f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    painter.drawEllipse(QRectF(rect()));
}

void IconButton::refreshIcon() {
    setIcon(materialIcon(m_iconName, m_colour, 24));
}

}  // namespace kit
