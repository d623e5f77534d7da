/*
 * Drives a LibraryPage inside a window with clicks and key presses and checks what its widgets,
 * looked up by object name, show and store. A test usually seeds words and preferences first, then
 * pushes the page and waits for its first refresh, because the page reads both when it opens. The
 * harness, the page pointer and the pending push are shared members, created on first use and
 * dropped after each test, so tests do not depend on each other. Loading and filtering finish
 * through the event loop, so results are polled with QTRY macros, and plain comparisons are kept
 * for what must hold at once.
 */
#include "domain/AppException.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/LibraryPage.h"
#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/ExpandablePanel.h"
#include "presentation/kit/LinearProgress.h"
#include "presentation/kit/Snackbar.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoroTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Tests that write this key do so before the page is pushed, since the page picks its options up
// while loading. The save tests read the same key back.
const QString optionsKey = u"library_search_options_v1"_s;
const QString everyFieldOff =
    u"{\"searchLang1\":false,\"searchLang2\":false,\"searchMemo\":false,\"searchCategory\":false}"_s;

// Strings are taken by value and moved on, so literals and temporaries cost no extra copy. The
// source matters only where a test looks at the origin of a word, hence the default.
DictionaryEntry word(QString id, QString lang1, QString lang2, QString memo, QStringList categories,
                     EntrySourceType source = EntrySourceType::manual) {
    return DictionaryEntry({.id = std::move(id),
                            .lang1 = std::move(lang1),
                            .lang2 = std::move(lang2),
                            .memo = std::move(memo),
                            .categories = std::move(categories),
                            .sourceType = source});
}

// In stored order; "rice" matches the first by its memo and the second by its source term.
DictionaryEntryList threeWords() {
    return {
        word(u"u1"_s, u"炊飯器"_s, u"电饭锅"_s, u"rice cooker"_s, {u"台所"_s}),
        word(u"u2"_s, u"Rice"_s, u"米饭"_s, QString(), {u"A"_s, u"B"_s}, EntrySourceType::userSheet),
        word(u"u3"_s, u"旅券"_s, u"护照"_s, QString(), {}),
    };
}

// A row's title is the source term, a full-width slash and the target term. The order follows
// threeWords(), so a change there has to be made here too.
const QStringList threeTitles{u"炊飯器 ／ 电饭锅"_s, u"Rice ／ 米饭"_s, u"旅券 ／ 护照"_s};

// Preferences whose reads fail while `failReads` is set: the word list then cannot be read, a state the
// in-memory fake never reaches.
class UnreadablePreferences final : public KeyValueStore {
public:
    // The zero-length sleep suspends the coroutine, so the result or the exception arrives through
    // the event loop and not inside the caller's own call. The flag is looked at after that pause:
    // what counts is its value on resumption. The key is passed by value because the coroutine
    // outlives the call that started it.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (failReads) throw StorageException(u"設定を読み込めませんでした"_s);
        const auto it = values.constFind(key);
        // A missing key gives nullopt, which stays distinct from a key that holds an empty string.
        if (it == values.constEnd()) co_return std::nullopt;
        co_return *it;
    }
    // Writing does not look at failReads, so a store that cannot be read still accepts values.
    QCoro::Task<> write(QString key, QString value) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        values.remove(key);
    }

    // Starts out failing so that the page's very first load meets the error. The test clears it
    // before it clicks retry.
    bool failReads = true;
    QHash<QString, QString> values;
};

// Collects row titles in the order of the holder's child list, which is not necessarily the order
// on screen. Only direct children count, so rows nested in another container are left out. A null
// holder gives an empty list, which lets callers poll for a section that does not exist yet.
QStringList titlesIn(const QWidget* holder) {
    QStringList titles;
    if (!holder) return titles;
    for (const QAbstractButton* row :
         holder->findChildren<QAbstractButton*>(u"libraryEntryRow"_s, Qt::FindDirectChildrenOnly))
        titles.append(row->accessibleName());
    return titles;
}

}  // namespace

