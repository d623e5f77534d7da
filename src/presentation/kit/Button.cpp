/*
 * Implements a push button whose icon is drawn to match its variant. The variant is kept twice: as
 * a member that picks the icon colour, and as a dynamic property that style sheet selectors can
 * test. Changes of variant, icon name or busy state end in refreshIcon(), which installs either
 * the named icon or a spinner. While the button is busy and animations are on, a timer asks for
 * repaints, and the spinner works out its position from the time since the busy state began.
 */
#include "presentation/kit/Button.h"

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/MaterialIcon.h"

#include <QIconEngine>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

QString variantName(ButtonVariant variant) {
    switch (variant) {
        case ButtonVariant::Filled:
            return u"filled"_s;
        case ButtonVariant::Tonal:
            return u"tonal"_s;
        case ButtonVariant::Outlined:
            return u"outlined"_s;
        case ButtonVariant::Text:
            return u"text"_s;
        case ButtonVariant::Danger:
            return u"danger"_s;
        case ButtonVariant::DangerTonal:
            return u"dangerTonal"_s;
        case ButtonVariant::DangerText:
            return u"dangerText"_s;
        case ButtonVariant::Fab:
            return u"fab"_s;
    }
    return {};
}

class SpinnerIconEngine final : public QIconEngine {
public:
    SpinnerIconEngine(QColor colour, QElapsedTimer clock) : m_colour(colour), m_clock(clock) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // The picture depends on the clock at the moment of painting, so a repaint is enough to
        // advance it. An 18 by 18 rect leaves 16 by 16 for the spinner; with animations off, the
        // fixed 350 gives the same still picture each time.
        paintSpinner(*painter, QRectF(rect).adjusted(1, 1, -1, -1), m_colour,
                     animationsEnabled() ? m_clock.elapsed() : 350);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap starts with undefined pixels, so it is cleared before the spinner is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine* clone() const override { return new SpinnerIconEngine(m_colour, m_clock); }

private:
    QColor m_colour;
    QElapsedTimer m_clock;  // a copy keeps the start time, so the icon may outlive the button
};

}  // namespace

Button::Button(const QString& text, ButtonVariant variant, QStringView iconName, QWidget* parent)
    : QPushButton(text, parent), m_variant(variant), m_iconName(iconName.toString()) {
    setIconSize(QSize(18, 18));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setProperty("variant", variantName(variant));
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    refreshIcon();
}

void Button::setVariant(ButtonVariant variant) {
    if (variant == m_variant) return;
    m_variant = variant;
    setProperty("variant", variantName(variant));
    repolish(*this);
    refreshIcon();
}

void Button::setIconName(QStringView name) {
    m_iconName = name.toString();
    refreshIcon();
}

void Button::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    if (busy) {
        // The clock must start before refreshIcon() below, because the spinner's engine takes a
        // copy of it. The early return above keeps a repeated setBusy(true) from restarting the
        // spinner.
        m_clock.start();
        if (animationsEnabled()) m_frames.start();
    } else {
        m_frames.stop();
    }
    refreshIcon();
}

QColor Button::foreground(ButtonVariant variant) {
    const AppTheme theme = buildAppTheme();
    switch (variant) {
        case ButtonVariant::Filled:
            return theme.filledButtonForeground;
        case ButtonVariant::Tonal:
            return theme.onSecondaryContainer;
        case ButtonVariant::Outlined:
        case ButtonVariant::Text:
            return theme.primary;
        case ButtonVariant::Danger:
            return theme.onError;
        case ButtonVariant::DangerTonal:
            return theme.onErrorContainer;
        case ButtonVariant::DangerText:
            return theme.error;
        case ButtonVariant::Fab:
            return theme.onPrimaryContainer;
    }
    return theme.primary;
}

void Button::refreshIcon() {
    // Material's buttons with a leading icon are 16 from the icon's side, 24 from the text's.
    const bool leadingIcon = !m_iconName.isEmpty() && !text().isEmpty();
    // Repolishing happens only when the value flips. An unset property reads as false, so a new
    // button without an icon skips it.
    if (property("leadingIcon").toBool() != leadingIcon) {
        setProperty("leadingIcon", leadingIcon);
        repolish(*this);
    }
    if (m_busy) {
        setIcon(QIcon(new SpinnerIconEngine(foreground(m_variant), m_clock)));
    } else {
        setIcon(materialIcon(m_iconName, foreground(m_variant), iconSize().width()));
    }
}

}  // namespace kit
