/*
 * Shows the user's stored words as one scrolling list, followed by a section of reference hits
 * when there are any, narrowed by a text filter and an options panel. A change of text or options,
 * a manual reload and a backup restore all end in refresh(), which loads both sections, drops the
 * answer if a newer load has begun, and has the rows rebuilt. Rows of the first section are made
 * in batches as the scroll bar nears the end, and the reference section stays hidden until they
 * are complete. An event filter on the field and on the rows keeps keyboard focus and selection
 * together. The coroutines hold a QPointer to the page, because it may be destroyed while they
 * wait.
 */
#include "presentation/LibraryPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/SearchEntriesUseCase.h"
#include "domain/AppException.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/EntryDetailPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/ExpandablePanel.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/LinearProgress.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/AccountMenuButton.h"
#include "presentation/shared/KeyboardShortcuts.h"
#include "presentation/shared/LibrarySearchOptionsPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using kit::iconLabel;

using kit::theme;

// Milliseconds the filter text must rest before the list is loaded again: letters typed 150 ms
// apart cause a single load, 200 ms after the last one.
constexpr int debounceMs = 200;
constexpr int columnWidth = 760;
// Shared by the rows, the section headers and the filter field, so that their left edges line up.
constexpr int sidePadding = 16;
// Rows are made a batch at a time as the list scrolls, so a word list of thousands opens at once.
constexpr qsizetype rowBatch = 60;

void discard(QWidget* widget) {
    // May hold the sender of the signal being handled, so it goes later; out of the tree at once.
    widget->hide();
    // Once detached, the old tree is out of reach of m_listView->findChild(), which must find the
    // new "myWordRows" holder and not the one waiting for its deferred delete.
    widget->setParent(nullptr);
    widget->deleteLater();
}

// One word: its two terms on the first line, the memo (or the categories) on at most two more, and an icon
// for where it comes from. Drawn by hand so that a list of thousands stays cheap and both lines can be cut
// with an ellipsis.
class EntryRow final : public QAbstractButton {
public:
    // The row keeps its own texts instead of a reference to the entry, because refresh() replaces
    // m_sections while the old rows still exist.
    EntryRow(const DictionaryEntry& entry, QWidget* parent)
        : QAbstractButton(parent),
          m_lang1(entry.lang1()),
          m_lang2(entry.lang2()),
          m_subtitle(libraryEntrySubtitle(entry)),
          m_iconName(entry.sourceType() == EntrySourceType::hokujiro ? u"cloud"_s : u"smartphone"_s) {
        setObjectName(u"libraryEntryRow"_s);
        setAccessibleName(libraryEntryTitle(entry));
        // Set before the line breaks are replaced below, so the description keeps the ordinary
        // newlines.
        setAccessibleDescription(m_subtitle);
        // openEntry() finds a word's new row by this property after a refresh has replaced the old
        // one.
        setProperty("entryId", entry.id());
        setProperty("sourceIcon", m_iconName);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Without this flag a layout would not ask for heightForWidth(), and a subtitle that wraps
        // to a second line would get no room.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);

        m_termFont = font();
        m_termFont.setPixelSize(14);
        m_termFont.setBold(true);
        m_lang2Font = kit::chineseFont(m_termFont);
        m_subtitleFont = font();
        m_subtitleFont.setPixelSize(12);
        // Line breaks of a memo break the line here too.
        m_subtitle.replace(u'\n', QChar::LineSeparator);
    }

