/*
 * Drives the search history page inside a window built on in-memory fakes, and checks what it
 * shows, stores and returns. Most tests seed the two histories through their providers, call
 * open() to push the page onto the navigator, act with simulated mouse or key input, then compare
 * the visible rows with timeline() and the stored JSON. The harness, the page pointer and the
 * pending result of the push are shared by the helpers and torn down after each test. Seeding
 * usually comes before open(), and the window size must be chosen before anything else touches the
 * harness.
 */
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/SearchHistoryPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/RegisterWordDialog.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Store keys under which the tests seed, read and count writes of the two histories. They must
// match the keys the histories themselves write to, or the write counts and stored values compared
// below mean nothing.
const QString keywordKey = u"search_history_v1"_s;
const QString answerKey = u"ai_history_v1"_s;

// The year is fixed at 2025, and the arguments run month first: at(1, 5, 10, 5) is shown on a card
// as "1/5 10:05". The result is dereferenced without a check, so pass only fields that form a real
// date and time.
LocalDateTime at(int month, int day, int hour, int minute) {
    return *LocalDateTime::fromFields(2025, month, day, hour, minute);
}

AiHistoryEntry answer(const QString& id, const QString& word, const QString& response, LocalDateTime createdAt) {
    return AiHistoryEntry(id, word, response, createdAt);
}

// An answer long enough to need far more than eight lines in any window.
QString longAnswer() {
    QString text = u"「锅」は中国語で「鍋」を意味します。\n\n"_s;
    // The heading, a blank line, these twelve examples and the closing sentence make 15 lines
    // before any wrapping, and each example alone has more than 30 characters. The text is
    // therefore past both the eight-line cut and the 150-character limit.
    for (int i = 1; i <= 12; ++i)
        text += u"%1. 例文：我们今天晚上用这个锅做火锅吧。今晩はこの鍋で火鍋を作りましょう。\n"_s.arg(i);
    return text + u"以上が主な使い方です。"_s;
}

}  // namespace

// One instance runs every test, so the members below carry over from one test to the next unless
// cleanup() resets them. The _data slots supply the rows for the test of the same name.
class TestSearchHistoryPage : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test and points the standard paths at test locations, so that
    // files resolved through them do not land among the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void emptyHistoriesShowTheEmptyTextAndNoDeleteMenu();
    void followsBothHistoriesWhileShown();
    void listsKeywordsAndAnswersNewestFirst();
    void aKeywordRowShowsItsTermsCountAndTime();
    void choosingAKeywordClosesTheScreenWithIt_data();
    void choosingAKeywordClosesTheScreenWithIt();
    void theBackButtonClosesWithNothing();
    void aRowsDeleteButtonRemovesJustThatRecord_data();
    void aRowsDeleteButtonRemovesJustThatRecord();
    void clearingAsksFirst_data();
    void clearingAsksFirst();
    void aClearConfirmedAfterTheScreenClosedChangesNothing();
    void showMoreAppearsOnlyPastTheLimitWhileCollapsed_data();
    void showMoreAppearsOnlyPastTheLimitWhileCollapsed();
    void aLongAnswerShowsEightLinesUntilExpanded();
    void anExpandedCardStaysExpandedWhenTheListChanges();
    void copyingPutsTheAnswerOnTheClipboard();
    void registeringTheWordStoresItWithTheAnswerAsMemo_data();
    void registeringTheWordStoresItWithTheAnswerAsMemo();
    void fitsTheWindow_data();
    void fitsTheWindow();

private:
    // Creates the window on first use and returns the same one afterwards. The size counts only on
    // the call that creates it.
    ScreenHarness& harness(QSize windowSize = QSize(1100, 760));
    void recordKeyword(const QString& query, qint64 resultCount, const QStringList& topLang1s, LocalDateTime when);
    void addAnswer(const AiHistoryEntry& entry);
    void open();
    // Both lookups search below the page, not the window, and yield null or an empty list once the
    // page has been deleted. Dialogs are looked up from the window instead.
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }
    template <typename T = QWidget>
    QList<T*> findAll(const QString& objectName) const {
        return m_page ? m_page->findChildren<T*>(objectName) : QList<T*>{};
    }
    void click(QWidget* widget);
    // "k:<query>" for keyword rows and "a:<word>" for AI cards, top to bottom.
    QStringList timeline() const;
    QWidget* answerCard(const QString& word) const;
    QWidget* keywordRow(const QString& query) const;
    void chooseClearMode(const QString& actionName);
    QDialog* confirmDialog() const;
    QString snackbarMessage() const;

    // Owns the window, the navigator, the container and the fakes. It is built lazily, and
    // cleanup() destroys it so that each test or data row starts with empty stores.
    std::unique_ptr<ScreenHarness> m_harness;
    // Becomes null by itself when the page is deleted, which lets a test wait for the page to be
    // gone.
    QPointer<SearchHistoryPage> m_page;
    // The pending push, which finishes with the value the page closes with. A test that needs this
    // value moves the task out and waits on it, which can be done once per open().
    std::optional<QCoro::Task<QVariant>> m_closed;
};

void TestSearchHistoryPage::cleanup() {
    // The window goes first: the navigator then completes the awaited push.
    m_harness.reset();
    // Lets the events queued by the teardown run while the task still exists, so the awaiting side
    // can finish before the task is destroyed on the next line.
    QCoreApplication::processEvents();
    m_closed.reset();
}

