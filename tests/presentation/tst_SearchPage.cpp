/*
 * Drives the search page in a test window: typing, voice input, options, history, keyboard
 * movement, registering words and saving pictures. open() puts word list, options and history into
 * the fake preferences, shows the page as home and waits until they are read. Tests then act and
 * compare two views of a search: results(), with each ranked match, and rows(), with those the
 * options let onto the screen. The provider's changed signal counts searches, and the store's
 * write counts show what was recorded. Searches and saves finish later, so most checks poll.
 */
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/EntryDetailPage.h"
#include "presentation/SearchPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/SegmentedButton.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/LibrarySearchOptionsPanel.h"
#include "presentation/shared/RegisterWordDialog.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// These three keys name the stored texts that open() seeds and that tests read back, count or make
// fail. They have to match the keys used by the code that reads and writes them.
const QString wordListKey = u"user_dictionary_v1"_s;
const QString historyKey = u"search_history_v1"_s;
const QString optionsKey = u"library_search_options_v1"_s;

// The default lang2 "-" is text that no test searches for, so a match comes from the fields a test
// has set.
DictionaryEntry word(QString id, QString lang1, QString lang2 = u"-"_s, QString memo = {},
                     QStringList categories = {}) {
    return DictionaryEntry({.id = std::move(id),
                            .lang1 = std::move(lang1),
                            .lang2 = std::move(lang2),
                            .memo = std::move(memo),
                            .categories = std::move(categories),
                            .sourceType = EntrySourceType::manual});
}

// The user's words of most tests.
DictionaryEntryList fruitWords() {
    // The two words are built to be told apart: "apple" is in both terms but begins just the
    // first, "fruit" occurs in u1's memo alone, and 果物 in u2's category alone.
    return {word(u"u1"_s, u"apple"_s, u"苹果"_s, u"red fruit"_s),
            word(u"u2"_s, u"pineapple"_s, u"菠萝"_s, {}, {u"果物"_s})};
}

// `count` words whose source terms all start with "ab".
DictionaryEntryList abWords(int count) {
    DictionaryEntryList words;
    // Numbers are padded to three digits, so 7 gives ab007 and 10 gives ab010, and alphabetical
    // order is also number order.
    for (int i = 1; i <= count; ++i)
        words.append(word(u"ab-%1"_s.arg(i), u"ab%1"_s.arg(i, 3, 10, QChar(u'0')), u"词%1"_s.arg(i)));
    return words;
}

// `count` words "ab…" whose memos take one line or, every other word, three.
DictionaryEntryList memoWords(int count) {
    DictionaryEntryList words;
    for (int i = 1; i <= count; ++i) {
        // Odd numbers get the single line and even ones the three lines, so the second word,
        // ab002, is the first tall one. The test of row heights looks at the row with index 1 for
        // that reason.
        const QString memo =
            i % 2 ? u"一行のメモ %1"_s.arg(i) : u"一行目のメモ %1\n二行目のメモ\n三行目のメモ"_s.arg(i);
        words.append(word(u"ab-%1"_s.arg(i), u"ab%1"_s.arg(i, 3, 10, QChar(u'0')), u"词%1"_s.arg(i), memo));
    }
    return words;
}

// Forty words with long memos and long Japanese and Chinese terms, as a real list has.
DictionaryEntryList longWords() {
    // The terms and the targets below run in parallel: the same index in both lists gives a term
    // and its translation, so they must stay equally long.
    const QStringList terms{u"炊飯器"_s, u"東京都庁舎展望室"_s, u"国際連合教育科学文化機関"_s, u"自動販売機"_s,
                            u"独立行政法人情報処理推進機構"_s};
    const QStringList targets{u"电饭锅"_s, u"东京都厅舍展望台"_s, u"联合国教育、科学及文化组织"_s, u"自动售货机"_s,
                              u"独立行政法人信息处理推进机构"_s};
    DictionaryEntryList words;
    for (int i = 0; i < 40; ++i) {
        const qsizetype k = i % terms.size();
        // Every third word, starting with number 0, has no memo, which mixes rows with and without
        // a memo line.
        const QString memo =
            i % 3 == 0 ? QString()
                       : u"第%1番目のメモ。長い説明がここに続き、窓の幅に収まらないときは行末が省略記号になる。"
                         u"二つ目の文もあり、さらに三つ目の文もある。"_s.arg(i);
        // The first five terms stay bare and later ones get their number: 7 takes the term with
        // index 2 and adds "7". That keeps all forty different. The shared category 生活 lets one
        // search find them all.
        words.append(word(u"long-%1"_s.arg(i), terms[k] + (i >= 5 ? QString::number(i) : QString()), targets[k], memo,
                          {u"生活"_s}));
    }
    return words;
}

// A JSON array of `count` records. arg() fills both places marked %1, so record 2 has the query
// and the top term 語2. All records have the same time, so a test can expect them in the stored
// order, 語0 first.
QString historyJson(int count) {
    QStringList records;
    for (int i = 0; i < count; ++i)
        records.append(
            uR"({"query":"語%1","resultCount":1,"topLang1s":["語%1"],"searchedAt":"2025-03-06T10:00:00.000"})"_s.arg(
                i));
    return u'[' + records.join(u',') + u']';
}

// Keeps the order of the entries, so comparing ids also checks the ranking.
QStringList ids(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(e.id());
    return out;
}

// What a rich-text line shows: its plain text and the parts drawn with a background.
struct ShownLine {
    QString text;
    // The three lists run in parallel: the same index in each describes one highlighted fragment,
    // in reading order.
    QStringList highlighted;
    QList<QColor> foregrounds;
    QList<QColor> backgrounds;
};

// Parses the label's rich text into a document and walks its fragments. A fragment is a run of
// characters with one format, so a match gives one entry; two matches that touch and look the same
// would come out as one.
ShownLine shownLine(const QLabel* label) {
    ShownLine shown;
    QTextDocument document;
    document.setHtml(label->text());
    shown.text = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Asks whether a background was set at all, since background() returns a default brush
            // for fragments without one.
            if (!format.hasProperty(QTextFormat::BackgroundBrush)) continue;
            shown.highlighted.append(it.fragment().text());
            shown.foregrounds.append(format.foreground().color());
            shown.backgrounds.append(format.background().color());
        }
    }
    return shown;
}

}  // namespace

class TestSearchPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void isIdleUntilTheFieldHasFocusOrText_data();
    void isIdleUntilTheFieldHasFocusOrText();
    void theAddButtonMovesAboveTheSnackbar_data();
    void theAddButtonMovesAboveTheSnackbar();
    void aBurstOfTypingRunsOneSearch();
    void listsTheResultsTheOptionsLetThrough_data();
    void listsTheResultsTheOptionsLetThrough();
    void highlightsTheQueryInTheRowTexts_data();
    void highlightsTheQueryInTheRowTexts();
    void highlightsEveryTextOfARowInItsFace();
    void aLongTermIsCutWithAnEllipsis();
    void aLaterSearchReordersTheRowsOfTheSameWords();
    void clearingEmptiesTheResults_data();
    void clearingEmptiesTheResults();
    void theEndButtonFollowsVoiceAndText_data();
    void theEndButtonFollowsVoiceAndText();
    void voiceResultsFillTheFieldAndSearchOnce();
    void theStopButtonEndsListening();
    void releasingTheScreenCancelsListening();
    void turningTheMemoOffHidesAMemoOnlyMatchAndSearchesAgain();
    void aFailedOptionsSaveKeepsThemWithoutSearching();
    void theOptionsPanelLiesOverTheArea_data();
    void theOptionsPanelLiesOverTheArea();
    void inASmallWindowTheOptionsUseTheHeightAndClearTheAddButton();
    void escapeClosesTheOptions_data();
    void escapeClosesTheOptions();
    void theHistoryDropDownOffersTheNewestKeywords_data();
    void theHistoryDropDownOffersTheNewestKeywords();
    void aKeywordFromTheHistoryIsSearchedWithoutRecording();
    void theTopBarOpensTheOtherScreens_data();
    void theTopBarOpensTheOtherScreens();
    void aKeywordChosenOnTheHistoryScreenIsSearchedWithoutRecording();
    void openingAResultRecordsTheKeywordFirst_data();
    void openingAResultRecordsTheKeywordFirst();
    void theListEndsWithRoomForTheAddButton();
    void aLongListGrowsAsItScrolls();
    void aLongListShowsItsFirstRowsAtOnceAndTheRestSoonAfter();
    void registeringAWordStoresItAndSearchesAgain();
    void aWordRegisteredEditedAndDeletedIsGoneFromTheSearchAndTheDetail();
    void rowsKeepTheirNaturalHeight();
    void theResultsSitInTheColumnOfTheBox_data();
    void theResultsSitInTheColumnOfTheBox();
    void backFromAScreenThatChangedTheWordListSearchesAgain_data();
    void backFromAScreenThatChangedTheWordListSearchesAgain();
    void theKeysMoveThroughTheScreen_data();
    void theKeysMoveThroughTheScreen();
    void tabFollowsTheOrderOnTheScreen();
    void backFromAResultTheFocusIsOnItsRowAgain_data();
    void backFromAResultTheFocusIsOnItsRowAgain();
    void aClosedRegisterDialogGivesTheFocusBack_data();
    void aClosedRegisterDialogGivesTheFocusBack();
    void rendersEachState_data();
    void rendersEachState();
    void rendersALongResultList_data();
    void rendersALongResultList();

