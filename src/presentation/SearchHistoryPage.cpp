/*
 * Shows keyword searches and AI answers together in one timeline, where a record can be removed
 * alone or a menu clears one kind or both. User actions start detached writes on the two history
 * notifiers, and a change in either one leads to rebuild(), which discards the rows and creates
 * them anew. As the rows do not last, the page itself remembers the ids of expanded answers, so
 * that a rebuilt card opens as it was. Choosing a keyword closes the screen and passes the keyword
 * back through the navigator.
 */
#include "presentation/SearchHistoryPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "domain/AiHistoryEntry.h"
#include "domain/SearchHistoryEntry.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TextLines.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/RegisterWordDialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using kit::iconLabel;

using kit::setTextColour;
using kit::theme;

// Besides sizing the list's column, this is the width at which an answer measures itself while it
// has none of its own.
constexpr int columnWidth = 760;
constexpr int sidePadding = 16;
constexpr int collapsedLines = 8;
// A multiple of the font's pixel size: 14 pixels give 21.7, rounded to a step of 22 per line.
constexpr qreal responseLineHeight = 1.55;

// The histories outlive the screen, so a write started here must not touch it; a failure is only logged.
QCoro::Task<> runDetached(QCoro::Task<> write, const char* what) {
    // Nobody awaits the returned task, so this is the last place where a failed write can be
    // noticed.
    try {
        co_await std::move(write);
    } catch (const std::exception& e) {
        // `what` is read after the suspension and is not copied, so it must be a string literal or
        // live as long.
        qWarning("SearchHistoryPage: %s failed: %s", what, e.what());
    }
}

// One line of text that ends in an ellipsis when it does not fit; line breaks show as spaces.
class ElidedLine final : public kit::ElidedLabel {
public:
    // `text` is taken by value because it is altered before it is shown.
    ElidedLine(QString text, const QString& name, QWidget* parent) : kit::ElidedLabel(parent) {
        setObjectName(name);
        setTextFormat(Qt::PlainText);
        // With the width hint ignored, a long text cannot push its neighbours out of the row; it
        // is cut to the room left over.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Each character is replaced by one space, so a CR LF pair becomes two. A line break left
        // in would make the label more than one line high.
        text.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
        setText(text);
    }
};

