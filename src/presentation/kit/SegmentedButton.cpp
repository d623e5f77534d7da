/*
 * Implements a single-choice row whose buttons together look like one rounded bar. Each segment
 * paints the outline of the whole row, shifted into its own coordinates and clipped to its own
 * rectangle, so the ends come out round and the inner edges straight. Segments also reach their
 * siblings through the group to agree on a common width. Clicks and setCurrentIndex() both end in
 * the exclusive button group, whose toggle signal updates the current index and announces the
 * change.
 */
#include "presentation/kit/SegmentedButton.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/MaterialIcon.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

constexpr int segmentHeight = 40;
constexpr int checkSize = 18;
constexpr int checkGap = 8;
constexpr int sidePadding = 12;
constexpr int compactPadding = 6;

// Each segment draws its own share of the group's outline, so the row needs no painting of its own.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& label, const SegmentedButton& group, QWidget* parent)
        : QAbstractButton(parent), m_group(group) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Every segment asks for the widest one's width, so the row splits into equal parts.
    QSize sizeHint() const override {
        // Starts from its own width, because a segment is not yet in the group's list while the
        // constructor is still adding it.
        int widest = naturalWidth();
        for (int i = 0; i < m_group.count(); ++i)
            if (auto* other = dynamic_cast<const Segment*>(m_group.segment(i)))
                widest = qMax(widest, other->naturalWidth());
        return {widest, segmentHeight};
    }
    // In a narrow window a segment gives up the room kept for a check mark and most of its padding first.
    QSize minimumSizeHint() const override {
        int widest = compactWidth();
        for (int i = 0; i < m_group.count(); ++i)
            if (auto* other = dynamic_cast<const Segment*>(m_group.segment(i)))
                widest = qMax(widest, other->compactWidth());
        return {widest, segmentHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme theme = buildAppTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);

        // The row's rectangle seen from this segment: at x = 100 in a row 300 wide it starts at
        // -100, so just the middle stretch falls inside the clip.
        const QRectF whole = QRectF(-x(), -y(), parentWidget()->width(), parentWidget()->height());
        // The half-pixel inset keeps the 1 px pen within the row; a height of 40 leaves 39 and a
        // radius of 19.5.
        const QRectF outline = whole.adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = outline.height() / 2;
        QPainterPath shape;
        shape.addRoundedRect(outline, radius, radius);
        painter.setClipRect(rect());

        const QColor foreground = isChecked() ? theme.onSecondaryContainer : theme.onSurface;
        if (isChecked()) painter.fillPath(shape, theme.secondaryContainer);
        if (isEnabled() && (underMouse() || isDown() || hasVisibleFocus(*this))) {
            QColor layer = foreground;
            layer.setAlphaF(isDown() ? 0.12f : 0.08f);
            painter.save();
            // Intersecting keeps the hover layer within the rounded ends. The restore afterwards
            // matters, since this clip would cut off the outer half of the outline drawn next.
            painter.setClipPath(shape, Qt::IntersectClip);
            painter.fillRect(rect(), layer);
            painter.restore();
        }
        painter.setPen(QPen(theme.outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        // Each segment but the first draws the divider on its left edge, so no divider is drawn
        // twice.
        if (x() > 0) painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));

        QColor textColour = foreground;
        if (!isEnabled()) textColour.setAlphaF(0.38f);
        const bool withCheck = isChecked() && m_group.showsCheckMark();
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int contentWidth = textWidth + (withCheck ? checkSize + checkGap : 0);
        // For a checked label 50 wide in a segment of 100, the content takes 76 and starts at 12;
        // the text then starts at 38 and has 51 px, so it is not elided.
        int left = qMax(compactPadding, (width() - contentWidth) / 2);
        if (withCheck) {
            const QRect checkRect(left, (height() - checkSize) / 2, checkSize, checkSize);
            materialIcon(u"check", textColour, checkSize).paint(&painter, checkRect);
            left += checkSize + checkGap;
        }
        painter.setPen(textColour);
        const QRect textRect(left, 0, width() - left - sidePadding + 1, height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

    void enterEvent(QEnterEvent* event) override {
        // paintEvent() reads underMouse(), so entering and leaving must each ask for a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    int naturalWidth() const {
        // Room for the check mark is counted even when none is shown, so a change of selection
        // never shifts the widths. A label 50 wide gives 24 + 18 + 8 + 50 = 100.
        return 2 * sidePadding + checkSize + checkGap + fontMetrics().horizontalAdvance(text());
    }
    int compactWidth() const { return 2 * compactPadding + fontMetrics().horizontalAdvance(text()); }

    const SegmentedButton& m_group;
};

}  // namespace

SegmentedButton::SegmentedButton(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels.at(i), *this, this);
        segment->setObjectName(u"segment%1"_s.arg(i));
        // The button id equals the segment's index, which lets the toggle handler use it as the
        // current index.
        m_group->addButton(segment, i);
        layout->addWidget(segment, 1);
        m_segments.append(segment);
    }
    // Checked before the signal is connected, so the initial selection is not announced; m_current
    // is already 0.
    if (!m_segments.isEmpty()) m_segments.first()->setChecked(true);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change in an exclusive group toggles two buttons, one off and one on; only the one
        // switched on counts.
        if (!checked || id == m_current) return;
        m_current = id;
        for (QAbstractButton* segment : m_segments) segment->update();
        emit currentIndexChanged(id);
    });
}

void SegmentedButton::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    // Checking the segment that is already selected toggles nothing, so no signal follows.
    m_segments.at(index)->setChecked(true);
}

void SegmentedButton::setShowsCheckMark(bool shows) {
    m_showsCheckMark = shows;
    // A repaint is enough, because the size hints do not depend on this setting.
    for (QAbstractButton* segment : m_segments) segment->update();
}

QAbstractButton* SegmentedButton::segment(int index) const {
    return index >= 0 && index < count() ? m_segments.at(index) : nullptr;
}

}  // namespace kit