private:
    // A harness with `words` stored and, when given, the stored options and history, and the screen as home.
    SearchPage* open(const DictionaryEntryList& words = fruitWords(), const QString& options = {},
                     const QString& history = {}, QSize size = QSize(1100, 760), bool voice = true);
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Null when the page has been destroyed or has no such child. Callers that use the result
        // directly rely on the page being there.
        return m_page ? m_page->findChild<T*>(name) : nullptr;
    }
    QLineEdit* field() const { return find<QLineEdit>(u"searchField"_s); }
    // Types as an input method commits, which carries kanji as well as Latin letters.
    void type(const QString& text);
    void click(const QString& name);
    QList<QAbstractButton*> rows() const;
    QStringList rowTerms() const;
    // Includes words the options keep off the screen, so its size can differ from that of rows().
    const DictionaryEntryList& results() { return m_harness->container().searchResultsProvider.value(); }
    bool isIdle() const { return find(u"idleSurface"_s)->isVisible(); }
    // Which of the field's end buttons shows; empty when none does.
    QString endButton() const;
    // Where the keyboard focus is: "field", "page", "row N" (N counted among the shown rows) or "other".
    QString focusPlace() const;
    const SearchHistoryList& history() { return m_harness->container().searchHistoryProvider.read().state(); }

    std::unique_ptr<ScreenHarness> m_harness;
    // Not owned here. It turns null when the page is destroyed, whether by the harness or by the
    // test that deletes the page itself.
    QPointer<SearchPage> m_page;
};

// Runs after each test and data row. Events left over from tearing down the harness are handled
// here, before the next one is built.
void TestSearchPage::cleanup() {
    m_harness.reset();
    QCoreApplication::processEvents();
}

// The order matters: speech availability and the stored texts are in place before the page is
// made, because the page and its holders read them from then on. Returns null when the window does
// not become active or the stored values do not arrive in time, and the callers' QVERIFY reports
// that.
SearchPage* TestSearchPage::open(const DictionaryEntryList& words, const QString& options, const QString& history,
                                 QSize size, bool voice) {
    m_harness = std::make_unique<ScreenHarness>(size);
    m_harness->fake.speech->available = voice;
    InMemoryKeyValueStore& prefs = *m_harness->fake.preferences;
    // An empty argument leaves its key absent instead of storing an empty text, so the page starts
    // as it would on first use.
    if (!words.isEmpty()) prefs.setValue(wordListKey, entryListCodec::encode(words));
    if (!options.isEmpty()) prefs.setValue(optionsKey, options);
    if (!history.isEmpty()) prefs.setValue(historyKey, history);
    m_page = new SearchPage(m_harness->container());
    m_harness->setHome(m_page);
    m_harness->window().activateWindow();
    // Focus and key presses work just in an active window, so the wait comes before anything else
    // is tried.
    if (!QTest::qWaitForWindowActive(&m_harness->window())) return nullptr;
    // The stored options and history are read on later turns of the event loop.
    const bool settled = testing::waitUntil([this, options, history] {
        auto* panel = find<LibrarySearchOptionsPanel>(u"librarySearchOptionsPanel"_s);
        // The panel has to show the stored options, not its defaults. Without this wait a test
        // could type first and have its rows filtered by the wrong options.
        const bool optionsIn =
            options.isEmpty() ||
            panel->options() == LibrarySearchOptions::fromJson(nlohmann::ordered_json::parse(options.toStdString()));
        return optionsIn && (history.isEmpty() || !this->history().isEmpty());
    });
    return settled ? m_page.data() : nullptr;
}

// A commit replaces the selection, or goes in at the cursor when nothing is selected. Sent
// straight to the field, it works without giving the field the focus, and several tests depend on
// that to tell text from focus.
void TestSearchPage::type(const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(field(), &commit);
}

// A hidden button fails as well as a missing one. A failure returns from this helper alone by
// default, so the test is marked as failed but its body goes on.
void TestSearchPage::click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isVisible(), qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Rows that were themselves hidden are left out. Because isHidden() is asked and not isVisible(),
// rows still count while another screen covers the page.
QList<QAbstractButton*> TestSearchPage::rows() const {
    QList<QAbstractButton*> shown;
    for (QAbstractButton* row : find(u"searchResultsContent"_s)->findChildren<QAbstractButton*>(u"resultRow"_s))
        if (!row->isHidden()) shown.append(row);
    // findChildren() knows nothing of the layout, so the rows are put in order by their place on
    // the screen; index 0 is the topmost.
    std::sort(shown.begin(), shown.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->y() < b->y(); });
    return shown;
}

// Reads the labels as drawn, so a term that was cut comes back with its ellipsis.
QStringList TestSearchPage::rowTerms() const {
    QStringList terms;
    for (QAbstractButton* row : rows()) terms.append(shownLine(row->findChild<QLabel*>(u"resultLang1"_s)).text);
    return terms;
}

QString TestSearchPage::focusPlace() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus == field()) return u"field"_s;
    if (focus == m_page) return u"page"_s;
    // The cast gives null for a focus that is no button, or for no focus at all. Null is not among
    // the rows, so both end up as "other".
    const qsizetype row = rows().indexOf(qobject_cast<QAbstractButton*>(focus));
    return row >= 0 ? u"row %1"_s.arg(row) : u"other"_s;
}

// Visible buttons are joined with commas, so two showing at once give a text that matches no
// expected name.
QString TestSearchPage::endButton() const {
    QStringList shown;
    for (const QString& name : {u"stopListeningButton"_s, u"clearSearchButton"_s, u"microphoneButton"_s})
        if (find(name)->isVisible()) shown.append(name);
    return shown.join(u',');
}

void TestSearchPage::isIdleUntilTheFieldHasFocusOrText_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("in the default window") << QSize(1100, 760);
    QTest::newRow("in a small window") << QSize(800, 600);
}

void TestSearchPage::isIdleUntilTheFieldHasFocusOrText() {
    QFETCH(QSize, size);
    QVERIFY(open(fruitWords(), {}, {}, size));
    QWidget* box = find(u"searchBox"_s);
    QWidget* row = box->parentWidget();
    const int top = find(u"topBar"_s)->height();
    // The gap between the bottom of the top bar and the row that holds the box.
    const auto spaceAbove = [&] { return row->y() - top; };

    QVERIFY(!field()->hasFocus());
    QVERIFY(isIdle());
    // In the idle state a third of the free height lies above the row: of 450 free pixels, 150
    // above and 300 below. Two pixels are allowed for rounding.
    const int free = m_page->height() - top - row->height();
    QVERIFY2(qAbs(spaceAbove() - free / 3) <= 2, qPrintable(u"%1 of %2"_s.arg(spaceAbove()).arg(free)));
    QVERIFY(box->width() <= 760);
    // True when the box is centred in its row: 760 pixels wide in a row of 1100, it starts at 170,
    // and 2 * 170 + 760 is 1100. The one pixel covers an odd remainder.
    QVERIFY(qAbs(2 * box->x() + box->width() - row->width()) <= 1);

    // Focus alone has to end the idle state, with no text typed. The search row then moves up
    // against the top bar.
    field()->setFocus();
    QTRY_VERIFY(!isIdle());
    QCOMPARE(spaceAbove(), 0);
    QVERIFY(find(u"searchResults"_s)->isVisible());

    field()->clearFocus();
    QTRY_VERIFY(isIdle());
    // The other way round: type() does not give the field the focus, so here the text alone has to
    // end the idle state.
    type(u"x"_s);
    QVERIFY(!isIdle());
    QCOMPARE(spaceAbove(), 0);
}

void TestSearchPage::aBurstOfTypingRunsOneSearch() {
    QVERIFY(open());
    // Counts changes of the provider's state, which stand for finished searches, and not presses
    // or timers.
    QSignalSpy searches(&m_harness->container().searchResultsProvider, &StateCellSignals::changed);
    // Both commits are sent without returning to the event loop, so they fall within one pause.
    type(u"炊"_s);
    type(u"飯器"_s);
    QCOMPARE(field()->text(), u"炊飯器"_s);
    QTRY_COMPARE(searches.size(), 1);
    // Two sources answer: the built-in word with id 1, and a candidate whose id is "hokujiro-"
    // followed by the searched text. The candidate being for the full text shows that 炊 alone was
    // not searched.
    QCOMPARE(ids(results()), (QStringList{u"1"_s, u"hokujiro-炊飯器"_s}));
    // Longer than the pause, so a second search would have finished by now.
    QTest::qWait(400);
    QCOMPARE(searches.size(), 1);
}

void TestSearchPage::listsTheResultsTheOptionsLetThrough_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("typed");
    // "ranked" is compared with the ids in the provider, "listed" with the terms in the rows.
    // Where they differ, a word was found but held back by the options.
    QTest::addColumn<QStringList>("ranked");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("the built-in word shows and the candidate stays hidden")
        << QString() << u"炊飯器"_s << QStringList{u"1"_s, u"hokujiro-炊飯器"_s} << QStringList{u"炊飯器"_s};
    QTest::newRow("a word that matches nothing lists nothing, though the candidate was found")
        << QString() << u"zzz"_s << QStringList{u"hokujiro-zzz"_s} << QStringList{};
    QTest::newRow("the candidate shows when the stored options let it in")
        << uR"({"includeHokujiroWhenSearching":true})"_s << u"炊飯器"_s << QStringList{u"1"_s, u"hokujiro-炊飯器"_s}
        << QStringList{u"炊飯器"_s, u"炊飯器"_s};
    // All three are found, but "pineapple" does not begin with "apple", and the candidate is
    // hidden by default, so one row is left.
    QTest::newRow("stored prefix mode hides a word that only contains the text")
        << uR"({"matchMode":"prefix"})"_s << u"apple"_s << QStringList{u"u1"_s, u"u2"_s, u"hokujiro-apple"_s}
        << QStringList{u"apple"_s};
    QTest::newRow("a memo-only match shows with the default options")
        << QString() << u"fruit"_s << QStringList{u"u1"_s, u"hokujiro-fruit"_s} << QStringList{u"apple"_s};
    QTest::newRow("a category-only match hides when categories are not searched")
        << uR"({"searchCategory":false})"_s << u"果物"_s << QStringList{u"u2"_s, u"hokujiro-果物"_s} << QStringList{};
}

void TestSearchPage::listsTheResultsTheOptionsLetThrough() {
    QFETCH(QString, options);
    QFETCH(QString, typed);
    QFETCH(QStringList, ranked);
    QFETCH(QStringList, listed);
    QVERIFY(open(fruitWords(), options));
    type(typed);
    QTRY_COMPARE(ids(results()), ranked);
    // Checked without waiting: once the provider holds the results, the rows have to be there too.
    QCOMPARE(rowTerms(), listed);
    QVERIFY(!isIdle());
}

