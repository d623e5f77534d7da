/*
 * Draws a rotating arc whose shape depends only on the elapsed time, so no animation state is
 * carried between frames. The widget's timer merely requests repaints, while its clock, started
 * once at construction, supplies the time; hiding stops the timer but not the clock.
 */
#include "presentation/kit/CircularProgress.h"

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"

#include <QPainter>
#include <QtMath>

namespace kit {

void paintSpinner(QPainter& painter, const QRectF& bounds, const QColor& colour, qint64 elapsedMs) {
    const qreal side = qMin(bounds.width(), bounds.height());
    const qreal stroke = qMax<qreal>(2.0, side / 9.0);
    // Inset by half the stroke on each side, so the thick line stays within the bounds.
    const QRectF circle(bounds.center().x() - side / 2 + stroke / 2, bounds.center().y() - side / 2 + stroke / 2,
                        side - stroke, side - stroke);
    // The arc grows and shrinks every 1.4 s while the whole turns once a second.
    const qreal cycle = std::fmod(elapsedMs / 1400.0, 1.0);
    // The span runs from 30 degrees to 270 at mid-cycle and back to 30. At 350 ms the cycle is
    // 0.25 and the span 150.
    const qreal span = 30.0 + 240.0 * (0.5 - 0.5 * std::cos(cycle * 2 * M_PI));
    const qreal start = -std::fmod(elapsedMs * 0.36, 360.0) - cycle * 180.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise when positive; the negative
    // values turn it clockwise.
    painter.drawArc(circle, qRound(start * 16), qRound(-span * 16));
    painter.restore();
}

CircularProgress::CircularProgress(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_colour(buildAppTheme().primary) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
}

void CircularProgress::setColor(const QColor& colour) {
    m_colour = colour;
    update();
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With animations off the arc stands still at a fixed, recognisable frame.
    paintSpinner(painter, rect(), m_colour, animationsEnabled() ? m_clock.elapsed() : 350);
}

void CircularProgress::showEvent(QShowEvent*) {
    if (animationsEnabled()) m_frames.start();
}

void CircularProgress::hideEvent(QHideEvent*) {
    m_frames.stop();
}

}  // namespace kit
