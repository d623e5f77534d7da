/*
 * Shows one row per dictionary link and turns drags, row-moving keys and switch clicks into new
 * settings. A grip reports raw events to the list, the list turns them into a row index and a
 * target gap, and the page works out a whole new settings value from the notifier's current state
 * and passes it to save. The gesture itself does not reorder the rows: the notifier's changed
 * signal leads to showSettings, which redraws them. Drag state is kept as a row index, so it has
 * to be dropped before the rows are replaced.
 */
#include "presentation/DictLinkSettingsPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/DictLinkOrder.h"
#include "application/DictLinkUrls.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/KeyboardShortcuts.h"
#include "presentation/shared/ToggleSwitch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using kit::iconLabel;

using kit::theme;

constexpr int columnWidth = 760;
constexpr int sidePadding = 16;

QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

// The grip at the start of a row. It reports presses, moves and releases to its list, and moves its row by one
// with the row-moving keys for those who do not drag.
class DragHandle final : public QWidget {
public:
    // Positions are global: the list maps them itself, after any scrolling. An unset callback is
    // skipped.
    std::function<void(QPointF)> onPress;
    std::function<void(QPointF)> onMove;
    std::function<void(QPointF)> onRelease;
    // Called with -1 for one row up or 1 for one row down; run by the tile's event filter, not by
    // this widget.
    std::function<void(int)> onStep;

    explicit DragHandle(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(40, 40);
        setCursor(Qt::OpenHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(u"ドラッグして並べ替え（%1でも移動）"_s.arg(keyboardShortcut(KeyAction::moveLinkRow).shown));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (kit::hasVisibleFocus(*this)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(theme().onSurface, 0.12));
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        kit::materialIcon(u"drag_indicator", theme().onSurfaceVariant, 24).paint(&painter, QRect(8, 8, 24, 24));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        setCursor(Qt::ClosedHandCursor);
        if (onPress) onPress(event->globalPosition());
    }
    // Qt keeps sending moves to the widget that took the press, so these arrive even while the
    // pointer is far outside the grip.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
        if (onMove) onMove(event->globalPosition());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        setCursor(Qt::OpenHandCursor);
        if (onRelease) onRelease(event->globalPosition());
    }
};

// A row-moving key on a row's grip or switch: the step that key asks for, or 0.
int rowStep(const QKeyEvent& key) {
    if (!matchesShortcut(KeyAction::moveLinkRow, key)) return 0;
    // Any matching key other than Up counts as a step down.
    return key.key() == Qt::Key_Up ? -1 : 1;
}

}  // namespace

// One link: grip, title and description, switch. AI entries are tinted in the primary container colour.
class DictLinkSettingsPage::DictLinkTile final : public QWidget {
public:
    DictLinkTile(const QString& key, const QString& label, const QString& description, bool isAi,
                 kit::TextStyle descriptionStyle, QWidget* parent = nullptr)
        : QWidget(parent), m_key(key), m_isAi(isAi) {
        setObjectName(u"dictLinkTile"_s);
        setAccessibleName(label);
        setProperty("linkKey", key);
        setMinimumHeight(64);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, sidePadding, 4);
        row->setSpacing(8);

        m_handle = new DragHandle(this);
        m_handle->setObjectName(u"dictLinkDragHandle"_s);
        m_handle->setAccessibleName(u"%1を並べ替え"_s.arg(label));
        row->addWidget(m_handle);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        if (isAi) titleRow->addWidget(iconLabel(u"auto_awesome", theme().primary, 16, this));
        auto* title = new QLabel(label, this);
        title->setObjectName(u"dictLinkTitle"_s);
        title->setTextFormat(Qt::PlainText);
        titleRow->addWidget(title);
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        auto* details = new QLabel(description, this);
        details->setObjectName(u"dictLinkDescription"_s);
        details->setTextFormat(Qt::PlainText);
        details->setWordWrap(true);
        kit::setTextStyle(*details, descriptionStyle);
        // An empty description is hidden, or its blank line would take height under the title.
        details->setVisible(!description.isEmpty());
        texts->addWidget(details);
        row->addLayout(texts, 1);