// Qt Test runs the private slots as tests, feeds a test from the slot of the same name ending in
// _data, and calls cleanup() after each test and after each data row. Helpers belong in the plain
// private section, where they are not taken for tests.
class TestLibraryPage : public QObject {
    Q_OBJECT

private slots:
    // Points the standard locations at test directories, so a run does not touch the files of the
    // user's real profile.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void opensLoadingThenListsEveryWordInStoredOrder_data();
    void opensLoadingThenListsEveryWordInStoredOrder();
    void aRowShowsTheOtherTextAndWhereTheWordComesFrom();
    void typingFiltersOnceTheInputPauses();
    void theClearButtonShowsOnlyWithTextAndEmptiesTheField();
    void theReferenceSectionShowsOnlyWhenAsked_data();
    void theReferenceSectionShowsOnlyWhenAsked();
    void uncheckingEveryFieldLeavesOnlyTheEmptyFilterMatching();
    void changingAnOptionSavesItForTheNextScreen();
    void aFailedSaveKeepsTheOptionsInForceAndSaysSo();
    void theOptionsPanelStaysOpenAcrossRefreshes();
    void aRowOpensItsDetailAndTheListIsReadAgainOnReturn();
    void backFromAWordTheFocusIsOnItsRowAgain();
    void aLongListGrowsAsItScrollsAndTheReferenceSectionComesLast();
    void aFailedLoadShowsTheErrorAndRetryReadsAgain();
    void closingWhileLoadingEndsQuietly();
    void fitsTheWindow_data();
    void fitsTheWindow();
    void theKeysMoveThroughTheList_data();
    void theKeysMoveThroughTheList();

private:
    void store(const DictionaryEntryList& entries);
    // Opens the screen and waits until its first refresh has finished.
    LibraryPage* open(QSize windowSize = QSize(1100, 760));
    // Searches the whole tree below the page. The result is null both when the page is gone and
    // when no child has that name and type, so a negated find() proves absence only while the page
    // is alive.
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }
    // Says only that the loading view is not showing; an error may be up instead of the list.
    // isVisible() is also false while an ancestor is hidden, so a page covered by another one
    // counts as loaded too.
    bool loaded() const { return m_page && !find(u"loadingView"_s)->isVisible(); }
    // Holds just the rows made so far, which for a long list are fewer than the matches. The
    // header count gives the full number.
    QStringList myTitles() const { return titlesIn(find(u"myWordRows"_s)); }
    QStringList referenceTitles() const;
    QString countOf(const QString& header) const;
    // The text joins the match mode and the names of the ticked fields. Needs an open page, since
    // the panel is used without a null check.
    QString summary() const { return find<kit::ExpandablePanel>(u"searchOptionsSection"_s)->summary(); }
    void type(const QString& text);
    void expandOptions();
    QString snackbarMessage() const;

    std::unique_ptr<ScreenHarness> m_harness;
    // Becomes null by itself when the page is destroyed, which is how tests notice that a pop has
    // really removed it.
    QPointer<LibraryPage> m_page;
    // Keeps the task of the latest push. Opening the page a second time in one test replaces it.
    std::optional<QCoro::Task<QVariant>> m_closed;
};

void TestLibraryPage::cleanup() {
    // The window goes first: the navigator then completes the awaited push.
    m_harness.reset();
    // Lets the completion of that push run while its task object still exists; dropping the task
    // comes after.
    QCoreApplication::processEvents();
    m_closed.reset();
}

// Returns when the repository has finished writing, so a page opened afterwards finds the words.
// Entries are upserted: one with a known id replaces the stored word, which tests use to edit a
// word behind the page's back.
void TestLibraryPage::store(const DictionaryEntryList& entries) {
    if (!m_harness) m_harness = std::make_unique<ScreenHarness>();
    testing::waitFor(m_harness->container().userRepositoryProvider.read().upsertMany(entries));
}

// Gives null when the page is still loading at the end of the wait, so QVERIFY(open()) fails the
// test at that point. Preferences and words have to be in place before the call.
LibraryPage* TestLibraryPage::open(QSize windowSize) {
    if (!m_harness) m_harness = std::make_unique<ScreenHarness>(windowSize);
    // store() may already have built the harness with its default size, so the size is applied
    // again here.
    m_harness->window().resize(windowSize);
    // An empty page serves as the bottom of the stack and is set only once. The library is then at
    // depth 2 and a word's detail at depth 3, also when the library is opened a second time.
    if (m_harness->navigator().depth() == 0) m_harness->setHome(new QWidget);
    m_page = new LibraryPage(m_harness->container());
    m_closed.emplace(m_harness->navigator().push(m_page));
    return testing::waitUntil([this] { return loaded(); }) ? m_page.data() : nullptr;
}

// A hidden section gives the same empty list as a missing one. Tests that care about the
// difference look the section up themselves.
QStringList TestLibraryPage::referenceTitles() const {
    const QWidget* section = find(u"referenceSection"_s);
    return section && section->isVisible() ? titlesIn(section) : QStringList();
}

QString TestLibraryPage::countOf(const QString& header) const {
    const QWidget* widget = find(header);
    return widget ? widget->findChild<QLabel*>(u"sectionCount"_s)->text() : QString();
}

// Adds to what the field already holds: "ric" followed by "x" leaves "ricx". Setting the focus
// this way does not select the old text, so nothing is overwritten.
void TestLibraryPage::type(const QString& text) {
    auto* field = find<QLineEdit>(u"filterField"_s);
    // Inside a helper QVERIFY returns from the helper alone; the test is marked as failed but its
    // next lines still run.
    QVERIFY(field);
    field->setFocus();
    bool ascii = true;
    // One character outside ASCII is enough to send the whole text through the input method path.
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(field, text);
        return;
    }
    // Japanese text arrives from an input method as committed strings, not as single key presses.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(field, &commit);
}

// Does nothing to a panel that is already open, since a second click on the header would close it.
void TestLibraryPage::expandOptions() {
    auto* panel = find<kit::ExpandablePanel>(u"searchOptionsSection"_s);
    QVERIFY(panel);
    if (!panel->isExpanded()) QTest::mouseClick(panel->header(), Qt::LeftButton);
    QTRY_VERIFY(panel->isExpanded() && find(u"librarySearchOptionsPanel"_s)->isVisible());
    // Open for real: the page has made room for the whole editor.
    const QWidget* editor = find(u"librarySearchOptionsPanel"_s);
    // heightForWidth() is -1 for a widget without a layout, and any height would pass that
    // comparison. The lower bound of 100 keeps the check meaningful in that case.
    QTRY_VERIFY(editor->height() > 100 && editor->height() >= editor->heightForWidth(editor->width()));
}

