#pragma once

#include <QList>
#include <QStringList>
#include <QTableWidget>

// The import preview: the header's cells as column titles over the rows, each row as wide as the header and its
// cells untrimmed. The columns share the table's width, so no empty header is left beside them; when their text
// needs more, each keeps its own up to a limit and the table scrolls sideways. Long cells wrap, and every cell
// shows its whole text on hovering.
class ImportPreviewTable final : public QTableWidget {
    Q_OBJECT

public:
    explicit ImportPreviewTable(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImportPreviewTable)

    void showRows(const QStringList& header, const QList<QStringList>& body);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumns();

    QList<int> m_natural;
    bool m_fitting = false;
};