        m_switch = new ToggleSwitch(this);
        m_switch->setObjectName(u"dictLinkSwitch"_s);
        m_switch->setAccessibleName(label);
        // A key of no link has no flag to switch.
        m_switch->setEnabled(dictLinkFromKey(key).has_value());
        row->addWidget(m_switch);
        // The switch would take the arrows for moving the focus, so both children are watched.
        m_handle->installEventFilter(this);
        m_switch->installEventFilter(this);
    }

    const QString& key() const { return m_key; }
    DragHandle* handle() const { return m_handle; }
    QAbstractButton* linkSwitch() const { return m_switch; }

    void setLinkEnabled(bool enabled) {
        // Showing a stored state must not look like a user's change, so toggled is silenced; the
        // list listens to clicked, which setChecked does not send.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(enabled);
    }
    void setDragged(bool dragged) {
        m_dragged = dragged;
        update();
    }

protected:
    // Handles the row-moving keys for both children before they see them. Returning true stops the
    // key there; anything else is passed on. The step runs through the grip's onStep even when the
    // switch has the focus, so both act alike.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && (watched == m_handle || watched == m_switch)) {
            if (const int step = rowStep(*static_cast<QKeyEvent*>(event)); step != 0 && m_handle->onStep) {
                m_handle->onStep(step);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (m_isAi) painter.fillRect(rect(), withAlpha(theme().primaryContainer, 0.3));
        if (m_dragged) painter.fillRect(rect(), withAlpha(theme().onSurface, 0.08));
    }

private:
    QString m_key;
    bool m_isAi;
    bool m_dragged = false;
    DragHandle* m_handle;
    ToggleSwitch* m_switch;
};

// The rows in effective order. A drag runs from a press on a row's grip to its release and shows a line at the
// gap the row would go to; rows are kept by key, so a redraw keeps the one with the focus.
class DictLinkSettingsPage::LinkList final : public QWidget {
public:
    std::function<void(QString key, bool enabled)> onSwitch;
    // `from` is a row index; `dropAt` is a gap from 0 (before the first row) to the row count
    // (after the last), counted while the moved row is still in its place.
    std::function<void(qsizetype from, qsizetype dropAt)> onMove;

    LinkList(QScrollArea& scroll, const DictLinkHosts& hosts, QWidget* parent = nullptr)
        : QWidget(parent), m_scroll(scroll), m_hosts(hosts) {
        setObjectName(u"dictLinkList"_s);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        // Not in the layout: moved() places it by hand over the rows.
        m_indicator = new QFrame(this);
        m_indicator->setObjectName(u"dictLinkDropIndicator"_s);
        m_indicator->setStyleSheet(u"background: %1; border: none;"_s.arg(theme().primary.name()));
        m_indicator->hide();
    }

    // Brings the rows in line with the settings and reuses tiles where it can. Tiles are matched
    // by key plus a running number, so an order of a, b, a gives a#0, b#0 and a#1, and a repeated
    // key still has one tile per row. Tiles left in `previous` after the loop have no row any
    // more.
    void showSettings(const DictLinkSettings& settings) {
        // m_from indexes the old rows and could point at another row, or past the end, after the
        // swap.
        cancelDrag();
        QHash<QString, DictLinkTile*> previous;
        for (DictLinkTile* tile : m_tiles) previous.insert(identity(*tile), tile);
        std::vector<DictLinkTile*> tiles;
        QHash<QString, int> seen;
        for (const QString& key : settings.effectiveOrder()) {
            const QString id = key + u'#' + QString::number(seen[key]++);
            DictLinkTile* tile = previous.take(id);
            if (!tile) tile = makeTile(key, id);
            tile->setLinkEnabled(settings.isEnabled(key));
            tiles.push_back(tile);
        }
        for (DictLinkTile* gone : std::as_const(previous)) {
            // Deleted later, since one of its own signals or key events may still be on the call
            // stack.
            gone->hide();
            gone->setParent(nullptr);
            gone->deleteLater();
        }
        m_tiles = std::move(tiles);
        for (int i = 0; i < int(m_tiles.size()); ++i) {
            // Working from the top, step i puts the right tile at place i and pushes the rest
            // down. For a new tile removeWidget finds nothing and does no harm.
            m_layout->removeWidget(m_tiles[std::size_t(i)]);
            m_layout->insertWidget(i, m_tiles[std::size_t(i)]);
        }
        // Rows stand where they now belong before the next press measures them.
        m_layout->activate();
    }

private:
    static QString identity(const DictLinkTile& tile) { return tile.property("linkIdentity").toString(); }