QString TestLibraryPage::snackbarMessage() const {
    const kit::Snackbar* snackbar = kit::Snackbar::find(m_page);
    return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
}

void TestLibraryPage::opensLoadingThenListsEveryWordInStoredOrder_data() {
    QTest::addColumn<QString>("storedOptions");
    QTest::newRow("with the default options") << QString();
    // With no filter text the section stays away even though it was asked for, so both rows expect
    // the same screen.
    QTest::newRow("with the reference section asked for") << u"{\"includeHokujiroWhenSearching\":true}"_s;
}

// Pushes the page by hand, because open() would return only after the loading state this test
// wants to see.
void TestLibraryPage::opensLoadingThenListsEveryWordInStoredOrder() {
    QFETCH(QString, storedOptions);
    store(threeWords());
    if (!storedOptions.isEmpty()) m_harness->fake.preferences->setValue(optionsKey, storedOptions);
    m_harness->setHome(new QWidget);
    m_page = new LibraryPage(m_harness->container());
    m_closed.emplace(m_harness->navigator().push(m_page));

    // The stored options are still on their way: only the thin bar shows.
    QVERIFY(find(u"loadingView"_s)->isVisible());
    QCOMPARE(find<kit::LinearProgress>(u"loadingBar"_s)->thickness(), 3);
    QVERIFY(!find(u"listView"_s)->isVisible());
    QVERIFY(!find(u"errorView"_s)->isVisible());
    QVERIFY(m_harness->shoot(u"library-loading"_s));
    // Nothing to scroll yet, so no empty scroll bar track either.
    const QScrollBar* loadingBar = find<QScrollArea>(u"libraryScroll"_s)->verticalScrollBar();
    QVERIFY2(!loadingBar->isVisible(), qPrintable(u"range up to %1"_s.arg(loadingBar->maximum())));

    QTRY_VERIFY(loaded());
    QCOMPARE(find<QLabel>(u"topBarTitle"_s)->text(), u"マイ単語一覧"_s);
    QCOMPARE(find(u"myWordsHeader"_s)->findChild<QLabel*>(u"sectionTitle"_s)->text(),
             u"端末の単語（シート取込・手動）"_s);
    QCOMPARE(countOf(u"myWordsHeader"_s), u"3 件"_s);
    QCOMPARE(myTitles(), threeTitles);
    QVERIFY(!find(u"referenceSection"_s));
    QVERIFY(!find(u"noWordsText"_s));
}

void TestLibraryPage::aRowShowsTheOtherTextAndWhereTheWordComesFrom() {
    store(threeWords());
    QVERIFY(open());
    const QList<QAbstractButton*> rows =
        find(u"myWordRows"_s)->findChildren<QAbstractButton*>(u"libraryEntryRow"_s, Qt::FindDirectChildrenOnly);
    QCOMPARE(rows.size(), 3);
    // The memo comes first, then the categories joined with commas, then a dash. The first word
    // has both a memo and a category and shows the memo; the third has neither.
    QCOMPARE(rows[0]->accessibleDescription(), u"rice cooker"_s);
    QCOMPARE(rows[1]->accessibleDescription(), u"A, B"_s);
    QCOMPARE(rows[2]->accessibleDescription(), u"\u2014"_s);
    // Manual and spreadsheet words alike are the device's own.
    for (const QAbstractButton* row : rows) QCOMPARE(row->property("sourceIcon").toString(), u"smartphone"_s);
    for (const QAbstractButton* row : rows) QVERIFY(row->height() >= 56);
    QVERIFY(m_harness->shoot(u"library-list"_s));
}

void TestLibraryPage::typingFiltersOnceTheInputPauses() {
    store(threeWords());
    QVERIFY(open());
    type(u"ric"_s);
    // Nothing is read again while the keys keep coming.
    QCOMPARE(myTitles(), threeTitles);
    auto* debounce = find<QTimer>(u"filterDebounce"_s);
    // A running timer shows that the key presses were noticed, although the list has not changed
    // yet.
    QVERIFY(debounce->isActive());
    QCOMPARE(debounce->interval(), 200);
    // "ric" is found in the memo "rice cooker" and, ignoring case, in the source term "Rice". The
    // third word has no memo and drops out.
    QTRY_COMPARE(myTitles(), QStringList({u"炊飯器 ／ 电饭锅"_s, u"Rice ／ 米饭"_s}));
    QCOMPARE(countOf(u"myWordsHeader"_s), u"2 件"_s);

    type(u"x"_s);
    // The label is created only when nothing matches, so its mere existence tells that the new
    // filter has been applied.
    QTRY_VERIFY(find(u"noWordsText"_s));
    QCOMPARE(find<QLabel>(u"noWordsText"_s)->text(),
             u"該当する単語がありません。Google Sheets 同期で取り込むか、検索トップから単語登録してください。"_s);
    QCOMPARE(countOf(u"myWordsHeader"_s), u"0 件"_s);
    QVERIFY(m_harness->shoot(u"library-no-match"_s));
}

