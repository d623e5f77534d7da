/*
 * Provides the frame of a page: a layout that keeps one item centred under a width limit, helpers
 * that put a widget or a fresh column into it, and a vertical scroll area. centredColumn() builds
 * on centreInside(), so both place their content by the same rules. The layout reports the item's
 * sizes plus its own margins to the outer widget.
 */
#include "presentation/kit/PageLayout.h"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kit {

namespace {

// Places its one item centred in the room inside its margins, as wide as that room up to `maxWidth`. Box-layout
// stretches beside the item would take their share of the room even when the item could use all of it.
class CentringLayout final : public QLayout {
public:
    // Passing the widget to QLayout installs this as its layout, so `outer` must not have one yet.
    CentringLayout(QWidget& outer, int maxWidth) : QLayout(&outer), m_maxWidth(maxWidth) {}
    ~CentringLayout() override { delete m_item; }
    Q_DISABLE_COPY_MOVE(CentringLayout)

    void addItem(QLayoutItem* item) override {
        // There is a single slot: adding a second item deletes the first.
        delete m_item;
        m_item = item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem* takeAt(int index) override {
        if (index != 0) return nullptr;
        // Empties the slot, so ownership passes to the caller and the destructor no longer deletes
        // the item.
        return std::exchange(m_item, nullptr);
    }
    Qt::Orientations expandingDirections() const override {
        return Qt::Horizontal | (m_item ? m_item->expandingDirections() & Qt::Vertical : Qt::Orientations());
    }
    QSize sizeHint() const override {
        // The limit applies before the margins are added: a hint 900 wide under a limit of 760
        // with 16 px at each side gives 792.
        return grown(m_item ? m_item->sizeHint().boundedTo(QSize(m_maxWidth, QWIDGETSIZE_MAX)) : QSize());
    }
    QSize minimumSize() const override { return grown(m_item ? m_item->minimumSize() : QSize()); }
    QSize maximumSize() const override {
        const int height = m_item ? m_item->maximumSize().height() : 0;
        return QSize(QLAYOUTSIZE_MAX, std::min(QLAYOUTSIZE_MAX, grown(QSize(0, height)).height()));
    }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        // Needs an item, so call it only when hasHeightForWidth() is true. It asks for the height
        // at the width setGeometry() will really give, not at the full width.
        return m_item->heightForWidth(columnWidth(width - m.left() - m.right())) + m.top() + m.bottom();
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (!m_item) return;
        const QRect room = rect.marginsRemoved(contentsMargins());
        const int width = columnWidth(room.width());
        // With a room 968 wide starting at x = 16 and a limit of 760, the item starts at 16 + 104
        // = 120.
        m_item->setGeometry(QRect(room.x() + (room.width() - width) / 2, room.y(), width, room.height()));
    }

private:
    // Margins wider than the widget make the room negative, which the lower bound turns into 0.
    int columnWidth(int room) const { return std::clamp(room, 0, m_maxWidth); }
    // An empty QSize is (-1, -1); raising it to zero first makes an empty layout exactly as large
    // as its margins.
    QSize grown(QSize size) const { return size.expandedTo(QSize(0, 0)).grownBy(contentsMargins()); }

    QLayoutItem* m_item = nullptr;
    int m_maxWidth;
};

}  // namespace

void centreInside(QWidget& outer, QWidget* child, QMargins margins, int maxWidth) {
    auto* centring = new CentringLayout(outer, maxWidth);
    centring->setContentsMargins(margins);
    child->setParent(&outer);
    child->setMaximumWidth(maxWidth);
    child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
    centring->addWidget(child);
}

QVBoxLayout* centredColumn(QWidget& outer, QMargins margins, int maxWidth) {
    auto* inner = new QWidget(&outer);
    centreInside(outer, inner, margins, maxWidth);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

QScrollArea* verticalScrollArea(const QString& objectName, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

}  // namespace kit