    bool hasHeightForWidth() const override { return true; }
    // Adds up the same parts that paintEvent() stacks, so the two must change together. With a
    // term font 17 high and subtitle lines of 15, one line needs 16 + 17 + 2 + 15 = 50 and is
    // raised to 56, while two lines need 65.
    int heightForWidth(int width) const override {
        const int lines = int(subtitleLines(textWidth(width)).size());
        const int height = 2 * verticalPadding + QFontMetrics(m_termFont).height() + lineGap +
                           lines * QFontMetrics(m_subtitleFont).lineSpacing();
        return std::max(minimumRowHeight, height);
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }
    // A minimum width of zero lets the row shrink with the column and cut its texts, instead of
    // forcing the list wider than the viewport.
    QSize minimumSizeHint() const override { return {0, minimumRowHeight}; }

protected:
    // Painted from back to front: selection, hover or press layer, divider, texts, icon. The
    // translucent layer has to come before the texts, or it would tint them.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (property("selected").toBool()) {
            painter.fillRect(rect(), theme().secondaryContainer);
            painter.fillRect(QRect(0, 0, 3, height()), theme().primary);
        }
        // Visible keyboard focus gets the same layer as the mouse, so the row reached by the arrow
        // keys stands out too.
        const bool hovered = underMouse() || kit::hasVisibleFocus(*this);
        if (isDown() || hovered) {
            QColor layer = theme().onSurface;
            layer.setAlphaF(isDown() ? 0.12f : 0.08f);
            painter.fillRect(rect(), layer);
        }
        painter.fillRect(QRect(0, height() - 1, width(), 1), theme().outlineVariant);

        const int available = textWidth(width());
        const QFontMetrics termMetrics(m_termFont);
        const QFontMetrics lang2Metrics(m_lang2Font);
        const QFontMetrics subtitleMetrics(m_subtitleFont);
        const QList<QString> lines = subtitleLines(available);
        const int contentHeight = termMetrics.height() + lineGap + int(lines.size()) * subtitleMetrics.lineSpacing();
        // Centres the content in a row taller than it needs: 34 pixels of content in a row of 56
        // start at (56 - 34) / 2 = 11. The padding is the least distance from the top.
        int y = std::max(verticalPadding, (height() - contentHeight) / 2);

        // The source term gives way first, but never below half the line, so the target term stays readable.
        const QString separator = u" \uFF0F "_s;
        const int separatorWidth = termMetrics.horizontalAdvance(separator);
        const int lang2Width = lang2Metrics.horizontalAdvance(m_lang2);
        // With 300 available, a separator of 20 and a target term of 200, the source term may take
        // max(80, 150) = 150, which leaves the target 130 and an ellipsis. With a target term of
        // 60 the source may take 220 and the target is drawn whole.
        const int lang1Room = std::max(available - separatorWidth - lang2Width, available / 2);
        const QString lang1 = termMetrics.elidedText(m_lang1, Qt::ElideRight, lang1Room);
        const int lang1Width = termMetrics.horizontalAdvance(lang1);
        // Uses the width the source term really takes, not the room it was allowed, so a short
        // source leaves the rest to the target. In a very narrow row the difference turns
        // negative, hence the floor at zero.
        const QString lang2 =
            lang2Metrics.elidedText(m_lang2, Qt::ElideRight, std::max(0, available - lang1Width - separatorWidth));
        // Both terms and the separator sit on the term font's baseline, even if the font of the
        // second term has another ascent.
        const int baseline = y + termMetrics.ascent();
        painter.setPen(theme().onSurface);
        painter.setFont(m_termFont);
        painter.drawText(sidePadding, baseline, lang1);
        painter.setPen(theme().outline);
        painter.drawText(sidePadding + lang1Width, baseline, separator);
        painter.setPen(theme().onSurface);
        painter.setFont(m_lang2Font);
        painter.drawText(sidePadding + lang1Width + separatorWidth, baseline, lang2);

        y += termMetrics.height() + lineGap;
        painter.setFont(m_subtitleFont);
        painter.setPen(theme().onSurfaceVariant);
        for (const QString& line : lines) {
            painter.drawText(sidePadding, y + subtitleMetrics.ascent(), line);
            y += subtitleMetrics.lineSpacing();
        }

        // Lies in the strip at the right edge that textWidth() keeps free of text.
        const QRect icon(width() - sidePadding - iconSize, (height() - iconSize) / 2, iconSize, iconSize);
        kit::materialIcon(m_iconName, theme().outline, iconSize).paint(&painter, icon);
    }
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    static constexpr int minimumRowHeight = 56;
    static constexpr int verticalPadding = 8;
    static constexpr int lineGap = 2;
    static constexpr int iconSize = 18;

    // What is left for text after both side paddings, the icon and a gap of 12 before it: a row
    // 360 wide gives 360 - 32 - 18 - 12 = 298. Never negative, which the cache in subtitleLines()
    // relies on.
    static int textWidth(int rowWidth) { return std::max(0, rowWidth - 2 * sidePadding - iconSize - 12); }

    // The subtitle laid out in `width`: one or two lines, the second ending in an ellipsis when text is left.
    QList<QString> subtitleLines(int width) const {
        // Measuring and painting both need the lines, usually at the same width, so the last
        // layout is kept. The width alone is enough as key because the subtitle and its font do
        // not change after the constructor.
        if (width == m_linesWidth) return m_lines;
        QList<QString> lines;
        QTextLayout layout(m_subtitle, m_subtitleFont);
        QTextOption option;
        // Lets a long run without spaces break in the middle, where wrapping at words alone would
        // let it overflow the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
            line.setLineWidth(width);
            QString text = m_subtitle.mid(line.textStart(), line.textLength());
            // When text is left after the second line, that line is built again from everything
            // after the first one, with breaks turned into spaces, and then cut to the width. A
            // memo of the lines "a", "b" and "c" thus shows "a" and "b c", and gets an ellipsis
            // only if the joined rest is too wide.
            if (lines.size() == 1 && line.textStart() + line.textLength() < m_subtitle.size()) {
                QString rest = m_subtitle.mid(line.textStart());
                rest.replace(QChar::LineSeparator, u' ');
                text = QFontMetrics(m_subtitleFont).elidedText(rest, Qt::ElideRight, width);
            }
            // A line's range can include the separator that ended it, which has no place in the
            // text drawn.
            text.remove(QChar::LineSeparator);
            lines.append(text);
        }
        layout.endLayout();
        m_linesWidth = width;
        m_lines = lines;
        return lines;
    }

    QString m_lang1;
    QString m_lang2;
    QString m_subtitle;
    QString m_iconName;
    QFont m_termFont;
    QFont m_lang2Font;
    QFont m_subtitleFont;
    // No text width is negative, so -1 makes the first call lay out the text. Both cache fields
    // are mutable because heightForWidth() is const.
    mutable int m_linesWidth = -1;
    mutable QList<QString> m_lines;
};