ScreenHarness& TestSearchHistoryPage::harness(QSize windowSize) {
    // A later call with another size is ignored, because seeding through recordKeyword() or
    // addAnswer() already creates the harness with the default size.
    if (!m_harness) m_harness = std::make_unique<ScreenHarness>(windowSize);
    return *m_harness;
}

void TestSearchHistoryPage::recordKeyword(const QString& query, qint64 resultCount, const QStringList& topLang1s,
                                          LocalDateTime when) {
    // record() takes no time argument, so the fake clock is set first to give the record its time.
    // The clock stays there afterwards; a test that depends on a later "now" has to set it again.
    harness().fake.clock->set(when.toMicrosecondsSinceEpoch());
    testing::waitFor(harness().container().searchHistoryProvider.read().record(query, resultCount, topLang1s));
}

void TestSearchHistoryPage::addAnswer(const AiHistoryEntry& entry) {
    // Answers carry their own creation time, so unlike keywords they leave the clock alone.
    // Waiting here means the add has finished before the test goes on.
    testing::waitFor(harness().container().aiHistoryProvider.read().add(entry));
}

void TestSearchHistoryPage::open() {
    // The page is pushed on top of a blank home widget, so the navigator has somewhere to return
    // to. That is why a closed page leaves a depth of 1.
    harness().setHome(new QWidget);
    m_page = new SearchHistoryPage(harness().container());
    // The push is stored rather than awaited, since it completes only when the page closes and
    // waiting here would block the test.
    m_closed.emplace(harness().navigator().push(m_page));
    QCoreApplication::processEvents();
}

void TestSearchHistoryPage::click(QWidget* widget) {
    // A failed check in a helper returns from the helper only. The test is marked as failed, but
    // its next statements still run.
    QVERIFY(widget);
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
    // A real mouse event at the centre of the widget is used instead of calling click(), so the
    // test goes through the same event handling as a user's press, also for rows and texts that
    // are not buttons.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QStringList TestSearchHistoryPage::timeline() const {
    QList<QPair<int, QString>> placed;
    // Positions are mapped to the page so that rows and cards nested in different parents can be
    // compared by one y value.
    for (QWidget* row : findAll(u"historyKeywordRow"_s))
        placed.append({row->mapTo(m_page, QPoint()).y(), u"k:"_s + row->accessibleName()});
    for (QWidget* card : findAll(u"historyAnswerCard"_s))
        placed.append({card->mapTo(m_page, QPoint()).y(), u"a:"_s + card->accessibleName()});
    // Pairs sort by y first, so the order comes from where the widgets really are and not from the
    // order in which they were created. Equal y values fall back to the label.
    std::sort(placed.begin(), placed.end());
    QStringList names;
    for (const auto& [y, name] : placed) names.append(name);
    return names;
}

QWidget* TestSearchHistoryPage::answerCard(const QString& word) const {
    // Returns the first match in child order, so it identifies a card only while the word is
    // unique. The test with two cards for one word picks by position instead.
    for (QWidget* card : findAll(u"historyAnswerCard"_s))
        if (card->accessibleName() == word) return card;
    return nullptr;
}

QWidget* TestSearchHistoryPage::keywordRow(const QString& query) const {
    for (QWidget* row : findAll(u"historyKeywordRow"_s))
        if (row->accessibleName() == query) return row;
    return nullptr;
}

void TestSearchHistoryPage::chooseClearMode(const QString& actionName) {
    click(find(u"clearHistoryButton"_s));
    auto* menu = find<QMenu>(u"clearHistoryMenu"_s);
    QVERIFY(menu);
    // The geometry of an action is useful only once the menu has been laid out, so the click below
    // waits until the menu is on screen.
    QTRY_VERIFY(menu->isVisible());
    auto* action = menu->findChild<QAction*>(actionName);
    QVERIFY2(action, qPrintable(actionName));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_VERIFY(!menu->isVisible());
}

QDialog* TestSearchHistoryPage::confirmDialog() const {
    // Searches from the window so that a dialog can still be found after the page has gone. It
    // needs an existing harness, so call it after open() or after seeding.
    return m_harness->window().findChild<QDialog*>(u"confirmDialog"_s);
}

QString TestSearchHistoryPage::snackbarMessage() const {
    const kit::Snackbar* snackbar = kit::Snackbar::find(&m_harness->window());
    // A snackbar that exists but is not showing counts as no message, so an empty string covers
    // both cases.
    return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
}

void TestSearchHistoryPage::emptyHistoriesShowTheEmptyTextAndNoDeleteMenu() {
    open();
    auto* empty = find<QLabel>(u"emptyHistoryText"_s);
    QVERIFY(empty);
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(empty->text(), u"履歴はありません"_s);
    // Compares with the theme's colour role rather than a literal colour, so a change of palette
    // in the theme does not break the test.
    QCOMPARE(empty->palette().color(QPalette::WindowText), kit::buildAppTheme().onSurfaceVariant);
    QVERIFY(!find(u"clearHistoryButton"_s)->isVisible());
    QCOMPARE(find<QLabel>(u"topBarTitle"_s)->text(), u"検索履歴"_s);
    QVERIFY(timeline().isEmpty());
    QVERIFY(m_harness->shoot(u"history-empty-1100x760"_s));
}

