/*
 * Drives a FlashcardPage through its widgets, found by object name, and checks both what it shows
 * and what reaches the preferences underneath. The usual path is store() to fill the word list,
 * open() to push the page and wait for its settings view, start() to enter the deck, then clicks,
 * keys or drags followed by checks. The list has to be stored before open(), because the page
 * loads it as it opens. Ratings and favourite marks are saved asynchronously, so tests poll for
 * the visible result before they read the stored text. The harness, the page pointer and the push
 * task are members shared by the helpers, and cleanup() takes them down between tests.
 */
#include "domain/AppException.h"
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/FlashcardPage.h"
#include "presentation/kit/Animations.h"
#include "presentation/kit/SegmentedButton.h"
#include "presentation/kit/Snackbar.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoroTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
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

// The defaults give an unrated, unmarked word with no category and no memo, so a call spells out
// just the values its test depends on.
DictionaryEntry word(const QString& id, const QString& lang1, const QString& lang2, qint64 score = 0,
                     bool favorite = false, QStringList categories = {}, QString memo = {}) {
    // Designated initialisers have to follow the order in which the fields are declared. The list
    // and the memo arrive by value and are moved on.
    return DictionaryEntry({.id = id,
                            .lang1 = lang1,
                            .lang2 = lang2,
                            .memo = std::move(memo),
                            .categories = std::move(categories),
                            .isFavorite = favorite,
                            .reviewScore = score,
                            .sourceType = EntrySourceType::manual});
}

// Three words, stored in this order.
DictionaryEntryList threeWords() {
    // The values differ so that each filter picks another subset: favourites are w1 and w3, 台所 is
    // on w1 and w2, and a score of 0 belongs to w1 alone. Changing a score, mark or category here
    // changes the expected decks and counters throughout the tests.
    return {word(u"w1"_s, u"鍋"_s, u"锅"_s, 0, true, {u"台所"_s}, u"料理に使う"_s),
            word(u"w2"_s, u"炊飯器"_s, u"电饭锅"_s, 7, false, {u"家電"_s, u"台所"_s}),
            word(u"w3"_s, u"切符"_s, u"车票"_s, 1, true, {u"旅行"_s})};
}

// Preferences whose reads fail while asked to, so that loading the word list fails.
class UnreadableKeyValueStore final : public KeyValueStore {
public:
    // The zero-length sleep returns to the event loop first, so the failure arrives later as an
    // exception from the awaited task and not during the call. The flag is looked at after the
    // sleep, so its value at that moment decides.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (failReads) throw StorageException(u"設定を読み込めませんでした"_s);
        co_return m_values.contains(key) ? std::optional<QString>(m_values.value(key)) : std::nullopt;
    }
    // Neither this nor remove() looks at failReads, so a list can be stored whatever the flag
    // says.
    QCoro::Task<> write(QString key, QString value) override {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        m_values.remove(key);
        co_return;
    }
    // Starts out true so that the first load fails; the retry test clears it through a pointer it
    // keeps.
    bool failReads = true;

private:
    QHash<QString, QString> m_values;
};

// Presses, drags by `dx` and releases the mouse on `widget`, as a swipe would.
void drag(QWidget* widget, int dx) {
    // Starting in the middle leaves half the width on either side, so a swipe of width / 2 ends at
    // the edge in both directions.
    const QPointF start(widget->width() / 2.0, widget->height() / 2.0);
    const auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // sendEvent delivers straight to the widget and returns after its handler has run, so the
        // caller can check the outcome of the drag at once.
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The moves come in quarters: for dx = 80 they are at 20, 40, 60 and 80. The last one already
    // stands where the button is released. Dividing by 4.0 keeps the fractions of a dx that is not
    // a multiple of 4.
    for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, start + QPointF(dx * step / 4.0, 0), Qt::LeftButton);
    // The release carries no pressed buttons, since the state in a mouse event describes the time
    // after the release.
    send(QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::NoButton);
}

}  // namespace

// Qt Test runs the private slots in the order of declaration and pairs a slot with the _data slot
// of the same name, calling it once per row. Renaming one of a pair without the other leaves
// QFETCH with no data.
class TestFlashcardPage : public QObject {
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at separate test directories, so nothing the application
    // writes there mixes with the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void theSettingsStartWithTheDefaults();
    void aFilterThatMatchesNothingShowsTheEmptyDeckOnlyAfterStarting();
    void theSettingsDecideTheDeck_data();
    void theSettingsDecideTheDeck();
    void eachSideShowsWhatTheSettingsAsk_data();
    void eachSideShowsWhatTheSettingsAsk();
    void ratingStoresTheNewScoreAndMovesOn_data();
    void ratingStoresTheNewScoreAndMovesOn();
    void aForgottenCardComesBackAfterTheLastOne();
    void keysDriveTheStudyView_data();
    void keysDriveTheStudyView();
    void theBackButtonLeavesTheStudyViewFirst();
    void escapeInAPopupClosesOnlyThePopup_data();
    void escapeInAPopupClosesOnlyThePopup();
    void favouritesToggleAndLeaveAFavouritesOnlyDeck();
    void aFailedWriteKeepsTheCardAndSaysSo_data();
    void aFailedWriteKeepsTheCardAndSaysSo();
    void aCardOfADeletedWordWritesNothing_data();
    void aCardOfADeletedWordWritesNothing();
    void closingWhileAWriteRunsEndsQuietly();
    void swipingMovesWithinTheDeckAndTappingFlips();
    void aFailedLoadShowsItsTextAndCanBeRetried();
    void theBackNeverReadsMirrored_data();
    void theBackNeverReadsMirrored();
    void scrollingTheSettingsPastTheCategoryKeepsIt();
    void returnOrEnterOnTheStartButtonStarts_data();
    void returnOrEnterOnTheStartButtonStarts();
    void everyStateFitsTheWindow_data();
    void everyStateFitsTheWindow();

private:
    void store(const DictionaryEntryList& entries, QSize windowSize = QSize(1100, 760));
    std::optional<DictionaryEntry> storedOnDisk(const QString& id);
    // Opens the screen over an empty home screen and waits until its words are loaded.
    bool open();
    // Null when the page is gone and also when the name belongs to a widget of another type; the
    // popup test uses the latter to tell a combo box from a button. The readers below dereference
    // the result unchecked, so call them while the page exists.
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }
    void click(const QString& objectName);
    void key(Qt::Key key);
    void start() { click(u"startButton"_s); }
    QString shownView() const;
    // The text has the form "position / size" and counts from 1, as in "2 / 3" for the second of
    // three cards.
    QString counter() const { return find<QLabel>(u"cardCounter"_s)->text(); }
    // The accessible name holds the word on the side now facing up, so it changes when the card is
    // flipped as well as when the deck moves on.
    QString cardText() const { return find(u"cardPager"_s)->accessibleName(); }
    QString cardDetails() const { return find(u"cardPager"_s)->accessibleDescription(); }
    QString snackbarMessage() const;

    std::unique_ptr<ScreenHarness> m_harness;
    // Observes the page without owning it, and turns null when the page is destroyed. The closing
    // tests wait for exactly that.
    QPointer<FlashcardPage> m_page;
    // The task returned by push(), kept here while the page is open; optional because a test may
    // end before open() has run.
    std::optional<QCoro::Task<QVariant>> m_closed;
};

