#include "presentation/kit/LinearProgress.h"

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"

#include <QEasingCurve>
#include <QPainter>

#include <cmath>

namespace kit {
namespace {

constexpr double cycleMs = 1800.0;

// One bar's span across the track at `t` in [0, 1): its head leads and its tail follows on a slower curve.
std::pair<double, double> barSpan(double t) {
    static const QEasingCurve head(QEasingCurve::InOutCubic);
    static const QEasingCurve tail(QEasingCurve::InCubic);
    const double start = tail.valueForProgress(t) * 1.2 - 0.2;
    const double end = head.valueForProgress(t) * 1.2 - 0.05;
    return {qBound(0.0, start, 1.0), qBound(0.0, end, 1.0)};
}

}  // namespace

LinearProgress::LinearProgress(int thickness, QWidget* parent) : QWidget(parent), m_thickness(thickness) {
    setFixedHeight(thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
}

void LinearProgress::setThickness(int thickness) {
    m_thickness = thickness;
    setFixedHeight(thickness);
    updateGeometry();
}

void LinearProgress::paintEvent(QPaintEvent*) {
    const AppTheme theme = buildAppTheme();
    QPainter painter(this);
    painter.fillRect(rect(), theme.primaryContainer);
    // With animations off the bar stands still at a frame that reads as "working".
    const double t = animationsEnabled() ? std::fmod(m_clock.elapsed() / cycleMs, 1.0) : 0.55;
    const auto [from, to] = barSpan(t);
    if (to > from) painter.fillRect(QRectF(from * width(), 0, (to - from) * width(), height()), theme.primary);
}

void LinearProgress::showEvent(QShowEvent*) {
    if (animationsEnabled()) m_frames.start();
}

void LinearProgress::hideEvent(QHideEvent*) {
    m_frames.stop();
}

}  // namespace kit