void TestSearchPage::highlightsTheQueryInTheRowTexts_data() {
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("highlighted");
    QTest::newRow("Tokyo for tok: the first three letters, the last two plain")
        << u"Tokyo"_s << u"tok"_s << QStringList{u"Tok"_s};
    QTest::newRow("the typed text is trimmed before highlighting") << u"Tokyo"_s << u"  yo "_s << QStringList{u"yo"_s};
    QTest::newRow("every occurrence, not overlapping") << u"a-a-a"_s << u"a"_s << QStringList{u"a"_s, u"a"_s, u"a"_s};
    // In lower case İ becomes two characters, an i and a combining dot. "stan" begins at index 1
    // in the term but at index 2 in the lowered text, so marking by the lowered position would be
    // off by one.
    QTest::newRow("a term that grows when lower-cased keeps its text and marks the match")
        << u"İstanbul"_s << u"stan"_s << QStringList{u"stan"_s};
}

void TestSearchPage::highlightsTheQueryInTheRowTexts() {
    QFETCH(QString, term);
    QFETCH(QString, typed);
    QFETCH(QStringList, highlighted);
    QVERIFY(open({word(u"u1"_s, term)}));
    type(typed);
    QTRY_COMPARE(rows().size(), 1);
    const ShownLine line = shownLine(rows().first()->findChild<QLabel*>(u"resultLang1"_s));
    QCOMPARE(line.text, term);
    QCOMPARE(line.highlighted, highlighted);
    const kit::AppTheme theme = kit::buildAppTheme();
    // The marked letters have the theme's primary colour, and their background is the same colour
    // made faint.
    for (const QColor& colour : line.foregrounds) QCOMPARE(colour.rgb(), theme.primary.rgb());
    for (const QColor& colour : line.backgrounds) {
        QCOMPARE(colour.rgb(), theme.primary.rgb());
        // 51 of 255 is an opacity of 20 percent. rgb() leaves the alpha out, so it needs its own
        // check.
        QCOMPARE(colour.alpha(), 51);
    }
}

// One query is marked in the term, the translation and the memo of the same row. Matching ignores
// case, while each text keeps its own: "Tok", "tok" and "TOK".
void TestSearchPage::highlightsEveryTextOfARowInItsFace() {
    QVERIFY(open({word(u"u1"_s, u"Tokyo"_s, u"东京 tokyo"_s, u"TOKYO tower"_s), word(u"u2"_s, u"tokamak"_s)}));
    type(u"tok"_s);
    QTRY_COMPARE(rowTerms(), (QStringList{u"Tokyo"_s, u"tokamak"_s}));
    QAbstractButton* row = rows().first();
    const auto* lang2 = row->findChild<QLabel*>(u"resultLang2"_s);
    QCOMPARE(shownLine(lang2).text, u"东京 tokyo"_s);
    QCOMPARE(shownLine(lang2).highlighted, QStringList{u"tok"_s});
    // The translation has to keep a Chinese font first in its list, since many characters shared
    // with Japanese are drawn differently.
    QCOMPARE(lang2->font().families().first(), kit::chineseFontFamilies().first());
    const auto* memo = row->findChild<QLabel*>(u"resultMemo"_s);
    QCOMPARE(shownLine(memo).text, u"TOKYO tower"_s);
    QCOMPARE(shownLine(memo).highlighted, QStringList{u"TOK"_s});
    // A word without a memo has no memo line.
    QVERIFY(!rows().last()->findChild<QLabel*>(u"resultMemo"_s));

    // The list and its highlights follow the text at once, before the next search has run.
    type(u"y"_s);
    QCOMPARE(rowTerms(), QStringList{u"Tokyo"_s});
    QCOMPARE(shownLine(rows().first()->findChild<QLabel*>(u"resultLang1"_s)).highlighted, QStringList{u"Toky"_s});
}

void TestSearchPage::aLongTermIsCutWithAnEllipsis() {
    // 403 characters, far wider than an 800 pixel window. The match stands at the front, so it
    // survives the cut.
    const QString term = u"tok"_s + QString(400, u'x');
    QVERIFY(open({word(u"u1"_s, term, u"长"_s.repeated(200))}, {}, {}, QSize(800, 600)));
    type(u"tok"_s);
    QTRY_COMPARE(rows().size(), 1);
    QAbstractButton* row = rows().first();
    for (const QString& name : {u"resultLang1"_s, u"resultLang2"_s}) {
        const auto* label = row->findChild<QLabel*>(name);
        const ShownLine line = shownLine(label);
        QVERIFY2(line.text.endsWith(u'\u2026'), qPrintable(name));
        // The ellipsis alone could follow nearly the whole text; the limit shows that much of it
        // was dropped.
        QVERIFY(line.text.size() < 200);
        QVERIFY(label->geometry().right() <= row->width());
    }
    QCOMPARE(shownLine(row->findChild<QLabel*>(u"resultLang1"_s)).highlighted, QStringList{u"tok"_s});
    // The accessible name keeps the full term, so a screen reader loses nothing to the cut.
    QCOMPARE(row->findChild<QLabel*>(u"resultLang1"_s)->accessibleName(), term);
}

void TestSearchPage::aLaterSearchReordersTheRowsOfTheSameWords() {
    // Both words contain both letters, so both searches find the same two words and just the
    // ranking changes: the term that begins with the letter comes first.
    QVERIFY(open({word(u"u1"_s, u"ab"_s), word(u"u2"_s, u"ba"_s)}));
    type(u"a"_s);
    QTRY_COMPARE(rowTerms(), (QStringList{u"ab"_s, u"ba"_s}));
    // With "a" selected the next commit replaces it; otherwise the field would hold "ab".
    field()->selectAll();
    type(u"b"_s);
    QTRY_COMPARE(rowTerms(), (QStringList{u"ba"_s, u"ab"_s}));
    for (QAbstractButton* row : rows())
        QCOMPARE(shownLine(row->findChild<QLabel*>(u"resultLang1"_s)).highlighted, QStringList{u"b"_s});
    // Rows for the same words may be moved instead of made again. Tapping one shows whether it
    // still opens the word it displays and not the one that stood there before.
    QTest::mouseClick(rows().first(), Qt::LeftButton);
    QTRY_COMPARE(m_harness->navigator().depth(), 2);
    QTRY_COMPARE(history().size(), 1);
    QTRY_COMPARE(m_harness->fake.preferences->writeCount(historyKey), 1);
    // The detail screen shows the word of the row that was tapped.
    QLabel* term = nullptr;
    // Assigns and tests in one expression, so each poll looks the label up again until the detail
    // screen has made it.
    QTRY_VERIFY((term = m_harness->navigator().top()->findChild<QLabel*>(u"lang1Text"_s)));
    QTRY_COMPARE(term->text(), u"ba"_s);
}

void TestSearchPage::clearingEmptiesTheResults_data() {
    QTest::addColumn<bool>("focused");
    QTest::newRow("without focus the screen goes back to idle") << false;
    QTest::newRow("with focus it stays active") << true;
}

void TestSearchPage::clearingEmptiesTheResults() {
    QFETCH(bool, focused);
    QVERIFY(open());
    if (focused) field()->setFocus();
    type(u"apple"_s);
    QTRY_COMPARE(rowTerms(), (QStringList{u"apple"_s, u"pineapple"_s}));
    QCOMPARE(endButton(), u"clearSearchButton"_s);
    click(u"clearSearchButton"_s);
    QCOMPARE(field()->text(), QString());
    // The clear button must neither take the focus from the field nor give it.
    QCOMPARE(field()->hasFocus(), focused);
    QCOMPARE(endButton(), u"microphoneButton"_s);
    QTRY_VERIFY(results().isEmpty());
    QCOMPARE(rows().size(), 0);
    // With the text gone, focus alone decides between idle and active.
    QCOMPARE(isIdle(), !focused);
}

void TestSearchPage::theEndButtonFollowsVoiceAndText_data() {
    QTest::addColumn<bool>("voice");
    QTest::addColumn<bool>("listen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no microphone when voice input is unavailable") << false << false << QString() << QString();
    QTest::newRow("the microphone when voice is available and the field empty")
        << true << false << QString() << u"microphoneButton"_s;
    QTest::newRow("the clear button once there is text") << true << false << u"a"_s << u"clearSearchButton"_s;
    QTest::newRow("the clear button without voice as well") << false << false << u"a"_s << u"clearSearchButton"_s;
    QTest::newRow("the stop button while listening") << true << true << QString() << u"stopListeningButton"_s;
    QTest::newRow("the stop button while listening, even with text")
        << true << true << u"a"_s << u"stopListeningButton"_s;
}

void TestSearchPage::theEndButtonFollowsVoiceAndText() {
    QFETCH(bool, voice);
    QFETCH(bool, listen);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QVERIFY(open(fruitWords(), {}, {}, QSize(1100, 760), voice));
    // Comes before the typing, because the microphone button gives way to the clear button once
    // there is text.
    if (listen) click(u"microphoneButton"_s);
    if (!typed.isEmpty()) type(typed);
    QCOMPARE(endButton(), shown);
    if (shown.isEmpty()) return;
    auto* button = find<kit::IconButton>(shown);
    QVERIFY(!button->accessibleName().isEmpty());
    QVERIFY(field()->geometry().contains(button->geometry()));
    const QColor red = kit::buildAppTheme().error;
    // The stop button has to be red and the other two must not be: the comparison has to come out
    // the same on both sides.
    QCOMPARE(button->iconColor() == red, shown == u"stopListeningButton"_s);
}

