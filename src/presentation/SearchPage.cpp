#include "presentation/SearchPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "application/Highlight.h"
#include "application/SearchEntriesUseCase.h"
#include "application/VisibleResults.h"
#include "domain/SearchQuery.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/EntryDetailPage.h"
#include "presentation/FlashcardPage.h"
#include "presentation/LibraryPage.h"
#include "presentation/SearchHistoryPage.h"
#include "presentation/SyncPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/AccountMenuButton.h"
#include "presentation/shared/AiExplanationSheet.h"
#include "presentation/shared/DictLinkChipRow.h"
#include "presentation/shared/FileTransfer.h"
#include "presentation/shared/KeyboardShortcuts.h"
#include "presentation/shared/LibrarySearchOptionsPanel.h"
#include "presentation/shared/RegisterWordDialog.h"
#include "presentation/shared/ReviewTodayButton.h"
#include "presentation/shared/SuperSearchCard.h"
#include "presentation/shared/WelcomeCard.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int debounceMs = 180;
constexpr int contentMaxWidth = 760;
constexpr int sidePadding = 16;
constexpr int historyMenuSize = 20;
constexpr int recordedTopTerms = 5;
// Room after the last row, so the floating button never covers it.
constexpr int roomForAddButton = 88;
// Rows are made a batch at a time as the list scrolls, so a short query over a large word list stays quick.
constexpr int rowBatch = 40;
// A row takes about a millisecond to make, the first ones of a run more: the first rows on screen are made at once
// and the rest of a batch a few on each later turn of the event loop, so that no turn holds the UI thread long.
constexpr int rowsPerTurn = 6;
constexpr int rowsAtOnce = 6;
constexpr int shortestRow = 56;

// Records without waiting; the history outlives the screen, so nothing here may touch the screen.
QCoro::Task<> recordKeyword(SearchHistoryNotifier& history, QString keyword, qint64 resultCount,
                            QStringList topLang1s) {
    try {
        co_await history.record(std::move(keyword), resultCount, std::move(topLang1s));
    } catch (const std::exception& e) {
        qWarning("SearchPage: the keyword could not be recorded: %s", e.what());
    }
}

// Line breaks and tabs shown as spaces, one for one, so that highlight positions still fit.
QString asOneLine(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line;
}

// One line of a result row with the query's occurrences highlighted, cut with an ellipsis when too wide.
class HighlightedLine final : public QLabel {
public:
    HighlightedLine(const QString& text, const QString& name, QWidget* parent)
        : QLabel(parent), m_text(asOneLine(text)) {
        setObjectName(name);
        setTextFormat(Qt::RichText);
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAccessibleName(text);
    }

    void setQuery(const QString& query) { setRanges(highlightRanges(m_text, query)); }
    void setRanges(const HighlightRanges& ranges) {
        if (ranges == m_ranges && m_shownWidth >= 0) return;
        m_ranges = ranges;
        render();
    }
    void setLine(const QString& text) {
        if (asOneLine(text) == m_text) return;
        m_text = asOneLine(text);
        setAccessibleName(text);
        m_shownWidth = -1;
    }

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        if (event->size().width() != m_shownWidth) render();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) render();
    }

private:
    void render() {
        const int width = contentsRect().width();
        m_shownWidth = width;
        qsizetype shown = m_text.size();
        bool elided = false;
        if (width > 0) {
            const QFontMetrics metrics(font());
            if (metrics.horizontalAdvance(m_text) > width) {
                const QString cut = metrics.elidedText(m_text, Qt::ElideRight, width);
                // The cut text is a prefix of the text followed by the ellipsis.
                shown = qBound<qsizetype>(0, cut.size() - 1, m_text.size());
                while (shown > 0 && QStringView(m_text).left(shown) != QStringView(cut).left(shown)) --shown;
                elided = true;
            }
        }
        const kit::AppTheme theme = kit::buildAppTheme();
        QColor background = theme.primary;
        background.setAlphaF(0.2f);
        const QString open = u"<span style=\"color:%1; background-color:%2;\">"_s.arg(
            theme.primary.name(QColor::HexRgb), background.name(QColor::HexArgb));
        QString html = u"<span style=\"white-space:pre;\">"_s;
        qsizetype at = 0;
        for (const HighlightRange& range : std::as_const(m_ranges)) {
            if (range.start >= shown) break;
            const qsizetype end = std::min(range.start + range.length, shown);
            html += m_text.mid(at, range.start - at).toHtmlEscaped();
            html += open + m_text.mid(range.start, end - range.start).toHtmlEscaped() + u"</span>"_s;
            at = end;
        }
        html += m_text.mid(at, shown - at).toHtmlEscaped();
        if (elided) html += u'\u2026';
        html += u"</span>"_s;
        setText(html);
    }

    QString m_text;
    HighlightRanges m_ranges;
    int m_shownWidth = -1;
};

// One dense row: the source term, the target term and, when there is one, the memo. It draws its own state
// layer and divider, so that no button style of the app sheet applies to it.
class ResultRow final : public QAbstractButton {
public:
    ResultRow(const DictionaryEntry& entry, const QString& query, const SecondTierMatch* match, QWidget* parent)
        : QAbstractButton(parent), m_entry(entry) {
        setObjectName(u"resultRow"_s);
        setProperty("entryId", entry.id());
        setAccessibleName(entry.lang1());
        setAccessibleDescription(entry.memo().isEmpty() ? entry.lang2() : entry.lang2() + u' ' + entry.memo());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        // No explicit minimum height: a layout short of room would squeeze the row to it and draw its lines
        // over each other. The row keeps its natural height and the list scrolls instead.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(sidePadding, 8, sidePadding, 9);
        layout->setSpacing(0);
        // Two-line rows keep their lines together in the middle of the row.
        layout->addStretch(1);
        auto* lang1 = new HighlightedLine(entry.lang1(), u"resultLang1"_s, this);
        kit::setTextStyle(*lang1, kit::TextStyle::Term);
        auto* lang2 = new HighlightedLine(entry.lang2(), u"resultLang2"_s, this);
        kit::useChineseFace(*lang2);
        m_lines = {lang1, lang2};
        // Shown only when the word was found by its reading.
        m_reading = new HighlightedLine(QString(), u"resultReading"_s, this);
        kit::setTextStyle(*m_reading, kit::TextStyle::Small);
        m_reading->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_reading->hide();
        if (!entry.memo().isEmpty()) {
            auto* memo = new HighlightedLine(entry.memo(), u"resultMemo"_s, this);
            kit::setTextStyle(*memo, kit::TextStyle::Small);
            m_lines.append(memo);
        }
        for (HighlightedLine* line : std::as_const(m_lines)) {
            // Presses reach the row through the lines.
            line->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(line);
            // Under the terms it belongs to, above the memo.
            if (line == lang2) layout->addWidget(m_reading);
        }
        setQuery(query, match);
        layout->addStretch(1);
    }