// Runs after each test and each data row, including those that stopped at a failed check.
// Animations are switched off here as well because everyStateFitsTheWindow() may return while they
// are on. The window goes first, then pending events are handled, and the push task is dropped
// last.
void TestFlashcardPage::cleanup() {
    kit::setAnimationsEnabled(false);
    m_harness.reset();
    QCoreApplication::processEvents();
    m_closed.reset();
}

// Can be called before or after the harness exists; an existing one is kept and its window
// resized. Each upsert is awaited before the next begins, so the words are stored in the order of
// the list, which the deck tests count on.
void TestFlashcardPage::store(const DictionaryEntryList& entries, QSize windowSize) {
    if (!m_harness) m_harness = std::make_unique<ScreenHarness>(windowSize);
    m_harness->window().resize(windowSize);
    for (const DictionaryEntry& e : entries) {
        testing::waitFor(m_harness->container().userRepositoryProvider.read().upsert(e));
    }
}

std::optional<DictionaryEntry> TestFlashcardPage::storedOnDisk(const QString& id) {
    // A store of its own reads the stored text, not the app's memory.
    SharedPrefsUserDictionaryRepository fresh(*m_harness->fake.preferences);
    // Empty when the id is not in the stored list, which is how the deleted-word test sees that
    // nothing was written back.
    return testing::waitFor(fresh.getById(id));
}

bool TestFlashcardPage::open() {
    if (!m_harness) m_harness = std::make_unique<ScreenHarness>();
    // The home widget is the first level of the navigator, so the page opens at depth 2 and
    // closing it leaves depth 1.
    m_harness->setHome(new QWidget);
    m_page = new FlashcardPage(m_harness->container());
    m_closed.emplace(m_harness->navigator().push(m_page));
    m_harness->window().activateWindow();
    // Without an active window there is no focus widget, and key presses would not take the path
    // the tests mean to check. Returning false makes the QVERIFY around open() stop the test.
    if (!QTest::qWaitForWindowActive(&m_harness->window())) return false;
    return testing::waitUntil([this] { return shownView() == u"settingsView"_s; });
}