void TestSearchHistoryPage::followsBothHistoriesWhileShown() {
    open();
    QTRY_VERIFY(find(u"emptyHistoryText"_s)->isVisible());

    // Both histories change after the page is open, so the rows can appear only if the page
    // listens to them. The answer alone must already hide the empty text and bring up the delete
    // button.
    addAnswer(answer(u"1"_s, u"锅"_s, u"鍋のことです。"_s, at(3, 7, 9, 0)));
    QTRY_COMPARE(timeline(), QStringList{u"a:锅"_s});
    QVERIFY(!find(u"emptyHistoryText"_s)->isVisible());
    QVERIFY(find(u"clearHistoryButton"_s)->isVisible());

    recordKeyword(u"炊飯器"_s, 1, {u"炊飯器"_s}, at(3, 7, 9, 30));
    // The keyword is from 9:30 and the answer from 9:00, so the keyword goes above it even though
    // the two come from separate histories.
    QTRY_COMPARE(timeline(), (QStringList{u"k:炊飯器"_s, u"a:锅"_s}));

    testing::waitFor(m_harness->container().aiHistoryProvider.read().remove(u"1"_s));
    testing::waitFor(m_harness->container().searchHistoryProvider.read().remove(u"炊飯器"_s));
    QTRY_VERIFY(find(u"emptyHistoryText"_s)->isVisible());
    QVERIFY(timeline().isEmpty());
    QVERIFY(!find(u"clearHistoryButton"_s)->isVisible());
}

void TestSearchHistoryPage::listsKeywordsAndAnswersNewestFirst() {
    recordKeyword(u"炊飯器"_s, 2, {u"炊飯器"_s}, at(1, 5, 10, 0));
    addAnswer(answer(u"10"_s, u"锅"_s, u"鍋"_s, at(1, 5, 10, 5)));
    // Recorded after the 10:00 keyword but with an earlier time, 9:00. Ordering by insertion would
    // put it above that keyword; the expected list has it below, so the recorded time decides.
    recordKeyword(u"鍋"_s, 1, {u"鍋"_s}, at(1, 5, 9, 0));
    // One minute before midnight on the previous day: a late clock time on an earlier date still
    // sorts last, so the date has to take part in the comparison.
    addAnswer(answer(u"11"_s, u"热水器"_s, u"湯沸かし器"_s, at(1, 4, 23, 59)));
    recordKeyword(u"電気ポット"_s, 0, {}, at(1, 6, 8, 0));
    open();
    QTRY_COMPARE(timeline(), (QStringList{u"k:電気ポット"_s, u"a:锅"_s, u"k:炊飯器"_s, u"k:鍋"_s, u"a:热水器"_s}));
    QCOMPARE(answerCard(u"锅"_s)->findChild<QLabel*>(u"historyAnswerTime"_s)->text(), u"1/5 10:05"_s);
    QVERIFY(m_harness->shoot(u"history-list-1100x760"_s));
}

void TestSearchHistoryPage::aKeywordRowShowsItsTermsCountAndTime() {
    recordKeyword(u"炊飯器"_s, 3, {u"炊飯器"_s, u"電気炊飯器"_s, u"炊飯"_s}, at(1, 5, 9, 7));
    recordKeyword(u"zzz"_s, 0, {}, at(1, 5, 9, 8));
    open();
    QWidget* row = keywordRow(u"炊飯器"_s);
    QVERIFY(row);
    QCOMPARE(row->findChild<QLabel*>(u"historyKeywordQuery"_s)->text(), u"炊飯器"_s);
    QCOMPARE(row->findChild<QLabel*>(u"historyKeywordTerms"_s)->text(), u"炊飯器、電気炊飯器、炊飯"_s);
    // The detail line joins the count and the time with two spaces. Month and day have no leading
    // zero while hour and minute do: 5 January, 9:07 becomes "1/5 09:07".
    QCOMPARE(row->findChild<QLabel*>(u"historyKeywordDetail"_s)->text(), u"3件  1/5 09:07"_s);
    auto* remove = row->findChild<QAbstractButton*>(u"removeKeyword"_s);
    QCOMPARE(remove->toolTip(), u"削除"_s);
    QCOMPARE(remove->accessibleName(), u"炊飯器を削除"_s);

    // Without result terms there is no second line.
    QWidget* bare = keywordRow(u"zzz"_s);
    QVERIFY(bare);
    // The label must be absent, not just empty, so a row without terms takes no space for them.
    QVERIFY(!bare->findChild<QLabel*>(u"historyKeywordTerms"_s));
    QCOMPARE(bare->findChild<QLabel*>(u"historyKeywordDetail"_s)->text(), u"0件  1/5 09:08"_s);
}

void TestSearchHistoryPage::choosingAKeywordClosesTheScreenWithIt_data() {
    // Zero selects the mouse click; other values are passed on as the Qt key to press.
    QTest::addColumn<int>("key");
    QTest::newRow("a click on the row") << 0;
    QTest::newRow("the Return key on the focused row") << int(Qt::Key_Return);
    QTest::newRow("the Space key on the focused row") << int(Qt::Key_Space);
}

