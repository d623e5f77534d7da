/*
 * Shows a timed message at the bottom of a window and tells other widgets when the space it takes
 * changes. forWindow() reuses the window's snackbar, so a new message replaces the old one instead
 * of stacking. Showing, clearing and resizing the window during a message all emit one shared
 * signal that carries the window, and listeners then query the clearance. The snackbar must be
 * placed before that signal, since the clearance is worked out from its current position.
 */
#include "presentation/kit/Snackbar.h"

#include "presentation/kit/AppTheme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

constexpr int edgeMargin = 16;
constexpr int widestSnackbar = 600;
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 14;
constexpr int gapAbove = 8;

// One hub for every window, so that a control can follow a snackbar made after it.
class SnackbarChanges final : public QObject {
    Q_OBJECT

signals:
    void changed(QWidget* window);
};

SnackbarChanges& hub() {
    static SnackbarChanges instance;
    return instance;
}

}  // namespace

Snackbar::Snackbar(QWidget* window) : QWidget(window) {
    setObjectName(u"snackbar"_s);
    setAttribute(Qt::WA_StyledBackground, false);
    m_label = new QLabel(this);
    m_label->setObjectName(u"snackbarMessage"_s);
    // Markup in a message is shown as typed, not interpreted.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    layout->addWidget(m_label);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Snackbar::clear);
    window->installEventFilter(this);
    // An explicit hide keeps the window's own show() from bringing up the empty snackbar with its
    // other children.
    hide();
}

Snackbar* Snackbar::find(const QWidget* context) {
    if (!context) return nullptr;
    return context->window()->findChild<Snackbar*>(u"snackbar"_s, Qt::FindDirectChildrenOnly);
}

Snackbar* Snackbar::forWindow(QWidget* context) {
    Snackbar* snackbar = find(context);
    // `context` must not be null here; showSnackbar() checks that first. The window owns the new
    // snackbar as its parent.
    return snackbar ? snackbar : new Snackbar(context->window());
}

void Snackbar::showMessage(const QString& message, SnackbarDuration duration, SnackbarTone tone) {
    const AppTheme theme = buildAppTheme();
    m_duration = duration;
    m_tone = tone;
    QPalette colours = m_label->palette();
    colours.setColor(QPalette::WindowText, tone == SnackbarTone::Error ? theme.onError : theme.inverseOnSurface);
    m_label->setPalette(colours);
    m_label->setText(message);
    // The text has to be set by now, because the height follows from how it wraps.
    place();
    show();
    raise();
    update();
    // The enum's value is the time in milliseconds. Starting a running timer restarts it, so a
    // replacing message gets its full time.
    m_timer.start(static_cast<int>(duration));
    emit hub().changed(parentWidget());
}

void Snackbar::clear() {
    m_timer.stop();
    // isHidden() tells an explicit hide from a parent that is not shown yet, so a message in an
    // unshown window is still cleared and announced.
    if (isHidden()) return;
    hide();
    emit hub().changed(parentWidget());
}

QString Snackbar::message() const {
    return m_label->text();
}

std::chrono::milliseconds Snackbar::remainingTime() const {
    // An inactive QTimer reports -1, which callers see as zero instead.
    if (isHidden() || !m_timer.isActive()) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(m_timer.remainingTime());
}

bool Snackbar::eventFilter(QObject* watched, QEvent* event) {
    // A hidden snackbar need not follow the window, as showMessage() places it anew.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) {
        place();
        emit hub().changed(parentWidget());
    }
    return QWidget::eventFilter(watched, event);
}

void Snackbar::paintEvent(QPaintEvent*) {
    const AppTheme theme = buildAppTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tone == SnackbarTone::Error ? theme.error : theme.inverseSurface);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

void Snackbar::place() {
    const QWidget* window = parentWidget();
    // A window 500 wide gives 468, and one 1000 wide gives the full 600, starting at x = 200.
    const int width = qMax(0, qMin(widestSnackbar, window->width() - 2 * edgeMargin));
    const int textWidth = qMax(1, width - 2 * horizontalPadding);
    const int height = qMax(48, m_label->heightForWidth(textWidth) + 2 * verticalPadding);
    setGeometry((window->width() - width) / 2, window->height() - edgeMargin - height, width, height);
}

Snackbar* showSnackbar(QWidget* context, const QString& message, SnackbarDuration duration, SnackbarTone tone) {
    if (!context) return nullptr;
    Snackbar* snackbar = Snackbar::forWindow(context);
    snackbar->showMessage(message, duration, tone);
    return snackbar;
}

void clearSnackbars(const QWidget* context) {
    if (Snackbar* snackbar = Snackbar::find(context)) snackbar->clear();
}

int snackbarClearance(const QWidget* context) {
    const Snackbar* snackbar = Snackbar::find(context);
    if (!snackbar || !snackbar->isShowingMessage()) return 0;
    // In a window 800 high, a snackbar 48 high sits at y = 736, so the clearance is 64 + 8 = 72.
    return snackbar->parentWidget()->height() - snackbar->y() + gapAbove;
}

void onSnackbarChange(QObject* receiver, std::function<void(QWidget* window)> react) {
    // The connection ends with the receiver. `react` runs for changes in any window, so it has to
    // compare its argument.
    QObject::connect(&hub(), &SnackbarChanges::changed, receiver, std::move(react));
}

void keepAboveSnackbar(QBoxLayout* layout) {
    QWidget* owner = layout->parentWidget();
    if (!owner) return;
    // The margins are captured once and restored from this copy, so set the layout's own margins
    // before calling; later changes are overwritten at the next signal.
    const QMargins own = layout->contentsMargins();
    QPointer<QBoxLayout> guard(layout);
    QObject::connect(&hub(), &SnackbarChanges::changed, owner, [owner, guard, own](QWidget* window) {
        // The layout can be deleted before its owner, hence the guard. The window test must come
        // before mapTo(), which needs an ancestor of the owner.
        if (!guard || window != owner->window()) return;
        // The owner's own distance from the window's bottom already counts towards the clearance.
        const int ownerBottom = owner->mapTo(window, QPoint(0, owner->height())).y();
        const int below = window->height() - ownerBottom;
        QMargins margins = own;
        // With a clearance of 72 and an owner ending 20 px above the window's bottom, the margin
        // becomes 52. Once the message is gone the clearance is 0 and the layout's own margin wins
        // again.
        margins.setBottom(qMax(own.bottom(), snackbarClearance(window) - below));
        guard->setContentsMargins(margins);
    });
}

}  // namespace kit

#include "Snackbar.moc"