// A failed QVERIFY2 returns from this helper but not from the test that called it: the test is
// marked as failed and its next statements still run. The visibility check matters because QTest
// can send a click to a button on a view that is not showing.
void TestFlashcardPage::click(const QString& objectName) {
    auto* button = find<QAbstractButton>(objectName);
    QVERIFY2(button, qPrintable(objectName));
    QVERIFY2(button->isVisible(), qPrintable(objectName));
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestFlashcardPage::key(Qt::Key key) {
    // Keys go to whatever has the focus, as they would for a user, and to the page when nothing
    // has. A key press the widget ignores travels up to its parents.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : m_page.data(), key);
}

QString TestFlashcardPage::shownView() const {
    if (!m_page) return QString();
    // findChild returns the first stack it meets below the page, so the stack that holds the views
    // has to come before other stacked widgets in that search.
    const QWidget* view = m_page->findChild<QStackedWidget*>()->currentWidget();
    return view ? view->objectName() : QString();
}

QString TestFlashcardPage::snackbarMessage() const {
    const kit::Snackbar* snackbar = kit::Snackbar::find(m_page);
    // An empty string means that no message is showing, whether the page has no snackbar or has
    // one that is idle.
    return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
}

void TestFlashcardPage::theSettingsStartWithTheDefaults() {
    store(threeWords());
    QVERIFY(open());
    const auto* category = find<QComboBox>(u"categorySelect"_s);
    QCOMPARE(category->currentText(), u"すべて"_s);
    QStringList choices;
    for (int i = 0; i < category->count(); ++i) choices.append(category->itemText(i));
    // The entry for no filter comes first, at index 0. 台所 is on two of the words but is listed
    // once.
    QCOMPARE(choices, (QStringList{u"すべて"_s, u"台所"_s, u"家電"_s, u"旅行"_s}));
    QVERIFY(!find<QAbstractButton>(u"favoritesOnlySwitch"_s)->isChecked());
    QVERIFY(!find<QAbstractButton>(u"unlearnedOnlySwitch"_s)->isChecked());
    QVERIFY(!find<QAbstractButton>(u"shuffleSwitch"_s)->isChecked());
    QVERIFY(find<QAbstractButton>(u"memoOnBackSwitch"_s)->isChecked());
    QCOMPARE(find<kit::SegmentedButton>(u"frontLanguageSelector"_s)->currentIndex(), 0);
    QCOMPARE(find<QLabel>(u"topBarTitle"_s)->text(), u"単語カード学習"_s);

    start();
    QCOMPARE(shownView(), u"studyView"_s);
    QCOMPARE(counter(), u"1 / 3"_s);
    QCOMPARE(cardText(), u"鍋"_s);
}

void TestFlashcardPage::aFilterThatMatchesNothingShowsTheEmptyDeckOnlyAfterStarting() {
    // A score of 2 puts the word outside the unlearned filter, which keeps words with a score of
    // 0, so the deck has nothing in it.
    store({word(u"w1"_s, u"鍋"_s, u"锅"_s, 2)});
    QVERIFY(open());
    click(u"unlearnedOnlySwitch"_s);
    QVERIFY(find<QAbstractButton>(u"unlearnedOnlySwitch"_s)->isChecked());
    // Switching a filter leaves the settings on screen even though nothing matches; the deck is
    // put together when the start button is pressed.
    QCOMPARE(shownView(), u"settingsView"_s);
    start();
    QCOMPARE(shownView(), u"emptyDeckView"_s);
    QCOMPARE(find<QLabel>(u"emptyDeckText"_s)->text(), u"条件に一致する単語がありません"_s);
    click(u"backToSettingsButton"_s);
    QCOMPARE(shownView(), u"settingsView"_s);
    // The switch is still on after the visit to the empty deck, so this second click turns it off
    // and the word matches again.
    click(u"unlearnedOnlySwitch"_s);
    start();
    QCOMPARE(counter(), u"1 / 1"_s);
}

void TestFlashcardPage::theSettingsDecideTheDeck_data() {
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("cards");
    QTest::newRow("no filter shows every word in stored order")
        << QStringList{} << QString() << QStringList{u"鍋"_s, u"炊飯器"_s, u"切符"_s};
    QTest::newRow("favourites only") << QStringList{u"favoritesOnlySwitch"_s} << QString()
                                     << QStringList{u"鍋"_s, u"切符"_s};
    QTest::newRow("unlearned only keeps the word with score 0 and drops the one with 1")
        << QStringList{u"unlearnedOnlySwitch"_s} << QString() << QStringList{u"鍋"_s};
    QTest::newRow("a chosen category") << QStringList{} << u"台所"_s << QStringList{u"鍋"_s, u"炊飯器"_s};
    QTest::newRow("a category and favourites only")
        << QStringList{u"favoritesOnlySwitch"_s} << u"台所"_s << QStringList{u"鍋"_s};
}

void TestFlashcardPage::theSettingsDecideTheDeck() {
    QFETCH(QStringList, switches);
    QFETCH(QString, category);
    QFETCH(QStringList, cards);
    store(threeWords());
    QVERIFY(open());
    for (const QString& name : switches) click(name);
    if (!category.isEmpty()) {
        auto* select = find<QComboBox>(u"categorySelect"_s);
        const int index = select->findText(category);
        // Rejects both -1, for a category that is not listed, and 0, the entry that means no
        // filter.
        QVERIFY(index > 0);
        select->setCurrentIndex(index);
        // Qt emits activated() when a user picks an entry but not for setCurrentIndex(), so the
        // signal is sent by hand to stand for the user's choice.
        emit select->activated(index);
    }
    start();
    QStringList seen;
    // Walks the deck once and presses next on the last card too. That wraps to the first card, so
    // a counter of "1 / n" afterwards shows the deck held no card beyond the expected ones.
    for (qsizetype i = 0; i < cards.size(); ++i) {
        QCOMPARE(counter(), u"%1 / %2"_s.arg(i + 1).arg(cards.size()));
        seen.append(cardText());
        click(u"nextCardButton"_s);
    }
    QCOMPARE(seen, cards);
    QCOMPARE(counter(), u"1 / %1"_s.arg(cards.size()));
}

void TestFlashcardPage::eachSideShowsWhatTheSettingsAsk_data() {
    QTest::addColumn<bool>("targetOnFront");
    QTest::addColumn<bool>("memoOnBack");
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("frontDetails");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("backDetails");
    // The expected details are lines in a fixed order: the hint for flipping, the score, and the
    // memo if it belongs on that side.
    QTest::newRow("the source in front and the memo on the back")
        << false << true << u"鍋"_s << u"タップで裏面へ\n習熟度: 0"_s << u"锅"_s
        << u"タップで表面へ\n習熟度: 0\nメモ: 料理に使う"_s;
    QTest::newRow("the memo on the front when it is not asked for the back")
        << false << false << u"鍋"_s << u"タップで裏面へ\n習熟度: 0\nメモ: 料理に使う"_s << u"锅"_s
        << u"タップで表面へ\n習熟度: 0"_s;
    QTest::newRow("the target in front") << true << true << u"锅"_s << u"タップで裏面へ\n習熟度: 0"_s << u"鍋"_s
                                         << u"タップで表面へ\n習熟度: 0\nメモ: 料理に使う"_s;
}

void TestFlashcardPage::eachSideShowsWhatTheSettingsAsk() {
    QFETCH(bool, targetOnFront);
    QFETCH(bool, memoOnBack);
    QFETCH(QString, front);
    QFETCH(QString, frontDetails);
    QFETCH(QString, back);
    QFETCH(QString, backDetails);
    // The second word has no memo, for the checks at the end. Its score is 0 too, but nothing is
    // filtered here, so both cards are in the deck.
    store({threeWords().at(0), word(u"w9"_s, u"傘"_s, u"伞"_s)});
    QVERIFY(open());
    // The segments count from 0 and the first is chosen by default, so segment1 puts the target
    // language in front.
    if (targetOnFront) click(u"segment1"_s);
    if (!memoOnBack) click(u"memoOnBackSwitch"_s);
    start();
    QCOMPARE(cardText(), front);
    QCOMPARE(cardDetails(), frontDetails);
    QTest::mouseClick(find(u"cardPager"_s), Qt::LeftButton);
    QCOMPARE(cardText(), back);
    QCOMPARE(cardDetails(), backDetails);
    // A word without a memo shows none on either side.
    click(u"nextCardButton"_s);
    // Moving on shows the front of the next card, so this looks at the front and the click below
    // brings up the back.
    QVERIFY(!cardDetails().contains(u"メモ"_s));
    QTest::mouseClick(find(u"cardPager"_s), Qt::LeftButton);
    QVERIFY(!cardDetails().contains(u"メモ"_s));
}

void TestFlashcardPage::ratingStoresTheNewScoreAndMovesOn_data() {
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("stored");
    // A rating changes the score by one but not below zero: 0 stays 0, while 7 becomes 8 or 6 in
    // the rows below.
    QTest::newRow("not known on a score of 0 stores 0") << 0 << u"unknownButton"_s << 0;
    QTest::newRow("known on a score of 7 stores 8") << 7 << u"knownButton"_s << 8;
    QTest::newRow("not known on 7 stores 6") << 7 << u"unknownButton"_s << 6;
}

void TestFlashcardPage::ratingStoresTheNewScoreAndMovesOn() {
    QFETCH(int, score);
    QFETCH(QString, button);
    QFETCH(int, stored);
    const DictionaryEntry rated = word(u"w1"_s, u"鍋"_s, u"锅"_s, score, true, {u"台所"_s}, u"メモ"_s);
    store({rated, word(u"w2"_s, u"傘"_s, u"伞"_s)});
    QVERIFY(open());
    start();
    click(button);
    // The counter moves once the write is done, so waiting for it makes it sound to read the
    // stored text afterwards.
    QTRY_COMPARE(counter(), u"2 / 2"_s);
    QCOMPARE(cardText(), u"傘"_s);
    const std::optional<DictionaryEntry> written = storedOnDisk(u"w1"_s);
    QVERIFY(written);
    QCOMPARE(written->reviewScore(), stored);
    // The mark and the memo have to survive, since a rating stores the whole entry again and not
    // the score alone.
    QVERIFY(written->isFavorite());
    QCOMPARE(written->memo(), u"メモ"_s);
}

void TestFlashcardPage::aForgottenCardComesBackAfterTheLastOne() {
    store(threeWords());
    QVERIFY(open());
    start();
    click(u"nextCardButton"_s);
    click(u"unknownButton"_s);
    // The forgotten card is not counted yet: the third card still reads 3 / 3. Rating that one
    // moves past the end, the waiting card joins the deck, and the counter reads 4 / 4.
    QTRY_COMPARE(counter(), u"3 / 3"_s);
    click(u"knownButton"_s);
    QTRY_COMPARE(counter(), u"4 / 4"_s);
    QCOMPARE(cardText(), u"炊飯器"_s);
    // The card comes back with its new score, 7 - 1 = 6, and not the one it had when the deck was
    // built.
    QCOMPARE(cardDetails(), u"タップで裏面へ\n習熟度: 6"_s);
    click(u"nextCardButton"_s);
    // Wrapping round keeps the added card, so the size stays 4 until the deck is built anew.
    QCOMPARE(counter(), u"1 / 4"_s);
    QCOMPARE(cardText(), u"鍋"_s);
    // Going back to the settings keeps the deck; starting again rebuilds it.
    key(Qt::Key_Escape);
    QCOMPARE(shownView(), u"settingsView"_s);
    start();
    QCOMPARE(counter(), u"1 / 3"_s);
}

void TestFlashcardPage::keysDriveTheStudyView_data() {
    // One character per key: s Space, l Left, r Right, 1 and 2 the digits, e Escape.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("card");
    // How many times the word list is written while the keys are played; a rating writes once, and
    // moving or flipping does not write.
    QTest::addColumn<int>("writes");
    QTest::newRow("space flips the card") << u"s"_s << u"studyView"_s << u"1 / 3"_s << u"锅"_s << 0;
    QTest::newRow("space twice turns it back") << u"ss"_s << u"studyView"_s << u"1 / 3"_s << u"鍋"_s << 0;
    // The card is flipped before moving, so seeing the source word next shows that the flip does
    // not carry over to the next card.
    QTest::newRow("right moves on and shows the front") << u"sr"_s << u"studyView"_s << u"2 / 3"_s << u"炊飯器"_s << 0;
    QTest::newRow("left on the first card shows the last") << u"l"_s << u"studyView"_s << u"3 / 3"_s << u"切符"_s << 0;
    QTest::newRow("right past the last card starts over") << u"rrr"_s << u"studyView"_s << u"1 / 3"_s << u"鍋"_s << 0;
    QTest::newRow("2 rates known and moves on") << u"2"_s << u"studyView"_s << u"2 / 3"_s << u"炊飯器"_s << 1;
    QTest::newRow("1 queues the card for after the last one")
        << u"1rr"_s << u"studyView"_s << u"4 / 4"_s << u"鍋"_s << 1;
    // The view is back at the settings, but the deck keeps its place, so the counter and card
    // still read as they did before Escape.
    QTest::newRow("escape returns to the settings") << u"re"_s << u"settingsView"_s << u"2 / 3"_s << u"炊飯器"_s << 0;
    QTest::newRow("study keys do nothing in the settings")
        << u"e1r2s"_s << u"settingsView"_s << u"1 / 3"_s << u"鍋"_s << 0;
}

void TestFlashcardPage::keysDriveTheStudyView() {
    QFETCH(QString, keys);
    QFETCH(QString, view);
    QFETCH(QString, counter);
    QFETCH(QString, card);
    QFETCH(int, writes);
    store(threeWords());
    QVERIFY(open());
    start();
    const QString storageKey = u"user_dictionary_v1"_s;
    // Storing the words has already written to this key, so the test compares against a count
    // taken after that.
    const int writesBefore = m_harness->fake.preferences->writeCount(storageKey);
    for (const QChar k : keys) {
        const bool rating = k == u'1' || k == u'2';
        // A rating key pressed in the settings moves nothing, so waiting for the counter to change
        // would run into the timeout. The view and the counter are therefore read before the key
        // is sent.
        const bool studying = shownView() == u"studyView"_s;
        const QString before = this->counter();
        switch (k.unicode()) {
            case 's':
                key(Qt::Key_Space);
                break;
            case 'l':
                key(Qt::Key_Left);
                break;
            case 'r':
                key(Qt::Key_Right);
                break;
            case '1':
                key(Qt::Key_1);
                break;
            case '2':
                key(Qt::Key_2);
                break;
            case 'e':
                key(Qt::Key_Escape);
                break;
        }
        // A rating moves on once its write is done; the next key waits for that.
        if (rating && studying) QTRY_VERIFY(this->counter() != before);
    }
    QCOMPARE(this->counter(), counter);
    QCOMPARE(shownView(), view);
    QCOMPARE(cardText(), card);
    // Polled because a write may finish after the last key has been handled.
    QTRY_COMPARE(m_harness->fake.preferences->writeCount(storageKey) - writesBefore, writes);
}

void TestFlashcardPage::theBackButtonLeavesTheStudyViewFirst() {
    store(threeWords());
    QVERIFY(open());
    auto* back = find<QAbstractButton>(u"topBarBack"_s);
    QCOMPARE(back->toolTip(), u"戻る"_s);
    start();
    QCOMPARE(back->toolTip(), u"学習設定に戻る"_s);
    click(u"topBarBack"_s);
    QCOMPARE(shownView(), u"settingsView"_s);
    // The first press leaves the study view but not the page: the home screen and this page are
    // both still there.
    QCOMPARE(m_harness->navigator().depth(), 2);
    QCOMPARE(back->toolTip(), u"戻る"_s);
    click(u"topBarBack"_s);
    QTRY_COMPARE(m_harness->navigator().depth(), 1);
    // The page is destroyed some time after it has left the navigator, so this is polled
    // separately from the depth.
    QTRY_VERIFY(!m_page);
}

void TestFlashcardPage::escapeInAPopupClosesOnlyThePopup_data() {
    QTest::addColumn<QString>("opener");
    QTest::newRow("the category drop-down") << u"categorySelect"_s;
    QTest::newRow("the account menu") << u"accountMenuButton"_s;
}

void TestFlashcardPage::escapeInAPopupClosesOnlyThePopup() {
    QFETCH(QString, opener);
    store(threeWords());
    QVERIFY(open());
    // The lookup is by type as well as by name, so it gives null for the account button and that
    // row takes the click below.
    if (auto* category = find<QComboBox>(opener)) {
        category->setFocus();
        category->showPopup();
    } else {
        click(opener);
    }
    QTRY_VERIFY(QApplication::activePopupWidget());
    // Keys go to the popup while it is open, as the window system would deliver them.
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* focused = QApplication::focusWidget();
    // A focused widget inside the popup gets the key first; otherwise the popup gets it directly.
    // Sending it to the focus widget of the page would bypass the popup.
    QTest::keyClick(focused && popup->isAncestorOf(focused) ? focused : popup, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(m_harness->navigator().depth(), 2);
    QVERIFY(m_page);

    // With the popup gone the same key closes the page, which shows that the first Escape was used
    // up by the popup.
    key(Qt::Key_Escape);
    QTRY_COMPARE(m_harness->navigator().depth(), 1);
}

void TestFlashcardPage::favouritesToggleAndLeaveAFavouritesOnlyDeck() {
    store(threeWords());
    QVERIFY(open());
    start();
    auto* star = find<QAbstractButton>(u"favoriteButton"_s);
    QCOMPARE(star->toolTip(), u"お気に入り切替"_s);
    click(u"nextCardButton"_s);
    QVERIFY(!star->property("favorite").toBool());
    click(u"favoriteButton"_s);
    QTRY_VERIFY(star->property("favorite").toBool());
    // Adding the mark leaves the reader on the same card; just the star changes.
    QCOMPARE(counter(), u"2 / 3"_s);
    QVERIFY(storedOnDisk(u"w2"_s)->isFavorite());
    QCOMPARE(storedOnDisk(u"w2"_s)->reviewScore(), 7);

    key(Qt::Key_Escape);
    click(u"favoritesOnlySwitch"_s);
    start();
    // w2 now has the mark as well as w1 and w3, so all three words are in the favourites deck.
    QCOMPARE(counter(), u"1 / 3"_s);
    click(u"nextCardButton"_s);
    QCOMPARE(cardText(), u"炊飯器"_s);
    // Taking the mark off removes the card and starts over at the first card.
    click(u"favoriteButton"_s);
    QTRY_COMPARE(counter(), u"1 / 2"_s);
    QCOMPARE(cardText(), u"鍋"_s);
    QVERIFY(!storedOnDisk(u"w2"_s)->isFavorite());
    click(u"favoriteButton"_s);
    // From 2 cards, unmarking w1 leaves w3 alone, and unmarking that one leaves no card, which
    // brings up the empty deck view.
    QTRY_COMPARE(counter(), u"1 / 1"_s);
    QCOMPARE(cardText(), u"切符"_s);
    click(u"favoriteButton"_s);
    QTRY_COMPARE(shownView(), u"emptyDeckView"_s);
}

void TestFlashcardPage::aFailedWriteKeepsTheCardAndSaysSo_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("known") << u"knownButton"_s;
    QTest::newRow("not known") << u"unknownButton"_s;
    QTest::newRow("favourite") << u"favoriteButton"_s;
}

void TestFlashcardPage::aCardOfADeletedWordWritesNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("rating it known") << u"knownButton"_s;
    QTest::newRow("rating it not known") << u"unknownButton"_s;
    QTest::newRow("starring it") << u"favoriteButton"_s;
}