void TestSearchHistoryPage::choosingAKeywordClosesTheScreenWithIt() {
    QFETCH(int, key);
    recordKeyword(u"炊飯器"_s, 2, {u"炊飯器"_s}, at(1, 5, 10, 0));
    recordKeyword(u"鍋"_s, 1, {u"鍋"_s}, at(1, 5, 11, 0));
    // Taken after seeding, so the two records just made are part of the baseline and only a write
    // caused by choosing would raise the count.
    const int writes = harness().fake.preferences->writeCount(keywordKey);
    open();
    QWidget* row = keywordRow(u"炊飯器"_s);
    QVERIFY(row);
    if (key == 0) {
        click(row);
    } else {
        row->setFocus();
        QTest::keyClick(row, Qt::Key(key));
    }
    // Waiting on the task also waits for the page to close. The optional still holds the
    // moved-from task until cleanup() clears it, so it must not be awaited again.
    const QVariant result = testing::waitFor(std::move(*m_closed));
    QCOMPARE(result.toString(), u"炊飯器"_s);
    QCOMPARE(m_harness->navigator().depth(), 1);
    // Choosing is not searching: the history is left as it was.
    QCOMPARE(m_harness->fake.preferences->writeCount(keywordKey), writes);
    // Recording the chosen keyword again would be visible as a write or as a changed entry, so the
    // store and the state held in memory are both checked.
    QCOMPARE(m_harness->container().searchHistoryProvider.read().state().size(), 2);
}

void TestSearchHistoryPage::theBackButtonClosesWithNothing() {
    recordKeyword(u"炊飯器"_s, 2, {u"炊飯器"_s}, at(1, 5, 10, 0));
    open();
    click(find(u"topBarBack"_s));
    // An invalid QVariant means closed without a choice, which the caller can tell apart from a
    // chosen keyword.
    QVERIFY(!testing::waitFor(std::move(*m_closed)).isValid());
    QCOMPARE(m_harness->navigator().depth(), 1);
}

void TestSearchHistoryPage::aRowsDeleteButtonRemovesJustThatRecord_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("left");
    // An empty string here means the row does not check that store. Each row gives the exact JSON
    // expected in the history it deletes from.
    QTest::addColumn<QString>("keywordsStored");
    QTest::addColumn<QString>("answersStored");
    // Apple and apple are recorded as one keyword, so the fixture stores them side by side directly.
    QTest::newRow("a keyword row removes only the record of exactly that query")
        << u"k:apple"_s << QStringList{u"a:锅"_s, u"k:Apple"_s, u"a:锅"_s}
        << uR"([{"query":"Apple","resultCount":1,"topLang1s":[],"searchedAt":"2025-01-05T09:00:00.000"}])"_s
        << QString();
    QTest::newRow("an AI card removes only the record of its id")
        << u"a:second"_s << QStringList{u"k:apple"_s, u"k:Apple"_s, u"a:锅"_s} << QString()
        << uR"([{"id":"1","word":"锅","response":"first","createdAt":"2025-01-05T08:00:00.000"}])"_s;
}

void TestSearchHistoryPage::aRowsDeleteButtonRemovesJustThatRecord() {
    QFETCH(QString, row);
    QFETCH(QStringList, left);
    QFETCH(QString, keywordsStored);
    QFETCH(QString, answersStored);
    // Both lists are in the store before the page is opened, already in newest-first order. The
    // times interleave as 10:00, 9:30, 9:00 and 8:00, which gives the alternating timeline
    // expected below.
    harness().fake.preferences->setValue(
        keywordKey,
        uR"([{"query":"apple","resultCount":2,"topLang1s":["apple"],"searchedAt":"2025-01-05T10:00:00.000"},)"
        uR"({"query":"Apple","resultCount":1,"topLang1s":[],"searchedAt":"2025-01-05T09:00:00.000"}])"_s);
    harness().fake.preferences->setValue(
        answerKey,
        uR"([{"id":"2","word":"锅","response":"second","createdAt":"2025-01-05T09:30:00.000"},)"
        uR"({"id":"1","word":"锅","response":"first","createdAt":"2025-01-05T08:00:00.000"}])"_s);
    open();
    QTRY_COMPARE(timeline(), (QStringList{u"k:apple"_s, u"a:锅"_s, u"k:Apple"_s, u"a:锅"_s}));

    if (row.startsWith(u"k:"_s)) {
        // mid(2) drops the "k:" prefix, so "k:apple" looks up the row named "apple".
        click(keywordRow(row.mid(2))->findChild<QWidget*>(u"removeKeyword"_s));
    } else {
        // The two cards share a word; the newer one is first.
        QWidget* card = findAll(u"historyAnswerCard"_s).value(0);
        // Child order is not relied on: the card with the smallest y is the newest one. The
        // description check that follows confirms it is the answer "second" before anything is
        // deleted.
        for (QWidget* c : findAll(u"historyAnswerCard"_s))
            if (c->mapTo(m_page, QPoint()).y() < card->mapTo(m_page, QPoint()).y()) card = c;
        QCOMPARE(card->findChild<QWidget*>(u"aiResponse"_s)->accessibleDescription(), u"second"_s);
        auto* remove = card->findChild<QAbstractButton*>(u"removeAnswer"_s);
        QCOMPARE(remove->toolTip(), u"削除"_s);
        click(remove);
    }
    // No confirmation: the record goes at once.
    QVERIFY(!confirmDialog());
    // Two cards share the label "a:锅", so for an answer the timeline shows only that one of them
    // went. The stored JSON compared next shows which id is left.
    QTRY_COMPARE(timeline(), left);
    if (!keywordsStored.isEmpty()) QTRY_COMPARE(m_harness->fake.preferences->value(keywordKey), keywordsStored);
    if (!answersStored.isEmpty()) QTRY_COMPARE(m_harness->fake.preferences->value(answerKey), answersStored);
    // Deleting a row must not close the page.
    QCOMPARE(m_harness->navigator().top(), m_page.data());
}