void TestLibraryPage::theClearButtonShowsOnlyWithTextAndEmptiesTheField() {
    store(threeWords());
    QVERIFY(open());
    auto* clear = find<QAbstractButton>(u"clearFilterButton"_s);
    QVERIFY(!clear->isVisible());
    type(u"旅"_s);
    // The button follows the text at once, while the list waits for the debounce. That is why the
    // button is checked directly and the titles are polled.
    QVERIFY(clear->isVisible());
    QCOMPARE(clear->accessibleName(), u"入力をクリア"_s);
    QTRY_COMPARE(myTitles(), QStringList({u"旅券 ／ 护照"_s}));
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(find<QLineEdit>(u"filterField"_s)->text(), QString());
    QVERIFY(!clear->isVisible());
    QTRY_COMPARE(myTitles(), threeTitles);
}

void TestLibraryPage::theReferenceSectionShowsOnlyWhenAsked_data() {
    QTest::addColumn<QString>("storedOptions");
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QStringList>("reference");
    QTest::newRow("the default options show no reference section")
        << QString() << u"rice"_s << QStringList{u"炊飯器 ／ 电饭锅"_s, u"Rice ／ 米饭"_s} << QStringList{};
    // The expected reference title repeats the typed text and adds a suffix, so "rice" gives a
    // single row beginning with "rice". A user word in that section would make the list longer and
    // fail the comparison.
    QTest::newRow("only Hokujiro results are listed, not the user words the search also finds")
        << u"{\"includeHokujiroWhenSearching\":true}"_s << u"rice"_s
        << QStringList{u"炊飯器 ／ 电饭锅"_s, u"Rice ／ 米饭"_s} << QStringList{u"rice ／ rice(北辞郎候補)"_s};
    QTest::newRow("the built-in words the search finds are not listed either")
        << u"{\"includeHokujiroWhenSearching\":true}"_s << u"炊飯"_s << QStringList{u"炊飯器 ／ 电饭锅"_s}
        << QStringList{u"炊飯 ／ 炊飯(北辞郎候補)"_s};
}

void TestLibraryPage::theReferenceSectionShowsOnlyWhenAsked() {
    QFETCH(QString, storedOptions);
    QFETCH(QString, filterText);
    QFETCH(QStringList, mine);
    QFETCH(QStringList, reference);
    store(threeWords());
    if (!storedOptions.isEmpty()) m_harness->fake.preferences->setValue(optionsKey, storedOptions);
    QVERIFY(open());
    type(filterText);
    QTRY_COMPARE(myTitles(), mine);
    // Not polled: the user words and the reference section have to arrive in the same refresh.
    // Showing the words first and the section later would fail here.
    QCOMPARE(referenceTitles(), reference);
    if (reference.isEmpty()) {
        // An empty title list would also fit a hidden section, so this makes sure that none was
        // built.
        QVERIFY(!find(u"referenceSection"_s));
        return;
    }
    QCOMPARE(find(u"referenceHeader"_s)->findChild<QLabel*>(u"sectionTitle"_s)->text(), u"北辞郎（参照）"_s);
    QCOMPARE(countOf(u"referenceHeader"_s), u"%1 件"_s.arg(reference.size()));
    const auto* row = find(u"referenceSection"_s)->findChild<QAbstractButton*>(u"libraryEntryRow"_s);
    QCOMPARE(row->property("sourceIcon").toString(), u"cloud"_s);
    QCOMPARE(row->accessibleDescription(), u"北辞郎API候補"_s);
    QVERIFY(m_harness->shoot(u"library-reference"_s));
}

void TestLibraryPage::uncheckingEveryFieldLeavesOnlyTheEmptyFilterMatching() {
    store(threeWords());
    QVERIFY(open());
    type(u"rice"_s);
    QTRY_COMPARE(myTitles().size(), 2);
    expandOptions();
    for (const QString& name :
         {u"searchLang1Check"_s, u"searchLang2Check"_s, u"searchMemoCheck"_s, u"searchCategoryCheck"_s}) {
        auto* check = find<QCheckBox>(name);
        QVERIFY(check->isChecked());
        QTest::mouseClick(check, Qt::LeftButton);
    }
    // With no field ticked, only the match mode and the separator remain. The summary changes with
    // the click, before the list has been filtered again.
    QCOMPARE(summary(), u"部分 · "_s);
    QTRY_VERIFY(find(u"noWordsText"_s));
    QVERIFY(m_harness->shoot(u"library-options-all-off"_s));
    // Emptying the filter brings all three words back although no field is searched: an empty
    // filter matches without looking at the fields.
    QTest::mouseClick(find<QAbstractButton>(u"clearFilterButton"_s), Qt::LeftButton);
    QTRY_COMPARE(myTitles(), threeTitles);
}