void TestFlashcardPage::aCardOfADeletedWordWritesNothing() {
    QFETCH(QString, button);
    store(threeWords());
    QVERIFY(open());
    start();
    click(u"nextCardButton"_s);
    // The word is deleted through the repository while the page shows it, so the deck still holds
    // a card whose word is no longer stored.
    testing::waitFor(m_harness->container().userRepositoryProvider.read().deleteById(u"w2"_s));
    // Counted after the deletion, which changes the stored list itself, so that a later difference
    // can come from the button alone.
    const int writes = m_harness->fake.preferences->writeCount(u"user_dictionary_v1"_s);
    click(button);
    QTRY_COMPARE(snackbarMessage(), u"この単語は削除されました"_s);
    QCOMPARE(m_harness->fake.preferences->writeCount(u"user_dictionary_v1"_s), writes);
    QCOMPARE(storedOnDisk(u"w2"_s), std::nullopt);
    for (const QString& action : {u"knownButton"_s, u"unknownButton"_s, u"favoriteButton"_s})
        QVERIFY2(!find(action)->isEnabled(), qPrintable(action));
    QCOMPARE(find<QAbstractButton>(u"knownButton"_s)->text(), u"この単語は削除されました"_s);
    // The keys are no way around it.
    key(Qt::Key_2);
    // Gives anything the key press may have queued a turn before the stored list is read again.
    QCoreApplication::processEvents();
    QCOMPARE(storedOnDisk(u"w2"_s), std::nullopt);
}