    const DictionaryEntry& entry() const { return m_entry; }
    // A word found by folding has its span marked in the term; one found by reading shows the reading, marked.
    void setQuery(const QString& query, const SecondTierMatch* match) {
        using Field = ReadingSearchIndex::Field;
        for (HighlightedLine* line : std::as_const(m_lines)) line->setQuery(query);
        const bool byReading = match && (match->field == Field::japaneseReading || match->field == Field::pinyin);
        m_reading->setVisible(byReading);
        if (!match) return;
        if (match->field == Field::lang1 || match->field == Field::lang2) {
            m_lines[match->field == Field::lang1 ? 0 : 1]->setRanges({{match->span.start, match->span.length}});
        } else if (byReading) {
            m_reading->setLine(match->reading);
            if (match->field == Field::pinyin) kit::useChineseFace(*m_reading);
            m_reading->setRanges(match->field == Field::pinyin
                                     ? HighlightRanges{{0, match->reading.size()}}
                                     : HighlightRanges{{match->span.start, match->span.length}});
        }
    }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) {
        if (selected == m_selected) return;
        m_selected = selected;
        setProperty("selected", selected);
        update();
    }

    QSize sizeHint() const override {
        const QSize natural = layout()->totalSizeHint();
        return {natural.width(), std::max(minimumRowHeight, natural.height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::AppTheme theme = kit::buildAppTheme();
        QPainter painter(this);
        if (m_selected) {
            painter.fillRect(rect(), theme.secondaryContainer);
            painter.fillRect(QRect(0, 0, selectionBarWidth, height()), theme.primary);
        }
        const bool hovered = underMouse() || kit::hasVisibleFocus(*this);
        if (isDown() || hovered) {
            QColor layer = theme.onSurface;
            layer.setAlphaF(isDown() ? 0.12f : 0.08f);
            painter.fillRect(rect(), layer);
        }
        painter.fillRect(QRect(0, height() - 1, width(), 1), theme.outlineVariant);
    }

private:
    static constexpr int minimumRowHeight = 56;
    static constexpr int selectionBarWidth = 3;
    DictionaryEntry m_entry;
    QList<HighlightedLine*> m_lines;
    HighlightedLine* m_reading;
    bool m_selected = false;
};

bool sameRecords(const DictionaryEntryList& a, const DictionaryEntryList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!a[i].isSameRecord(b[i])) return false;
    return true;
}

// Holds one child centred and at most the content width wide, inside the screen's side padding. A layout
// would give an aligned child only its size hint, never the room up to its maximum.
class CentredColumn final : public QWidget {
public:
    CentredColumn(QWidget* child, QMargins margins, QWidget* parent)
        : QWidget(parent), m_child(child), m_margins(margins) {
        child->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return m_child->sizeHint().grownBy(m_margins); }
    QSize minimumSizeHint() const override { return m_child->minimumSizeHint().grownBy(m_margins); }
    bool hasHeightForWidth() const override { return m_child->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        const int inner =
            m_child->hasHeightForWidth() ? m_child->heightForWidth(columnWidth(width)) : m_child->sizeHint().height();
        return inner + m_margins.top() + m_margins.bottom();
    }

protected:
    bool event(QEvent* event) override {
        // The child has no layout above it to tell, so its new size hint arrives here.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int column = columnWidth(width());
        m_child->setGeometry((width() - column) / 2, m_margins.top(), column,
                             height() - m_margins.top() - m_margins.bottom());
    }

private:
    int columnWidth(int width) const {
        return std::max(0, std::min(contentMaxWidth, width - m_margins.left() - m_margins.right()));
    }

    QWidget* m_child;
    QMargins m_margins;
};

}  // namespace

// The visible results, one row each, in order, in the screen's centred column; the rows open their entry.
// ↑ and ↓ on a row move the selection, which follows the focus and stays marked.
class SearchPage::ResultsList final : public QScrollArea {
public:
    using OpenHandler = std::function<void(const DictionaryEntry&)>;