// Holds the page's column centred and at most the column width wide. Its height follows the column's height for
// that width, so the scroll area grows it when a panel opens or the rows wrap.
class CentredColumn final : public QWidget {
public:
    // Takes the child over as its own and places it by hand in resizeEvent(), with no layout in
    // between.
    explicit CentredColumn(QWidget* child) : m_child(child) {
        child->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override { return m_child->sizeHint(); }
    QSize minimumSizeHint() const override { return m_child->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int column = columnFor(width);
        // Asks for the height at the column's width, not at the full width: on a page 1400 wide
        // the texts still wrap at 760, and measuring them at 1400 could give too little height.
        return m_child->hasHeightForWidth() ? m_child->heightForWidth(column) : m_child->sizeHint().height();
    }

protected:
    bool event(QEvent* event) override {
        // The child has no layout above it to tell, so its new size hint arrives here.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int column = columnFor(width());
        // A width of 1000 gives a column of 760 starting at (1000 - 760) / 2 = 120, and a width of
        // 400 gives a column of 400 starting at 0.
        m_child->setGeometry((width() - column) / 2, 0, column, height());
    }

private:
    static int columnFor(int width) { return std::max(0, std::min(columnWidth, width)); }

    QWidget* m_child;
};

}  // namespace

// Builds the page with the options m_options starts with; the stored ones arrive later through
// bootstrap(). The filter field has to be made before the scroll bar connections and the first
// refresh(), since both use m_filter.
LibraryPage::LibraryPage(AppContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_debounce(this) {
    setObjectName(u"libraryPage"_s);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_topBar = new kit::TopBar(u"マイ単語一覧"_s, this);
    kit::IconButton* back = m_topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popIfTop(this); });
    kit::IconButton* reload = m_topBar->addAction(u"refresh", u"再読込"_s);
    reload->setObjectName(u"reloadButton"_s);
    // The task returned is dropped here and in the other handlers: a QCoro task starts at once and
    // runs on without an owner.
    connect(reload, &QAbstractButton::clicked, this, [this] { refresh(); });
    m_topBar->addWidget(new AccountMenuButton(m_container, true));
    page->addWidget(m_topBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"libraryScroll"_s);
    // Makes the scroll area give the content the viewport's width, from which CentredColumn works
    // out its margins and height.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->addWidget(m_scroll, 1);

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* content = new CentredColumn(inner);
    content->setObjectName(u"libraryContent"_s);
    m_scroll->setWidget(content);

    column->addWidget(buildFilterField());

    m_optionsPanel = new LibrarySearchOptionsPanel(
        m_options, [this](const LibrarySearchOptions& options) { onOptionsChanged(options); });
    m_optionsSection = new kit::ExpandablePanel(u"検索オプション"_s, inner);
    m_optionsSection->setObjectName(u"searchOptionsSection"_s);
    m_optionsSection->setIconName(u"tune");
    m_optionsSection->setSummary(librarySearchOptionsSummary(m_options));
    m_optionsSection->setBody(m_optionsPanel);
    column->addWidget(m_optionsSection);
    column->addWidget(kit::makeDivider(inner));

    m_loadingView = new QWidget(inner);
    m_loadingView->setObjectName(u"loadingView"_s);
    auto* loading = new QVBoxLayout(m_loadingView);
    loading->setContentsMargins(0, 0, 0, 0);
    auto* bar = new kit::LinearProgress(3, m_loadingView);
    bar->setObjectName(u"loadingBar"_s);
    bar->setAccessibleName(u"読み込み中"_s);
    loading->addWidget(bar);
    loading->addStretch(1);
    column->addWidget(m_loadingView, 1);

    m_errorView = buildErrorView();
    m_errorView->setParent(inner);
    column->addWidget(m_errorView, 1);

    m_listView = new QWidget(inner);
    m_listView->setObjectName(u"listView"_s);
    m_listLayout = new QVBoxLayout(m_listView);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // This stretch keeps short lists at the top and stays the last item: rebuildSections() removes
    // what stands before it and inserts the new sections at index 0.
    m_listLayout->addStretch(1);
    column->addWidget(m_listView, 1);

    QScrollBar* scrollBar = m_scroll->verticalScrollBar();
    // Dragging the list takes the focus, and with it the typing, away from the filter.
    connect(scrollBar, &QScrollBar::sliderPressed, m_filter, [this] { m_filter->clearFocus(); });
    connect(scrollBar, &QScrollBar::valueChanged, this, &LibraryPage::fillIfNearEnd);
    // The range also changes without scrolling, as when the window grows or a batch has just been
    // laid out. Each batch therefore leads to another check, until more than a viewport of rows
    // lies below or the words run out.
    connect(scrollBar, &QScrollBar::rangeChanged, this, &LibraryPage::fillIfNearEnd);

    m_debounce.setObjectName(u"filterDebounce"_s);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { refresh(); });

    for (const QKeySequence& keys : keyboardShortcut(KeyAction::focusLibraryFilter).keys) {
        auto* find = new QShortcut(keys, this);
        connect(find, &QShortcut::activated, this, [this] {
            m_filter->setFocus(Qt::ShortcutFocusReason);
            // With the old text selected, typing after the shortcut replaces it.
            m_filter->selectAll();
        });
    }

    // After a restore the stored options are the restored ones, and a later change must build on them.
    connect(&m_container.backupRestoredProvider, &StateCellSignals::changed, this, [this] {
        // If this stayed set from an earlier choice, bootstrap() would skip the restored options.
        m_optionsChangedByUser = false;
        bootstrap();
    });

    // Gives the three views their visibility before bootstrap() first waits, because refresh()
    // runs only after the stored options have been read.
    showState();
    bootstrap();
}