void TestFlashcardPage::aFailedWriteKeepsTheCardAndSaysSo() {
    QFETCH(QString, button);
    store(threeWords());
    QVERIFY(open());
    start();
    click(u"nextCardButton"_s);
    // The predicate is given the storage key and refuses it whatever it is, so the next save
    // fails.
    m_harness->fake.preferences->failWrites = [](const QString&) { return true; };
    click(button);
    QTRY_COMPARE(snackbarMessage(), u"変更を保存できませんでした"_s);
    QCOMPARE(counter(), u"2 / 3"_s);
    QCOMPARE(cardText(), u"炊飯器"_s);
    QCOMPARE(cardDetails(), u"タップで裏面へ\n習熟度: 7"_s);
    QVERIFY(!find(u"favoriteButton"_s)->property("favorite").toBool());
    // The message leaves the rating buttons uncovered, so they still take their clicks.
    const kit::Snackbar* snackbar = kit::Snackbar::find(m_page);
    // The snackbar and the buttons may have different parents, so both rectangles are taken in
    // global coordinates before they are compared.
    const QRect box(snackbar->mapToGlobal(QPoint(0, 0)), snackbar->size());
    for (const QString& rating : {u"knownButton"_s, u"unknownButton"_s}) {
        const QWidget* ratingButton = find(rating);
        QTRY_VERIFY(!QRect(ratingButton->mapToGlobal(QPoint(0, 0)), ratingButton->size()).intersects(box));
    }

    // The next change that is stored does not carry the one that failed.
    m_harness->fake.preferences->failWrites = nullptr;
    // Goes back from w2 to w1, whose score of 0 becomes 1 with the rating below.
    click(u"prevCardButton"_s);
    click(u"knownButton"_s);
    QTRY_COMPARE(counter(), u"2 / 3"_s);
    QTRY_COMPARE(storedOnDisk(u"w1"_s)->reviewScore(), 1);
    // The words share one stored list, so saving w1 writes w2 again too. Had the page or the
    // repository kept the failed change in memory, w2 would now be stored with a score of 8 or 6,
    // or with the mark.
    const std::optional<DictionaryEntry> untouched = storedOnDisk(u"w2"_s);
    QCOMPARE(untouched->reviewScore(), 7);
    QVERIFY(!untouched->isFavorite());
    click(u"nextCardButton"_s);
    QCOMPARE(counter(), u"3 / 3"_s);
}