void TestSearchPage::voiceResultsFillTheFieldAndSearchOnce() {
    QVERIFY(open());
    ScriptedSpeechRecognizer& speech = *m_harness->fake.speech;
    QSignalSpy searches(&m_harness->container().searchResultsProvider, &StateCellSignals::changed);
    click(u"microphoneButton"_s);
    QTRY_VERIFY(speech.listening);
    QCOMPARE(speech.lastLocale, u"ja-JP"_s);
    QVERIFY(speech.lastPartialResults);
    QCOMPARE(endButton(), u"stopListeningButton"_s);

    // An interim result. It fills the field, but listening goes on, so the stop button stays.
    speech.emitResult(u"炊"_s, false);
    QCOMPARE(field()->text(), u"炊"_s);
    QCOMPARE(endButton(), u"stopListeningButton"_s);
    speech.emitResult(u"炊飯器"_s, true);
    QCOMPARE(field()->text(), u"炊飯器"_s);
    // The final result ends listening; the field has text, so the clear button takes over without
    // a press.
    QCOMPARE(endButton(), u"clearSearchButton"_s);
    // Interim and final text together cause a single search, and its results are those of the
    // final text.
    QTRY_COMPARE(searches.size(), 1);
    QCOMPARE(ids(results()), (QStringList{u"1"_s, u"hokujiro-炊飯器"_s}));
    QCOMPARE(rowTerms(), QStringList{u"炊飯器"_s});
    // Searching by voice does not record a keyword; opening a result does.
    QVERIFY(history().isEmpty());
}

void TestSearchPage::theStopButtonEndsListening() {
    QVERIFY(open());
    click(u"microphoneButton"_s);
    QTRY_VERIFY(m_harness->fake.speech->listening);
    click(u"stopListeningButton"_s);
    QTRY_COMPARE(endButton(), u"microphoneButton"_s);
    // Pressing stop has to end recognition through stop; the test of a released screen expects
    // cancel instead.
    QCOMPARE(m_harness->fake.speech->stopCount, 1);
    QVERIFY(!m_harness->fake.speech->listening);
}

void TestSearchPage::releasingTheScreenCancelsListening() {
    QVERIFY(open());
    click(u"microphoneButton"_s);
    QTRY_VERIFY(m_harness->fake.speech->listening);
    // Leaves a search waiting for its pause to end when the page is destroyed.
    type(u"apple"_s);
    QSignalSpy searches(&m_harness->container().searchResultsProvider, &StateCellSignals::changed);
    // Deletes the page while the container lives on. A timer or callback that outlived the page
    // would still reach the provider and show up in the spy.
    delete m_page;
    QCOMPARE(m_harness->fake.speech->cancelCount, 1);
    QVERIFY(!m_harness->fake.speech->listening);
    // The pending search went with the screen.
    QTest::qWait(400);
    QCOMPARE(searches.size(), 0);
}

void TestSearchPage::turningTheMemoOffHidesAMemoOnlyMatchAndSearchesAgain() {
    QVERIFY(open());
    type(u"fruit"_s);
    QTRY_COMPARE(rowTerms(), QStringList{u"apple"_s});
    QSignalSpy searches(&m_harness->container().searchResultsProvider, &StateCellSignals::changed);
    click(u"searchOptionsButton"_s);
    click(u"searchMemoCheck"_s);
    // The row goes at once: the list is filtered by the new options before anything is saved or
    // searched.
    QCOMPARE(rowTerms(), QStringList{});
    QCOMPARE(searches.size(), 0);

    // The new search follows the save, so by now the options can be read from the store.
    QTRY_COMPARE(searches.size(), 1);
    const auto stored = m_harness->fake.preferences->value(optionsKey);
    QVERIFY(stored);
    const auto options = LibrarySearchOptions::fromJson(nlohmann::ordered_json::parse(stored->toStdString()));
    QCOMPARE(*options, LibrarySearchOptions::defaults.copyWith({.searchMemo = false}));
    QCOMPARE(rowTerms(), QStringList{});
    // u1 is still found, since the ranking covers the memo whatever the options say. Just the rows
    // leave it out.
    QCOMPARE(ids(results()), (QStringList{u"u1"_s, u"hokujiro-fruit"_s}));
}

void TestSearchPage::aFailedOptionsSaveKeepsThemWithoutSearching() {
    QVERIFY(open());
    // Fails the writes of the options and lets the rest through, so the page itself works as
    // usual.
    m_harness->fake.preferences->failWrites = [](const QString& key) { return key == optionsKey; };
    type(u"fruit"_s);
    QTRY_COMPARE(rowTerms(), QStringList{u"apple"_s});
    QSignalSpy searches(&m_harness->container().searchResultsProvider, &StateCellSignals::changed);
    click(u"searchOptionsButton"_s);
    click(u"searchMemoCheck"_s);
    QCOMPARE(rowTerms(), QStringList{});
    // Longer than the write and the pause together.
    QTest::qWait(400);
    QCOMPARE(searches.size(), 0);
    QVERIFY(!m_harness->fake.preferences->value(optionsKey));
    // The box stays unchecked and the row stays hidden: a failed save does not undo the choice on
    // the screen, though nothing was stored.
    QVERIFY(!find<QCheckBox>(u"searchMemoCheck"_s)->isChecked());
    QCOMPARE(rowTerms(), QStringList{});
}

void TestSearchPage::theOptionsPanelLiesOverTheArea_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("in the default window") << QSize(1100, 760);
    QTest::newRow("in a small window") << QSize(800, 600);
    QTest::newRow("in a window too short for the whole panel") << QSize(800, 420);
}

void TestSearchPage::theOptionsPanelLiesOverTheArea() {
    QFETCH(QSize, size);
    // Options unlike the defaults, so the checks on the selector and the memo box below prove that
    // the panel shows the stored values.
    QVERIFY(open(fruitWords(), uR"({"matchMode":"exact","searchMemo":false})"_s, {}, size));
    type(u"apple"_s);
    // In exact mode "pineapple" is no match, which leaves one row.
    QTRY_COMPARE(rowTerms(), QStringList{u"apple"_s});
    // Gives the field the focus, so that opening the panel has something to take away.
    field()->setFocus();
    auto* button = find<kit::IconButton>(u"searchOptionsButton"_s);
    const kit::AppTheme theme = kit::buildAppTheme();
    QCOMPARE(button->iconColor(), theme.onSurfaceVariant);

    click(u"searchOptionsButton"_s);
    QWidget* overlay = find(u"searchOptionsOverlay"_s);
    QWidget* area = find(u"searchArea"_s);
    QVERIFY(overlay->isVisible());
    QVERIFY(!field()->hasFocus());
    QCOMPARE(button->iconColor(), theme.primary);
    QCOMPARE(overlay->geometry().topLeft(), QPoint(0, 0));
    // As wide as the search area and never higher; in the 420 pixel window the panel has to scroll
    // within it.
    QCOMPARE(overlay->width(), area->width());
    QVERIFY(overlay->height() <= area->height());
    auto* panel = find<LibrarySearchOptionsPanel>(u"librarySearchOptionsPanel"_s);
    QVERIFY(panel->width() <= 760);
    // The results stay underneath; the panel scrolls when it is taller than the room it has.
    QVERIFY(find(u"searchResults"_s)->isVisible());
    // Everything can be reached: scrolled to its end, the last control lies inside the panel's view.
    auto* scroll = find<QScrollArea>(u"searchOptionsScroll"_s);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QWidget* last = find(u"showExternalLinksExplanation"_s);
    // The control's rectangle in the coordinates of the viewport, so that contains() compares like
    // with like.
    const QRect lastInView(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    QVERIFY2(scroll->viewport()->rect().contains(lastInView),
             qPrintable(u"%1 in %2"_s.arg(lastInView.bottom()).arg(scroll->viewport()->height())));
    // Index 2 is the exact mode from the stored options.
    QCOMPARE(find<kit::SegmentedButton>(u"matchModeSelector"_s)->currentIndex(), 2);
    QVERIFY(!find<QCheckBox>(u"searchMemoCheck"_s)->isChecked());

    click(u"searchOptionsButton"_s);
    QVERIFY(!overlay->isVisible());
    QCOMPARE(button->iconColor(), theme.onSurfaceVariant);
}

void TestSearchPage::inASmallWindowTheOptionsUseTheHeightAndClearTheAddButton() {
    QVERIFY(open(fruitWords(), {}, {}, QSize(360, 480)));
    QVERIFY(isIdle());
    QWidget* overlay = find(u"searchOptionsOverlay"_s);
    QWidget* area = find(u"searchArea"_s);
    // Measured while idle, when empty space still pushes the box down. Opening the panel has to
    // turn that space into room.
    const int areaBefore = area->height();
    click(u"searchOptionsButton"_s);
    QTRY_VERIFY(overlay->isVisible());
    // No empty space above the box: the area below it grows into it.
    QVERIFY(!find(u"spaceAboveSearchBox"_s)->isVisible());
    QTRY_VERIFY(area->height() > areaBefore);
    QWidget* add = find(u"addWordButton"_s);
    // The panel and the button are both mapped to the page, so their rectangles can be compared
    // whatever their parents are.
    const QRect panel(overlay->mapTo(m_page, QPoint(0, 0)), overlay->size());
    const QRect button(add->mapTo(m_page, QPoint(0, 0)), add->size());
    QVERIFY2(!panel.intersects(button),
             qPrintable(u"panel to %1, button from %2"_s.arg(panel.bottom()).arg(button.top())));
    // The panel must not overlap the button but has to use the height: at most 16 pixels may stay
    // empty between them.
    QVERIFY2(button.top() - panel.bottom() <= 16, qPrintable(u"%1 px left empty"_s.arg(button.top() - panel.bottom())));
    // The check rows are reached by scrolling the panel, and lie wholly above the button once scrolled to.
    auto* scroll = find<QScrollArea>(u"searchOptionsScroll"_s);
    QWidget* memo = find(u"searchMemoCheck"_s);
    scroll->ensureWidgetVisible(memo);
    const QRect memoRect(memo->mapTo(m_page, QPoint(0, 0)), memo->size());
    QVERIFY(!memoRect.intersects(button));
    // The row has to lie inside the panel as well as clear of the button; scrolled out of the
    // panel's view it would pass the first check alone.
    QVERIFY(panel.contains(memoRect));
    QVERIFY(m_harness->shoot(u"search-options-360x480"_s));
}

void TestSearchPage::escapeClosesTheOptions_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("from a check row") << u"searchMemoCheck"_s;
    QTest::newRow("from the search box with text") << u"searchField"_s;
}