LibraryPage::~LibraryPage() {
    m_debounce.stop();
}

// The icon and the clear button are children of the line edit and belong to no layout, so
// placeFilterDecorations() positions them whenever the field is resized.
QWidget* LibraryPage::buildFilterField() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(sidePadding, 16, sidePadding, 8);

    const QString label = u"絞り込み（マイ単語＋オプション）"_s;
    m_filter = new QLineEdit(box);
    m_filter->setObjectName(u"filterField"_s);
    m_filter->setPlaceholderText(label);
    m_filter->setAccessibleName(label);
    m_filter->setMinimumHeight(48);
    // Room for the leading icon and the clear button, beyond the field's own padding.
    m_filter->setTextMargins(28, 0, 32, 0);
    m_filter->installEventFilter(this);
    layout->addWidget(m_filter);

    m_filterIcon = iconLabel(u"filter_list", theme().onSurfaceVariant, 24, m_filter);
    // Clicks on the icon go through to the field and put the cursor there.
    m_filterIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_clearButton = new kit::IconButton(u"close", u"入力をクリア"_s, m_filter);
    m_clearButton->setObjectName(u"clearFilterButton"_s);
    // A mouse click leaves the focus, and so the typing, in the field, while Tab still reaches the
    // button.
    m_clearButton->setFocusPolicy(Qt::TabFocus);
    m_clearButton->hide();

    connect(m_filter, &QLineEdit::textChanged, this, &LibraryPage::onQueryChanged);
    // Clearing emits textChanged, so onQueryChanged() hides the button and schedules the reload as
    // for typed text.
    connect(m_clearButton, &QAbstractButton::clicked, m_filter, &QLineEdit::clear);
    return box;
}