void TestLibraryPage::changingAnOptionSavesItForTheNextScreen() {
    store(threeWords());
    // A flag without a control must come through the save unchanged.
    m_harness->fake.preferences->setValue(optionsKey, u"{\"includeHokujiroWhenSearching\":true}"_s);
    QVERIFY(open());
    QCOMPARE(summary(), u"部分 · ソース言語・ターゲット言語・メモ・カテゴリ"_s);
    expandOptions();
    QTest::mouseClick(find<QCheckBox>(u"searchMemoCheck"_s), Qt::LeftButton);
    QCOMPARE(summary(), u"部分 · ソース言語・ターゲット言語・カテゴリ"_s);
    // Saving is asynchronous, so the write is awaited before the value is read back. The expected
    // 1 stands for the click alone, not for the value seeded above.
    QTRY_COMPARE(m_harness->fake.preferences->writeCount(optionsKey), 1);

    // Reads through the store and not from the raw string, so the test does not depend on how the
    // options are laid out in it.
    const LibrarySearchOptions saved =
        testing::waitFor(m_harness->container().librarySearchPrefsStoreProvider.read().load());
    QVERIFY(!saved.searchMemo());
    QVERIFY(saved.includeHokujiroWhenSearching());

    m_harness->navigator().pop();
    // Waits until the first page is destroyed. The second one shares nothing with it except the
    // container, so what it shows must come from the saved preferences.
    QTRY_VERIFY(!m_page);
    QVERIFY(open());
    QCOMPARE(summary(), u"部分 · ソース言語・ターゲット言語・カテゴリ"_s);
    QVERIFY(!find<QCheckBox>(u"searchMemoCheck"_s)->isChecked());
    // The memo no longer matches: only the word found by its source term is left.
    type(u"rice"_s);
    QTRY_COMPARE(myTitles(), QStringList({u"Rice ／ 米饭"_s}));
}

void TestLibraryPage::aFailedSaveKeepsTheOptionsInForceAndSaysSo() {
    store(threeWords());
    // The predicate fails writes of the options only, and word writes still succeed. It has to
    // follow store(), which creates the harness.
    m_harness->fake.preferences->failWrites = [](const QString& key) { return key == optionsKey; };
    QVERIFY(open());
    type(u"rice"_s);
    QTRY_COMPARE(myTitles().size(), 2);
    expandOptions();
    QTest::mouseClick(find<QCheckBox>(u"searchMemoCheck"_s), Qt::LeftButton);
    QTRY_COMPARE(snackbarMessage(), u"検索オプションを保存できませんでした"_s);
    QVERIFY(!m_harness->fake.preferences->value(optionsKey));
    QCOMPARE(summary(), u"部分 · ソース言語・ターゲット言語・カテゴリ"_s);
    // The first word matched through its memo alone. Its disappearance shows that the list is
    // filtered with the new options although they were never stored.
    QTRY_COMPARE(myTitles(), QStringList({u"Rice ／ 米饭"_s}));
}

void TestLibraryPage::theOptionsPanelStaysOpenAcrossRefreshes() {
    store(threeWords());
    QVERIFY(open());
    expandOptions();
    QVERIFY(m_harness->shoot(u"library-options-open"_s));
    QTest::mouseClick(find<QAbstractButton>(u"reloadButton"_s), Qt::LeftButton);
    QTRY_VERIFY(loaded());
    QVERIFY(find<kit::ExpandablePanel>(u"searchOptionsSection"_s)->isExpanded());

    QTest::mouseClick(find(u"myWordRows"_s)->findChild<QAbstractButton*>(u"libraryEntryRow"_s), Qt::LeftButton);
    QTRY_COMPARE(m_harness->navigator().depth(), 3);
    m_harness->navigator().pop();
    // The test for the top page is needed because loaded() is already true while the detail page
    // covers this one.
    QTRY_VERIFY(m_harness->navigator().top() == m_page && loaded());
    QVERIFY(find<kit::ExpandablePanel>(u"searchOptionsSection"_s)->isExpanded());
    QVERIFY(find(u"librarySearchOptionsPanel"_s)->isVisible());
}

