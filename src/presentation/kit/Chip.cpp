/*
 * Measures and paints a small rounded button with text and an optional leading icon. The size hint
 * and the painting use the same paddings and both ask showsLeadingIcon(), so the reserved width
 * and the drawn content have to change together. Setters store their state and request a repaint;
 * those that can change the width also call updateGeometry(). The theme is read at each paint,
 * where a tint takes precedence over the checked look.
 */
#include "presentation/kit/Chip.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/MaterialIcon.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

constexpr int chipHeight = 32;
constexpr int outerPadding = 16;
constexpr int paddingBesideIcon = 8;
constexpr int iconGap = 8;

// Mixes red, green and blue linearly but keeps the alpha of `base`: a channel of 100 blended
// towards 200 by 0.5 becomes 150.
QColor blend(const QColor& base, const QColor& layer, double amount) {
    const auto mixed = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
    return QColor(mixed(base.red(), layer.red()), mixed(base.green(), layer.green()), mixed(base.blue(), layer.blue()),
                  base.alpha());
}

}  // namespace

Chip::Chip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setIconSize(QSize(18, 18));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The check mark of a selected filter chip makes it wider.
    connect(this, &QAbstractButton::toggled, this, [this] {
        updateGeometry();
        update();
    });
    setLabel(text);
}

void Chip::setLabel(const QString& text) {
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Chip::setIconName(QStringView name) {
    m_iconName = name.toString();
    updateGeometry();
    update();
}

void Chip::setTint(const QColor& background, const QColor& foreground) {
    m_tint = Tint{background, foreground};
    update();
}

void Chip::clearTint() {
    m_tint.reset();
    update();
}

// A checked chip needs the icon slot even without an icon name, because the check mark is drawn
// there.
bool Chip::showsLeadingIcon() const {
    return !m_iconName.isEmpty() || (isCheckable() && isChecked());
}

// With 18-pixel icons and 50 pixels of text the width is 16 + 50 + 16 = 82 without an icon and 8 +
// 18 + 8 + 50 + 16 = 100 with one. Checking a chip that already has an icon leaves its width
// alone.
QSize Chip::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int leading = showsLeadingIcon() ? paddingBesideIcon + iconSize().width() + iconGap : outerPadding;
    return {leading + textWidth + outerPadding, chipHeight};
}

void Chip::paintEvent(QPaintEvent*) {
    const AppTheme theme = buildAppTheme();
    const bool selected = isCheckable() && isChecked();
    QColor background = Qt::transparent;
    QColor foreground = theme.onSurfaceVariant;
    QColor border = theme.outlineVariant;
    if (m_tint) {
        background = m_tint->background;
        foreground = m_tint->foreground;
        border = Qt::transparent;
    } else if (selected) {
        background = theme.secondaryContainer;
        foreground = theme.onSecondaryContainer;
        border = Qt::transparent;
    }
    // Only the text, icon and border fade; a tint or checked fill stays. A transparent border has
    // alpha 0, so halving it keeps it hidden.
    if (!isEnabled()) {
        foreground = theme.onSurface;
        foreground.setAlphaF(0.38f);
        border.setAlphaF(border.alphaF() * 0.5f);
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so without this half-pixel inset the outer half of
    // the border would be clipped.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(shape, 8, 8);
    }
    if (isEnabled() && (m_hovered || isDown() || hasVisibleFocus(*this))) {
        QColor layer = foreground;
        // Pressed wins over hover and focus.
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawRoundedRect(shape, 8, 8);
    }
    if (border.alpha() > 0) {
        painter.setPen(QPen(hasVisibleFocus(*this) ? blend(border, foreground, 0.5) : border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape, 8, 8);
    }

    int x = outerPadding;
    if (showsLeadingIcon()) {
        const QSize size = iconSize();
        const QRect iconRect(paddingBesideIcon, (height() - size.height()) / 2, size.width(), size.height());
        const QString glyph = selected ? u"check"_s : m_iconName;
        materialIcon(glyph, foreground, size.width()).paint(&painter, iconRect);
        x = iconRect.right() + 1 + iconGap;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    // For the 100-pixel example in sizeHint(), x is 34 and this gives 51: one pixel more than the
    // text needs, so it is not elided at its hinted width.
    const QRect textRect(x, 0, width() - x - outerPadding + 1, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void Chip::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace kit