// The answer of an AI card: at most eight lines with an ellipsis while collapsed, in full when expanded.
// A press switches between the two.
class ResponseText final : public QWidget {
public:
    // The accessible description holds the whole answer even while only part of it is drawn.
    // `onToggle` may be empty.
    ResponseText(const QString& text, bool expanded, std::function<void()> onToggle, QWidget* parent)
        : QWidget(parent), m_text(text), m_expanded(expanded), m_onToggle(std::move(onToggle)) {
        setObjectName(u"aiResponse"_s);
        setAccessibleName(u"回答"_s);
        setAccessibleDescription(text);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Lets the layout ask for the height at a given width, which is how the widget grows as
        // its text wraps or expands.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool isExpanded() const { return m_expanded; }
    // Goes through toggle() only on a real change, so the callback does not fire when the state is
    // already the one asked for.
    void setExpanded(bool expanded) {
        if (expanded != m_expanded) toggle();
    }
    // Lines drawn at the current width, and whether the collapsed form leaves some of the answer out.
    int shownLineCount() const { return shownLines(width()); }
    // An answer of exactly eight lines is complete and does not count as cut.
    bool isCut() const { return !m_expanded && lines(width()).size() > collapsedLines; }
    int lineHeight() const { return qRound(QFontInfo(font()).pixelSize() * responseLineHeight); }

    bool hasHeightForWidth() const override { return true; }
    // A collapsed answer of twenty lines with a step of 22 asks for 8 * 22 = 176 pixels, the
    // expanded one for 440.
    int heightForWidth(int width) const override { return shownLines(width) * lineHeight(); }
    QSize sizeHint() const override { return {columnWidth, heightForWidth(width() > 0 ? width() : columnWidth)}; }
    // A minimum width of 0 lets the card shrink with the window, and the text wraps again to fit.
    QSize minimumSizeHint() const override { return {0, lineHeight()}; }

protected:
    // Draws the lines one by one from the same wrapping that gave the height, so the text fills
    // exactly the room it asked for.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics(font());
        const QList<Line> all = lines(width());
        const int shown = shownLines(width());
        const int step = lineHeight();
        // Centres the font's height within the step. With a step of 22, a height of 17 and an
        // ascent of 14, the baseline lies (22 - 17) / 2 + 14 = 16 pixels below the line's top.
        const int baselineOffset = (step - metrics.height()) / 2 + metrics.ascent();
        for (int i = 0; i < shown; ++i) {
            const Line& line = all[i];
            QString text = m_text.mid(line.start, line.length);
            // Only a collapsed answer gets here, since an expanded one shows as many lines as
            // there are.
            if (i == shown - 1 && shown < all.size()) {
                // The last collapsed line runs on to the end of its paragraph and is cut where the width ends; a
                // paragraph that ends exactly there still shows that more follows.
                const qsizetype paragraphEnd = m_text.indexOf(u'\n', line.start);
                // For the last paragraph no line break is found, and a length of -1 takes the rest
                // of the text.
                text = m_text.mid(line.start, paragraphEnd < 0 ? -1 : paragraphEnd - line.start);
                // Here the line already reaches the end of its paragraph, so eliding alone might
                // add nothing. If the added mark does not fit, elidedText() shortens the text to
                // make room; an empty paragraph shows just the mark.
                if (text.size() == line.length) text += u'\u2026';
                text = metrics.elidedText(text, Qt::ElideRight, width());
            }
            painter.drawText(QPoint(0, i * step + baselineOffset), text);
        }
        if (kit::hasVisibleFocus(*this)) {
            QColor ring = theme().primary;
            ring.setAlphaF(0.5f);
            painter.setPen(QPen(ring, 1));
            // With a pen one pixel wide, drawRect() reaches one pixel past the rectangle on the
            // right and at the bottom, so without this those two edges would fall outside the
            // widget.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

    // The press must be accepted for the matching release to arrive here. Other buttons are left
    // to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // As with a button, letting go outside the widget cancels the press.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            toggle();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The wrapping depends on the font, but the cache is checked by width alone, so it has to
        // be dropped here, and the layout must ask for the height again.
        if (event->type() == QEvent::FontChange) {
            m_cachedWidth = -1;
            updateGeometry();
        }
    }

private:
    // A range within m_text, counted from the start of the whole answer and not of its paragraph.
    struct Line {
        qsizetype start;
        qsizetype length;
    };

    // The callback comes last, so that it finds the new state when it asks isExpanded().
    void toggle() {
        m_expanded = !m_expanded;
        updateGeometry();
        update();
        if (m_onToggle) m_onToggle();
    }

    int shownLines(int width) const {
        const qsizetype all = lines(width).size();
        return int(m_expanded ? all : std::min<qsizetype>(all, collapsedLines));
    }

    // Every line of the answer wrapped at `width`, paragraph by paragraph; an empty paragraph is one line.
    const QList<Line>& lines(int width) const {
        // Widths are at least 1 from here on, so the -1 that marks the cache as empty can never
        // match.
        width = std::max(width, 1);
        // Layout and painting ask for the same width repeatedly, and wrapping a long answer each
        // time would be wasteful. The returned list is overwritten by a call with another width.
        if (width == m_cachedWidth) return m_lines;
        m_cachedWidth = width;
        m_lines.clear();
        qsizetype start = 0;
        // The comparison includes the end of the text, so that an empty answer or a final line
        // break still yields a line: "a" followed by a break gives the ranges 0, 1 and 2, 0.
        while (start <= m_text.size()) {
            qsizetype end = m_text.indexOf(u'\n', start);
            if (end < 0) end = m_text.size();
            const QString paragraph = m_text.mid(start, end - start);
            if (paragraph.isEmpty()) {
                m_lines.append({start, 0});
            } else {
                QTextLayout layout(paragraph, font());
                QTextOption option;
                // Breaks inside a word when it has to, so a long address or text without spaces
                // still fits the width.
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    // The line's length is known only after its width has been set, so this comes
                    // before the range is stored.
                    line.setLineWidth(width);
                    // textStart() counts from the paragraph, so the paragraph's own start is
                    // added.
                    m_lines.append({start + line.textStart(), line.textLength()});
                }
                layout.endLayout();
            }
            // Steps over the line break; after the last paragraph this passes the end and stops
            // the loop.
            start = end + 1;
        }
        return m_lines;
    }

    QString m_text;
    bool m_expanded;
    std::function<void()> m_onToggle;
    // Mutable because the const size queries fill the cache.
    mutable int m_cachedWidth = -1;
    mutable QList<Line> m_lines;
};