    DictLinkTile* makeTile(const QString& key, const QString& id) {
        // A key that names no link still gets a row: the key itself as title, no description and
        // no AI tint.
        const auto link = dictLinkFromKey(key);
        const QString label = link ? dictLinkSettingsLabel(*link, m_hosts) : key;
        const QString description = link ? dictLinkDescription(*link, m_hosts) : QString();
        auto* tile =
            new DictLinkTile(key, label, description, link && isAiDictLink(*link), kit::TextStyle::Small, this);
        tile->setProperty("linkIdentity", id);
        connect(tile->linkSwitch(), &QAbstractButton::clicked, this, [this, key](bool on) {
            if (onSwitch) onSwitch(key, on);
        });
        DragHandle* handle = tile->handle();
        handle->onPress = [this, tile](QPointF at) { pressed(tile, at); };
        handle->onMove = [this](QPointF at) { moved(at); };
        handle->onRelease = [this](QPointF at) { released(at); };
        handle->onStep = [this, tile](int step) {
            // Looked up at each key press, because the tile may have moved since it was made.
            const qsizetype from = indexOf(tile);
            if (from < 0 || !onMove) return;
            // Moving up from row 2 means gap 1. Moving down means gap 4, because gap 3 is the
            // lower edge of row 2 itself and would leave it in place. Up from the first row or
            // down from the last sends nothing.
            if (step < 0 && from > 0) onMove(from, from - 1);
            if (step > 0 && from + 1 < qsizetype(m_tiles.size())) onMove(from, from + 2);
        };
        return tile;
    }

    qsizetype indexOf(const DictLinkTile* tile) const {
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            if (m_tiles[i] == tile) return qsizetype(i);
        }
        return -1;
    }

    // The gap before the first row whose middle lies below `y`.
    qsizetype gapAt(int y) const {
        // With rows 64 pixels tall the middles lie at 31, 95 and 159, so y = 100 counts two rows
        // and gives gap 2. The dragged row is counted too.
        qsizetype gap = 0;
        for (const DictLinkTile* tile : m_tiles) {
            if (tile->geometry().center().y() < y) ++gap;
        }
        return gap;
    }

    void pressed(DictLinkTile* tile, QPointF at) {
        m_from = indexOf(tile);
        m_pressAt = at;
        m_dragging = false;
    }

    void moved(QPointF at) {
        if (m_from < 0) return;
        if (!m_dragging) {
            // A shaky click must not move a row. With a start distance of 10, a pointer 4 right
            // and 5 down has gone 9 and does not count yet. Once a drag has begun, coming back
            // closer does not end it.
            if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
            m_dragging = true;
            m_tiles[std::size_t(m_from)]->setDragged(true);
        }
        if (QWidget* content = m_scroll.widget()) {
            // Scrolls when the pointer comes within 40 pixels of the top or bottom edge, so a row
            // can be taken beyond the visible part.
            const QPoint inContent = content->mapFromGlobal(at.toPoint());
            m_scroll.ensureVisible(inContent.x(), inContent.y(), 0, 40);
        }
        // Measured after the scrolling, which shifts the rows under the pointer.
        const qsizetype gap = gapAt(mapFromGlobal(at.toPoint()).y());
        const int y = gap == 0 ? 0 : m_tiles[std::size_t(gap - 1)]->geometry().bottom() + 1;
        // The line straddles the edge: for gap 2 with 64 pixel rows, y is 128 and the line covers
        // 127 and 128. At gap 0 it is held at 0 so as not to be cut off.
        m_indicator->setGeometry(0, std::max(0, y - 1), width(), 2);
        m_indicator->show();
        m_indicator->raise();
    }

    void released(QPointF at) {
        // What is needed is read before cancelDrag clears it, and onMove comes last because it may
        // end in showSettings, which replaces the rows. A press without a drag moves nothing.
        const qsizetype from = m_from;
        const bool dragged = m_dragging;
        const qsizetype gap = gapAt(mapFromGlobal(at.toPoint()).y());
        cancelDrag();
        if (dragged && from >= 0 && onMove) onMove(from, gap);
    }

    void cancelDrag() {
        // May be called with no drag running: m_from is then -1 and no tile is touched.
        if (m_from >= 0 && m_from < qsizetype(m_tiles.size())) m_tiles[std::size_t(m_from)]->setDragged(false);
        m_from = -1;
        m_dragging = false;
        m_indicator->hide();
    }

    QScrollArea& m_scroll;
    const DictLinkHosts m_hosts;
    QVBoxLayout* m_layout;
    QFrame* m_indicator;
    std::vector<DictLinkTile*> m_tiles;
    qsizetype m_from = -1;
    QPointF m_pressAt;
    bool m_dragging = false;
};