// The page is popped straight after the click, with no wait in between, so the write may still be
// running when the page goes away. The score has to reach the store all the same, 0 + 1 = 1, and
// what follows the write must not touch the destroyed page.
void TestFlashcardPage::closingWhileAWriteRunsEndsQuietly() {
    store(threeWords());
    QVERIFY(open());
    start();
    click(u"knownButton"_s);
    m_harness->navigator().pop();
    QTRY_VERIFY(!m_page);
    QTRY_COMPARE(storedOnDisk(u"w1"_s)->reviewScore(), 1);
}

void TestFlashcardPage::swipingMovesWithinTheDeckAndTappingFlips() {
    store(threeWords());
    QVERIFY(open());
    start();
    QWidget* pager = find(u"cardPager"_s);
    // A drag to the right asks for the previous card and a drag to the left for the next one.
    drag(pager, 80);
    QCOMPARE(counter(), u"1 / 3"_s);  // nothing before the first card
    drag(pager, -pager->width() / 2);
    QCOMPARE(counter(), u"2 / 3"_s);
    QCOMPARE(cardText(), u"炊飯器"_s);
    drag(pager, -pager->width() / 10);  // too short to turn the page
    QCOMPARE(counter(), u"2 / 3"_s);
    QTest::mouseClick(pager, Qt::LeftButton);
    QCOMPARE(cardText(), u"电饭锅"_s);
    drag(pager, pager->width() / 2);
    QCOMPARE(counter(), u"1 / 3"_s);
    QCOMPARE(cardText(), u"鍋"_s);
    // The card was showing its back before the swipe, so a progress of 0 shows that the flip was
    // undone and not just hidden by the new text.
    QCOMPARE(pager->property("flipProgress").toDouble(), 0.0);
    drag(pager, -pager->width() / 2);
    drag(pager, -pager->width() / 2);
    drag(pager, -pager->width() / 2);  // a swipe does not wrap around
    QCOMPARE(counter(), u"3 / 3"_s);
}

