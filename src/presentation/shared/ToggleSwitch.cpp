/*
 * Draws the switch and leaves clicks, keys and the checked state to QAbstractButton. paintEvent()
 * derives the whole picture from the button's state at that moment. The one thing kept here is
 * m_hovered, which the enter and leave events set before asking for a repaint.
 */
#include "presentation/shared/ToggleSwitch.h"

#include "presentation/kit/AppTheme.h"

#include <QPainter>

namespace {

using kit::theme;

QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const kit::AppTheme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.38);

    // Centred in whatever size the widget has. At the hinted 60 by 40 the track starts at (4, 4),
    // and those 4 pixels are what the state layer needs: its radius is 20 around a point 16 from
    // the track's end.
    const QRectF track = QRectF(0, 0, 52, 32).translated((width() - 52) / 2.0, (height() - 32) / 2.0);
    const bool on = isChecked();
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.primary);
        painter.drawRoundedRect(track, 16, 16);
    } else {
        painter.setPen(QPen(t.outline, 2));
        painter.setBrush(t.surfaceContainerHighest);
        // A pen 2 wide lies half on each side of its path, so the path moves in by 1 and the
        // outline stays within the track. The radius shrinks along with it, from 16 to 15.
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), 15, 15);
    }

    // The state layer around the thumb, as Material draws it on hover and keyboard focus.
    const double thumbDiameter = isDown() ? 28 : (on ? 24 : 16);
    const QPointF centre(on ? track.right() - 16 : track.left() + 16, track.center().y());
    if (m_hovered || kit::hasVisibleFocus(*this)) {
        painter.setPen(Qt::NoPen);
        // Keyboard focus wins over hover when both apply.
        painter.setBrush(withAlpha(on ? t.primary : t.onSurface, kit::hasVisibleFocus(*this) ? 0.12 : 0.08));
        painter.drawEllipse(centre, 20, 20);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? t.onPrimary : t.outline);
    painter.drawEllipse(centre, thumbDiameter / 2, thumbDiameter / 2);
}

void ToggleSwitch::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToggleSwitch::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
