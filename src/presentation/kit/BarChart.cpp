/*
 * Paints a bar chart and a calendar heat map straight from lists of counts. Setting values stores
 * them, publishes them as the accessible description and schedules a repaint; painting then
 * derives all positions from the current widget size. The heat map's column count and cell size
 * feed both its size hints and its painting, so the two must keep using the same functions.
 */
#include "presentation/kit/BarChart.h"

#include "presentation/kit/AppTheme.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

QFont smallFont() {
    QFont f = QApplication::font();
    f.setPixelSize(11);
    return f;
}

// An empty list gives an empty description.
QString countsText(const std::vector<int>& values) {
    QStringList parts;
    for (int v : values) parts << QString::number(v);
    return parts.join(u", "_s);
}

}  // namespace

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(100);
}

void BarChart::setValues(std::vector<int> values, QStringList labels, int labelEvery) {
    m_values = std::move(values);
    m_labels = std::move(labels);
    // At least 1, because painting takes the bar index modulo this value.
    m_labelEvery = std::max(1, labelEvery);
    setAccessibleDescription(countsText(m_values));
    update();
}

void BarChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = smallFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The empty check comes first, since max_element on an empty list returns the end iterator,
    // which must not be dereferenced.
    const int highest = m_values.empty() ? 0 : *std::max_element(m_values.begin(), m_values.end());
    const QString top = QString::number(highest);
    const double axis = metrics.horizontalAdvance(top) + 6;
    // Half a text line above centres the top number on the tallest bar's edge; one line plus 4 px
    // below leaves room for the labels.
    const QRectF plot(axis, metrics.height() / 2, width() - axis, height() - metrics.height() * 1.5 - 4);
    painter.setPen(theme().onSurfaceVariant);
    painter.drawText(QRectF(0, 0, axis - 4, metrics.height()), Qt::AlignRight | Qt::AlignVCenter, top);
    painter.setPen(QPen(theme().outlineVariant, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    if (m_values.empty()) return;
    const double slot = plot.width() / double(m_values.size());
    const double bar = std::max(1.0, slot * 0.7);
    for (size_t i = 0; i < m_values.size(); ++i) {
        const double x = plot.left() + slot * double(i) + (slot - bar) / 2;
        if (m_values[i] > 0 && highest > 0) {
            // A small count still gets 2 px, so it differs from zero, which draws no bar.
            const double h = std::max(2.0, plot.height() * m_values[i] / highest);
            painter.setPen(Qt::NoPen);
            painter.setBrush(i == 0 ? theme().primary : theme().primary.lighter(130));
            painter.drawRoundedRect(QRectF(x, plot.bottom() - h, bar, h), 2, 2);
        }
        if (int(i) % m_labelEvery == 0 && int(i) < m_labels.size()) {
            painter.setPen(theme().onSurfaceVariant);
            const QString label = m_labels.at(qsizetype(i));
            const double w = metrics.horizontalAdvance(label);
            // Centres the label under its bar, then shifts it inward at the edges of the widget.
            const double left = std::clamp(x + bar / 2 - w / 2, 0.0, width() - w);
            painter.drawText(QRectF(left, plot.bottom() + 4, w + 1, metrics.height()), Qt::AlignLeft, label);
        }
    }
}

HeatMap::HeatMap(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HeatMap::setValues(std::vector<int> values, int lastWeekday) {
    m_values = std::move(values);
    m_lastWeekday = std::clamp(lastWeekday, 1, 7);
    setAccessibleDescription(countsText(m_values));
    // The number of columns may have changed, so the layout has to ask for the size hints again.
    updateGeometry();
    update();
}

int HeatMap::weeks() const {
    // Sunday is row 0; today's row is its weekday modulo 7.
    const int lastRow = m_lastWeekday % 7;
    const int days = int(m_values.size());
    // Days that do not fit in the last column. With 30 values ending on a Wednesday (row 3) this
    // is 26.
    const int beforeFirstColumn = days - 1 - lastRow;
    // Rounds up to whole weeks: (26 + 6) / 7 = 4, plus the last column makes 5. Short or empty
    // lists still give 1.
    return 1 + (beforeFirstColumn + 6) / 7;
}

double HeatMap::cellFor(int w) const {
    return std::clamp(double(w) / std::max(1, weeks()), 2.0, 14.0);
}

QSize HeatMap::sizeHint() const {
    const int w = weeks() * 12;
    return {w, heightForWidth(w)};
}

int HeatMap::heightForWidth(int w) const {
    // Seven rows, plus one pixel to cover the fraction cut off.
    return int(cellFor(w) * 7) + 1;
}

void HeatMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_values.empty()) return;
    const double cell = cellFor(width());
    const double gap = cell >= 6 ? 2 : cell >= 4 ? 1 : 0;
    const int highest = *std::max_element(m_values.begin(), m_values.end());
    const int lastRow = m_lastWeekday % 7;
    const int columns = weeks();
    // Spare width goes to the left, so the newest week stays at the right edge.
    const double left = std::max(0.0, width() - columns * cell);
    const QColor empty = theme().surfaceContainerHighest;
    const QColor full = theme().primary;
    for (int i = 0; i < int(m_values.size()); ++i) {
        // Counted back from today, at the bottom right when today is Saturday.
        const int back = int(m_values.size()) - 1 - i;
        // Counts cells down each column from the top left. In the 30-day example the oldest value
        // has back = 29, so slot = 28 + 3 - 29 = 2: column 0, row 2, a Tuesday.
        const int slot = (columns - 1) * 7 + lastRow - back;
        const int column = slot / 7;
        const int row = slot % 7;
        const double share = highest > 0 ? double(m_values[size_t(i)]) / highest : 0;
        QColor fill = empty;
        if (m_values[size_t(i)] > 0) {
            // Starts above a quarter, so that even the smallest count stands out from an empty
            // day: 2 of 10 gives 0.4 and the largest gives 1.
            const double t = 0.25 + 0.75 * share;
            fill = QColor::fromRgbF(float(empty.redF() + (full.redF() - empty.redF()) * t),
                                    float(empty.greenF() + (full.greenF() - empty.greenF()) * t),
                                    float(empty.blueF() + (full.blueF() - empty.blueF()) * t));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(left + column * cell, row * cell, cell - gap, cell - gap), 2, 2);
    }
}

}  // namespace kit