void TestSearchHistoryPage::clearingAsksFirst_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("left");
    // The answer is from 10:05 and the keyword from 10:00, so the answer comes first.
    const QStringList both{u"a:锅"_s, u"k:炊飯器"_s};
    QTest::newRow("everything, confirmed, empties both histories")
        << u"clearAllHistory"_s << true << u"すべての履歴 を削除"_s << u"すべての履歴 をすべて削除しますか？"_s
        << QStringList{};
    QTest::newRow("keywords only, confirmed, leaves every AI card")
        << u"clearKeywordHistory"_s << true << u"キーワード検索履歴 を削除"_s
        << u"キーワード検索履歴 をすべて削除しますか？"_s << QStringList{u"a:锅"_s};
    QTest::newRow("AI only, confirmed, leaves every keyword")
        << u"clearAiHistory"_s << true << u"AI履歴 を削除"_s << u"AI履歴 をすべて削除しますか？"_s
        << QStringList{u"k:炊飯器"_s};
    QTest::newRow("keywords only, cancelled, changes nothing")
        << u"clearKeywordHistory"_s << false << u"キーワード検索履歴 を削除"_s
        << u"キーワード検索履歴 をすべて削除しますか？"_s << both;
    QTest::newRow("everything, cancelled, changes nothing") << u"clearAllHistory"_s << false << u"すべての履歴 を削除"_s
                                                            << u"すべての履歴 をすべて削除しますか？"_s << both;
}

void TestSearchHistoryPage::clearingAsksFirst() {
    QFETCH(QString, action);
    QFETCH(bool, confirm);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
    recordKeyword(u"炊飯器"_s, 2, {u"炊飯器"_s}, at(1, 5, 10, 0));
    addAnswer(answer(u"1"_s, u"锅"_s, u"鍋のことです。"_s, at(1, 5, 10, 5)));
    // Write counts are taken after seeding and before the page opens, so a write made merely by
    // opening it would also show up as a difference.
    const int keywordWrites = harness().fake.preferences->writeCount(keywordKey);
    const int answerWrites = harness().fake.preferences->writeCount(answerKey);
    open();

    auto* menu = find<QMenu>(u"clearHistoryMenu"_s);
    QStringList items;
    for (const QAction* item : menu->actions()) items.append(item->text());
    QCOMPARE(items, (QStringList{u"すべて削除"_s, u"キーワード履歴のみ削除"_s, u"AI履歴のみ削除"_s}));
    QCOMPARE(find(u"clearHistoryButton"_s)->toolTip(), u"削除"_s);

    chooseClearMode(action);
    QDialog* dialog = nullptr;
    // The pointer is assigned inside the condition so that it is looked up anew on each poll; the
    // dialog may not exist yet at the first one.
    QTRY_VERIFY((dialog = confirmDialog()) && dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), title);
    QCOMPARE(dialog->findChild<QLabel*>(u"confirmDialogMessage"_s)->text(), message);
    QCOMPARE(dialog->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s)->text(), u"削除"_s);
    QCOMPARE(dialog->findChild<QAbstractButton*>(u"confirmDialogCancel"_s)->text(), u"キャンセル"_s);
    // The expected outcome is the same kind of check for both buttons: the dialog goes away, and
    // only the confirmed rows may change the lists.
    QTest::mouseClick(
        dialog->findChild<QAbstractButton*>(confirm ? u"confirmDialogConfirm"_s : u"confirmDialogCancel"_s),
        Qt::LeftButton);
    QTRY_VERIFY(!confirmDialog());

    QTRY_COMPARE(timeline(), left);
    const bool keywordsGone = !left.contains(u"k:炊飯器"_s);
    const bool answersGone = !left.contains(u"a:锅"_s);
    // A cleared history is written exactly once and a spared one not at all. Clearing keywords
    // only gives +1 for the keyword key and +0 for the answer key; a cancelled row gives +0 for
    // both.
    QTRY_COMPARE(m_harness->fake.preferences->writeCount(keywordKey), keywordWrites + (keywordsGone ? 1 : 0));
    QTRY_COMPARE(m_harness->fake.preferences->writeCount(answerKey), answerWrites + (answersGone ? 1 : 0));
    // A cleared history is stored as an empty JSON array; the key is not removed.
    if (keywordsGone) QCOMPARE(m_harness->fake.preferences->value(keywordKey), std::optional(u"[]"_s));
    if (answersGone) QCOMPARE(m_harness->fake.preferences->value(answerKey), std::optional(u"[]"_s));
    QCOMPARE(find(u"emptyHistoryText"_s)->isVisible(), left.isEmpty());
    QCOMPARE(find(u"clearHistoryButton"_s)->isVisible(), !left.isEmpty());
}