    ResultsList(OpenHandler onOpen, std::function<void()> onLeaveUpwards, QWidget* parent)
        : QScrollArea(parent), m_onOpen(std::move(onOpen)), m_onLeaveUpwards(std::move(onLeaveUpwards)) {
        setObjectName(u"searchResults"_s);
        setAccessibleName(u"検索結果"_s);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget(this);
        content->setObjectName(u"searchResultsContent"_s);
        // Margins rather than stretches place the column (see placeColumn), so that it is exactly the box's.
        auto* centring = new QHBoxLayout(content);
        centring->setContentsMargins(sidePadding, 0, sidePadding, roomForAddButton);
        auto* column = new QWidget(content);
        column->setObjectName(u"searchResultsColumn"_s);
        centring->addWidget(column);
        m_rows = new QVBoxLayout(column);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(0);
        m_rows->addStretch(1);
        setWidget(content);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillIfNearEnd(true); });
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillIfNearEnd(false); });
        m_fill.setSingleShot(true);
        m_fill.setInterval(0);
        connect(&m_fill, &QTimer::timeout, this, [this] {
            QHash<const DictionaryEntryFields*, ResultRow*> none;
            appendRows(none, std::min<qsizetype>(rowsPerTurn, m_wanted - m_shownRows.size()));
            if (m_shownRows.size() < m_wanted) {
                m_fill.start();
            } else {
                // The batch is complete: laid out now, the rows and the scroll range with them, so that the list
                // never shows a range short of its rows.
                widget()->layout()->activate();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
        });
    }

    void setResults(const DictionaryEntryList& entries, const QString& query,
                    const QHash<QString, SecondTierMatch>& secondTier = {}) {
        if (sameRecords(entries, m_entries)) {
            if (query == m_query && secondTier.keys() == m_secondTier.keys()) return;
            m_query = query;
            m_secondTier = secondTier;
            for (ResultRow* row : std::as_const(m_shownRows)) row->setQuery(query, matchOf(row->entry()));
            return;
        }
        m_secondTier = secondTier;
        m_entries = entries;
        m_query = query;
        setSelected(-1);
        // A new search or a narrower filter mostly lists records already shown; their rows are kept, since
        // making a row costs far more than moving it.
        QHash<const DictionaryEntryFields*, ResultRow*> reusable;
        for (ResultRow* row : std::as_const(m_shownRows)) {
            m_rows->removeWidget(row);
            reusable.insert(&row->entry().fields(), row);
        }
        m_shownRows.clear();
        m_wanted = std::min<qsizetype>(rowBatch, m_entries.size());
        const qsizetype onScreen = std::max(viewport()->height(), shortestRow) / shortestRow + 1;
        appendRows(reusable, std::min<qsizetype>({onScreen, qsizetype(rowsAtOnce), m_wanted}));
        if (m_shownRows.size() < m_wanted) m_fill.start();
        for (ResultRow* row : std::as_const(reusable)) {
            row->hide();
            row->deleteLater();
        }
        verticalScrollBar()->setValue(0);
    }

    qsizetype count() const { return m_entries.size(); }
    qsizetype selected() const { return m_selected; }
    QWidget* row(qsizetype index) const { return m_shownRows.value(index); }

    // Selects, focuses and scrolls to the row at `index`, making rows up to it first.
    void select(qsizetype index) {
        if (index < 0 || index >= m_entries.size()) return;
        QHash<const DictionaryEntryFields*, ResultRow*> none;
        if (m_shownRows.size() <= index) appendRows(none, index + 1 - m_shownRows.size());
        m_wanted = std::max(m_wanted, m_shownRows.size());
        setSelected(index);
        ResultRow* row = m_shownRows[index];
        row->setFocus(Qt::TabFocusReason);
        reveal(row);
    }
    void clearSelection() { setSelected(-1); }
    // Opens the selected result, or the first when none is selected.
    void openSelectedOrFirst() {
        if (m_entries.isEmpty()) return;
        m_onOpen(m_entries[std::max<qsizetype>(0, m_selected)]);
    }
    void reveal(QWidget* row) {
        ensureWidgetVisible(row, 0, 0);
        // Rows just made get their place on the layout's next turn.
        QMetaObject::invokeMethod(
            this,
            [this, guard = QPointer<QWidget>(row)] {
                if (guard) ensureWidgetVisible(guard, 0, 0);
            },
            Qt::QueuedConnection);
    }

protected:
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::Resize) placeColumn();
        return QScrollArea::viewportEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The scroll area watches its content widget as well; only the rows are handled here.
        const auto shown = std::find(m_shownRows.cbegin(), m_shownRows.cend(), watched);
        if (shown == m_shownRows.cend()) return QScrollArea::eventFilter(watched, event);
        ResultRow* row = *shown;
        const qsizetype index = shown - m_shownRows.cbegin();
        if (event->type() == QEvent::FocusIn) {
            setSelected(index);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() & ~Qt::KeypadModifier) return QScrollArea::eventFilter(watched, event);
            switch (key->key()) {
                case Qt::Key_Down:
                    select(index + 1);
                    return true;
                case Qt::Key_Up:
                    if (index <= 0) {
                        setSelected(-1);
                        m_onLeaveUpwards();
                    } else {
                        select(index - 1);
                    }
                    return true;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    row->click();
                    return true;
                default:
                    break;
            }
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // The column where the box's column is, as though the scroll bar took no room: the list spans the screen.
    void placeColumn() {
        const int column = std::clamp(width() - 2 * sidePadding, 0, contentMaxWidth);
        const int left = (width() - column) / 2 - viewport()->x();
        const int right = std::max(0, viewport()->width() - left - column);
        widget()->layout()->setContentsMargins(left, 0, right, roomForAddButton);
    }

    void setSelected(qsizetype index) {
        m_selected = index;
        for (qsizetype i = 0; i < m_shownRows.size(); ++i) m_shownRows[i]->setSelected(i == index);
    }

    // Makes up to `count` more rows, reusing the rows of `reusable` where they show the same record.
    void appendRows(QHash<const DictionaryEntryFields*, ResultRow*>& reusable, qsizetype count) {
        const qsizetype end = std::min<qsizetype>(m_shownRows.size() + std::max<qsizetype>(count, 0), m_entries.size());
        for (qsizetype i = m_shownRows.size(); i < end; ++i) {
            const DictionaryEntry entry = m_entries[i];
            ResultRow* row = reusable.take(&entry.fields());
            if (row) {
                row->setQuery(m_query, matchOf(entry));
                row->setSelected(false);
            } else {
                row = new ResultRow(entry, m_query, matchOf(entry), m_rows->parentWidget());
                row->installEventFilter(this);
                connect(row, &QAbstractButton::clicked, this, [this, entry] { m_onOpen(entry); });
            }
            m_rows->insertWidget(m_rows->count() - 1, row);
            // Shown now rather than on the layout's later turn, so the list never lags behind its state.
            row->show();
            m_shownRows.append(row);
        }
    }

    const SecondTierMatch* matchOf(const DictionaryEntry& entry) const {
        const auto found = m_secondTier.constFind(entry.id());
        return found == m_secondTier.cend() ? nullptr : &*found;
    }

    // Scrolled to near the end, the list gets its next batch at once; laid out anew, it waits for the batch
    // under way, whose rows are coming.
    void fillIfNearEnd(bool scrolled) {
        if (m_shownRows.size() >= m_entries.size()) return;
        if (!scrolled && m_shownRows.size() < m_wanted) return;
        QScrollBar* bar = verticalScrollBar();
        if (bar->value() < bar->maximum() - viewport()->height()) return;
        QHash<const DictionaryEntryFields*, ResultRow*> none;
        appendRows(none, m_wanted - m_shownRows.size() + rowBatch);
        m_wanted = m_shownRows.size();
    }

    OpenHandler m_onOpen;
    std::function<void()> m_onLeaveUpwards;
    QVBoxLayout* m_rows;
    DictionaryEntryList m_entries;
    QString m_query;
    QHash<QString, SecondTierMatch> m_secondTier;
    QList<ResultRow*> m_shownRows;
    qsizetype m_wanted = 0;  // rows to have made, m_fill making those still missing
    QTimer m_fill;
    qsizetype m_selected = -1;
};