void TestSearchPage::escapeClosesTheOptions() {
    // Names the widget that has the focus when Esc is pressed, with the panel open and "apple" in
    // the field.
    QFETCH(QString, focus);
    QVERIFY(open(fruitWords(), {}, {}, QSize(360, 480)));
    field()->setFocus();
    type(u"apple"_s);
    click(u"searchOptionsButton"_s);
    QWidget* overlay = find(u"searchOptionsOverlay"_s);
    QTRY_VERIFY(overlay->isVisible());
    find(focus)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(find(focus), Qt::Key_Escape);
    QTRY_VERIFY(!overlay->isVisible());
    // With the panel closed, Esc in the field clears the text. While the panel is open, the same
    // key has to close it and leave the text alone.
    QCOMPARE(field()->text(), u"apple"_s);
    // Nor may the key travel on and leave the screen.
    QCOMPARE(m_harness->navigator().depth(), 1);
    // The focused check row vanishes with the panel, so the focus has to go to the button that
    // opened it.
    if (focus == u"searchMemoCheck"_s) QCOMPARE(QApplication::focusWidget(), find(u"searchOptionsButton"_s));
}

void TestSearchPage::theHistoryDropDownOffersTheNewestKeywords_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("offered");
    QTest::newRow("an empty history has no drop-down") << 0 << 0;
    QTest::newRow("a short history offers every keyword") << 3 << 3;
    QTest::newRow("a long history offers the first twenty") << 25 << 20;
}

void TestSearchPage::theHistoryDropDownOffersTheNewestKeywords() {
    QFETCH(int, stored);
    QFETCH(int, offered);
    QVERIFY(open(fruitWords(), {}, stored ? historyJson(stored) : QString()));
    auto* button = find<QPushButton>(u"searchHistoryButton"_s);
    QCOMPARE(button->isVisible(), stored > 0);
    if (!stored) return;
    QCOMPARE(button->text(), u"検索履歴から選択"_s);
    click(u"searchHistoryButton"_s);
    auto* menu = find<QMenu>(u"searchHistoryMenu"_s);
    QTRY_VERIFY(menu->isVisible());
    QStringList keywords;
    for (QAction* action : menu->actions()) keywords.append(action->text());
    QCOMPARE(keywords.size(), offered);
    // The newest come first: with 25 stored, 語0 to 語19 are offered and the last five are left out.
    for (int i = 0; i < offered; ++i) QCOMPARE(keywords[i], u"語%1"_s.arg(i));
    // Pressed with the menu open, the button has to close it and not open it again.
    click(u"searchHistoryButton"_s);
    QTRY_VERIFY(!menu->isVisible());
}

void TestSearchPage::aKeywordFromTheHistoryIsSearchedWithoutRecording() {
    // Two adjacent literals that join into one JSON array. The first ends with the comma between
    // the records.
    const QString stored =
        uR"([{"query":"炊飯器","resultCount":2,"topLang1s":["炊飯器"],"searchedAt":"2025-03-06T10:00:00.000"},)"
        uR"({"query":"apple","resultCount":3,"topLang1s":["apple"],"searchedAt":"2025-03-05T10:00:00.000"}])"_s;
    QVERIFY(open(fruitWords(), {}, stored));
    const SearchHistoryList before = history();
    field()->setFocus();
    click(u"searchHistoryButton"_s);
    auto* menu = find<QMenu>(u"searchHistoryMenu"_s);
    QTRY_VERIFY(menu->isVisible());
    // value() gives null when there is no second action, so the QVERIFY below can fail properly
    // instead of the index being out of range.
    QAction* apple = menu->actions().value(1);
    QVERIFY(apple);
    QCOMPARE(apple->text(), u"apple"_s);
    // An action is no widget, so the menu is clicked at the centre of the action's rectangle.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(apple).center());
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(field()->text(), u"apple"_s);
    QVERIFY(!field()->hasFocus());
    QTRY_COMPARE(rowTerms(), (QStringList{u"apple"_s, u"pineapple"_s}));
    // The whole list is compared, so moving the chosen keyword to the front would fail as much as
    // adding it again. The write count also catches an unchanged list being saved.
    QCOMPARE(history(), before);
    QCOMPARE(m_harness->fake.preferences->writeCount(historyKey), 0);
}

void TestSearchPage::theTopBarOpensTheOtherScreens_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("screen");
    QTest::newRow("the history button opens the history") << u"openHistoryButton"_s << u"SearchHistoryPage"_s;
    QTest::newRow("the book button opens the word list") << u"openLibraryButton"_s << u"LibraryPage"_s;
    QTest::newRow("the card button opens the flashcards") << u"openFlashcardsButton"_s << u"FlashcardPage"_s;
}

void TestSearchPage::theTopBarOpensTheOtherScreens() {
    QFETCH(QString, button);
    QFETCH(QString, screen);
    QVERIFY(open());
    auto* pressed = find<QAbstractButton>(button);
    QVERIFY(pressed);
    QVERIFY(!pressed->accessibleName().isEmpty());
    pressed->click();
    QTRY_COMPARE(m_harness->navigator().depth(), 2);
    // Comparing class names lets the data rows name the expected screen as text.
    QCOMPARE(QString::fromLatin1(m_harness->navigator().top()->metaObject()->className()), screen);
}

void TestSearchPage::aKeywordChosenOnTheHistoryScreenIsSearchedWithoutRecording() {
    QVERIFY(open());
    const SearchHistoryList before = history();
    click(u"openHistoryButton"_s);
    QTRY_COMPARE(m_harness->navigator().depth(), 2);
    // Leaves the history screen with a result, as choosing a keyword there does. The search page
    // has to take that result as the text to search for.
    m_harness->navigator().pop(u"apple"_s);
    QTRY_COMPARE(field()->text(), u"apple"_s);
    QTRY_COMPARE(rowTerms(), (QStringList{u"apple"_s, u"pineapple"_s}));
    QCOMPARE(history(), before);
    QCOMPARE(m_harness->fake.preferences->writeCount(historyKey), 0);
}

void TestSearchPage::openingAResultRecordsTheKeywordFirst_data() {
    QTest::addColumn<int>("abWordCount");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("count");
    // The list shows one row, but two results were found: the built-in word and the hidden
    // candidate. The record counts both.
    QTest::newRow("the hidden candidate is counted and named") << 0 << u"炊飯器"_s << u"炊飯器"_s << 2;
    // Seven words and the candidate make eight results. The query is stored without the
    // ideographic space before it and the blank after it.
    QTest::newRow("the keyword is trimmed and only five terms are kept") << 7 << u"\u3000ab "_s << u"ab"_s << 8;
}

void TestSearchPage::openingAResultRecordsTheKeywordFirst() {
    QFETCH(int, abWordCount);
    QFETCH(QString, typed);
    QFETCH(QString, keyword);
    QFETCH(int, count);
    QVERIFY(open(abWordCount ? abWords(abWordCount) : fruitWords()));
    type(typed);
    QTRY_COMPARE(results().size(), count);
    // The candidate ranks last. With eight results it falls outside the five recorded terms; with
    // two it is among them.
    QVERIFY(results().last().sourceType() == EntrySourceType::hokujiro);
    QStringList terms;
    for (const DictionaryEntry& e : results().mid(0, 5)) terms.append(e.lang1());

    QTRY_VERIFY(!rows().isEmpty());
    QTest::mouseClick(rows().first(), Qt::LeftButton);
    QTRY_COMPARE(m_harness->navigator().depth(), 2);
    QVERIFY(qobject_cast<EntryDetailPage*>(m_harness->navigator().top()));
    QTRY_COMPARE(history().size(), 1);
    const SearchHistoryEntry& recorded = history().first();
    QCOMPARE(recorded.query(), keyword);
    QCOMPARE(recorded.resultCount(), count);
    QCOMPARE(recorded.topLang1s(), terms);
    // 2 for the first data row and 5 for the second.
    QCOMPARE(recorded.topLang1s().size(), std::min(5, count));
    // The write comes after the change in memory, so it is polled; exactly one is expected per
    // opened result.
    QTRY_COMPARE(m_harness->fake.preferences->writeCount(historyKey), 1);
}

void TestSearchPage::theListEndsWithRoomForTheAddButton() {
    QVERIFY(open(abWords(30), {}, {}, QSize(800, 600)));
    type(u"ab"_s);
    QTRY_COMPARE(rows().size(), 30);
    auto* list = find<QScrollArea>(u"searchResults"_s);
    // The scroll range is known once the new rows have been laid out.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QAbstractButton* last = rows().last();
    QWidget* add = find(u"addWordButton"_s);
    QCOMPARE(add->accessibleName(), u"単語登録"_s);
    const int lastBottom = last->mapTo(m_page, QPoint(0, last->height())).y();
    QVERIFY2(lastBottom <= add->y(), qPrintable(u"%1 > %2"_s.arg(lastBottom).arg(add->y())));
    // Scrolled to the end, 88 pixels stay free below the last row. Without that margin the add
    // button would cover it.
    QCOMPARE(list->viewport()->mapTo(m_page, QPoint(0, list->viewport()->height())).y() - lastBottom, 88);
}

void TestSearchPage::theAddButtonMovesAboveTheSnackbar_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("at 800 by 600") << QSize(800, 600);
    QTest::newRow("at 360 by 480") << QSize(360, 480);
}

void TestSearchPage::theAddButtonMovesAboveTheSnackbar() {
    QFETCH(QSize, size);
    QVERIFY(open(fruitWords(), {}, {}, size));
    QWidget* add = find(u"addWordButton"_s);
    const QRect before = add->geometry();
    const kit::Snackbar* snackbar =
        kit::showSnackbar(m_page, u"「りんご」を登録しました。長いお知らせは二行に折り返されます。"_s);
    // Goes by way of global coordinates, so the snackbar need not be a child of the page.
    const QRect box(m_page->mapFromGlobal(snackbar->mapToGlobal(QPoint(0, 0))), snackbar->size());
    QTRY_VERIFY(!add->geometry().intersects(box));
    QVERIFY(add->geometry().bottom() < box.top());
    kit::clearSnackbars(m_page);
    // Once the snackbar is gone, the button has to return to exactly where it was.
    QTRY_COMPARE(add->geometry(), before);
}