void TestSearchHistoryPage::aClearConfirmedAfterTheScreenClosedChangesNothing() {
    recordKeyword(u"炊飯器"_s, 2, {u"炊飯器"_s}, at(1, 5, 10, 0));
    open();
    chooseClearMode(u"clearAllHistory"_s);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = confirmDialog()) && dialog->isVisible());
    m_harness->navigator().popToFirst();
    // Waits for the page to be really deleted, not just hidden, so the confirmation arrives when
    // there is no page left to act on.
    QTRY_VERIFY(m_page.isNull());
    // The dialog may or may not outlive the page. Both are accepted: if it is still there it is
    // confirmed, and in either case the record has to survive.
    if (QDialog* left = confirmDialog()) {
        QTest::mouseClick(left->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s), Qt::LeftButton);
    }
    QTRY_VERIFY(!confirmDialog());
    // Gives any work still queued by the confirmation a chance to run before the history is
    // checked, so a late clear would be noticed.
    QCoreApplication::processEvents();
    QCOMPARE(m_harness->container().searchHistoryProvider.read().state().size(), 1);
}

void TestSearchHistoryPage::showMoreAppearsOnlyPastTheLimitWhileCollapsed_data() {
    QTest::addColumn<QString>("response");
    QTest::addColumn<bool>("offered");
    // The limit is inclusive: 150 characters are within it and 151 are the first to go past it.
    QTest::newRow("exactly 150 characters offer no link") << QString(150, u'あ') << false;
    QTest::newRow("151 characters offer it") << QString(151, u'あ') << true;
    QTest::newRow("a short answer offers no link") << u"鍋のことです。"_s << false;
}

void TestSearchHistoryPage::showMoreAppearsOnlyPastTheLimitWhileCollapsed() {
    QFETCH(QString, response);
    QFETCH(bool, offered);
    addAnswer(answer(u"1"_s, u"锅"_s, response, at(1, 5, 10, 5)));
    open();
    QWidget* card = answerCard(u"锅"_s);
    QVERIFY(card);
    auto* more = card->findChild<QAbstractButton*>(u"showMoreButton"_s);
    QCOMPARE(more->isVisible(), offered);
    if (!offered) return;
    QCOMPARE(more->text(), u"もっと見る"_s);
    click(more);
    QVERIFY(!more->isVisible());
    // Tapping the text collapses it again, and the link comes back.
    click(card->findChild<QWidget*>(u"aiResponse"_s));
    QVERIFY(more->isVisible());
}

void TestSearchHistoryPage::aLongAnswerShowsEightLinesUntilExpanded() {
    addAnswer(answer(u"1"_s, u"锅"_s, longAnswer(), at(1, 5, 10, 5)));
    // Under 150 characters but many lines: cut, without the link, and opened by tapping the text.
    addAnswer(answer(u"2"_s, u"热水器"_s, u"一\n二\n三\n四\n五\n六\n七\n八\n九\n十"_s, at(1, 5, 10, 0)));
    open();
    QScrollBar* scroll = find<QScrollArea>(u"historyList"_s)->verticalScrollBar();
    QTRY_VERIFY(answerCard(u"热水器"_s) && answerCard(u"热水器"_s)->height() > 0);
    // Measured while both cards are collapsed. The end of the test expects the same range again,
    // so collapsing must give back all the space that expanding took.
    const int collapsedRange = scroll->maximum();
    for (const QString& word : {u"锅"_s, u"热水器"_s}) {
        QWidget* card = answerCard(word);
        QVERIFY(card);
        auto* text = card->findChild<QWidget*>(u"aiResponse"_s);
        // The line height is 1.55 times the pixel size, rounded. With a 14-pixel font that is
        // 21.7, so 22, and eight lines take 176 pixels.
        const int line = qRound(QFontInfo(text->font()).pixelSize() * 1.55);
        const int collapsed = 8 * line;
        QTRY_COMPARE(text->height(), collapsed);
        // The first answer is past 150 characters and offers the link. The second has ten
        // characters and nine line breaks, 19 in all, so it is cut by its lines alone and has no
        // link.
        QCOMPARE(card->findChild<QWidget*>(u"showMoreButton"_s)->isVisible(), word == u"锅"_s);
        if (word == u"锅"_s) QVERIFY(m_harness->shoot(u"history-long-answer-collapsed-1100x760"_s));

        click(text);
        // The layout settles over a few turns; then the whole answer has room, in whole lines.
        QTRY_COMPARE(text->height(), text->heightForWidth(text->width()));
        QVERIFY(text->height() > collapsed);
        // A height that is no multiple of the line height would mean that a line is partly cut
        // off.
        QCOMPARE(text->height() % line, 0);
        QVERIFY(!card->findChild<QWidget*>(u"showMoreButton"_s)->isVisible());
        if (word == u"锅"_s) {
            QVERIFY(m_harness->shoot(u"history-long-answer-expanded-1100x760"_s));
            // The list scrolls to reach the rest of the expanded answer.
            QTRY_VERIFY(scroll->maximum() > collapsedRange);
        }
        click(text);
        QTRY_COMPARE(text->height(), collapsed);
    }
    QTRY_COMPARE(scroll->maximum(), collapsedRange);
}

void TestSearchHistoryPage::anExpandedCardStaysExpandedWhenTheListChanges() {
    addAnswer(answer(u"1"_s, u"锅"_s, longAnswer(), at(1, 5, 10, 5)));
    recordKeyword(u"炊飯器"_s, 2, {u"炊飯器"_s}, at(1, 5, 11, 0));
    open();
    click(answerCard(u"锅"_s)->findChild<QWidget*>(u"showMoreButton"_s));
    QVERIFY(!answerCard(u"锅"_s)->findChild<QWidget*>(u"showMoreButton"_s)->isVisible());

    // The keyword is from 11:00 and sits above the 10:05 card, so deleting it changes the list and
    // moves the card up.
    click(keywordRow(u"炊飯器"_s)->findChild<QWidget*>(u"removeKeyword"_s));
    QTRY_COMPARE(timeline(), QStringList{u"a:锅"_s});
    // The card is looked up again because the change may have replaced its widget. The hidden link
    // is the sign that it is still expanded.
    QVERIFY(!answerCard(u"锅"_s)->findChild<QWidget*>(u"showMoreButton"_s)->isVisible());
}

