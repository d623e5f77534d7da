#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace kit {

// A row of equal segments with exactly one selected (the first, at the start): 40 high, fully rounded, outlined,
// the selected segment filled with secondary-container and led by a check mark. Each segment is a checkable
// button named "segment0", "segment1", ... with its label as accessible name.
class SegmentedButton final : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedButton(const QStringList& labels, QWidget* parent = nullptr);

    int count() const { return static_cast<int>(m_segments.size()); }
    int currentIndex() const { return m_current; }
    // Selects a segment; an index out of range is ignored. Emits currentIndexChanged when the selection moves.
    void setCurrentIndex(int index);

    // On by default; some selectors show the selection by its fill alone.
    void setShowsCheckMark(bool shows);
    bool showsCheckMark() const { return m_showsCheckMark; }

    QAbstractButton* segment(int index) const;

signals:
    // The selection moved, by the user or by setCurrentIndex.
    void currentIndexChanged(int index);

private:
    QList<QAbstractButton*> m_segments;
    QButtonGroup* m_group;
    int m_current = 0;
    bool m_showsCheckMark = true;
};

}  // namespace kit
