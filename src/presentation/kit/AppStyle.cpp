/*
 * Paints check boxes, radio buttons, drop-down arrows and combo box fields in the Material look
 * and hands other elements to the Fusion style beneath. sizeFromContents and pixelMetric tell Qt
 * how much room a control needs; the draw methods then fill the rectangle it was given. The shared
 * constants tie these two halves together, so reserved space and painted shapes change in step.
 * Colours come from buildAppTheme() on each paint and no state is kept between calls.
 */
#include "presentation/kit/AppStyle.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/MaterialIcon.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

// pixelMetric reserves this size and drawPrimitive paints at it; with two different values an
// indicator would be clipped or sit in a gap.
constexpr int indicatorSize = 18;
constexpr int fieldPadding = 12;
constexpr int arrowArea = 36;

// Works in qreal, so an odd remainder is split evenly: a side of 18 in a width of 21 starts at
// 1.5. A side larger than the area overhangs equally on both sides.
QRectF centredSquare(const QRect& area, qreal side) {
    return {area.x() + (area.width() - side) / 2.0, area.y() + (area.height() - side) / 2.0, side, side};
}

// Sets the alpha rather than multiplying it, so a colour that was already translucent also ends at
// 38%.
QColor faded(QColor colour, const QStyleOption& option) {
    if (!(option.state & QStyle::State_Enabled)) colour.setAlphaF(0.38f);
    return colour;
}

}  // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const AppTheme theme = buildAppTheme();
    // A partially checked box counts as on: it gets the filled look, and the glyph below tells the
    // two apart.
    const bool on = option->state & (State_On | State_NoChange);
    switch (element) {
        case PE_IndicatorCheckBox: {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const QRectF box = centredSquare(option->rect, indicatorSize).adjusted(1, 1, -1, -1);
            if (on) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(faded(theme.primary, *option));
                painter->drawRoundedRect(box, 2, 2);
                const QString glyph = (option->state & State_NoChange) ? u"remove"_s : u"check"_s;
                materialIcon(glyph, theme.onPrimary, indicatorSize).paint(painter, box.toAlignedRect());
            } else {
                // The 2-pixel pen is centred on its path, so the path is one pixel further in: 14
                // wide plus the stroke gives 16, the same outer size as the filled box.
                painter->setPen(QPen(faded(theme.onSurfaceVariant, *option), 2));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
            }
            painter->restore();
            return;
        }
        case PE_IndicatorRadioButton: {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            // An 18-pixel square leaves a ring path of 14, 16 with its stroke; the dot below is 14
            // - 8 = 6 across.
            const QRectF ring = centredSquare(option->rect, indicatorSize).adjusted(2, 2, -2, -2);
            const QColor colour = faded(on ? theme.primary : theme.onSurfaceVariant, *option);
            painter->setPen(QPen(colour, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(ring);
            if (on) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(colour);
                painter->drawEllipse(ring.adjusted(4, 4, -4, -4));
            }
            painter->restore();
            return;
        }
        case PE_FrameFocusRect:
            // The kit's focus ring marks the focused control; the style's own dotted frame would be a second mark.
            return;
        case PE_IndicatorArrowDown: {
            // The glyph is drawn 4 pixels past the shorter side at each end: a 16 by 12 rectangle
            // gives a square of 20.
            const QRectF square = centredSquare(option->rect, qMin(option->rect.width(), option->rect.height()) + 8);
            materialIcon(u"arrow_drop_down", faded(theme.onSurfaceVariant, *option), 24)
                .paint(painter, square.toAlignedRect());
            return;
        }
        default:
            break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
    if (control != CC_ComboBox) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // An outlined field like the text fields: radius 8, a 2-pixel primary border while focused.
    const AppTheme theme = buildAppTheme();
    const bool focused = option->state & State_HasFocus;
    const bool hovered = option->state & State_MouseOver;
    // Focus wins over hover, and the disabled colour below replaces either.
    QColor border = focused ? theme.primary : hovered ? theme.onSurface : theme.outline;
    if (!(option->state & State_Enabled)) {
        border = theme.onSurface;
        border.setAlphaF(0.12f);
    }
    const qreal width = focused ? 2 : 1;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(border, width));
    painter->setBrush(Qt::NoBrush);
    // Half the pen width keeps the whole stroke inside the control's rectangle, at 0.5 for the
    // thin border and 1 for the focused one.
    const qreal inset = width / 2;
    painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 8, 8);
    painter->restore();

    // Asking subControlRect keeps the glyph in the area reported to Qt as the arrow; 24 pixels in
    // 36 leave 6 on each side.
    const QRect arrow = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    materialIcon(u"arrow_drop_down", faded(theme.onSurfaceVariant, *option), 24)
        .paint(painter, QRect(arrow.x() + (arrow.width() - 24) / 2, arrow.y() + (arrow.height() - 24) / 2, 24, 24));
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                               const QWidget* widget) const {
    if (control == CC_ComboBox) {
        const QRect area = option->rect;
        switch (sub) {
            case SC_ComboBoxFrame:
                return area;
            case SC_ComboBoxEditField:
                return area.adjusted(fieldPadding, 2, -arrowArea, -2);
            case SC_ComboBoxArrow:
                // QRect::right() is x + width - 1, hence the + 1. In a field 200 wide the arrow
                // covers 164 to 199 and the edit field 12 to 163, so they meet without overlap.
                return {area.right() + 1 - arrowArea, area.y(), arrowArea, area.height()};
            default:
                break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                 const QWidget* widget) const {
    // Adds back what subControlRect takes away: contents of 100 by 18 give 148 by 40, whose edit
    // field is again 100 wide.
    if (type == CT_ComboBox) return {contents.width() + fieldPadding + arrowArea, qMax(40, contents.height() + 20)};
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return indicatorSize;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

}  // namespace kit