void TestSearchHistoryPage::copyingPutsTheAnswerOnTheClipboard() {
    addAnswer(answer(u"1"_s, u"锅"_s, longAnswer(), at(1, 5, 10, 5)));
    open();
    auto* copy = answerCard(u"锅"_s)->findChild<QAbstractButton*>(u"copyAnswerButton"_s);
    QCOMPARE(copy->text(), u"コピー"_s);
    click(copy);
    QTRY_COMPARE(snackbarMessage(), u"コピーしました"_s);
    QCOMPARE(kit::Snackbar::find(m_page)->duration(), kit::SnackbarDuration::Short);
    // The card is collapsed at this point, yet the whole answer must be copied, once and
    // unchanged.
    QCOMPARE(m_harness->fake.clipboard->texts, QList<QString>{longAnswer()});
}

void TestSearchHistoryPage::registeringTheWordStoresItWithTheAnswerAsMemo_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<bool>("stored");
    QTest::newRow("saving stores the word and closes the dialog") << u"registerSave"_s << false << true;
    QTest::newRow("cancelling stores nothing") << u"registerCancel"_s << false << false;
    QTest::newRow("a save that fails keeps the dialog open") << u"registerSave"_s << true << false;
}

void TestSearchHistoryPage::registeringTheWordStoresItWithTheAnswerAsMemo() {
    QFETCH(QString, button);
    QFETCH(bool, storeFails);
    QFETCH(bool, stored);
    // The spaces at both ends are deliberate: the dialog has to show the answer exactly as it is,
    // and only the stored memo is trimmed.
    const QString response = u"  「锅」は鍋のことです。\n例：火锅  "_s;
    addAnswer(answer(u"1"_s, u"锅"_s, response, at(1, 5, 10, 5)));
    open();
    const QStringList before = timeline();
    const qint64 now = at(4, 1, 12, 0).toMicrosecondsSinceEpoch();
    // Set after seeding so that the registration gets its own time. The expected id and creation
    // time of the word both derive from this value.
    m_harness->fake.clock->set(now);
    // The predicate returns true for writes that should fail: every key except the one of the
    // answers. It is set after the answer has been added, so the seeding itself goes through.
    if (storeFails) m_harness->fake.preferences->failWrites = [](const QString& key) { return key != answerKey; };

    auto* add = answerCard(u"锅"_s)->findChild<QAbstractButton*>(u"registerAnswerButton"_s);
    QCOMPARE(add->text(), u"単語登録"_s);
    click(add);
    RegisterWordDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_harness->window().findChild<RegisterWordDialog*>()) && dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"単語を登録"_s);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"registerLang1"_s)->text(), u"锅"_s);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"registerLang2"_s)->text(), QString());
    QCOMPARE(dialog->findChild<QPlainTextEdit*>(u"registerMemo"_s)->toPlainText(), response);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"registerCategories"_s)->text(), QString());
    dialog->findChild<QLineEdit*>(u"registerLang2"_s)->setText(u" 鍋 "_s);
    // Spaces around the translation and around the separator check the clean-up on saving: " 鍋 "
    // is stored as "鍋", and "台所 // 中国語" becomes two categories.
    dialog->findChild<QLineEdit*>(u"registerCategories"_s)->setText(u"台所 // 中国語"_s);

    QTest::mouseClick(dialog->findChild<QAbstractButton*>(button), Qt::LeftButton);
    // The id is "user-" followed by the clock's microseconds, so it can be predicted from the fake
    // clock.
    const QString id = u"user-"_s + QString::number(now);
    if (storeFails) {
        // After a failed save the dialog stays, with its save button enabled, so that what was
        // typed is kept and can be saved again.
        QTRY_VERIFY(dialog->findChild<QAbstractButton*>(u"registerSave"_s)->isEnabled());
        QVERIFY(dialog->isVisible());
    } else {
        QTRY_VERIFY(!m_harness->window().findChild<RegisterWordDialog*>());
    }
    const std::optional<DictionaryEntry> word =
        testing::waitFor(m_harness->container().userRepositoryProvider.read().getById(id));
    if (stored) {
        QVERIFY(word);
        QCOMPARE(word->lang1(), u"锅"_s);
        QCOMPARE(word->lang2(), u"鍋"_s);
        QCOMPARE(word->memo(), u"「锅」は鍋のことです。\n例：火锅"_s);
        QCOMPARE(word->categories(), (QStringList{u"台所"_s, u"中国語"_s}));
        QCOMPARE(word->sourceType(), EntrySourceType::manual);
        QVERIFY(!word->isFavorite());
        QCOMPARE(word->createdAt(), std::optional(LocalDateTime::fromMicrosecondsSinceEpoch(now)));
        QVERIFY(m_harness->fake.preferences->value(u"user_dictionary_v1"_s)->contains(id));
        // Nothing on the screen follows a registration.
        QCOMPARE(snackbarMessage(), QString());
    } else if (!storeFails) {
        // No value at all under the key, rather than an empty list, shows that cancelling wrote
        // nothing.
        QVERIFY(!m_harness->fake.preferences->value(u"user_dictionary_v1"_s));
    }
    // Registering a word must not touch the history or leave the page, whatever the outcome.
    QCOMPARE(timeline(), before);
    QCOMPARE(m_harness->navigator().top(), m_page.data());
}