void TestLibraryPage::backFromAWordTheFocusIsOnItsRowAgain() {
    store(threeWords());
    QVERIFY(open());
    m_harness->window().activateWindow();
    // QApplication::focusWidget() is null while the window is inactive, so the keys below would
    // have no target without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    auto* filter = find<QLineEdit>(u"filterField"_s);
    filter->setFocus(Qt::TabFocusReason);
    QTest::keyClick(filter, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The first Down goes from the filter to the first row, the second to the next one. The id is
    // kept and not the widget, because the reload replaces the rows.
    const QString opened = QApplication::focusWidget()->property("entryId").toString();
    QVERIFY(!opened.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(m_harness->navigator().top()->objectName(), u"entryDetailPage"_s);
    QTRY_VERIFY(m_harness->navigator().top()->findChild<QLabel*>(u"lang1Text"_s));
    // Changed while the detail screen is up, as its edit would: the list comes back with new rows.
    auto& words = m_harness->container().userRepositoryProvider.read();
    const std::optional<DictionaryEntry> entry = testing::waitFor(words.getById(opened));
    QVERIFY(entry);
    // Only the source term changes. The id stays the same, so this updates the stored word and the
    // row can be recognised again.
    testing::waitFor(words.upsert(entry->copyWith({.lang1 = entry->lang1() + u"（改）"_s})));

    // A key click needs a widget to go to, so the window stands in when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &m_harness->window(), Qt::Key_Escape);
    QTRY_COMPARE(m_harness->navigator().top(), m_page.data());
    // Only once the list has been read again: until then the old row still holds the focus.
    QTRY_VERIFY(loaded() && myTitles().contains(entry->lang1() + u"（改） ／ "_s + entry->lang2()));
    // Gives events queued while the rows were rebuilt a chance to run before the focus is
    // examined.
    QCoreApplication::processEvents();
    QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->property("entryId").toString() == opened &&
            QApplication::focusWidget()->isVisible());
}

void TestLibraryPage::aRowOpensItsDetailAndTheListIsReadAgainOnReturn() {
    store(threeWords());
    QVERIFY(open());
    const QList<QAbstractButton*> rows =
        find(u"myWordRows"_s)->findChildren<QAbstractButton*>(u"libraryEntryRow"_s, Qt::FindDirectChildrenOnly);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QTRY_COMPARE(m_harness->navigator().top()->objectName(), u"entryDetailPage"_s);
    QWidget* detail = m_harness->navigator().top();
    QTRY_VERIFY(detail->findChild<QLabel*>(u"lang1Text"_s));
    QCOMPARE(detail->findChild<QLabel*>(u"lang1Text"_s)->text(), u"Rice"_s);

    // Changed while the detail screen is up, as its edit would.
    store({word(u"u2"_s, u"Rice bowl"_s, u"米饭"_s, QString(), {}, EntrySourceType::userSheet)});
    QTest::mouseClick(detail->findChild<QAbstractButton*>(u"topBarBack"_s), Qt::LeftButton);
    // The titles are looked up afresh, since the row pointers from before the click do not survive
    // the reload. The edited word keeps its second place: an upsert does not move it to the end.
    QTRY_COMPARE(myTitles(), QStringList({u"炊飯器 ／ 电饭锅"_s, u"Rice bowl ／ 米饭"_s, u"旅券 ／ 护照"_s}));
}

void TestLibraryPage::aLongListGrowsAsItScrollsAndTheReferenceSectionComesLast() {
    DictionaryEntryList many;
    for (int i = 0; i < 400; ++i)
        many.append(word(u"w%1"_s.arg(i), u"word %1"_s.arg(i), u"词 %1"_s.arg(i), QString(), {}));
    store(many);
    m_harness->fake.preferences->setValue(optionsKey, u"{\"includeHokujiroWhenSearching\":true}"_s);
    QVERIFY(open(QSize(800, 600)));
    type(u"word"_s);
    // The search for the typed text has run once a reference section exists.
    QTRY_VERIFY(find(u"referenceSection"_s));
    // The header counts all matches, although the next check finds fewer rows than that.
    QCOMPARE(countOf(u"myWordsHeader"_s), u"400 件"_s);
    QVERIFY(myTitles().size() < 400);
    // The section already exists but stays hidden until the last user row has been made, or it
    // would appear in the middle of the list.
    QVERIFY(!find(u"referenceSection"_s)->isVisible());

    QScrollBar* bar = find<QScrollArea>(u"libraryScroll"_s)->verticalScrollBar();
    // Each poll jumps to the current end, which lets the page add rows and so moves the end
    // further down. The event loop runs between polls, and this repeats until all 400 rows exist.
    QTRY_VERIFY([&] {
        bar->setValue(bar->maximum());
        return myTitles().size() == 400;
    }());
    QCOMPARE(myTitles().first(), u"word 0 ／ 词 0"_s);
    QCOMPARE(myTitles().last(), u"word 399 ／ 词 399"_s);
    QTRY_VERIFY(find(u"referenceSection"_s)->isVisible());
    QCOMPARE(referenceTitles(), QStringList({u"word ／ word(北辞郎候補)"_s}));
}

void TestLibraryPage::aFailedLoadShowsTheErrorAndRetryReadsAgain() {
    // A window of its own, since its preferences are not the harness's.
    kit::applyAppTheme(*qApp);
    kit::setAnimationsEnabled(false);
    FakePlatform fake;
    auto unreadable = std::make_unique<UnreadablePreferences>();
    // Taken before the pointer is moved away. The container owns the store from then on, so this
    // pointer is good for as long as the container lives.
    UnreadablePreferences* prefs = unreadable.get();
    prefs->values.insert(u"user_dictionary_v1"_s, u"[]"_s);
    fake.platform.preferences = std::move(unreadable);
    AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
    // Locals are destroyed in reverse order. Declared between the container and the window, the
    // task outlives the window and both are gone before the container that the page uses.
    std::optional<QCoro::Task<QVariant>> closed;
    QMainWindow window;
    auto* stack = new QStackedWidget;
    auto* navigator = new Navigator(*stack, &window);
    window.setCentralWidget(stack);
    window.resize(1100, 760);
    window.show();
    navigator->setHome(new QWidget);
    m_page = new LibraryPage(container);
    closed.emplace(navigator->push(m_page));

    QTRY_VERIFY(find(u"errorView"_s)->isVisible());
    QVERIFY(!find(u"listView"_s)->isVisible());
    QCOMPARE(find<QLabel>(u"errorTitle"_s)->text(), u"読み込みに失敗しました"_s);
    // This is the message of the exception thrown by UnreadablePreferences, shown unchanged.
    QCOMPARE(find<QLabel>(u"errorText"_s)->text(), u"設定を読み込めませんでした"_s);
    QVERIFY(find<QLabel>(u"errorText"_s)->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Options that could not be read leave the defaults, without a word about it.
    QCOMPARE(summary(), u"部分 · ソース言語・ターゲット言語・メモ・カテゴリ"_s);
    QVERIFY(!kit::Snackbar::find(m_page) || !kit::Snackbar::find(m_page)->isShowingMessage());
    QVERIFY(shots::save(window, u"library-error"_s));

    prefs->values.insert(u"user_dictionary_v1"_s, u"[]"_s);
    // Has to be cleared before the click, because the retry reads the preferences again and would
    // meet the same error.
    prefs->failReads = false;
    auto* retry = find<QAbstractButton>(u"retryButton"_s);
    QCOMPARE(retry->text(), u"再試行"_s);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(find(u"listView"_s)->isVisible());
    QVERIFY(!find(u"errorView"_s)->isVisible());
    // An empty word list is a successful load: the list view appears with a count of zero, not the
    // error view.
    QCOMPARE(countOf(u"myWordsHeader"_s), u"0 件"_s);
    QVERIFY(find(u"noWordsText"_s));
}

void TestLibraryPage::closingWhileLoadingEndsQuietly() {
    store(threeWords());
    m_harness->setHome(new QWidget);
    m_page = new LibraryPage(m_harness->container());
    m_closed.emplace(m_harness->navigator().push(m_page));
    // Starts the debounce while the first load is still pending. The pop follows directly, so both
    // are under way when the page goes.
    type(u"rice"_s);
    m_harness->navigator().pop();
    QTRY_VERIFY(!m_page);
    // The options load, the refresh and the pending debounce all end without the screen.
    QVERIFY(testing::waitUntil([] { return false; }, 400) == false);
    QCOMPARE(m_harness->navigator().depth(), 1);
}

void TestLibraryPage::fitsTheWindow_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("the default window") << QSize(1100, 760);
    QTest::newRow("a small window") << QSize(800, 600);
    QTest::newRow("a narrow window") << QSize(360, 640);
}

void TestLibraryPage::fitsTheWindow() {
    QFETCH(QSize, windowSize);
    DictionaryEntryList entries = threeWords();
    // Appended last, so rows.last() is the long word and rows.first() an ordinary one to compare
    // it with.
    entries.append(word(u"u4"_s, u"とても長い見出し語がここに入って一行に収まらないときの表示を確かめるための語"_s,
                        u"这是一个非常长的目标语言词条用来检查省略号是否正确显示在行尾"_s,
                        u"メモが長いときは二行までで切られ、残りは省略記号になります。"
                        u"ここから先は三行目以降に続く文章で、表示されてはいけません。"
                        u"さらに続く文章、まだまだ続く文章、もっと続く文章。"
                        u"窓が広くても二行に収まらない長さにするため、同じような文をもう少し足しておきます。"
                        u"ここまで来ればどの窓でも三行目に届きます。"_s,
                        {}));
    store(entries);
    QVERIFY(open(windowSize));
    expandOptions();
    const QString size = u"%1x%2"_s.arg(windowSize.width()).arg(windowSize.height());
    QVERIFY(m_harness->shoot(u"library-fits-"_s + size));

    const QScrollArea* scroll = find<QScrollArea>(u"libraryScroll"_s);
    const int viewport = scroll->viewport()->width();
    const QWidget* field = find(u"filterField"_s);
    const QList<QAbstractButton*> rows =
        find(u"myWordRows"_s)->findChildren<QAbstractButton*>(u"libraryEntryRow"_s, Qt::FindDirectChildrenOnly);
    QCOMPARE(rows.size(), 4);
    // The cast gives both elements the same type, without which the braced list could not be
    // deduced.
    for (const QWidget* widget : {field, static_cast<const QWidget*>(rows.last())}) {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
        QVERIFY(shown.left() >= 0);
        QVERIFY(shown.right() < viewport);
        QVERIFY(shown.width() <= 760);
        // Centred in the window.
        QVERIFY(qAbs(shown.left() - (viewport - 1 - shown.right())) <= 2);
    }
    // The long memo takes two lines and no more: the row is taller than a one-line row, within the dense range.
    QVERIFY(rows.last()->height() > rows.first()->height());
    QVERIFY(rows.last()->height() <= 72);
}

// A selectedRow of -1 means that no row is marked, and an openedRow of -1 that the library stays
// on top. Where a row is opened, the test checks the detail page and returns, so the other
// expectations of that line are not compared.
void TestLibraryPage::theKeysMoveThroughTheList_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("selectedText");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<int>("openedRow");
    // The filter holds "word" and the focus is elsewhere when the keys start; 100 words match, then one
    // reference entry.
    const QString text = u"word"_s;
    QTest::newRow("Ctrl+F focuses the filter and selects its text")
        << QStringList{u"Ctrl+F"_s} << u"filter"_s << text << -1 << -1;
    QTest::newRow("down in the filter selects the first row")
        << QStringList{u"Ctrl+F"_s, u"Down"_s} << u"row 0"_s << QString() << 0 << -1;
    QTest::newRow("down and up move through the rows")
        << QStringList{u"Ctrl+F"_s, u"Down"_s, u"Down"_s, u"Down"_s, u"Up"_s} << u"row 1"_s << QString() << 1 << -1;
    QTest::newRow("up from the first row returns to the filter")
        << QStringList{u"Ctrl+F"_s, u"Down"_s, u"Up"_s} << u"filter"_s << QString() << -1 << -1;
    QStringList farDown{u"Ctrl+F"_s};
    // The first Down reaches row 0, so 101 of them end on row 100. Rows 0 to 99 are the words,
    // which makes row 100 the reference entry.
    for (int i = 0; i < 101; ++i) farDown.append(u"Down"_s);
    QTest::newRow("down goes past the rows made so far into the reference section")
        << farDown << u"row 100"_s << QString() << 100 << -1;
    QTest::newRow("enter in the filter opens the first row")
        << QStringList{u"Ctrl+F"_s, u"Return"_s} << u"other"_s << QString() << -1 << 0;
    // "Enter" is the keypad key and "Return" the main one. They have different key codes, and
    // between them these two cases cover both.
    QTest::newRow("enter on a row opens it")
        << QStringList{u"Ctrl+F"_s, u"Down"_s, u"Down"_s, u"Enter"_s} << u"other"_s << QString() << 1 << 1;
}