// Returns the view without a parent, which the constructor sets. The message label stays empty
// until showState() fills it, and the retry button loads again with the filter and options of that
// moment.
QWidget* LibraryPage::buildErrorView() {
    auto* view = new QWidget;
    view->setObjectName(u"errorView"_s);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(iconLabel(u"error_outline", theme().error, 48, view), 0, Qt::AlignHCenter);
    auto* title = new QLabel(u"読み込みに失敗しました"_s, view);
    title->setObjectName(u"errorTitle"_s);
    kit::setTextStyle(*title, kit::TextStyle::Term);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    m_errorLabel = new QLabel(view);
    m_errorLabel->setObjectName(u"errorText"_s);
    // An error message may contain characters such as "<" that automatic detection could take for
    // markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignHCenter);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kit::setTextStyle(*m_errorLabel, kit::TextStyle::Small);
    layout->addWidget(m_errorLabel);
    auto* retry = new kit::Button(u"再試行"_s, kit::ButtonVariant::Filled, u"refresh", view);
    retry->setObjectName(u"retryButton"_s);
    connect(retry, &QPushButton::clicked, this, [this] { refresh(); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

// Applies the stored options, then loads the list; runs at construction and after each backup
// restore. If reading the options fails, the current ones are kept and the list is loaded all the
// same.
QCoro::Task<> LibraryPage::bootstrap() {
    QPointer self(this);
    LibrarySearchPrefsStore& store = m_container.librarySearchPrefsStoreProvider.read();
    std::optional<LibrarySearchOptions> stored;
    try {
        stored = co_await store.load();
    } catch (const std::exception& e) {
        // The defaults stay in force.
        qWarning("[LibraryPage] the search options could not be loaded: %s", e.what());
    }
    if (!self) co_return;
    // A choice the user made while the stored options were on their way wins over them.
    if (stored && !m_optionsChangedByUser) {
        m_options = *stored;
        m_optionsPanel->setOptions(*stored);
        m_optionsSection->setSummary(librarySearchOptionsSummary(*stored));
    }
    // Also needed when the user's own choice won above. Should the refresh() started by that
    // choice overlap with this one, the generation count decides between them.
    co_await refresh();
}

QCoro::Task<> LibraryPage::refresh() {
    QPointer self(this);
    // Tells overlapping loads apart. If load 4 starts while load 3 is waiting, load 3 finds the
    // counter at 4 when it resumes and returns without touching the page, so the loading bar stays
    // until load 4 is done.
    const quint64 generation = ++m_refreshGeneration;
    m_loading = true;
    m_errorText.reset();
    showState();

    UserDictionaryRepository& words = m_container.userRepositoryProvider.read();
    SearchEntriesUseCase& search = m_container.searchEntriesUseCaseProvider.read();
    LibrarySections sections;
    // A failure is only noted here and shown after the generation check, so that the error of an
    // outdated load does not replace newer results.
    std::optional<QString> failure;
    try {
        sections = co_await loadLibrarySections(words, search, m_options, m_filter->text());
    } catch (const AppException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || generation != m_refreshGeneration) co_return;
    // A failed load empties the sections, so no earlier words remain behind the error view. It
    // also forgets how many rows were shown, and the next successful load starts again with one
    // batch.
    m_sections = failure ? LibrarySections{} : std::move(sections);
    m_errorText = failure;
    m_loading = false;
    rebuildSections();
    showState();
}

void LibraryPage::onQueryChanged() {
    m_clearButton->setVisible(!m_filter->text().isEmpty());
    // Starting a running timer begins its wait anew. The text is not passed along, because
    // refresh() reads the field when the timer fires.
    m_debounce.start();
}

// Takes the options by value, since the coroutine goes on after the panel's callback, and the
// reference it was given, have ended.
QCoro::Task<> LibraryPage::onOptionsChanged(LibrarySearchOptions options) {
    QPointer self(this);
    m_options = options;
    // Set before the first wait, so a bootstrap() still reading the stored options does not
    // overwrite this choice when it resumes.
    m_optionsChangedByUser = true;
    m_optionsSection->setSummary(librarySearchOptionsSummary(options));
    co_await persistOptions(options);
    if (!self) co_return;
    // Also after a failed save: the list follows the options the panel shows.
    co_await refresh();
}

// Handles a failed save itself with a log entry and a snackbar, so the caller goes on to refresh
// the list. The page is checked again before the snackbar because it serves as its parent.
QCoro::Task<> LibraryPage::persistOptions(LibrarySearchOptions options) {
    QPointer self(this);
    LibrarySearchPrefsStore& store = m_container.librarySearchPrefsStoreProvider.read();
    try {
        co_await store.save(options);
    } catch (const std::exception& e) {
        qWarning("[LibraryPage] the search options could not be saved: %s", e.what());
        if (!self) co_return;
        kit::showSnackbar(this, u"検索オプションを保存できませんでした"_s, kit::SnackbarDuration::Medium);
    }
}

QCoro::Task<> LibraryPage::openEntry(QString entryId) {
    Navigator* navigator = Navigator::of(this);
    // Once another page is on top, a second click or Enter is ignored, so the same word is not
    // opened twice.
    if (!navigator || navigator->top() != this) co_return;
    QPointer self(this);
    // Whatever happened there (an edit, a delete, nothing), the list is read again.
    co_await navigator->push(new EntryDetailPage(m_container, entryId));
    if (!self) co_return;
    // Must be asked before the refresh, which discards the row together with its focus. With no
    // focus widget at all, isAncestorOf() yields false and property() is not called on null.
    const bool rowHadFocus = isAncestorOf(QApplication::focusWidget()) &&
                             QApplication::focusWidget()->property("entryId").toString() == entryId;
    co_await refresh();
    if (!self || !rowHadFocus) co_return;
    // The rows are made again: the focus goes to the opened word's new row, as the navigator gave it the old one.
    for (QAbstractButton* row : shownRows()) {
        // If the word was deleted or no longer passes the filter, no row matches and none is given
        // the focus.
        if (row->property("entryId").toString() == entryId) {
            row->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// Exactly one of the three views is visible: loading comes before the error, and the error before
// the list. Call it after each change of m_loading or m_errorText.
void LibraryPage::showState() {
    m_loadingView->setVisible(m_loading);
    m_errorView->setVisible(!m_loading && m_errorText.has_value());
    m_listView->setVisible(!m_loading && !m_errorText);
    m_errorLabel->setText(m_errorText.value_or(QString()));
}

// The count is that of all words found, not of the rows made so far: with 1000 words it speaks of
// 1000 while only 60 rows exist.
QWidget* LibraryPage::sectionHeader(const QString& title, qsizetype count, const QString& name) {
    auto* header = new QWidget;
    header->setObjectName(name);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(sidePadding, 16, sidePadding, 8);
    row->setSpacing(8);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(u"sectionTitle"_s);
    kit::setTextStyle(*titleLabel, kit::TextStyle::Section);
    row->addWidget(titleLabel);
    row->addStretch(1);
    auto* countLabel = new QLabel(librarySectionCount(count), header);
    countLabel->setObjectName(u"sectionCount"_s);
    kit::setTextStyle(*countLabel, kit::TextStyle::Small);
    row->addWidget(countLabel);
    return header;
}

void LibraryPage::rebuildSections() {
    // As many rows as were shown come back, so a refresh keeps the place the list was scrolled to.
    const qsizetype shownBefore = m_myWordRows.size();
    // The lists hold plain pointers and are emptied before the widgets go. Hiding a focused row
    // can move the focus to another one, and the event filter then reads these lists and
    // m_referenceSection.
    m_myWordRows.clear();
    m_referenceRows.clear();
    m_selectedRow = -1;
    m_referenceSection = nullptr;
    while (m_listLayout->count() > 1) {
        QLayoutItem* item = m_listLayout->takeAt(0);
        if (QWidget* widget = item->widget()) discard(widget);
        // takeAt() hands the item to the caller, and deleting it leaves the widget alone, which
        // discard() has dealt with.
        delete item;
    }

    auto* sections = new QWidget(m_listView);
    sections->setObjectName(u"librarySections"_s);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    column->addWidget(
        sectionHeader(u"端末の単語（シート取込・手動）"_s, m_sections.myWords.size(), u"myWordsHeader"_s));
    if (m_sections.myWords.isEmpty()) {
        auto* none = new QLabel(
            u"該当する単語がありません。Google Sheets 同期で取り込むか、検索トップから単語登録してください。"_s,
            sections);
        none->setObjectName(u"noWordsText"_s);
        none->setWordWrap(true);
        none->setContentsMargins(sidePadding, 8, sidePadding, 8);
        kit::setTextStyle(*none, kit::TextStyle::Small);
        column->addWidget(none);
    } else {
        auto* rows = new QWidget(sections);
        // appendMyWordRows() looks the holder up by this name. When there are no words the holder
        // is not made, and that method then adds no rows.
        rows->setObjectName(u"myWordRows"_s);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        column->addWidget(rows);
    }

    if (!m_sections.referenceEntries.isEmpty()) {
        m_referenceSection = new QWidget(sections);
        m_referenceSection->setObjectName(u"referenceSection"_s);
        auto* reference = new QVBoxLayout(m_referenceSection);
        reference->setContentsMargins(0, 0, 0, 0);
        reference->setSpacing(0);
        reference->addWidget(
            sectionHeader(u"北辞郎（参照）"_s, m_sections.referenceEntries.size(), u"referenceHeader"_s));
        // These rows are all made at once, unlike those of the first section, and wait in the
        // hidden section until appendMyWordRows() shows it.
        for (const DictionaryEntry& entry : std::as_const(m_sections.referenceEntries)) {
            auto* row = new EntryRow(entry, m_referenceSection);
            // The id is captured by value because the entry belongs to m_sections, which the next
            // refresh() replaces.
            connect(row, &QAbstractButton::clicked, this, [this, id = entry.id()] { openEntry(id); });
            row->installEventFilter(this);
            reference->addWidget(row);
            m_referenceRows.append(row);
        }
        column->addWidget(m_referenceSection);
    }
    m_listLayout->insertWidget(0, sections);
    // With 180 rows shown before, 180 come back; with none, the first 60 are made. A number above
    // the words available is cut in appendMyWordRows().
    appendMyWordRows(std::max(rowBatch, shownBefore));
}

// The argument is the total wanted, not the number to add, and rows already made are kept. For 150
// words, calls with 60, 120 and 180 leave 60, 120 and 150 rows. Row i belongs to word i of
// m_sections.myWords, since rows are only added at the end.
void LibraryPage::appendMyWordRows(qsizetype upTo) {
    const qsizetype end = std::min(upTo, m_sections.myWords.size());
    auto* holder = m_listView->findChild<QWidget*>(u"myWordRows"_s);
    if (holder) {
        for (qsizetype i = m_myWordRows.size(); i < end; ++i) {
            const DictionaryEntry& entry = m_sections.myWords.at(i);
            auto* row = new EntryRow(entry, holder);
            connect(row, &QAbstractButton::clicked, this, [this, id = entry.id()] { openEntry(id); });
            row->installEventFilter(this);
            holder->layout()->addWidget(row);
            // Shown now rather than on the layout's later turn, so the list never lags behind its state.
            row->show();
            m_myWordRows.append(row);
        }
    }
    // The second section follows the first once every row of the first is there.
    if (m_referenceSection) m_referenceSection->setVisible(m_myWordRows.size() >= m_sections.myWords.size());
}

void LibraryPage::fillIfNearEnd() {
    if (m_loading || m_errorText || m_myWordRows.size() >= m_sections.myWords.size()) return;
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // Adds rows once less than a viewport's height is left below: with a maximum of 3000 and a
    // viewport of 800, from value 2200 on. When everything fits, the maximum is 0 and the test
    // passes at once.
    if (bar->value() < bar->maximum() - m_scroll->viewport()->height()) return;
    appendMyWordRows(m_myWordRows.size() + rowBatch);
}

// Keeps both inside the text margins set in buildFilterField(), so the typed text does not run
// under them.
void LibraryPage::placeFilterDecorations() {
    const int height = m_filter->height();
    m_filterIcon->move(12, (height - m_filterIcon->height()) / 2);
    m_clearButton->move(m_filter->width() - m_clearButton->width() - 4, (height - m_clearButton->height()) / 2);
}

// Selection indices refer to this combined order, the user's words first and then the reference
// rows. The latter join only when the first section is complete, so adding a batch does not shift
// an index. Visibility is asked relative to the list view, so the answer does not depend on
// whether that view itself is shown.
QList<QAbstractButton*> LibraryPage::shownRows() const {
    QList<QAbstractButton*> rows = m_myWordRows;
    if (m_referenceSection && m_referenceSection->isVisibleTo(m_listView)) rows.append(m_referenceRows);
    return rows;
}

// An index of -1 clears the selection, as no row matches it.
void LibraryPage::setSelectedRow(qsizetype index) {
    m_selectedRow = index;
    const QList<QAbstractButton*> rows = shownRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Rows whose state stays the same are skipped, so moving the selection repaints two rows
        // at most, not the whole list.
        if (rows[i]->property("selected").toBool() == (i == index)) continue;
        rows[i]->setProperty("selected", i == index);
        // Changing a dynamic property does not repaint the widget, and paintEvent() reads this
        // one.
        rows[i]->update();
    }
}

void LibraryPage::selectRow(qsizetype index) {
    if (index < 0) return;
    // The arrow keys can step past the last row made: with 60 of 200 rows there, Down on row 59
    // asks for index 60, and max(61, 120) = 120 rows are made first.
    if (index >= m_myWordRows.size() && m_myWordRows.size() < m_sections.myWords.size())
        appendMyWordRows(std::max(index + 1, m_myWordRows.size() + rowBatch));
    const QList<QAbstractButton*> rows = shownRows();
    // Down on the very last row, or in an empty list, changes nothing.
    if (index >= rows.size()) return;
    setSelectedRow(index);
    QAbstractButton* row = rows[index];
    // The focus event comes back through eventFilter(), which sets the same selection again and so
    // finds nothing to change.
    row->setFocus(Qt::TabFocusReason);
    m_scroll->ensureWidgetVisible(row, 0, 0);
    // Rows just made get their place on the layout's next turn.
    QMetaObject::invokeMethod(
        this,
        [this, guard = QPointer<QWidget>(row)] {
            // A refresh may discard the row before this queued call runs.
            if (guard) m_scroll->ensureWidgetVisible(guard, 0, 0);
        },
        Qt::QueuedConnection);
}

bool LibraryPage::handleFilterKey(const QKeyEvent& key) {
    // Keys of the number pad carry KeypadModifier and are let through, while combinations with
    // Ctrl, Shift or Alt stay with the field. During loading or an error the list is hidden, so
    // its rows must not react.
    if (key.modifiers() & ~Qt::KeypadModifier || m_loading || m_errorText) return false;
    switch (key.key()) {
        case Qt::Key_Down:
            selectRow(0);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QList<QAbstractButton*> rows = shownRows();
            // With nothing selected, m_selectedRow is -1 and the clamp turns it into 0, so Enter
            // in the field opens the first word.
            if (!rows.isEmpty()) rows[std::clamp<qsizetype>(m_selectedRow, 0, rows.size() - 1)]->click();
            return true;
        }
        default:
            return false;
    }
}

bool LibraryPage::handleRowKey(QAbstractButton* row, const QKeyEvent& key) {
    if (key.modifiers() & ~Qt::KeypadModifier) return false;
    const qsizetype index = shownRows().indexOf(row);
    switch (key.key()) {
        case Qt::Key_Down:
            selectRow(index + 1);
            return true;
        case Qt::Key_Up:
            // Up from the first row returns to the filter and clears the selection; a row no
            // longer in the list has index -1 and takes the same way.
            if (index <= 0) {
                setSelectedRow(-1);
                m_filter->setFocus(Qt::OtherFocusReason);
            } else {
                selectRow(index - 1);
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            row->click();
            return true;
        default:
            return false;
    }
}

// Returning true keeps a handled key from the watched widget, so Enter or an arrow does not act a
// second time there. Resize and focus events are only observed and still reach it.
bool LibraryPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_filter) {
        if (type == QEvent::Resize) placeFilterDecorations();
        if (type == QEvent::KeyPress && handleFilterKey(*static_cast<QKeyEvent*>(event))) return true;
    } else if (auto* row = qobject_cast<QAbstractButton*>(watched); row && row->objectName() == u"libraryEntryRow") {
        // The selection follows the focus, whether it came by the arrows, by Tab or by a click.
        if (type == QEvent::FocusIn) setSelectedRow(shownRows().indexOf(row));
        if (type == QEvent::KeyPress && handleRowKey(row, *static_cast<QKeyEvent*>(event))) return true;
    }
    return QWidget::eventFilter(watched, event);
}