void TestSearchPage::aLongListGrowsAsItScrolls() {
    QVERIFY(open(abWords(250)));
    type(u"ab"_s);
    // 250 words and the candidate, which gets no row.
    QTRY_COMPARE(results().size(), 251);
    QTRY_VERIFY(!rows().isEmpty());
    QVERIFY(rows().size() < 250);
    auto* bar = find<QScrollArea>(u"searchResults"_s)->verticalScrollBar();
    // Each jump to the end makes the page add more rows. The limit of ten ends the loop when no
    // more come, and the comparison below then fails.
    for (int i = 0; i < 10 && rows().size() < 250; ++i) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    QCOMPARE(rows().size(), 250);
    QStringList expected;
    for (const DictionaryEntry& e : results().mid(0, 250)) expected.append(e.lang1());
    // Rows added later have to carry on in the order of the ranking, with none missing or
    // repeated.
    QCOMPARE(rowTerms(), expected);
}

void TestSearchPage::aLongListShowsItsFirstRowsAtOnceAndTheRestSoonAfter() {
    QVERIFY(open(abWords(250)));
    // Connected after the screen, so this sees what the screen made in the same turn as the results came.
    qsizetype rowsAtOnce = -1;
    connect(&m_harness->container().searchResultsProvider, &StateCellSignals::changed, m_page,
            [&] { rowsAtOnce = rows().size(); });
    type(u"ab"_s);
    QTRY_VERIFY(rowsAtOnce >= 0);
    // Making a row takes about a millisecond: a batch of forty at once held the UI thread for a frame or more.
    QVERIFY2(rowsAtOnce > 0 && rowsAtOnce <= 8, qPrintable(QString::number(rowsAtOnce)));
    // The first batch grows to forty without any scrolling; the rest waits for the list to be
    // scrolled.
    QTRY_COMPARE(rows().size(), 40);
    QStringList expected;
    for (const DictionaryEntry& e : results().mid(0, 40)) expected.append(e.lang1());
    QCOMPARE(rowTerms(), expected);
}

void TestSearchPage::registeringAWordStoresItAndSearchesAgain() {
    QVERIFY(open());
    type(u"鍋"_s);
    QTRY_COMPARE(ids(results()), QStringList{u"hokujiro-鍋"_s});
    // One result and no row: the candidate is found but hidden by default.
    QCOMPARE(rowTerms(), QStringList{});
    click(u"addWordButton"_s);
    RegisterWordDialog* dialog = nullptr;
    // Polls until the dialog exists and shows. The assignment inside the condition keeps the
    // pointer for the lines below.
    QTRY_VERIFY((dialog = m_harness->window().findChild<RegisterWordDialog*>()) && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), u"単語を登録"_s);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"registerLang1"_s)->text(), QString());
    // Each pair names a field and the text committed to it. The stray spaces and the trailing
    // separator have to be gone from the stored word.
    for (const auto& [name, text] : {std::pair{u"registerLang1"_s, u" 鍋 "_s}, std::pair{u"registerLang2"_s, u"锅"_s},
                                     std::pair{u"registerCategories"_s, u" 生活 // 旅行 // "_s}}) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(dialog->findChild<QLineEdit*>(name), &commit);
    }
    // The fake clock stands still, so the id the dialog is about to give the word can be worked
    // out before the press.
    const QString id = u"user-"_s + QString::number(m_harness->fake.clock->nowMicrosecondsSinceEpoch());
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"registerSave"_s), Qt::LeftButton);
    // value(0) is an empty text while there are no results, so polling an empty list does no harm.
    // The text in the field has not changed; saving alone has to set off this search.
    QTRY_COMPARE(ids(results()).value(0), id);
    QCOMPARE(rowTerms(), QStringList{u"鍋"_s});
    QTRY_VERIFY(!m_harness->window().findChild<RegisterWordDialog*>());
    const auto stored = testing::waitFor(m_harness->container().userRepositoryProvider.read().getById(id));
    QVERIFY(stored);
    QCOMPARE(stored->categories(), (QStringList{u"生活"_s, u"旅行"_s}));
    QCOMPARE(stored->sourceType(), EntrySourceType::manual);
}

void TestSearchPage::aWordRegisteredEditedAndDeletedIsGoneFromTheSearchAndTheDetail() {
    QVERIFY(open());
    type(u"鍋"_s);
    QTRY_COMPARE(ids(results()), QStringList{u"hokujiro-鍋"_s});
    click(u"addWordButton"_s);
    RegisterWordDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_harness->window().findChild<RegisterWordDialog*>()) && dialog->isVisible());
    for (const auto& [name, text] : {std::pair{u"registerLang1"_s, u"鍋"_s}, std::pair{u"registerLang2"_s, u"锅"_s}}) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(dialog->findChild<QLineEdit*>(name), &commit);
    }
    const QString id = u"user-"_s + QString::number(m_harness->fake.clock->nowMicrosecondsSinceEpoch());
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"registerSave"_s), Qt::LeftButton);
    QTRY_COMPARE(ids(results()).value(0), id);

    // Opened from the results, edited, then deleted.
    QTRY_COMPARE(rows().size(), 1);
    QTest::mouseClick(rows().first(), Qt::LeftButton);
    QTRY_COMPARE(m_harness->navigator().depth(), 2);
    // The detail screen stays the same widget through editing and deleting, so one pointer serves
    // until it is popped.
    QWidget* detail = m_harness->navigator().top();
    const auto detailButton = [detail](const QString& name) { return detail->findChild<QAbstractButton*>(name); };
    QTRY_VERIFY(detailButton(u"editButton"_s)->isVisible());
    QTest::mouseClick(detailButton(u"editButton"_s), Qt::LeftButton);
    auto* lang1 = detail->findChild<QLineEdit*>(u"lang1Field"_s);
    // Emptied first, because a commit would otherwise be added to the old term.
    lang1->clear();
    QInputMethodEvent edit;
    edit.setCommitString(u"土鍋"_s);
    QCoreApplication::sendEvent(lang1, &edit);
    QTest::mouseClick(detailButton(u"saveEditButton"_s), Qt::LeftButton);
    // Polls the repository and not the screen, so the edit has reached the stored word before
    // deletion starts.
    QTRY_COMPARE(testing::waitFor(m_harness->container().userRepositoryProvider.read().getById(id))->lang1(),
                 u"土鍋"_s);
    // The button may be hidden or disabled while the edit is being finished, and a press in that
    // time would be lost.
    QTRY_VERIFY(detailButton(u"deleteButton"_s)->isVisible() && detailButton(u"deleteButton"_s)->isEnabled());
    QTest::mouseClick(detailButton(u"deleteButton"_s), Qt::LeftButton);
    QDialog* confirm = nullptr;
    QTRY_VERIFY((confirm = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s)) && confirm->isVisible());
    QTest::mouseClick(confirm->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s), Qt::LeftButton);
    // Confirming has to delete the word and also leave its detail screen.
    QTRY_COMPARE(m_harness->navigator().depth(), 1);

    // Searching again finds neither version of it.
    field()->clear();
    type(u"鍋"_s);
    QTRY_COMPARE(ids(results()), QStringList{u"hokujiro-鍋"_s});
    QCOMPARE(rowTerms(), QStringList{});
    // A detail screen opened on it (a link kept elsewhere) has nothing to show, so nothing to write back.
    const int writes = m_harness->fake.preferences->writeCount(wordListKey);
    // The task of the push is kept in a variable so that it lives as long as the test.
    auto reopened = m_harness->navigator().push(new EntryDetailPage(m_harness->container(), id));
    QWidget* gone = m_harness->navigator().top();
    QTRY_VERIFY(gone->findChild<QWidget*>(u"notFoundText"_s)->isVisible());
    QVERIFY(!gone->findChild<QWidget*>(u"favoriteButton"_s)->isVisible());
    // Opening a word that is gone must not write it back to the list.
    QCOMPARE(m_harness->fake.preferences->writeCount(wordListKey), writes);
    QVERIFY(!testing::waitFor(m_harness->container().userRepositoryProvider.read().getById(id)));
}

void TestSearchPage::rowsKeepTheirNaturalHeight() {
    QVERIFY(open(memoWords(40), {}, {}, QSize(800, 600)));
    type(u"ab"_s);
    QTRY_COMPARE(rows().size(), 40);
    // Describes the first fault it finds, or returns an empty text when there is none, so a failed
    // comparison prints which rows are wrong and by how much.
    const auto overlapping = [this]() -> QString {
        const QList<QAbstractButton*> shown = rows();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown[i]->height() < shown[i]->sizeHint().height())
                return u"row %1 is %2 high, less than its %3"_s.arg(i)
                    .arg(shown[i]->height())
                    .arg(shown[i]->sizeHint().height());
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    return u"rows %1 and %2 overlap"_s.arg(i).arg(j);
        }
        return {};
    };
    // Polled because row heights settle when the layout has run.
    QTRY_COMPARE(overlapping(), QString());
    // The three-line rows are taller than the fixed dense height, and the list scrolls instead of squeezing them.
    QVERIFY(rows()[1]->height() > 56);
    // A range above zero means that the rows together are taller than the view.
    QVERIFY(find<QScrollArea>(u"searchResults"_s)->verticalScrollBar()->maximum() > 0);
}

void TestSearchPage::theResultsSitInTheColumnOfTheBox_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("a wide screen") << QSize(1920, 1080);
    QTest::newRow("the default window") << QSize(1100, 760);
    QTest::newRow("a small window") << QSize(800, 600);
    QTest::newRow("a narrow window") << QSize(360, 640);
}