SearchPage::SearchPage(AppContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_speech(*container.platform().speechRecognizer) {
    setObjectName(u"searchPage"_s);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_topBar = new kit::TopBar(u"Mivora"_s, this);
    page->addWidget(m_topBar);
    kit::IconButton* historyScreen = m_topBar->addAction(u"history", u"検索履歴"_s);
    historyScreen->setObjectName(u"openHistoryButton"_s);
    connect(historyScreen, &QAbstractButton::clicked, this, [this] { openHistory(); });
    kit::IconButton* libraryScreen = m_topBar->addAction(u"menu_book", u"マイ単語一覧"_s);
    libraryScreen->setObjectName(u"openLibraryButton"_s);
    connect(libraryScreen, &QAbstractButton::clicked, this, [this] { openScreen(new LibraryPage(m_container)); });
    kit::IconButton* flashcardScreen = m_topBar->addAction(u"style", u"単語カード"_s);
    flashcardScreen->setObjectName(u"openFlashcardsButton"_s);
    connect(flashcardScreen, &QAbstractButton::clicked, this, [this] { openScreen(new FlashcardPage(m_container)); });
    m_topBar->addWidget(new AccountMenuButton(m_container, false));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    page->addLayout(body, 1);
    m_aboveBox = new QWidget(this);
    m_aboveBox->setObjectName(u"spaceAboveSearchBox"_s);
    m_aboveBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    body->addWidget(m_aboveBox, 1);
    body->addWidget(buildSearchBox());
    body->addWidget(buildArea(), 2);

    m_addButton = new kit::Button(u"単語登録"_s, kit::ButtonVariant::Fab, u"add", this);
    m_addButton->setObjectName(u"addWordButton"_s);
    m_addButton->setAccessibleName(m_addButton->text());
    connect(m_addButton, &QPushButton::clicked, this, &SearchPage::showAddDialog);
    kit::onSnackbarChange(this, [this](QWidget* changed) {
        if (changed == window()) placeAddButton();
    });

    m_debounce.setObjectName(u"searchDebounce"_s);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { search(m_pendingQuery); });

    connect(&m_container.searchResultsProvider, &StateCellSignals::changed, this, [this] {
        refreshResults();
        refresh();
    });
    connect(&m_container.searchHistoryProvider.read(), &SearchHistoryNotifier::changed, this, &SearchPage::refresh);

    // Window-wide, so they work wherever the focus is; a hidden screen's shortcuts stay silent.
    for (const QKeySequence& keys : keyboardShortcut(KeyAction::focusSearchField).keys) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] { focusSearchBox(true); });
    }
    for (const QKeySequence& keys : keyboardShortcut(KeyAction::registerWord).keys) {
        auto* add = new QShortcut(keys, this);
        connect(add, &QShortcut::activated, this, &SearchPage::showAddDialog);
    }
    // After a restore the stored options are the restored ones, and a later change must build on them.
    connect(&m_container.backupRestoredProvider, &StateCellSignals::changed, this, [this] {
        m_optionsChangedByUser = false;
        loadSearchOptions();
    });

    refreshResults();
    refresh();
    loadSearchOptions();
    initSpeech();
}

SearchPage::~SearchPage() {
    m_debounce.stop();
    m_speech.cancel();
}

