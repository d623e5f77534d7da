#include "presentation/shared/ImportPreviewTable.h"

#include <QHeaderView>

#include <algorithm>
#include <numeric>

namespace {

constexpr int narrowestColumn = 72;
// Wider text wraps within this; a long memo does not make one column wider than the screen.
constexpr int widestColumn = 360;

}  // namespace

ImportPreviewTable::ImportPreviewTable(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    // Titles start where their cells do, so a wide column scrolled in from the side shows its title.
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ImportPreviewTable::showRows(const QStringList& header, const QList<QStringList>& body) {
    clear();
    m_natural.clear();
    setColumnCount(int(header.size()));
    setHorizontalHeaderLabels(header);
    for (int c = 0; c < header.size(); ++c) horizontalHeaderItem(c)->setToolTip(header[c]);
    setRowCount(int(body.size()));
    for (int r = 0; r < body.size(); ++r) {
        for (int c = 0; c < body[r].size() && c < header.size(); ++c) {
            auto* item = new QTableWidgetItem(body[r][c]);
            if (!body[r][c].isEmpty()) item->setToolTip(body[r][c]);
            setItem(r, c, item);
        }
    }
    // Measured once the style has set the fonts and paddings the cells are painted with.
    ensurePolished();
    horizontalHeader()->ensurePolished();
    for (int c = 0; c < columnCount(); ++c) {
        const int content = std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
        m_natural.append(std::clamp(content, narrowestColumn, widestColumn));
    }
    fitColumns();
}

void ImportPreviewTable::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    fitColumns();
}

void ImportPreviewTable::fitColumns() {
    if (m_natural.isEmpty() || m_fitting) return;
    m_fitting = true;
    const int room = viewport()->width();
    const int natural = std::accumulate(m_natural.cbegin(), m_natural.cend(), 0);
    if (natural >= room) {
        // No column wider than the view: its text wraps within what can be seen at once.
        for (int c = 0; c < m_natural.size(); ++c)
            setColumnWidth(c, std::min(m_natural[c], std::max(room, narrowestColumn)));
    } else {
        // The room left is shared in proportion to what each column needs; the last takes the rounding.
        const int extra = room - natural;
        int given = 0;
        for (int c = 0; c < m_natural.size(); ++c) {
            const bool last = c + 1 == m_natural.size();
            const int width = last ? room - given : m_natural[c] + int(qint64(extra) * m_natural[c] / natural);
            setColumnWidth(c, width);
            given += width;
        }
    }
    resizeRowsToContents();
    m_fitting = false;
}