void TestFlashcardPage::scrollingTheSettingsPastTheCategoryKeepsIt() {
    // The low window makes the settings taller than the space for them; the check on the scroll
    // bar's maximum confirms there is something to scroll.
    store(threeWords(), QSize(360, 480));
    QVERIFY(open());
    auto* category = find<QComboBox>(u"categorySelect"_s);
    // With a single entry the choice could not change, and the comparison at the end would prove
    // nothing.
    QVERIFY(category->count() > 1);
    const QString chosen = category->currentText();
    QScrollArea* settings = nullptr;
    // Climbs from the combo box to the nearest scroll area around it and stops there, or ends with
    // null at the top of the window.
    for (QWidget* w = category->parentWidget(); w && !settings; w = w->parentWidget())
        settings = qobject_cast<QScrollArea*>(w);
    QVERIFY(settings);
    QVERIFY(settings->verticalScrollBar()->maximum() > 0);

    // A QComboBox normally takes the wheel as a change of its choice. Here the turn has to scroll
    // the settings instead and leave the category alone.
    wheelDownOver(*category);
    QTRY_VERIFY(settings->verticalScrollBar()->value() > 0);
    QCOMPARE(category->currentText(), chosen);
}

void TestFlashcardPage::returnOrEnterOnTheStartButtonStarts_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
}