void TestSearchHistoryPage::fitsTheWindow_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("the default window") << QSize(1100, 760);
    QTest::newRow("a small window") << QSize(800, 600);
}

void TestSearchHistoryPage::fitsTheWindow() {
    QFETCH(QSize, windowSize);
    const QString size = u"%1x%2"_s.arg(windowSize.width()).arg(windowSize.height());
    // Has to come before the first record, which would otherwise create the window with the
    // default size.
    harness(windowSize);
    recordKeyword(u"炊飯器"_s, 3, {u"炊飯器"_s, u"電気炊飯器"_s}, at(1, 5, 9, 7));
    // A long query with five long terms puts pressure on the row's width; the checks below would
    // catch it if it pushed the delete button out of the column.
    recordKeyword(u"とても長いキーワードを入力してみたときにどのように表示されるのかを確かめるための検索語"_s, 12,
                  {u"長い言葉"_s, u"非常に長い結果の語その一"_s, u"非常に長い結果の語その二"_s,
                   u"非常に長い結果の語その三"_s, u"非常に長い結果の語その四"_s},
                  at(1, 4, 18, 30));
    addAnswer(answer(u"1"_s, u"锅"_s, longAnswer(), at(1, 5, 10, 5)));
    addAnswer(answer(u"2"_s, u"热水器"_s, u"「热水器」は湯沸かし器です。"_s, at(1, 3, 8, 0)));
    open();
    auto* list = find<QScrollArea>(u"historyList"_s);
    QTRY_VERIFY(list->isVisible());
    // Content no wider than the viewport means there is nothing to scroll sideways.
    QTRY_VERIFY(list->widget()->width() <= list->viewport()->width());
    const QWidget* column = find(u"historyColumn"_s);
    QVERIFY(column->width() <= 760);
    // The column sits in the middle of the list.
    const int left = column->mapTo(list->viewport(), QPoint()).x();
    // Compares the left and right margins. A 1000-pixel viewport with a 760-pixel column leaves
    // 120 on each side; an odd remainder makes them differ by one, which the tolerance of 2
    // allows.
    QVERIFY(qAbs(left - (list->viewport()->width() - left - column->width())) <= 2);
    for (QWidget* remove : findAll(u"removeKeyword"_s)) {
        // Maps the right edge of the button, not its left, so that the whole button has to lie
        // inside the column.
        QVERIFY(remove->mapTo(column, QPoint(remove->width(), 0)).x() <= column->width());
    }
    QVERIFY(m_harness->shoot(u"history-list-"_s + size));

    click(find(u"clearHistoryButton"_s));
    auto* menu = find<QMenu>(u"clearHistoryMenu"_s);
    QTRY_VERIFY(menu->isVisible());
    // Menu and window are both top-level, so their geometries are in screen coordinates and can be
    // compared directly.
    QVERIFY(menu->geometry().right() <= m_harness->window().geometry().right());
    QVERIFY(shots::saveWithFloating(m_harness->window(), *menu, u"history-delete-menu-"_s + size));
    // Closed again because chooseClearMode() opens the menu itself by clicking the button.
    menu->close();

    chooseClearMode(u"clearKeywordHistory"_s);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = confirmDialog()) && dialog->isVisible());
    QVERIFY(shots::saveWithFloating(m_harness->window(), *dialog, u"history-clear-dialog-"_s + size));
    // Cancelled so that both histories stay as they were for the steps and pictures that follow.
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"confirmDialogCancel"_s), Qt::LeftButton);
    QTRY_VERIFY(!confirmDialog());

    click(answerCard(u"锅"_s)->findChild<QWidget*>(u"registerAnswerButton"_s));
    RegisterWordDialog* add = nullptr;
    QTRY_VERIFY((add = m_harness->window().findChild<RegisterWordDialog*>()) && add->isVisible());
    QVERIFY(add->geometry().height() <= m_harness->window().height());
    QVERIFY(shots::saveWithFloating(m_harness->window(), *add, u"history-register-"_s + size));
    // Closes the dialog without pressing a button of its own. The wait below makes sure it is gone
    // before the card behind it is clicked.
    add->reject();
    QTRY_VERIFY(!m_harness->window().findChild<RegisterWordDialog*>());

    click(answerCard(u"锅"_s)->findChild<QWidget*>(u"copyAnswerButton"_s));
    QTRY_COMPARE(snackbarMessage(), u"コピーしました"_s);
    QVERIFY(m_harness->shoot(u"history-copied-"_s + size));

    click(answerCard(u"锅"_s)->findChild<QWidget*>(u"showMoreButton"_s));
    const QWidget* text = answerCard(u"锅"_s)->findChild<QWidget*>(u"aiResponse"_s);
    // Waits for the expanded layout to settle, because the scroll range read next depends on the
    // final height.
    QTRY_COMPARE(text->height(), text->heightForWidth(text->width()));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    QVERIFY(m_harness->shoot(u"history-expanded-scrolled-"_s + size));
}

QTEST_MAIN(TestSearchHistoryPage)
#include "tst_SearchHistoryPage.moc"