void TestSearchPage::theResultsSitInTheColumnOfTheBox() {
    QFETCH(QSize, size);
    QVERIFY(open(memoWords(40), {}, {}, size));
    type(u"ab"_s);
    QTRY_COMPARE(rows().size(), 40);
    const QRect box(field()->mapTo(m_page, QPoint()), field()->size());
    // The limit holds at each size, so in the 1920 pixel window the column stays narrow instead of
    // following the window.
    QVERIFY(box.width() <= 760);
    // Edge to edge with the box, whether the list's scroll bar shows or not.
    QTRY_VERIFY(find<QScrollArea>(u"searchResults"_s)->verticalScrollBar()->isVisible());
    // The left edge and the width of the first row in page coordinates, paired so that one
    // comparison covers both edges.
    const auto rowSpan = [this] {
        const QWidget* row = rows().first();
        return std::pair(row->mapTo(m_page, QPoint()).x(), row->width());
    };
    QTRY_COMPARE(rowSpan(), std::pair(box.left(), box.width()));
    QVERIFY(m_harness->shoot(u"search-column-%1x%2"_s.arg(size.width()).arg(size.height())));
}

void TestSearchPage::backFromAScreenThatChangedTheWordListSearchesAgain_data() {
    // A command the test body reads: the text picks the repository call, and an empty one changes
    // nothing.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("terms");
    QTest::newRow("every word deleted") << u"delete all"_s << QStringList{};
    QTest::newRow("one word deleted") << u"delete u1"_s << QStringList{u"pineapple"_s};
    QTest::newRow("one word edited") << u"edit u2"_s << QStringList{u"apple"_s, u"pineapple pie"_s};
    QTest::newRow("nothing changed") << QString() << QStringList{u"apple"_s, u"pineapple"_s};
}

void TestSearchPage::backFromAScreenThatChangedTheWordListSearchesAgain() {
    QFETCH(QString, change);
    QFETCH(QStringList, terms);
    QVERIFY(open());
    type(u"apple"_s);
    QTRY_COMPARE(rowTerms(), (QStringList{u"apple"_s, u"pineapple"_s}));
    // Covers the page with a blank screen, so the word list changes while the page is hidden, as
    // it would on another screen.
    m_harness->navigator().push(new QWidget);
    QTRY_VERIFY(!m_page->isVisible());

    SharedPrefsUserDictionaryRepository& repository = m_harness->container().userRepositoryProvider.read();
    if (change == u"delete all")
        testing::waitFor(repository.deleteAll());
    else if (change == u"delete u1")
        testing::waitFor(repository.deleteById(u"u1"_s));
    else if (change == u"edit u2")
        testing::waitFor(repository.upsert(word(u"u2"_s, u"pineapple pie"_s, u"菠萝派"_s)));
    // Set up after the change and before the return, so it counts just the searches that coming
    // back sets off.
    QSignalSpy searched(&m_harness->container().searchResultsProvider, &StateCellSignals::changed);
    m_harness->navigator().pop();
    QVERIFY(m_page->isVisible());
    QTRY_COMPARE(rowTerms(), terms);
    // With the word list untouched, coming back must not search again. The same rows would appear
    // either way, so just the spy can tell.
    if (change.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(searched.count(), 0);
    }
    QCOMPARE(field()->text(), u"apple"_s);
    // Searching again is not opening a result.
    QCOMPARE(history().size(), 0);
}

void TestSearchPage::theKeysMoveThroughTheScreen_data() {
    QTest::addColumn<QStringList>("keys");
    // Where focusPlace() finds the focus after the last key. "selectedRow" is the row marked as
    // selected and "openedRow" the result whose detail screen opened; -1 means none.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selectedText");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<int>("openedRow");
    QTest::addColumn<bool>("registering");
    // The box holds "ab" and the focus is elsewhere on the screen when the keys start; 50 rows match.
    const QString ab = u"ab"_s;
    QTest::newRow("Ctrl+F focuses the box and selects its text")
        << QStringList{u"Ctrl+F"_s} << u"field"_s << ab << ab << -1 << -1 << false;
    QTest::newRow("a slash focuses the box and selects its text")
        << QStringList{u"/"_s} << u"field"_s << ab << ab << -1 << -1 << false;
    // The first slash moves to the box and selects "ab"; the second is ordinary text and replaces
    // the selection, which leaves "/".
    QTest::newRow("a slash typed in the box is text")
        << QStringList{u"/"_s, u"/"_s} << u"field"_s << u"/"_s << QString() << -1 << -1 << false;
    QTest::newRow("down in the box selects the first result")
        << QStringList{u"/"_s, u"Down"_s} << u"row 0"_s << ab << QString() << 0 << -1 << false;
    QTest::newRow("down moves on through the results")
        << QStringList{u"/"_s, u"Down"_s, u"Down"_s, u"Down"_s} << u"row 2"_s << ab << QString() << 2 << -1 << false;
    QTest::newRow("up moves back") << QStringList{u"/"_s, u"Down"_s, u"Down"_s, u"Down"_s, u"Up"_s} << u"row 1"_s << ab
                                   << QString() << 1 << -1 << false;
    QTest::newRow("up from the first result returns to the box")
        << QStringList{u"/"_s, u"Down"_s, u"Up"_s} << u"field"_s << ab << QString() << -1 << -1 << false;
    // The first Down reaches row 0, so 46 of them end on row 45. That is past the forty rows made
    // at first, so the keys have to make the list grow.
    QStringList farDown{u"/"_s};
    for (int i = 0; i < 46; ++i) farDown.append(u"Down"_s);
    QTest::newRow("down goes past the rows made so far")
        << farDown << u"row 45"_s << ab << QString() << 45 << -1 << false;
    // Ten more make 56 presses for 50 rows, and the last ones must stay on row 49 without wrapping
    // round or leaving the list.
    for (int i = 0; i < 10; ++i) farDown.append(u"Down"_s);
    QTest::newRow("down stops at the last result") << farDown << u"row 49"_s << ab << QString() << 49 << -1 << false;
    // Opens the first result without marking a row, hence -1 for the selection and 0 for the
    // opened row.
    QTest::newRow("enter in the box opens the first result")
        << QStringList{u"/"_s, u"Return"_s} << u"other"_s << ab << QString() << -1 << 0 << false;
    QTest::newRow("enter on a result opens it")
        << QStringList{u"/"_s, u"Down"_s, u"Down"_s, u"Return"_s} << u"other"_s << ab << QString() << 1 << 1 << false;
    // Three presses of Down select row 2. Going back to the box keeps that selection, so Enter
    // opens row 2 and not the first result.
    QTest::newRow("enter in the box opens the selected result")
        << QStringList{u"/"_s, u"Down"_s, u"Down"_s, u"Down"_s, u"Ctrl+F"_s, u"Enter"_s} << u"other"_s << ab
        << QString() << 2 << 2 << false;
    QTest::newRow("escape clears the box")
        << QStringList{u"/"_s, u"Esc"_s} << u"field"_s << QString() << QString() << -1 << -1 << false;
    QTest::newRow("a second escape leaves the box")
        << QStringList{u"/"_s, u"Esc"_s, u"Esc"_s} << u"page"_s << QString() << QString() << -1 << -1 << false;
    // The clear button hides once the text is gone, so the focus has to move to the box or it
    // would be lost.
    QTest::newRow("the clear button reached by Tab hands the focus back to the box")
        << QStringList{u"/"_s, u"Tab"_s, u"Space"_s} << u"field"_s << QString() << QString() << -1 << -1 << false;
    QTest::newRow("Ctrl+N opens the register dialog")
        << QStringList{u"Ctrl+N"_s} << u"other"_s << ab << QString() << -1 << -1 << true;
}

void TestSearchPage::theKeysMoveThroughTheScreen() {
    QFETCH(QStringList, keys);
    QFETCH(QString, focus);
    QFETCH(QString, text);
    QFETCH(QString, selectedText);
    QFETCH(int, selectedRow);
    QFETCH(int, openedRow);
    QFETCH(bool, registering);
    QVERIFY(open(abWords(50), {}, {}, QSize(800, 600)));
    field()->setFocus();
    type(u"ab"_s);
    // 50 words and the candidate, of which the first forty get rows at once.
    QTRY_COMPARE(results().size(), 51);
    QTRY_COMPARE(rows().size(), 40);
    // The candidate ranks last, so the first fifty results match the rows one for one. The name
    // hides the free function ids() within this test.
    QStringList ids;
    for (qsizetype i = 0; i < 50; ++i) ids.append(results()[i].id());
    // Moves the focus out of the box, so that the first key has to work from elsewhere on the
    // screen.
    m_page->setFocus();
    QCOMPARE(focusPlace(), u"page"_s);

    for (const QString& key : keys) {
        // The sequence holds one combination of key and modifiers, such as Ctrl+F, and keyClick()
        // wants the two apart.
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        // Looked up anew for each key, because the key before it may have moved the focus. The
        // window takes the key when nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &m_harness->window();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }

    QCOMPARE(field()->text(), text);
    QCOMPARE(field()->selectedText(), selectedText);
    const auto* dialog = m_harness->window().findChild<RegisterWordDialog*>();
    QCOMPARE(dialog && dialog->isVisible(), registering);
    if (openedRow >= 0) {
        QTRY_COMPARE(m_harness->navigator().depth(), 2);
        auto* detail = qobject_cast<EntryDetailPage*>(m_harness->navigator().top());
        QVERIFY(detail);
        // Checks the word itself, since a detail screen for the wrong row would also give a depth
        // of 2.
        QCOMPARE(detail->entryId(), ids[openedRow]);
        QTRY_COMPARE(history().size(), 1);
    } else {
        QCOMPARE(m_harness->navigator().depth(), 1);
    }
    // The dialog takes the focus once its window is active, which the offscreen platform leaves open.
    if (registering) return;
    QCOMPARE(focusPlace(), focus);
    // Gathers all marked rows, so a mark left behind on an earlier row fails too.
    QList<int> marked;
    const QList<QAbstractButton*> shown = rows();
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i]->property("selected").toBool()) marked.append(int(i));
    QCOMPARE(marked, selectedRow >= 0 ? QList<int>{selectedRow} : QList<int>{});
    if (selectedRow >= 0 && openedRow < 0) {
        // Scrolled into view, wholly.
        auto* list = find<QScrollArea>(u"searchResults"_s);
        QAbstractButton* row = shown[selectedRow];
        // The whole rectangle has to lie in the viewport; a row cut off at the edge does not pass.
        QTRY_VERIFY(list->viewport()->rect().contains(QRect(row->mapTo(list->viewport(), QPoint()), row->size())));
    }
}

