/*
 * Breaks text into a limited number of lines and draws it with an ellipsis where the room runs
 * out. wrappedLines does the measuring with QTextLayout and font metrics. ClampedText calls it
 * through linesFor for its height, its size hint and its painting, so the height asked for matches
 * the lines drawn at the same width. Lines are worked out afresh on each call, and the full text
 * stays in the widget. ElidedLabel shortens its single line while painting.
 */
#include "presentation/kit/TextLines.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace kit {

QStringList wrappedLines(QString text, const QFont& font, qreal width, int maxLines) {
    if (maxLines <= 0) return {};
    // QTextLayout lays out one paragraph, and a line separator is what forces a break inside it.
    // One character replaces one, so line offsets still index into text.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    qsizetype lastStart = -1;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 2, a third line that can be created appends an empty entry, and size 3 > 2
        // later means that text was left over.
        if (lines.size() == maxLines) {
            lines.append(QString());  // only marks that the text goes on
            break;
        }
        if (lines.size() == maxLines - 1) lastStart = line.textStart();
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (lines.size() > maxLines) {
        // The last line shown runs on to the end of its paragraph and is cut there; when it ends its paragraph
        // itself, the ellipsis still says that more paragraphs follow.
        const QFontMetricsF metrics(font);
        qsizetype paragraphEnd = text.indexOf(QChar::LineSeparator, lastStart);
        if (paragraphEnd < 0) paragraphEnd = text.size();
        const QString tail = text.mid(lastStart, paragraphEnd - lastStart);
        QString cut = metrics.elidedText(tail, Qt::ElideRight, width);
        // An unchanged tail had room for itself: for "a\nb\nc" and maxLines 2 the tail is "b",
        // which becomes "b…". Characters are dropped until the ellipsis fits too.
        if (cut == tail) {
            while (!cut.isEmpty() && metrics.horizontalAdvance(cut + u'…') > width) cut.chop(1);
            cut += u'…';
        }
        lines.resize(maxLines);
        lines.last() = cut;
    }
    // A line's range can include the separator that ended it, which must not be drawn.
    for (QString& line : lines) line.remove(QChar::LineSeparator);
    return lines;
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

ClampedText::ClampedText(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList ClampedText::linesFor(int width) const {
    if (m_text.isEmpty() || width <= 0) return {};
    return wrappedLines(m_text, font(), width, m_maxLines);
}

QStringList ClampedText::shownLines() const {
    return linesFor(width());
}

int ClampedText::heightForWidth(int width) const {
    return int(linesFor(width).size()) * fontMetrics().lineSpacing();
}

QSize ClampedText::sizeHint() const {
    // A widget not yet laid out may be very narrow, so the height is estimated for a width of at
    // least 200.
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const {
    return {0, 0};
}

void ClampedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int step = fontMetrics().lineSpacing();
    // drawText at a point takes the baseline, so the first line starts one ascent down.
    int y = fontMetrics().ascent();
    for (const QString& line : shownLines()) {
        painter.drawText(0, y, line);
        y += step;
    }
}

void ClampedText::changeEvent(QEvent* event) {
    // Another font changes both the line breaks and the line height.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace kit