void TestLibraryPage::theKeysMoveThroughTheList() {
    QFETCH(QStringList, keys);
    QFETCH(QString, focus);
    QFETCH(QString, selectedText);
    QFETCH(int, selectedRow);
    QFETCH(int, openedRow);
    DictionaryEntryList many;
    for (int i = 0; i < 100; ++i)
        many.append(word(u"w%1"_s.arg(i), u"word %1"_s.arg(i), u"词 %1"_s.arg(i), QString(), {}));
    store(many);
    m_harness->fake.preferences->setValue(optionsKey, u"{\"includeHokujiroWhenSearching\":true}"_s);
    QVERIFY(open(QSize(800, 600)));
    m_harness->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    type(u"word"_s);
    // All 100 words match, so the titles cannot tell whether the filter has run. Waiting for the
    // section keeps a late refresh from replacing rows while the keys are sent.
    QTRY_VERIFY(find(u"referenceSection"_s));
    auto* filter = find<QLineEdit>(u"filterField"_s);
    // Takes the focus away from the filter, where type() left it, so that Ctrl+F has something to
    // do.
    m_page->setFocus();

    for (const QString& key : keys) {
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        // Looked up again for each key, since the previous one may have moved the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &m_harness->window();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }

    // Collected after the keys have been sent, because moving down can add rows.
    QList<QAbstractButton*> rows =
        find(u"myWordRows"_s)->findChildren<QAbstractButton*>(u"libraryEntryRow"_s, Qt::FindDirectChildrenOnly);
    if (find(u"referenceSection"_s)->isVisible())
        rows.append(find(u"referenceSection"_s)
                        ->findChildren<QAbstractButton*>(u"libraryEntryRow"_s, Qt::FindDirectChildrenOnly));
    // Sorts by position on the page, so that an index means the place a user sees and the
    // reference entry comes after the words.
    std::stable_sort(rows.begin(), rows.end(), [this](QWidget* a, QWidget* b) {
        return a->mapTo(m_page, QPoint()).y() < b->mapTo(m_page, QPoint()).y();
    });
    // Gives -1 when nothing has the focus or when it is on a widget that is not one of these rows.
    // Unless that widget is the filter, the place then reads "other".
    const qsizetype focused = rows.indexOf(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    const QString place = QApplication::focusWidget() == filter ? u"filter"_s
                          : focused >= 0                        ? u"row %1"_s.arg(focused)
                                                                : u"other"_s;
    if (openedRow >= 0) {
        QTRY_COMPARE(m_harness->navigator().top()->objectName(), u"entryDetailPage"_s);
        QTRY_VERIFY(m_harness->navigator().top()->findChild<QLabel*>(u"lang1Text"_s));
        QCOMPARE(m_harness->navigator().top()->findChild<QLabel*>(u"lang1Text"_s)->text(), u"word %1"_s.arg(openedRow));
        return;
    }
    QCOMPARE(m_harness->navigator().top(), m_page.data());
    QCOMPARE(place, focus);
    QCOMPARE(filter->selectedText(), selectedText);
    // Gathers every marked row, so a mark left behind on an earlier row fails the comparison as
    // well.
    QList<int> marked;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i]->property("selected").toBool()) marked.append(int(i));
    QCOMPARE(marked, selectedRow >= 0 ? QList<int>{selectedRow} : QList<int>{});
    if (selectedRow >= 0) {
        const QWidget* viewport = find<QScrollArea>(u"libraryScroll"_s)->viewport();
        QAbstractButton* row = rows[selectedRow];
        // The whole row has to lie inside the viewport, not just a part of it. Polled, since
        // scrolling may take effect after the key press.
        QTRY_VERIFY(viewport->rect().contains(QRect(row->mapTo(viewport, QPoint()), row->size())));
    }
}

QTEST_MAIN(TestLibraryPage)
#include "tst_LibraryPage.moc"