void TestSearchPage::backFromAResultTheFocusIsOnItsRowAgain_data() {
    QTest::addColumn<QString>("back");
    QTest::newRow("Esc") << u"Esc"_s;
    QTest::newRow("Alt+Left") << u"Alt+Left"_s;
    QTest::newRow("the back button") << u"button"_s;
}

void TestSearchPage::backFromAResultTheFocusIsOnItsRowAgain() {
    QFETCH(QString, back);
    QVERIFY(open(abWords(5)));
    field()->setFocus();
    type(u"ab"_s);
    QTRY_COMPARE(rows().size(), 5);
    QTest::keyClick(field(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focusPlace(), u"row 1"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(m_harness->navigator().depth(), 2);
    QWidget* detail = m_harness->navigator().top();
    // Waits until the detail screen has loaded its word, so that going back starts from a finished
    // screen.
    QTRY_VERIFY(detail->findChild<QWidget*>(u"viewBody"_s));

    if (back == u"button"_s) {
        QTest::mouseClick(detail->findChild<QAbstractButton*>(u"topBarBack"_s), Qt::LeftButton);
    } else {
        const QKeyCombination keys = QKeySequence::fromString(back)[0];
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &m_harness->window();
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    }
    QTRY_COMPARE(m_harness->navigator().depth(), 1);
    // The focus has to return to the row that was opened, not to the field or the page.
    QTRY_COMPARE(focusPlace(), u"row 1"_s);
    // The keys go on through the results, not through the top bar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focusPlace(), u"row 2"_s);
}

void TestSearchPage::aClosedRegisterDialogGivesTheFocusBack_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("closer");
    QTest::newRow("the add button, cancelled with Esc") << u"addWordButton"_s << u"Esc"_s;
    QTest::newRow("the add button, cancelled with its button") << u"addWordButton"_s << u"cancel"_s;
    QTest::newRow("Ctrl+N in the field, cancelled with Esc") << u"searchField"_s << u"Esc"_s;
}

void TestSearchPage::aClosedRegisterDialogGivesTheFocusBack() {
    QFETCH(QString, opener);
    QFETCH(QString, closer);
    QVERIFY(open());
    QWidget* from = find(opener);
    // The add button or the field, depending on the data row; whichever it is has to have the
    // focus again at the end.
    from->setFocus(Qt::TabFocusReason);
    if (opener == u"searchField"_s) {
        QTest::keyClick(from, Qt::Key_N, Qt::ControlModifier);
    } else {
        QTest::keyClick(from, Qt::Key_Return);
    }
    RegisterWordDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_harness->window().findChild<RegisterWordDialog*>()) && dialog->isVisible());
    // Esc goes to the widget with the focus, so the dialog has to hold it first; otherwise the
    // search page would get the key.
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    if (closer == u"Esc"_s) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
        auto cancel = std::find_if(buttons.cbegin(), buttons.cend(),
                                   [](const QAbstractButton* b) { return b->text() == u"キャンセル"_s; });
        QVERIFY(cancel != buttons.cend());
        QTest::mouseClick(*cancel, Qt::LeftButton);
    }
    // The dialog may be hidden first and deleted later, so either counts as closed.
    QTRY_VERIFY(!m_harness->window().findChild<RegisterWordDialog*>() ||
                !m_harness->window().findChild<RegisterWordDialog*>()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), from);
}

void TestSearchPage::tabFollowsTheOrderOnTheScreen() {
    QVERIFY(open(fruitWords(), {}, historyJson(2)));
    field()->setFocus();
    type(u"apple"_s);
    QTRY_COMPARE(rows().size(), 2);
    // The link chips are part of the tab order checked below, so they have to be there before the
    // first Tab.
    QTRY_VERIFY(find(u"linkChip_aiAssist"_s) && find(u"linkChip_aiAssist"_s)->isVisible());

    // Forwards from the box, one step per Tab, as far as the add button.
    QStringList visited;
    QList<QWidget*> widgets;
    // value(-1) on the still empty list gives an empty text, so the first round runs. The limit of
    // 30 ends the loop if Tab never reaches the add button.
    for (int i = 0; i < 30 && visited.value(visited.size() - 1) != u"addWordButton"_s; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        widgets.append(focus);
        // Chips share one name here, because which of them there are does not matter for the
        // order.
        visited.append(focus->objectName().startsWith(u"linkChip_") ? u"chip"_s : focus->objectName());
    }
    // Several chips and both rows shrink to one name each. What is left is the order in which the
    // groups are first reached.
    visited.removeDuplicates();
    QCOMPARE(visited, (QStringList{u"clearSearchButton"_s, u"searchHistoryButton"_s, u"searchOptionsButton"_s,
                                   u"chip"_s, u"resultRow"_s, u"addWordButton"_s}));
    // Chips left to right, rows top to bottom.
    for (qsizetype i = 1; i < widgets.size(); ++i) {
        const QPoint a = widgets[i - 1]->mapTo(m_page, QPoint());
        const QPoint b = widgets[i]->mapTo(m_page, QPoint());
        // Each stop lies lower than the one before, or at the same height and further right. The
        // add button is left out of the rule, as it floats over the page.
        QVERIFY2(a.y() < b.y() || (a.y() == b.y() && a.x() < b.x()) || widgets[i] == find(u"addWordButton"_s),
                 qPrintable(widgets[i]->objectName()));
    }
    // And back again with Shift+Tab.
    for (qsizetype i = widgets.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), widgets[i]);
    }
    // One more step leads from the first stop back to the box where the walk began.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusPlace(), u"field"_s);
}

void TestSearchPage::rendersEachState_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1100x760") << QSize(1100, 760);
    QTest::newRow("800x600") << QSize(800, 600);
}

void TestSearchPage::rendersEachState() {
    QFETCH(QSize, size);
    const QString suffix = u"-%1x%2"_s.arg(size.width()).arg(size.height());
    // The two fruit words do not contain "tok"; the four added here do, which gives the four rows
    // expected below. The last has texts too long for the window and a memo with line breaks.
    DictionaryEntryList words = fruitWords();
    words.append(word(u"u3"_s, u"Tokyo"_s, u"东京"_s, u"首都 Tokyo の発音は tōkyō"_s, {u"地名"_s}));
    words.append(word(u"u4"_s, u"東京タワー tok"_s, u"东京塔"_s));
    words.append(word(u"u5"_s, u"tokamak"_s, u"托卡马克"_s, u"plasma"_s));
    words.append(
        word(u"u6"_s, u"Tokyo Metropolitan Government Building, the seat of the Tokyo government in Shinjuku"_s,
             u"东京都厅舍是东京都政府的办公大楼，位于新宿区西新宿，由丹下健三设计，一九九一年落成，高二百四十三米"_s,
             u"都庁の展望室は無料で入れる。\n北展望室と南展望室があり、晴れた日には富士山も見える。tok tok tok tok"_s
                 .repeated(2)));
    QVERIFY(open(words, {}, historyJson(6), size));
    QVERIFY(m_harness->shoot(u"search-idle"_s + suffix));

    type(u"tok"_s);
    QTRY_COMPARE(rows().size(), 4);
    QVERIFY(m_harness->shoot(u"search-results"_s + suffix));

    click(u"searchOptionsButton"_s);
    QVERIFY(m_harness->shoot(u"search-options"_s + suffix));
    click(u"searchOptionsButton"_s);

    click(u"searchHistoryButton"_s);
    auto* menu = find<QMenu>(u"searchHistoryMenu"_s);
    QTRY_VERIFY(menu->isVisible());
    // The menu is a window of its own, so it is handed over together with the page to appear in
    // the picture.
    QVERIFY(shots::saveWithFloating(m_harness->window(), *menu, u"search-history-menu"_s + suffix));
    menu->close();

    click(u"addWordButton"_s);
    RegisterWordDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_harness->window().findChild<RegisterWordDialog*>()) && dialog->isVisible());
    QVERIFY(shots::saveWithFloating(m_harness->window(), *dialog, u"search-register"_s + suffix));
    dialog->reject();
    // Waits until the first dialog is deleted. Otherwise the search for the prefilled one below
    // could find the old one.
    QTRY_VERIFY(!m_harness->window().findChild<RegisterWordDialog*>());

    // Four lines, one more than the memo field shows at a time.
    m_page->showAddDialogPrefilled(u"炊飯器"_s, u"一行目\n二行目\n三行目\n四行目"_s);
    QTRY_VERIFY((dialog = m_harness->window().findChild<RegisterWordDialog*>()) && dialog->isVisible());
    QVERIFY(shots::saveWithFloating(m_harness->window(), *dialog, u"search-register-prefilled"_s + suffix));
    dialog->reject();
}

void TestSearchPage::rendersALongResultList_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1100x760") << QSize(1100, 760);
    QTest::newRow("800x600") << QSize(800, 600);
    QTest::newRow("360x640") << QSize(360, 640);
}

void TestSearchPage::rendersALongResultList() {
    QFETCH(QSize, size);
    const QString suffix = u"-%1x%2"_s.arg(size.width()).arg(size.height());
    QVERIFY(open(longWords(), {}, historyJson(3), size));
    // The two wider sizes already have an idle picture from rendersEachState() under the same
    // name, so just the narrow window adds one here.
    if (size.width() < 400) QVERIFY(m_harness->shoot(u"search-idle"_s + suffix));
    field()->setFocus();
    // Every word has this category, so all forty are found.
    type(u"生活"_s);
    QTRY_COMPARE(rows().size(), 40);
    QVERIFY(m_harness->shoot(u"search-40-results"_s + suffix));
    // The first Down selects row 0 and the second row 1, so the picture shows a selected row with
    // others above and below it.
    QTest::keyClick(field(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focusPlace(), u"row 1"_s);
    QVERIFY(m_harness->shoot(u"search-40-results-selected"_s + suffix));
}

// Supplies main() for the tests above. The .moc include has to follow, since the class with
// Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestSearchPage)
#include "tst_SearchPage.moc"
