/*
 * Shows a widget in a panel that slides up over a dimmed window, and takes it away again. The
 * sheet itself covers the whole window and paints the scrim, while the panel inside it holds the
 * drag handle and the content. The panel's place follows from the window's size, m_fraction (its
 * height) and m_progress (how far it has slid in), and placePanel() combines them. Dismissal has
 * two stages: closed() goes out at once, and the object is deleted only after the slide down has
 * finished.
 */
#include "presentation/kit/BottomSheet.h"

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/SignalAwait.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

constexpr int widestSheet = 640;
constexpr int cornerRadius = 28;
constexpr int handleAreaHeight = 28;
constexpr int slideMs = 250;

class SheetPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF area = rect();
        // The two bottom corners lie one pixel below the widget, where its edge cuts them off;
        // only the top corners are rounded. The arcs sweep -90 degrees, which is clockwise in Qt.
        shape.moveTo(area.bottomLeft() + QPointF(0, 1));
        shape.lineTo(area.left(), area.top() + cornerRadius);
        shape.arcTo(QRectF(area.left(), area.top(), 2 * cornerRadius, 2 * cornerRadius), 180, -90);
        shape.lineTo(area.right() - cornerRadius, area.top());
        shape.arcTo(QRectF(area.right() - 2 * cornerRadius, area.top(), 2 * cornerRadius, 2 * cornerRadius), 90, -90);
        shape.lineTo(area.bottomRight() + QPointF(0, 1));
        shape.closeSubpath();
        painter.fillPath(shape, buildAppTheme().surfaceContainerLow);
    }
    // Clicks on the panel's own background must not reach the scrim behind it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

class DragHandle final : public QWidget {
public:
    explicit DragHandle(std::function<void(int startHeight, int pixelsUp)> onDrag, QWidget* panel)
        : QWidget(panel), m_onDrag(std::move(onDrag)) {
        setFixedHeight(handleAreaHeight);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(buildAppTheme().outline);
        painter.drawRoundedRect(QRectF((width() - 32) / 2.0, 14, 32, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // Global coordinates are needed because the handle moves with the panel's top edge during
        // a drag, which would shift positions measured inside it.
        m_pressY = event->globalPosition().y();
        m_startHeight = parentWidget()->height();
        m_dragging = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_dragging) return;
        // Reports the total distance from the press rather than a step since the last move, so
        // rounding and clamping do not add up. Positive means upwards, as screen y grows
        // downwards.
        m_onDrag(m_startHeight, qRound(m_pressY - event->globalPosition().y()));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_dragging = false;
        event->accept();
    }

private:
    std::function<void(int, int)> m_onDrag;
    qreal m_pressY = 0;
    int m_startHeight = 0;
    bool m_dragging = false;
};

}  // namespace

BottomSheet::BottomSheet(QWidget* context, QWidget* content, SheetHeights heights)
    : QWidget(context->window()), m_heights(heights), m_content(content) {
    // Each limit is clamped before the next one uses it, so qBound never gets a lower bound above
    // its upper. A minimum of 0.6 with a maximum of 0.4 ends as 0.6 for both.
    m_heights.minimum = qBound(0.05, m_heights.minimum, 1.0);
    m_heights.maximum = qBound(m_heights.minimum, m_heights.maximum, 1.0);
    m_fraction = qBound(m_heights.minimum, m_heights.initial, m_heights.maximum);

    setObjectName(u"bottomSheet"_s);
    setAccessibleName(u"シートを閉じる"_s);
    setFocusPolicy(Qt::StrongFocus);
    hide();

    m_panel = new SheetPanel(this);
    m_panel->setObjectName(u"bottomSheetPanel"_s);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* handle = new DragHandle([this](int startHeight, int pixelsUp) { dragBy(startHeight, pixelsUp); }, m_panel);
    handle->setObjectName(u"bottomSheetHandle"_s);
    handle->setAccessibleName(u"シートの高さを変更"_s);
    layout->addWidget(handle);
    if (content) layout->addWidget(content, 1);

    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(slideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        placePanel();
        update();
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        // The opening slide ends here as well, and must leave the sheet alive.
        if (!m_closing) return;
        hide();
        deleteLater();
    });
    // A child widget does not follow its parent's size by itself, so the sheet watches the window
    // for resizes.
    parentWidget()->installEventFilter(this);
}

BottomSheet* BottomSheet::containing(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<BottomSheet*>(const_cast<QWidget*>(w))) return sheet;
    return nullptr;
}

void BottomSheet::open() {
    if (m_closing || isVisible()) return;
    setGeometry(parentWidget()->rect());
    placePanel();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    m_slide->setStartValue(m_progress);
    m_slide->setEndValue(1.0);
    startAnimation(*m_slide);
}

void BottomSheet::dismiss() {
    if (m_closing) return;
    // Set before the signal, so that a slot calling dismiss() again returns early and closed() is
    // emitted once.
    m_closing = true;
    emit closed();
    m_slide->stop();
    m_slide->setStartValue(m_progress);
    m_slide->setEndValue(0.0);
    startAnimation(*m_slide);
}

void BottomSheet::setHeightFraction(double fraction) {
    m_fraction = qBound(m_heights.minimum, fraction, m_heights.maximum);
    placePanel();
}

QCoro::Task<> BottomSheet::untilClosed() {
    // closed() is not emitted a second time, so a wait begun after it would miss the signal.
    if (m_closing) co_return;
    co_await signalOrDestroyed(this, &BottomSheet::closed);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placePanel();
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent*) {
    QColor scrim = buildAppTheme().scrim;
    scrim.setAlphaF(static_cast<float>(0.32 * m_progress));
    QPainter painter(this);
    painter.fillRect(rect(), scrim);
}

void BottomSheet::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint())) dismiss();
}

void BottomSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sliding moves only the top edge; the height stays that of the fully open panel. In a 1000 by 800
// window with fraction 0.5 and progress 0.25, the panel is 640 by 400 at x 180, y 700.
void BottomSheet::placePanel() {
    const QWidget* window = parentWidget();
    const int width = qMin(window->width(), widestSheet);
    const int height = qRound(window->height() * m_fraction);
    const int top = window->height() - qRound(height * m_progress);
    m_panel->setGeometry((window->width() - width) / 2, top, width, height);
}

// Turns a drag into a fraction of the window's height: 400 pixels at the press plus 80 upwards in
// an 800-pixel window gives 0.6. A window without height is skipped to avoid dividing by zero.
void BottomSheet::dragBy(int startHeight, int pixelsUp) {
    const int windowHeight = parentWidget()->height();
    if (windowHeight <= 0) return;
    setHeightFraction(static_cast<double>(startHeight + pixelsUp) / windowHeight);
}

}  // namespace kit