// The row of one keyword: a tap anywhere but its close button chooses the keyword.
class KeywordRow final : public QAbstractButton {
public:
    // The whole row is one button with a layout of labels inside it, plus a real button for
    // removal. A click on the latter does not reach the row, so removing a keyword does not also
    // choose it.
    KeywordRow(const SearchHistoryEntry& entry, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(u"historyKeywordRow"_s);
        setAccessibleName(entry.query());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Has the row repainted when the pointer enters or leaves, which paintEvent() needs for
        // its hover layer.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(56);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(sidePadding, 8, 8, 8);
        row->setSpacing(12);
        QLabel* icon = iconLabel(u"history", theme().onSurfaceVariant, 20, this);
        row->addWidget(icon);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Paired with the stretch after the texts, this centres them vertically whether there is
        // one line or two.
        texts->addStretch(1);
        auto* query = new ElidedLine(entry.query(), u"historyKeywordQuery"_s, this);
        texts->addWidget(query);
        if (!entry.topLang1s().isEmpty()) {
            const QString terms = entry.topLang1s().join(u"、"_s);
            auto* top = new ElidedLine(terms, u"historyKeywordTerms"_s, this);
            kit::setTextStyle(*top, kit::TextStyle::Small);
            texts->addWidget(top);
            setAccessibleDescription(terms);
        }
        texts->addStretch(1);
        row->addLayout(texts, 1);

        auto* detail = new QLabel(HistoryTimeline::keywordDetail(entry), this);
        detail->setObjectName(u"historyKeywordDetail"_s);
        detail->setTextFormat(Qt::PlainText);
        kit::setTextStyle(*detail, kit::TextStyle::Small);
        row->addWidget(detail);

        m_remove = new kit::IconButton(u"close", u"削除"_s, this);
        m_remove->setObjectName(u"removeKeyword"_s);
        // Every row has one; a screen reader says which record it removes.
        m_remove->setAccessibleName(entry.query() + u"を削除"_s);
        m_remove->setFixedSize(32, 32);
        m_remove->setIconSize(QSize(18, 18));
        row->addWidget(m_remove);

        // The labels let the mouse through, so that pressing on them presses the row underneath.
        for (QWidget* passive : std::initializer_list<QWidget*>{icon, query, detail})
            passive->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The terms label exists only when there are terms, so it is looked up by name here.
        if (auto* top = findChild<QWidget*>(u"historyKeywordTerms"_s))
            top->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    kit::IconButton* removeButton() const { return m_remove; }

    // Contents that need 40 pixels still ask for the minimum height of 56.
    QSize sizeHint() const override { return layout()->totalSizeHint().expandedTo(minimumSize()); }
    QSize minimumSizeHint() const override { return layout()->totalMinimumSize(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Return chooses the keyword as Space does, like a list row.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        // The base class handles Space and the remaining keys.
        QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        // At rest the row paints nothing and the background shows through.
        if (!isDown() && !underMouse() && !kit::hasVisibleFocus(*this)) return;
        QColor layer = theme().onSurface;
        // A pressed row gets the stronger layer even though the pointer is normally over it as
        // well.
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        QPainter painter(this);
        painter.fillRect(rect(), layer);
    }

private:
    kit::IconButton* m_remove;
};

// The card of one AI answer. The callbacks are the screen's; the card only holds whether it is expanded.
class AnswerCard final : public kit::Card {
public:
    // The first three are called without a check and must be set; expandedChanged may be left
    // empty.
    struct Actions {
        std::function<void()> remove;
        std::function<void()> copy;
        std::function<void()> registerWord;
        std::function<void(bool)> expandedChanged;
    };

    AnswerCard(const AiHistoryEntry& entry, bool expanded, Actions actions, QWidget* parent)
        : kit::Card(parent), m_response(entry.response()), m_actions(std::move(actions)) {
        setObjectName(u"historyAnswerCard"_s);
        setAccessibleName(entry.word());
        // Falls back to the primary colour when the theme defines no container colour.
        QColor tint = theme().primaryContainer.isValid() ? theme().primaryContainer : theme().primary;
        tint.setAlphaF(0.25f);
        setFillColor(tint);
        QVBoxLayout* content = contentLayout();
        content->setContentsMargins(16, 12, 12, 8);
        content->setSpacing(8);

        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(iconLabel(u"auto_awesome", theme().primary, 18, this));
        auto* word = new ElidedLine(entry.word(), u"historyAnswerWord"_s, this);
        kit::setTextStyle(*word, kit::TextStyle::Term);
        header->addWidget(word, 1);
        auto* time = new QLabel(HistoryTimeline::timeText(entry.createdAt()), this);
        time->setObjectName(u"historyAnswerTime"_s);
        kit::setTextStyle(*time, kit::TextStyle::Small);
        header->addWidget(time);
        auto* remove = new kit::IconButton(u"delete_outline", u"削除"_s, this);
        remove->setObjectName(u"removeAnswer"_s);
        remove->setAccessibleName(entry.word() + u"のAI回答を削除"_s);
        remove->setIconColor(theme().error);
        remove->setFixedSize(32, 32);
        remove->setIconSize(QSize(18, 18));
        connect(remove, &QAbstractButton::clicked, this, [this] { m_actions.remove(); });
        header->addWidget(remove);
        content->addLayout(header);

        // The callback uses m_more, which is created further down. That works because constructing
        // the text does not toggle it.
        m_text = new ResponseText(
            m_response, expanded, [this] { onToggled(); }, this);
        content->addWidget(m_text);

        m_more = new kit::Button(u"もっと見る"_s, kit::ButtonVariant::Text, {}, this);
        m_more->setObjectName(u"showMoreButton"_s);
        m_more->setFixedHeight(28);
        m_more->setStyleSheet(u"QPushButton { padding: 0 4px; min-height: 28px; max-height: 28px; }"_s);
        connect(m_more, &QAbstractButton::clicked, this, [this] {
            // The link goes away, so the keyboard focus moves on to the text it opened.
            if (m_more->hasFocus()) m_text->setFocus();
            // Expanding runs onToggled(), which updates the link's visibility, so the focus has to
            // be moved before this call; a hidden button no longer has it.
            m_text->setExpanded(true);
        });
        auto* moreRow = new QHBoxLayout;
        moreRow->setContentsMargins(0, 0, 0, 0);
        moreRow->addWidget(m_more);
        moreRow->addStretch(1);
        content->addLayout(moreRow);

        content->addWidget(kit::makeDivider(this));
        auto* actionsRow = new QHBoxLayout;
        actionsRow->setSpacing(4);
        auto* copy = new kit::Button(u"コピー"_s, kit::ButtonVariant::Text, u"content_copy", this);
        copy->setObjectName(u"copyAnswerButton"_s);
        connect(copy, &QAbstractButton::clicked, this, [this] { m_actions.copy(); });
        actionsRow->addWidget(copy);
        auto* add = new kit::Button(u"単語登録"_s, kit::ButtonVariant::Text, u"add", this);
        add->setObjectName(u"registerAnswerButton"_s);
        connect(add, &QAbstractButton::clicked, this, [this] { m_actions.registerWord(); });
        actionsRow->addWidget(add);
        actionsRow->addStretch(1);
        content->addLayout(actionsRow);

        // Gives the link its first state, as no toggle has happened yet.
        refreshMore();
    }

private:
    // Reached both from the link and from a press on the text itself, so the link and the page's
    // record stay in step either way.
    void onToggled() {
        refreshMore();
        if (m_actions.expandedChanged) m_actions.expandedChanged(m_text->isExpanded());
    }

    // Decided from the answer's text and the expanded state, not from the number of lines at the
    // current width.
    void refreshMore() { m_more->setVisible(HistoryTimeline::offersMore(m_response, m_text->isExpanded())); }

    QString m_response;
    Actions m_actions;
    ResponseText* m_text;
    kit::Button* m_more;
};

// Expects a widget whose layout item has already been taken out. Without a parent nothing else
// would delete it, so the deferred delete is what frees it.
void discard(QWidget* widget) {
    // May hold the button whose click is being handled, so it goes later; out of the list at once.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

// Both histories belong to the container and are only referenced. rebuild() touches the clear
// button, the menu, the stack and the rows, so it is called once they have been created.
SearchHistoryPage::SearchHistoryPage(AppContainer& container, QWidget* parent)
    : QWidget(parent),
      m_container(container),
      m_keywords(container.searchHistoryProvider.read()),
      m_answers(container.aiHistoryProvider.read()) {
    setObjectName(u"searchHistoryPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBar = new kit::TopBar(u"検索履歴"_s, this);
    kit::IconButton* back = m_topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popIfTop(this); });
    m_clearButton = m_topBar->addAction(u"delete_sweep", u"削除"_s);
    m_clearButton->setObjectName(u"clearHistoryButton"_s);
    connect(m_clearButton, &QAbstractButton::clicked, this, &SearchHistoryPage::openClearMenu);
    // The account menu button joins the bar here, at its right end, once sign-in exists.
    layout->addWidget(m_topBar);

    m_clearMenu = new QMenu(this);
    m_clearMenu->setObjectName(u"clearHistoryMenu"_s);
    m_clearMenu->setAccessibleName(u"削除"_s);
    const struct {
        const char16_t* text;
        const char16_t* name;
        HistoryTimeline::ClearMode mode;
    } clearItems[] = {
        {u"すべて削除", u"clearAllHistory", HistoryTimeline::ClearMode::all},
        {u"キーワード履歴のみ削除", u"clearKeywordHistory", HistoryTimeline::ClearMode::search},
        {u"AI履歴のみ削除", u"clearAiHistory", HistoryTimeline::ClearMode::ai},
    };
    for (const auto& item : clearItems) {
        QAction* action = m_clearMenu->addAction(QString::fromUtf16(item.text));
        action->setObjectName(QString::fromUtf16(item.name));
        // The mode is copied into the handler, because the table is local and gone once the
        // constructor returns.
        connect(action, &QAction::triggered, this, [this, mode = item.mode] { confirmClear(mode); });
    }

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    m_emptyText = new QLabel(u"履歴はありません"_s);
    m_emptyText->setObjectName(u"emptyHistoryText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    setTextColour(*m_emptyText, theme().onSurfaceVariant);
    m_body->addWidget(m_emptyText);

    m_list = kit::verticalScrollArea(u"historyList"_s);
    m_list->setAccessibleName(u"検索履歴"_s);
    auto* content = new QWidget;
    auto* column = new QWidget(content);
    column->setObjectName(u"historyColumn"_s);
    kit::centreInside(*content, column, QMargins(sidePadding, 8, sidePadding, 0), columnWidth);
    m_rows = new QVBoxLayout(column);
    // Room after the last row, so that it never ends at the window's edge.
    m_rows->setContentsMargins(0, 0, 0, 48);
    m_rows->setSpacing(0);
    // This stretch stays the last item. It keeps a short history at the top, and rebuild() leaves
    // it in place.
    m_rows->addStretch(1);
    m_list->setWidget(content);
    m_body->addWidget(m_list);

    connect(&m_keywords, &SearchHistoryNotifier::changed, this, &SearchHistoryPage::rebuild);
    connect(&m_answers, &AiHistoryNotifier::changed, this, &SearchHistoryPage::rebuild);
    rebuild();
}

SearchHistoryPage::~SearchHistoryPage() = default;

// Builds the timeline afresh from both notifiers' current states, so it does not matter which of
// them changed.
void SearchHistoryPage::rebuild() {
    // Clears down to the one trailing stretch. takeAt() passes on the layout item only, so the
    // widget is discarded separately.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) discard(widget);
        delete item;
    }
    const HistoryTimeline timeline(m_keywords.state(), m_answers.state());
    m_clearButton->setVisible(!timeline.isEmpty());
    // The history can become empty while the menu is open, and its entries would then have nothing
    // to clear.
    if (timeline.isEmpty() && m_clearMenu->isVisible()) m_clearMenu->close();
    m_body->setCurrentWidget(timeline.isEmpty() ? static_cast<QWidget*>(m_emptyText) : m_list);

    QWidget* column = m_rows->parentWidget();
    int at = 0;
    for (const HistoryTimeline::Item& item : timeline.items()) {
        // `at` counts dividers as well as rows. Three records fill positions 0 to 4, with the
        // stretch after them at 5.
        if (at > 0) m_rows->insertWidget(at++, kit::makeDivider(column));
        QWidget* row = nullptr;
        if (const auto* keyword = std::get_if<SearchHistoryEntry>(&item.record)) {
            row = buildKeywordRow(*keyword);
        } else {
            // A record that is not a keyword is taken to be an AI answer; std::get would throw if
            // it held anything else.
            row = buildAnswerCard(std::get<AiHistoryEntry>(item.record));
        }
        // The parent is set before show(), because a widget shown without one would open as a
        // window of its own.
        row->setParent(column);
        m_rows->insertWidget(at++, row);
        row->show();
    }
}

// The handlers hold a copy of the query, since the entry belongs to a timeline that ends with
// rebuild(). The query text is also the key by which the record is removed.
QWidget* SearchHistoryPage::buildKeywordRow(const SearchHistoryEntry& entry) {
    auto* row = new KeywordRow(entry, nullptr);
    const QString query = entry.query();
    connect(row, &QAbstractButton::clicked, this, [this, query] { chooseKeyword(query); });
    connect(row->removeButton(), &QAbstractButton::clicked, this,
            [this, query] { runDetached(m_keywords.remove(query), "removing a keyword"); });
    return row;
}

// Copies the texts that the handlers need, because the entry does not outlive rebuild() while the
// card does.
QWidget* SearchHistoryPage::buildAnswerCard(const AiHistoryEntry& entry) {
    const QString id = entry.id();
    const QString word = entry.word();
    const QString response = entry.response();
    AnswerCard::Actions actions;
    actions.remove = [this, id] { runDetached(m_answers.remove(id), "removing an AI answer"); };
    actions.copy = [this, response] { copyResponse(response); };
    actions.registerWord = [this, response, word] { showRegisterDialog(response, word); };
    // Records the state by answer id, so that it carries over to the card that replaces this one
    // at the next rebuild.
    actions.expandedChanged = [this, id](bool expanded) {
        if (expanded) {
            m_expanded.insert(id);
        } else {
            m_expanded.remove(id);
        }
    };
    // Cards sit between dividers with a little air, unlike the dense keyword rows.
    auto* holder = new QWidget;
    holder->setObjectName(u"historyAnswerItem"_s);
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(0, 8, 0, 8);
    // The holder owns the card and is what rebuild() later discards.
    margins->addWidget(new AnswerCard(entry, m_expanded.contains(id), std::move(actions), holder));
    return holder;
}

// Lines up the menu's right edge with the button's, since the button sits near the right end of
// the bar. With the button's lower right corner at 900, 48 and a menu 160 wide, the menu opens at
// 740, 48. The size hint is used because the menu may not have been shown yet.
void SearchHistoryPage::openClearMenu() {
    const QSize size = m_clearMenu->sizeHint();
    const QPoint below = m_clearButton->mapToGlobal(QPoint(m_clearButton->width(), m_clearButton->height()));
    m_clearMenu->popup(QPoint(below.x() - size.width(), below.y()));
}

// Unlike the back button, this passes the keyword along as the screen's result.
void SearchHistoryPage::chooseKeyword(const QString& query) {
    Navigator::popIfTop(this, query);
}

// Asks first, then clears what the mode covers. The page may be destroyed while the question is
// open, so `self` is tested before a member is used.
QCoro::Task<> SearchHistoryPage::confirmClear(HistoryTimeline::ClearMode mode) {
    QPointer self(this);
    const bool confirmed = co_await kit::confirmDialog(this, HistoryTimeline::clearTitle(mode),
                                                       HistoryTimeline::clearQuestion(mode), u"削除"_s);
    if (!self || !confirmed) co_return;
    // Two separate tests rather than a choice, so that one mode can clear both histories. The
    // writes are independent, and one can fail without stopping the other.
    if (HistoryTimeline::clearsKeywords(mode)) runDetached(m_keywords.clear(), "clearing the keyword history");
    if (HistoryTimeline::clearsAnswers(mode)) runDetached(m_answers.clear(), "clearing the AI history");
}

// The text is taken by value because the coroutine can outlast the card whose button started it.
QCoro::Task<> SearchHistoryPage::copyResponse(QString response) {
    QPointer self(this);
    try {
        co_await m_container.platform().clipboard->setText(response);
    } catch (const std::exception& e) {
        qWarning("SearchHistoryPage: could not copy: %s", e.what());
        // After a failure the user gets no message that the text was copied.
        co_return;
    }
    // The snackbar is shown on the page, which may have closed while the clipboard was being
    // written.
    if (!self) co_return;
    kit::showSnackbar(this, u"コピーしました"_s, kit::SnackbarDuration::Short);
}

// The dialog receives the use case and the clock, so its result is not looked at here. Both texts
// are taken by value, as the card may be rebuilt in the meantime.
QCoro::Task<> SearchHistoryPage::showRegisterDialog(QString response, QString word) {
    QPointer self(this);
    auto* dialog = new RegisterWordDialog(m_container.createOrUpdateUserEntryUseCaseProvider.read(),
                                          *m_container.platform().clock, word, response, this);
    QPointer<RegisterWordDialog> guard(dialog);
    co_await kit::openDialog(dialog);
    // Null when the page was destroyed while the dialog was open, as that deletes its child dialog
    // too.
    if (guard) guard->deleteLater();
    if (!self) co_return;
}