// The notifier is held by reference, so the container has to outlive the page.
DictLinkSettingsPage::DictLinkSettingsPage(AppContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_settings(container.dictLinkSettingsProvider.read()) {
    setObjectName(u"dictLinkSettingsPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* topBar = new kit::TopBar(u"外部辞書の設定"_s, this);
    kit::IconButton* back = topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popIfTop(this); });
    // The account menu goes here, at the right end of the bar.
    layout->addWidget(topBar);

    QScrollArea* scroll = kit::verticalScrollArea(u"dictLinkScroll"_s, this);
    auto* content = new QWidget;
    QVBoxLayout* column = kit::centredColumn(*content, QMargins(sidePadding, 8, sidePadding, 24), columnWidth);
    QWidget* inner = column->parentWidget();
    column->setSpacing(0);

    auto* header = new QWidget(inner);
    header->setObjectName(u"dictLinkAiHeader"_s);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(sidePadding, 12, sidePadding, 12);
    headerRow->setSpacing(8);
    headerRow->addWidget(iconLabel(u"auto_awesome", theme().primary, 20, header));
    auto* headerText = new QLabel(u"AI 機能（利用者限定）"_s, header);
    headerText->setObjectName(u"dictLinkAiHeaderText"_s);
    kit::setTextStyle(*headerText, kit::TextStyle::Section);
    // The app's style sheet sets label fonts, so the weight goes through a style sheet too.
    headerText->setStyleSheet(u"QLabel { font-weight: bold; }"_s);
    headerRow->addWidget(headerText);
    m_notEligibleChip = new QLabel(u"このアカウントは対象外"_s, header);
    m_notEligibleChip->setObjectName(u"aiNotEligibleChip"_s);
    m_notEligibleChip->setStyleSheet(
        u"QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; font-size: 12px; }"_s.arg(
            theme().errorContainer.name(), theme().onErrorContainer.name()));
    headerRow->addWidget(m_notEligibleChip);
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(kit::makeDivider(inner));

    m_list = new LinkList(*scroll, container.settings().dictLinkHosts, inner);
    column->addWidget(m_list);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    m_list->onSwitch = [this](QString key, bool enabled) { switchLink(std::move(key), enabled); };
    m_list->onMove = [this](qsizetype from, qsizetype dropAt) { moveLink(from, dropAt); };
    // The rows follow the notifier's state, whoever changed it.
    connect(&m_settings, &DictLinkSettingsNotifier::changed, this,
            [this] { m_list->showSettings(m_settings.state()); });
    connect(&m_container.brelkaAiEnabledProvider, &StateCellSignals::changed, this,
            &DictLinkSettingsPage::refreshHeader);
    m_list->showSettings(m_settings.state());
    refreshHeader();
}

DictLinkSettingsPage::~DictLinkSettingsPage() = default;

void DictLinkSettingsPage::refreshHeader() {
    // Not yet known counts as allowed; the AI switches stay usable either way.
    m_notEligibleChip->setVisible(m_container.brelkaAiEnabledProvider.value() == false);
}

QCoro::Task<> DictLinkSettingsPage::switchLink(QString key, bool enabled) {
    co_await save(m_settings.state().setEnabled(key, enabled));
}

QCoro::Task<> DictLinkSettingsPage::moveLink(qsizetype from, qsizetype dropAt) {
    // One snapshot serves both the order and the copy. The order passed on is the effective one,
    // which the rows show, so `from` and `dropAt` fit it.
    const DictLinkSettings current = m_settings.state();
    const DictLinkSettingsChanges changes{.order = movedDictLink(current.effectiveOrder(), from, dropAt)};
    co_await save(current.copyWith(changes));
}

// Both kinds of change end here. A failure is logged and shown, not thrown on, because the callers
// are started from callbacks where no one awaits them.
QCoro::Task<> DictLinkSettingsPage::save(DictLinkSettings settings) {
    QPointer self(this);
    bool failed = false;
    try {
        co_await m_settings.update(std::move(settings));
    } catch (const std::exception& e) {
        qWarning("DictLinkSettingsPage: the link settings were not saved: %s", e.what());
        failed = true;
    }
    // The page may have been closed during the wait. The snackbar needs `this`, so the check comes
    // first, after success and failure alike.
    if (!self) co_return;
    if (failed) kit::showSnackbar(this, u"保存できませんでした"_s, kit::SnackbarDuration::Medium);
}