void TestFlashcardPage::returnOrEnterOnTheStartButtonStarts() {
    QFETCH(int, key);
    store(threeWords());
    QVERIFY(open());
    auto* start = find<QAbstractButton>(u"startButton"_s);
    start->setFocus(Qt::TabFocusReason);
    // The Enter key on the keypad reports the keypad modifier along with its own key code, so that
    // row sends both.
    QTest::keyClick(start, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_COMPARE(shownView(), u"studyView"_s);
}

void TestFlashcardPage::aFailedLoadShowsItsTextAndCanBeRetried() {
    m_harness = std::make_unique<ScreenHarness>();  // the theme, and animations off
    // Declared before the container and the window, so that a check that returns early destroys it
    // after them, the same order the end of the test follows by hand.
    std::optional<QCoro::Task<QVariant>> closed;
    FakePlatform fake;
    auto unreadable = std::make_unique<UnreadableKeyValueStore>();
    // Taken before ownership moves to the platform below; it stays valid for as long as the
    // container holds the store.
    UnreadableKeyValueStore* prefs = unreadable.get();
    fake.platform.preferences = std::move(unreadable);
    AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
    // Created after the container, so on an early return the window and the page inside it are
    // destroyed while the container still exists.
    auto window = std::make_unique<QMainWindow>();
    auto* stack = new QStackedWidget;
    window->setCentralWidget(stack);
    auto* navigator = new Navigator(*stack, window.get());
    navigator->setHome(new QWidget);
    window->resize(1100, 760);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    m_page = new FlashcardPage(container);
    closed.emplace(navigator->push(m_page));

    QTRY_COMPARE(shownView(), u"errorView"_s);
    QCOMPARE(find<QLabel>(u"errorTitle"_s)->text(), u"読み込みに失敗しました"_s);
    QCOMPARE(find<QLabel>(u"errorText"_s)->text(), u"設定を読み込めませんでした"_s);
    QVERIFY(find<QLabel>(u"errorText"_s)->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A study key must not leave the error view, where there is no deck to move through.
    key(Qt::Key_Right);
    QCOMPARE(shownView(), u"errorView"_s);

    prefs->failReads = false;
    // Writes the encoded list straight into the store, in the form the page loads, with w2 as its
    // one word. That is why the counter below reads 1 / 1.
    const QString list = entryListCodec::encode({threeWords().at(1)});
    testing::waitFor(prefs->write(u"user_dictionary_v1"_s, list));
    click(u"retryButton"_s);
    QTRY_COMPARE(shownView(), u"settingsView"_s);
    start();
    QCOMPARE(counter(), u"1 / 1"_s);
    QCOMPARE(cardText(), u"炊飯器"_s);
    // The window takes the page with it while the container is alive; pending events are then
    // handled before the push task is dropped.
    window.reset();
    QCoreApplication::processEvents();
    closed.reset();
}

void TestFlashcardPage::theBackNeverReadsMirrored_data() {
    QTest::addColumn<double>("progress");
    QTest::newRow("the front") << 0.0;
    QTest::newRow("a quarter turn towards the back") << 0.25;
    // This row and the next stand just either side of half way, 0.5, which is itself left out.
    QTest::newRow("just before half way") << 0.45;
    QTest::newRow("just past half way") << 0.55;
    QTest::newRow("three quarters") << 0.75;
    QTest::newRow("the back") << 1.0;
}

void TestFlashcardPage::theBackNeverReadsMirrored() {
    QFETCH(double, progress);
    // The card does not start at the origin, so a transform that turned about (0, 0) and not about
    // the card's centre would fail the check on the centre.
    const QRectF card(100, 50, 400, 300);
    const QTransform turn = flashcardFlipTransform(progress, card);
    const QPointF topLeft = turn.map(card.topLeft());
    const QPointF topRight = turn.map(card.topRight());
    const QPointF bottomLeft = turn.map(card.bottomLeft());
    const QPointF bottomRight = turn.map(card.bottomRight());
    // Left stays left: a mirrored side would swap them.
    QVERIFY(topLeft.x() < topRight.x());
    QVERIFY(bottomLeft.x() < bottomRight.x());
    const double width = topRight.x() - topLeft.x();
    const double leftHeight = bottomLeft.y() - topLeft.y();
    const double rightHeight = bottomRight.y() - topRight.y();
    // Comparing doubles exactly is sound here, because the values come unchanged from the rows. At
    // both ends the card has its full size of 400 by 300.
    if (progress == 0.0 || progress == 1.0) {
        QCOMPARE(width, card.width());
        QCOMPARE(leftHeight, card.height());
        QCOMPARE(rightHeight, card.height());
    } else {
        // Turned away, the card is narrower and, in perspective, one edge is nearer and taller than the other.
        QVERIFY(width < card.width() * 0.95);
        QVERIFY(std::abs(leftHeight - rightHeight) > 5);
        // The centre, (300, 200) for this card, is the fixed point of the turn.
        QCOMPARE(turn.map(card.center()), card.center());
    }
}

void TestFlashcardPage::everyStateFitsTheWindow_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("the default window") << QSize(1100, 760);
    QTest::newRow("a small window") << QSize(800, 600);
}

void TestFlashcardPage::everyStateFitsTheWindow() {
    QFETCH(QSize, windowSize);
    const QString size = u"%1x%2"_s.arg(windowSize.width()).arg(windowSize.height());
    // The long memo goes last, so one step to the left from the first card wraps round to it.
    DictionaryEntryList words = threeWords();
    words.append(word(u"w4"_s, u"長い説明のある言葉"_s, u"有很长说明的词"_s, 3, false, {u"長文"_s},
                      u"一行目の説明です。とても長いメモがカードに収まるかどうかを確かめるための文章です。\n"
                      u"二行目にも続きがあります。三行目、四行目と続き、カードの高さを超えるときは省略されます。"
                      u"さらに続く文章。さらに続く文章。さらに続く文章。さらに続く文章。さらに続く文章。"_s));
    store(words, windowSize);
    QVERIFY(open());
    const auto fits = [this](const QString& objectName) {
        // Maps the corner at the widget's full width and height into the page, so a widget that
        // sticks out to the right or below fails even if part of it can be seen.
        const QWidget* w = find(objectName);
        return w && w->isVisible() && w->mapTo(m_page, QPoint(w->width(), w->height())).x() <= m_page->width() &&
               w->mapTo(m_page, QPoint(w->width(), w->height())).y() <= m_page->height();
    };
    QVERIFY(fits(u"startButton"_s));
    // The size is part of the name, so the rows do not overwrite each other's pictures.
    QVERIFY(m_harness->shoot(u"flashcards-settings-"_s + size));

    start();
    QVERIFY(fits(u"knownButton"_s));
    QVERIFY(fits(u"nextCardButton"_s));
    QVERIFY(find(u"cardPager"_s)->height() >= 200);
    QVERIFY(m_harness->shoot(u"flashcards-front-"_s + size));
    key(Qt::Key_Space);
    QVERIFY(m_harness->shoot(u"flashcards-back-"_s + size));
    // Moves from the first card to the fourth and shows its front; the Space below turns it to the
    // side with the memo.
    key(Qt::Key_Left);
    QVERIFY(m_harness->shoot(u"flashcards-long-front-"_s + size));
    key(Qt::Key_Space);
    QVERIFY(m_harness->shoot(u"flashcards-long-back-"_s + size));

    // Switched on for this one flip, since without animations there is no half-turned card to
    // catch. The card shows its back, so the progress runs from 1 down to 0.
    kit::setAnimationsEnabled(true);
    key(Qt::Key_Space);
    QWidget* pager = find(u"cardPager"_s);
    QVERIFY(testing::waitUntil([pager] {
        const double t = pager->property("flipProgress").toDouble();
        // A range and not a single value, because the polling sees the progress at whatever
        // moments it happens to run.
        return t > 0.6 && t < 0.85;
    }));
    QVERIFY(m_harness->shoot(u"flashcards-flip-midway-"_s + size));
    // The flip has to finish before animations go off and the next click comes.
    QVERIFY(testing::waitUntil([pager] { return pager->property("flipProgress").toDouble() == 0.0; }));
    kit::setAnimationsEnabled(false);

    // The failed save leaves the message on screen for the picture; writes are allowed again
    // before the test goes on.
    m_harness->fake.preferences->failWrites = [](const QString&) { return true; };
    click(u"knownButton"_s);
    QTRY_VERIFY(!snackbarMessage().isEmpty());
    QVERIFY(m_harness->shoot(u"flashcards-not-saved-"_s + size));
    m_harness->fake.preferences->failWrites = nullptr;

    key(Qt::Key_Escape);
    click(u"favoritesOnlySwitch"_s);
    auto* select = find<QComboBox>(u"categorySelect"_s);
    // The word in 長文 is not a favourite, so this category together with the favourites switch
    // matches nothing.
    select->setCurrentIndex(select->findText(u"長文"_s));
    emit select->activated(select->currentIndex());
    start();
    QVERIFY(fits(u"backToSettingsButton"_s));
    QVERIFY(m_harness->shoot(u"flashcards-empty-deck-"_s + size));
}

// Supplies main() with the application object that the widgets need. The include after it brings
// in the generated meta-object code, which is needed here because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_MAIN(TestFlashcardPage)
#include "tst_FlashcardPage.moc"