QWidget* SearchPage::buildSearchBox() {
    const kit::AppTheme theme = kit::buildAppTheme();
    auto* box = new QWidget(this);
    box->setObjectName(u"searchBox"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_field = new QLineEdit(box);
    m_field->setObjectName(u"searchField"_s);
    m_field->setPlaceholderText(u"検索"_s);
    m_field->setAccessibleName(u"検索"_s);
    m_field->setMinimumHeight(48);
    m_field->installEventFilter(this);
    auto* icon = new QLabel(m_field);
    icon->setPixmap(kit::materialIcon(u"search", theme.onSurfaceVariant).pixmap(24, 24));
    icon->setFixedSize(24, 24);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fieldIcon = icon;
    m_stopButton = addFieldButton(u"stop_circle", u"音声入力を停止"_s, u"stopListeningButton"_s);
    m_stopButton->setIconColor(theme.error);
    m_clearButton = addFieldButton(u"close", u"入力をクリア"_s, u"clearSearchButton"_s);
    m_microphoneButton = addFieldButton(u"mic", u"音声入力"_s, u"microphoneButton"_s);
    // Room for the leading icon and the end button, beyond the field's own padding.
    m_field->setTextMargins(28, 0, 32, 0);
    column->addWidget(m_field);
    connect(m_field, &QLineEdit::textEdited, this, &SearchPage::onChanged);
    connect(m_stopButton, &QAbstractButton::clicked, this, [this] { stopListening(); });
    connect(m_clearButton, &QAbstractButton::clicked, this, &SearchPage::clearField);
    connect(m_microphoneButton, &QAbstractButton::clicked, this, [this] { startListening(); });

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    tools->addWidget(new ReviewTodayButton(m_container, box));
    tools->addStretch(1);
    m_historyButton = new kit::Button(u"検索履歴から選択"_s, kit::ButtonVariant::Text, u"history", box);
    m_historyButton->setObjectName(u"searchHistoryButton"_s);
    m_historyButton->setAccessibleName(m_historyButton->text());
    tools->addWidget(m_historyButton);
    m_optionsButton = new kit::IconButton(u"tune", u"検索オプション"_s, box);
    m_optionsButton->setObjectName(u"searchOptionsButton"_s);
    tools->addWidget(m_optionsButton);
    column->addLayout(tools);
    connect(m_historyButton, &QPushButton::clicked, this, &SearchPage::toggleHistoryMenu);
    connect(m_optionsButton, &QAbstractButton::clicked, this, &SearchPage::toggleSearchOptions);

    m_historyMenu = new QMenu(this);
    m_historyMenu->setObjectName(u"searchHistoryMenu"_s);
    m_historyMenu->setAccessibleName(u"検索履歴から選択"_s);
    connect(m_historyMenu, &QMenu::aboutToHide, this, [this] { m_historyMenuClosed.start(); });

    return new CentredColumn(box, QMargins(sidePadding, 8, sidePadding, 4), this);
}

kit::IconButton* SearchPage::addFieldButton(QStringView icon, const QString& label, const QString& name) {
    // Beside the field rather than inside it, so that a click on the button leaves the field's focus as it
    // was instead of handing it to the field.
    auto* button = new kit::IconButton(icon, label, m_field->parentWidget());
    button->setObjectName(name);
    button->setFocusPolicy(Qt::TabFocus);
    button->hide();
    return button;
}

QWidget* SearchPage::buildArea() {
    m_area = new QWidget(this);
    m_area->setObjectName(u"searchArea"_s);
    m_area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_area->installEventFilter(this);
    auto* column = new QVBoxLayout(m_area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_linkStrip = new QVBoxLayout;
    m_linkStrip->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_linkStrip);
    m_linkRow = new DictLinkChipRow(m_container, m_area);
    m_linkStrip->addWidget(m_linkRow);
    connect(m_linkRow, &DictLinkChipRow::aboutToAct, this, &SearchPage::recordHistory);
    connect(m_linkRow, &DictLinkChipRow::aiRequested, this,
            [this] { openAiExplanation(m_container, this, m_field->text()); });
    m_superCard = new SuperSearchCard(m_container, m_area);
    m_linkStrip->addWidget(m_superCard);
    connect(m_linkRow, &DictLinkChipRow::superRequested, m_superCard, [this] { m_superCard->start(m_field->text()); });
    connect(m_superCard, &SuperSearchCard::registerRequested, this, &SearchPage::showAddDialogPrefilled);

    m_areaContent = new QStackedWidget(m_area);
    m_idleSurface = new QWidget(m_areaContent);
    m_idleSurface->setObjectName(u"idleSurface"_s);
    m_idleSurface->installEventFilter(this);
    m_areaContent->addWidget(m_idleSurface);
    m_welcome = new WelcomeCard(*m_container.platform().preferences, m_container.userRepositoryProvider.read());
    auto* idleLayout = new QVBoxLayout(m_idleSurface);
    idleLayout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* idleScroll = kit::verticalScrollArea(u"idleScroll"_s, m_idleSurface);
    idleLayout->addWidget(idleScroll);
    auto* idleContent = new QWidget;
    // The bottom keeps clear of the add button, so that the card's last row can be scrolled out from under it.
    QVBoxLayout* idleColumn = kit::centredColumn(
        *idleContent, QMargins(kit::screenSidePadding, 16, kit::screenSidePadding, 88), kit::contentMaxWidth);
    idleScroll->setWidget(idleContent);
    idleColumn->addWidget(m_welcome);
    idleColumn->addStretch(1);
    connect(m_welcome, &WelcomeCard::registerRequested, this, &SearchPage::showAddDialog);
    connect(m_welcome, &WelcomeCard::importFileRequested, this, [this] { importFromWelcome(); });
    connect(m_welcome, &WelcomeCard::shownChanged, this, &SearchPage::refresh);
    connect(m_welcome, &WelcomeCard::syncRequested, this, [this] { openScreen(new SyncPage(m_container)); });
    m_results = new ResultsList([this](const DictionaryEntry& entry) { openEntry(entry.id()); },
                                [this] { focusSearchBox(false); }, m_areaContent);
    m_areaContent->addWidget(m_results);
    column->addWidget(m_areaContent, 1);
    connect(m_results->verticalScrollBar(), &QScrollBar::sliderPressed, m_field, [this] { m_field->clearFocus(); });

    const kit::AppTheme theme = kit::buildAppTheme();
    m_optionsOverlay = new QWidget(m_area);
    m_optionsOverlay->setObjectName(u"searchOptionsOverlay"_s);
    m_optionsOverlay->setAutoFillBackground(true);
    QPalette raised = m_optionsOverlay->palette();
    raised.setColor(QPalette::Window, theme.surfaceContainerLow);
    m_optionsOverlay->setPalette(raised);
    auto* overlay = new QVBoxLayout(m_optionsOverlay);
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->setSpacing(0);
    auto* scroll = new QScrollArea(m_optionsOverlay);
    scroll->setObjectName(u"searchOptionsScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    m_optionsPanel = new LibrarySearchOptionsPanel(
        m_options, [this](const LibrarySearchOptions& options) { onSearchOptionsChanged(options); });
    m_optionsContent = new CentredColumn(m_optionsPanel, QMargins(sidePadding, 12, sidePadding, 16), scroll);
    scroll->setWidget(m_optionsContent);
    overlay->addWidget(scroll, 1);
    overlay->addWidget(kit::makeDivider(m_optionsOverlay));
    m_optionsOverlay->hide();
    return m_area;
}

void SearchPage::onChanged(const QString& text) {
    m_pendingQuery = text;
    m_debounce.start();
    refreshResults();
    refresh();
}

QCoro::Task<> SearchPage::search(QString text) {
    QPointer self(this);
    SearchEntriesUseCase& useCase = m_container.searchEntriesUseCaseProvider.read();
    const UserDictionaryRepository& words = m_container.userRepositoryProvider.read();
    DictionaryEntryList results;
    try {
        results = co_await useCase.execute(text);
    } catch (const std::exception& e) {
        // The previous results stay on the screen.
        qWarning("SearchPage: the search failed: %s", e.what());
        co_return;
    }
    if (!self) co_return;
    // Read after the search, whose first run loads the list.
    m_searchedRevision = words.revision();
    m_secondTier.clear();
    m_container.searchResultsProvider.set(results);
    if (!m_options.searchReadings() || trimmedText(text).isEmpty()) co_return;

    // The words found by reading follow once the readings are at hand, which the first search of a run waits for.
    TieredSearchResult tiered;
    try {
        tiered = co_await useCase.executeTiered(text, true);
    } catch (const std::exception& e) {
        qWarning("SearchPage: the search by reading failed: %s", e.what());
        co_return;
    }
    if (!self) co_return;
    // Only while the box still asks for this text and the first tier is the one shown.
    if (m_field->text() != text || !m_options.searchReadings() || tiered.secondTier.isEmpty()) co_return;
    if (m_container.searchResultsProvider.value().size() != tiered.firstTierCount) co_return;
    for (qsizetype i = 0; i < tiered.secondTier.size(); ++i) {
        m_secondTier.insert(tiered.secondTier[i].id, tiered.secondTier[i]);
    }
    m_container.searchResultsProvider.set(std::move(tiered.entries));
}

QCoro::Task<> SearchPage::loadSearchOptions() {
    QPointer self(this);
    LibrarySearchPrefsStore& store = m_container.librarySearchPrefsStoreProvider.read();
    const LibrarySearchOptions storedOptions = co_await store.load();
    if (!self) co_return;
    const bool searchReadings = co_await store.loadSearchReadings();
    if (!self) co_return;
    // A choice the user made while the stored options were on their way wins over them.
    if (m_optionsChangedByUser) co_return;
    const LibrarySearchOptions stored = storedOptions.copyWith({.searchReadings = searchReadings});
    const bool readingsChanged = stored.searchReadings() != m_options.searchReadings();
    m_options = stored;
    if (readingsChanged) search(m_field->text());
    m_optionsPanel->setOptions(stored);
    refreshResults();
    refresh();
}

QCoro::Task<> SearchPage::initSpeech() {
    QPointer self(this);
    bool available = false;
    try {
        available = co_await m_speech.initialize();
    } catch (const std::exception& e) {
        qWarning("SearchPage: voice input is unavailable: %s", e.what());
    }
    if (!self) co_return;
    m_voiceAvailable = available;
    refresh();
}

QCoro::Task<> SearchPage::startListening() {
    QPointer self(this);
    m_listening = true;
    refresh();
    SpeechRecognizer::ResultHandler onResult = [self](const QString& words, bool isFinal) {
        if (self) self->onSpeechResult(words, isFinal);
    };
    try {
        co_await m_speech.listen(u"ja-JP"_s, true, onResult);
    } catch (const std::exception& e) {
        // Listening stays on, so the stop button remains for the user to end it.
        qWarning("SearchPage: voice input did not start: %s", e.what());
    }
}

QCoro::Task<> SearchPage::stopListening() {
    QPointer self(this);
    try {
        co_await m_speech.stop();
    } catch (const std::exception& e) {
        qWarning("SearchPage: voice input did not stop cleanly: %s", e.what());
    }
    if (!self) co_return;
    m_listening = false;
    refresh();
}

void SearchPage::onSpeechResult(const QString& words, bool isFinal) {
    if (isFinal) m_listening = false;
    m_field->setText(words);
    onChanged(words);
}

void SearchPage::clearField() {
    m_field->clear();
    onChanged(QString());
}

void SearchPage::focusSearchBox(bool selectText) {
    m_field->setFocus(Qt::ShortcutFocusReason);
    if (selectText)
        m_field->selectAll();
    else
        m_field->deselect();
}

bool SearchPage::handleFieldKey(const QKeyEvent& key) {
    if (key.modifiers() & ~Qt::KeypadModifier) return false;
    switch (key.key()) {
        case Qt::Key_Down:
            if (m_results->count() == 0) return false;
            m_results->select(0);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_results->openSelectedOrFirst();
            return true;
        case Qt::Key_Escape:
            // An open options panel closes first; then the first press clears the box, the next one leaves it.
            if (m_optionsOpen)
                toggleSearchOptions();
            else if (!m_field->text().isEmpty())
                clearField();
            else
                setFocus(Qt::OtherFocusReason);
            return true;
        default:
            return false;
    }
}

void SearchPage::useKeyword(const QString& keyword) {
    m_field->setText(keyword);
    onChanged(keyword);
    m_field->clearFocus();
}

void SearchPage::toggleHistoryMenu() {
    if (m_historyMenu->isVisible()) {
        m_historyMenu->close();
        return;
    }
    // The press that closed the menu may be replayed to this button; it must not open the menu again.
    if (m_historyMenuClosed.isValid() && m_historyMenuClosed.elapsed() < 250) return;
    const SearchHistoryList& history = m_container.searchHistoryProvider.read().state();
    if (history.isEmpty()) return;
    m_historyMenu->clear();
    const QIcon icon = kit::materialIcon(u"history", kit::buildAppTheme().onSurfaceVariant, 18);
    for (qsizetype i = 0; i < std::min<qsizetype>(historyMenuSize, history.size()); ++i) {
        const QString keyword = history[i].query();
        // An ampersand in a keyword would otherwise mark a shortcut letter.
        QAction* action = m_historyMenu->addAction(icon, QString(keyword).replace(u'&', u"&&"_s));
        action->setObjectName(u"searchHistoryKeyword"_s);
        action->setData(keyword);
        connect(action, &QAction::triggered, this, [this, keyword] { useKeyword(keyword); });
    }
    const QSize menuSize = m_historyMenu->sizeHint();
    const QPoint below = m_historyButton->mapToGlobal(QPoint(m_historyButton->width(), m_historyButton->height()));
    m_historyMenu->popup(QPoint(below.x() - menuSize.width(), below.y()));
}

void SearchPage::toggleSearchOptions() {
    if (!m_optionsOpen) m_field->clearFocus();
    m_optionsOpen = !m_optionsOpen;
    if (m_optionsOpen) {
        const int width = m_area->width();
        const int content = m_optionsContent->hasHeightForWidth() ? m_optionsContent->heightForWidth(width)
                                                                  : m_optionsContent->sizeHint().height();
        // Decided once as the panel opens, so that the box does not jump while it shows.
        const int clearance = optionsReachUnderAddButton() ? m_addButton->height() + 2 * sidePadding : 0;
        m_optionsTakeRoom = content + clearance > m_area->height();
    }
    // Closed from within, the focus goes back to the button that opens the panel rather than off the screen.
    if (!m_optionsOpen && m_optionsOverlay->isAncestorOf(QApplication::focusWidget()))
        m_optionsButton->setFocus(Qt::OtherFocusReason);
    refresh();
}

void SearchPage::keyPressEvent(QKeyEvent* event) {
    const bool escape = event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (escape && m_optionsOpen) {
        toggleSearchOptions();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchPage::onSearchOptionsChanged(const LibrarySearchOptions& options) {
    const bool readingsChanged = options.searchReadings() != m_options.searchReadings();
    m_options = options;
    if (readingsChanged) {
        search(m_field->text());
        saveSearchReadings(options.searchReadings());
    }
    m_optionsChangedByUser = true;
    refreshResults();
    refresh();
    saveSearchOptions(options);
}

QCoro::Task<> SearchPage::saveSearchOptions(LibrarySearchOptions options) {
    QPointer self(this);
    LibrarySearchPrefsStore& store = m_container.librarySearchPrefsStoreProvider.read();
    try {
        co_await store.save(options);
    } catch (const std::exception& e) {
        // The options stay in force here; only the next search waits for a successful save.
        qWarning("SearchPage: the search options could not be saved: %s", e.what());
        co_return;
    }
    if (!self) co_return;
    onChanged(m_field->text());
}

void SearchPage::showAddDialog() {
    runAddDialog(new RegisterWordDialog(m_container.createOrUpdateUserEntryUseCaseProvider.read(),
                                        *m_container.platform().clock, this));
}

void SearchPage::showAddDialogPrefilled(const QString& lang1, const QString& memo) {
    runAddDialog(new RegisterWordDialog(m_container.createOrUpdateUserEntryUseCaseProvider.read(),
                                        *m_container.platform().clock, lang1, memo, this));
}

QCoro::Task<> SearchPage::runAddDialog(RegisterWordDialog* dialog) {
    QPointer self(this);
    QPointer<RegisterWordDialog> guard(dialog);
    const int result = co_await kit::openDialog(dialog);
    if (guard) guard->deleteLater();
    if (!self) co_return;
    // The new word may belong in the list shown.
    if (result == QDialog::Accepted) {
        onChanged(m_field->text());
        m_welcome->refresh();
    }
}

QCoro::Task<> SearchPage::openHistory() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    QPointer self(this);
    const QVariant keyword = co_await navigator->push(new SearchHistoryPage(m_container));
    if (!self || !keyword.isValid()) co_return;
    // Searched again, not recorded again: only opening a result records.
    const QString text = keyword.toString();
    m_field->setText(text);
    onChanged(text);
}

void SearchPage::openScreen(QWidget* screen) {
    // Nothing on this screen depends on what those screens change.
    if (Navigator* navigator = Navigator::of(this)) navigator->push(screen);
}

QCoro::Task<> SearchPage::openEntry(QString entryId) {
    recordHistory();
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    QPointer self(this);
    // Nothing here depends on what the detail screen changed.
    co_await navigator->push(new EntryDetailPage(m_container, entryId));
    if (!self) co_return;
}

void SearchPage::recordHistory() {
    const QString keyword = trimmedText(m_field->text());
    if (keyword.isEmpty()) return;
    const DictionaryEntryList& results = m_container.searchResultsProvider.value();
    QStringList topLang1s;
    for (qsizetype i = 0; i < std::min<qsizetype>(recordedTopTerms, results.size()); ++i)
        topLang1s.append(results[i].lang1());
    recordKeyword(m_container.searchHistoryProvider.read(), keyword, results.size(), topLang1s);
}

bool SearchPage::isActive() const {
    return m_field->hasFocus() || !m_field->text().isEmpty() || !m_container.searchResultsProvider.value().isEmpty();
}

void SearchPage::refresh() {
    const bool active = isActive();
    // The welcome card is the screen's content, and open options that do not fit take the room above the box, so
    // that a short window shows them, not space.
    m_aboveBox->setVisible(!active && !m_welcome->isVisibleTo(m_idleSurface) && !(m_optionsOpen && m_optionsTakeRoom));
    m_areaContent->setCurrentWidget(active ? static_cast<QWidget*>(m_results) : m_idleSurface);

    const bool hasText = !m_field->text().isEmpty();
    m_stopButton->setVisible(m_listening);
    m_clearButton->setVisible(!m_listening && hasText);
    m_microphoneButton->setVisible(!m_listening && !hasText && m_voiceAvailable);

    m_historyButton->setVisible(!m_container.searchHistoryProvider.read().state().isEmpty());
    m_linkRow->setText(m_field->text());
    m_linkRow->setShowExternalLinks(m_options.showExternalLinks());
    const kit::AppTheme theme = kit::buildAppTheme();
    m_optionsButton->setIconColor(m_optionsOpen ? theme.primary : theme.onSurfaceVariant);
    m_optionsOverlay->setVisible(m_optionsOpen);
    placeAddButton();
    placeOptionsPanel();
}

void SearchPage::refreshResults() {
    const QString text = m_field->text();
    m_results->setResults(visibleResults(m_container.searchResultsProvider.value(), text, m_options, m_secondTier),
                          trimmedText(text), m_secondTier);
}

void SearchPage::placeFieldButtons() {
    const QRect field = m_field->geometry();
    m_fieldIcon->move(12, (field.height() - m_fieldIcon->height()) / 2);
    for (kit::IconButton* button : {m_stopButton, m_clearButton, m_microphoneButton}) {
        button->move(field.right() - button->width() - 3, field.center().y() - button->height() / 2 + 1);
        button->raise();
    }
}

void SearchPage::placeOptionsPanel() {
    if (!m_optionsOpen) return;
    const int width = m_area->width();
    const int content = m_optionsContent->hasHeightForWidth() ? m_optionsContent->heightForWidth(width)
                                                              : m_optionsContent->sizeHint().height();
    int room = m_area->height();
    // The add button floats over the area's bottom corner; where the options would reach under it, the panel ends
    // above it and scrolls instead.
    const QRect button(m_area->mapFrom(this, m_addButton->pos()), m_addButton->size());
    if (optionsReachUnderAddButton() && content + 1 > button.top()) room = std::max(0, button.top() - 8);
    m_optionsOverlay->setGeometry(0, 0, width, std::min(content + 1, room));
    m_optionsOverlay->raise();
}

bool SearchPage::optionsReachUnderAddButton() const {
    // The panel's column is centred and at most 760 wide; in a wide window the button sits beside it.
    const int column = std::min(m_area->width() - 2 * sidePadding, contentMaxWidth);
    const int columnRight = (width() + column) / 2;
    return columnRight > m_addButton->x();
}

void SearchPage::placeAddButton() {
    m_addButton->adjustSize();
    // Moves up while a snackbar shows, as it would otherwise cover the button and take its clicks.
    const int bottom = std::max(sidePadding, kit::snackbarClearance(this));
    m_addButton->move(width() - m_addButton->width() - sidePadding, height() - m_addButton->height() - bottom);
    m_addButton->raise();
}

bool SearchPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_field) {
        if (type == QEvent::FocusIn || type == QEvent::FocusOut) refresh();
        if (type == QEvent::ShortcutOverride) {
            // Escape and Enter belong to the box while it has the focus, not to a window-wide shortcut.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) event->accept();
        }
        if (type == QEvent::KeyPress && handleFieldKey(*static_cast<QKeyEvent*>(event))) return true;
        if (type == QEvent::Resize || type == QEvent::Move) placeFieldButtons();
    } else if (watched == m_area && type == QEvent::Resize) {
        placeOptionsPanel();
    } else if (watched == m_idleSurface && type == QEvent::MouseButtonPress) {
        m_field->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void SearchPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Held by the page, the focus is not handed to the field when the window activates: the screen opens idle.
    if (!m_shownOnce) setFocus(Qt::OtherFocusReason);
    // Back from another screen that changed the word list (a deletion, an edit): the results shown may offer
    // words that are gone, so the query runs again. Searching is not opening, so nothing is recorded.
    if (m_shownOnce && m_searchedRevision &&
        *m_searchedRevision != m_container.userRepositoryProvider.read().revision())
        search(m_field->text());
    m_shownOnce = true;
    m_welcome->refresh();
}

void SearchPage::wordListChanged() {
    m_welcome->refresh();
}

QCoro::Task<> SearchPage::importFromWelcome() {
    QPointer self(this);
    co_await fileTransfer::importWordsFromFile(this, m_container);
    if (self) m_welcome->refresh();
}

QList<QWidget*> SearchPage::tabOrder() const {
    // A scroll area only holds the controls; they are the stops, not it.
    const auto focusable = [](QWidget* widget) {
        return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
               !qobject_cast<QScrollArea*>(widget);
    };
    // Within a group, the order on the screen: top to bottom, then left to right.
    const auto inReadingOrder = [this, &focusable](std::initializer_list<QWidget*> roots) {
        QList<QWidget*> found;
        for (QWidget* root : roots) {
            if (!root->isVisible()) continue;
            if (focusable(root)) found.append(root);
            for (QWidget* child : root->findChildren<QWidget*>())
                if (focusable(child)) found.append(child);
        }
        std::stable_sort(found.begin(), found.end(), [this](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(this, QPoint(0, 0));
            const QPoint pb = b->mapTo(this, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return found;
    };
    QList<QWidget*> order = inReadingOrder({m_topBar});
    for (QWidget* widget : {static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_stopButton),
                            static_cast<QWidget*>(m_clearButton), static_cast<QWidget*>(m_microphoneButton),
                            static_cast<QWidget*>(m_historyButton), static_cast<QWidget*>(m_optionsButton)})
        if (focusable(widget)) order.append(widget);
    if (m_optionsOpen) order.append(inReadingOrder({m_optionsOverlay}));
    order.append(inReadingOrder({m_linkRow, m_superCard}));
    if (m_areaContent->currentWidget() == m_results)
        for (qsizetype i = 0; QWidget* row = m_results->row(i); ++i) order.append(row);
    if (focusable(m_addButton)) order.append(m_addButton);
    return order;
}

bool SearchPage::focusNextPrevChild(bool next) {
    // The rows and chips are made as the results and the text change, so the window's own chain, which follows
    // the order widgets were made in, would visit them after the add button and in no order.
    // Leaving the screen: the focus stays where it was, for the screen on top to take and for the return.
    if (!isVisible()) return true;
    const QList<QWidget*> order = tabOrder();
    if (order.isEmpty()) return QWidget::focusNextPrevChild(next);
    QWidget* focus = QApplication::focusWidget();
    // A button that hides itself as it acts (the clear button) hands the focus to the box it belongs to.
    if (focus && focus != this && isAncestorOf(focus) && !focus->isVisible()) {
        m_field->setFocus(Qt::OtherFocusReason);
        return true;
    }
    QWidget* current = focus;
    while (current && current != this && !order.contains(current)) current = current->parentWidget();
    const qsizetype at = order.indexOf(current);
    qsizetype target = 0;
    if (at >= 0)
        target = (at + (next ? 1 : -1) + order.size()) % order.size();
    else if (current == this || !current)
        target = next ? 0 : order.size() - 1;
    else
        return QWidget::focusNextPrevChild(next);
    QWidget* widget = order[target];
    widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (widget->parentWidget() && m_results->isAncestorOf(widget)) m_results->reveal(widget);
    return true;
}

void SearchPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAddButton();
    placeOptionsPanel();
}

QCoro::Task<> SearchPage::saveSearchReadings(bool on) {
    LibrarySearchPrefsStore& store = m_container.librarySearchPrefsStoreProvider.read();
    try {
        co_await store.saveSearchReadings(on);
    } catch (const std::exception& e) {
        qWarning("SearchPage: the choice to search by reading could not be saved: %s", e.what());
    }
}
