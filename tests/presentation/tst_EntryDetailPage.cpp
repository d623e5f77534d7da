/*
 * Exercises the detail screen of a dictionary word: viewing, favouriting, editing, deleting,
 * copying and opening its source link. A test usually stores a word through the repository, opens
 * the page by id, acts on widgets found by object name, and then compares the page, the repository
 * and the number of writes to the fake store. The store's writes finish later than the click that
 * starts them, so tests can look at the state in between, and the outcome is polled. Failures are
 * produced by the fakes, whose write, clock and link behaviour a test sets before it clicks.
 */
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/EntryDetailPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Snackbar.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Must be the key under which the user's words are kept, as writes are counted and the raw text is
// read by it.
const QString storageKey = u"user_dictionary_v1"_s;

// Dereferences the result of fromFields() without a check, so it may only be given fields that
// form a real date and time.
LocalDateTime at(int year, int month, int day, int hour, int minute) {
    return *LocalDateTime::fromFields(year, month, day, hour, minute);
}

// A word with every part the view can show.
DictionaryEntry fullWord() {
    // The memo has a line break, there are two categories and the two times differ, so that mixing
    // up or flattening any of them shows in a comparison. Tests call this again for the expected
    // values instead of keeping a copy.
    return DictionaryEntry({.id = u"sheet2-abc-Sheet1-3"_s,
                            .lang1 = u"湯沸かし器"_s,
                            .lang2 = u"热水器"_s,
                            .memo = u"台所で使う\n二行目"_s,
                            .categories = {u"家電"_s, u"台所"_s},
                            .isFavorite = false,
                            .reviewScore = 3,
                            .sourceType = EntrySourceType::userSheet,
                            .sourceUrl = u"https://docs.google.com/spreadsheets/d/abc/edit"_s,
                            .importSessionId = u"1700000000000"_s,
                            .createdAt = at(2024, 1, 2, 3, 4),
                            .updatedAt = at(2024, 11, 20, 18, 30)});
}

// A word with nothing optional.
DictionaryEntry bareWord(qint64 reviewScore = 0) {
    // Has no memo, category, link or time. The missing updatedAt also serves to prove that
    // favouriting does not stamp one.
    return DictionaryEntry({.id = u"user-1"_s,
                            .lang1 = u"鍋"_s,
                            .lang2 = u"锅"_s,
                            .reviewScore = reviewScore,
                            .sourceType = EntrySourceType::manual});
}

// Reads the accessible name, so it works for the chips of the view as well as for those of the
// form, whichever widgets they are made of.
QStringList chipTexts(const QWidget& page, const QString& objectName) {
    QStringList texts;
    for (const QWidget* chip : page.findChildren<QWidget*>(objectName)) texts.append(chip->accessibleName());
    return texts;
}

}  // namespace

class TestEntryDetailPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void showsTheReviewScoreAsStars_data();
    void showsTheReviewScoreAsStars();
    void showsEveryPartOfAFullWord();
    void leavesOutWhatAWordDoesNotHave();
    void showsABuiltInWordAndStoresItWhenFavourited();
    void favouritingTwiceTakesTheMarkOffAgain();
    void aWordDeletedWhileShownIsNotWrittenBack_data();
    void aWordDeletedWhileShownIsNotWrittenBack();
    void anUnknownIdShowsNotFound();
    void addingACategoryTwiceKeepsOne_data();
    void addingACategoryTwiceKeepsOne();
    void removingACategoryTakesItsChipAway();
    void cancellingDiscardsTheChangesOfTheForm();
    void goingBackWithChangesAsksFirst_data();
    void goingBackWithChangesAsksFirst();
    void escapeEndsTheEditBeforeItLeaves_data();
    void escapeEndsTheEditBeforeItLeaves();
    void savingPutsTheFocusOnTheEditButton();
    void savingNeedsBothTerms_data();
    void savingNeedsBothTerms();
    void savingStoresTheTrimmedTextsAndTheTimeOfTheSave();
    void aFailedSaveStaysInTheForm();
    void closingWhileAWriteRunsEndsQuietly_data();
    void closingWhileAWriteRunsEndsQuietly();
    void aFailedFavouriteOrDeleteChangesNothingShown_data();
    void aFailedFavouriteOrDeleteChangesNothingShown();
    void deletingAsksFirst_data();
    void deletingAsksFirst();
    void copyingPutsTheTextOnTheClipboard_data();
    void copyingPutsTheTextOnTheClipboard();
    void openingTheSourceLink_data();
    void openingTheSourceLink();
    void theMemoFieldIsTwoToFourLinesTall_data();
    void theMemoFieldIsTwoToFourLinesTall();
    void returnMovesOnThroughTheTermFields();
    void manyCategoriesWrapOntoSeveralLines();
    void fitsTheWindow_data();
    void fitsTheWindow();

private:
    // Each call makes a write of its own, which tests that count writes must take into account.
    void store(const DictionaryEntry& entry);
    std::optional<DictionaryEntry> stored(const QString& id);
    // Opens the screen for `id` in a new window and waits until its load has finished.
    EntryDetailPage* open(const QString& id, QSize windowSize = QSize(1100, 760));
    // Null means either that the part was not built or that the page is gone. Several tests rely
    // on the first to tell a missing section from a hidden one.
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }
    void click(const QString& objectName);
    QString title() const { return find<QLabel>(u"topBarTitle"_s)->text(); }
    QString snackbarMessage() const;
    void startEditing();
    void typeInto(const QString& objectName, const QString& text);

    std::unique_ptr<ScreenHarness> m_harness;
    QPointer<EntryDetailPage> m_page;
    std::optional<QCoro::Task<QVariant>> m_closed;
};

void TestEntryDetailPage::cleanup() {
    // The window goes first: the navigator then completes the awaited push.
    m_harness.reset();
    // Whatever the closing has queued runs here, while m_closed still holds the task.
    QCoreApplication::processEvents();
    m_closed.reset();
}

void TestEntryDetailPage::store(const DictionaryEntry& entry) {
    // The first call creates the harness in its default size; open() gives the window the size a
    // test wants.
    if (!m_harness) m_harness = std::make_unique<ScreenHarness>();
    testing::waitFor(m_harness->container().userRepositoryProvider.read().upsert(entry));
}

// Asks the user's repository only, so a built-in word is not found here until the user has changed
// it.
std::optional<DictionaryEntry> TestEntryDetailPage::stored(const QString& id) {
    return testing::waitFor(m_harness->container().userRepositoryProvider.read().getById(id));
}

EntryDetailPage* TestEntryDetailPage::open(const QString& id, QSize windowSize) {
    if (!m_harness) m_harness = std::make_unique<ScreenHarness>(windowSize);
    m_harness->window().resize(windowSize);
    m_harness->setHome(new QWidget);
    m_page = new EntryDetailPage(m_harness->container(), id);
    m_closed.emplace(m_harness->navigator().push(m_page));
    // The load is over when either the view has been built or the not-found text shows. If neither
    // happens in time the result is null, which is why tests wrap the call in QVERIFY.
    const bool loaded =
        testing::waitUntil([this] { return find(u"viewBody"_s) || find(u"notFoundText"_s)->isVisible(); });
    return loaded ? m_page.data() : nullptr;
}

void TestEntryDetailPage::click(const QString& objectName) {
    auto* button = find<QAbstractButton>(objectName);
    // A failing QVERIFY2 returns from this helper and marks the test as failed, but the caller
    // goes on with its next line.
    QVERIFY2(button, qPrintable(objectName));
    QVERIFY2(button->isVisible(), qPrintable(objectName));
    QTest::mouseClick(button, Qt::LeftButton);
}

QString TestEntryDetailPage::snackbarMessage() const {
    const kit::Snackbar* snackbar = kit::Snackbar::find(m_page);
    return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
}

void TestEntryDetailPage::startEditing() {
    click(u"editButton"_s);
    // The form must be up as soon as the click returns; the tests type into it without waiting.
    QCOMPARE(title(), u"編集"_s);
}

void TestEntryDetailPage::typeInto(const QString& objectName, const QString& text) {
    auto* field = find<QLineEdit>(objectName);
    QVERIFY2(field, qPrintable(objectName));
    // Emptied first, so that the committed text replaces the old one; an empty `text` therefore
    // leaves an empty field. This works on single-line fields only, the memo is set with
    // setPlainText().
    field->clear();
    field->setFocus();
    // Japanese text arrives from an input method as committed strings, not as single key presses.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(field, &commit);
}

// Filled stars stay between 0 and 5, while the number beside them is the score as stored: -1 fills
// none and 7 fills five.
void TestEntryDetailPage::showsTheReviewScoreAsStars_data() {
    QTest::addColumn<qint64>("score");
    QTest::addColumn<int>("filled");
    QTest::addColumn<QString>("number");
    QTest::newRow("a negative score fills no star and shows its sign") << qint64(-1) << 0 << u"-1"_s;
    QTest::newRow("zero fills no star") << qint64(0) << 0 << u"0"_s;
    QTest::newRow("three fills the first three") << qint64(3) << 3 << u"3"_s;
    QTest::newRow("five fills all five") << qint64(5) << 5 << u"5"_s;
    QTest::newRow("seven fills all five and shows seven") << qint64(7) << 5 << u"7"_s;
}

void TestEntryDetailPage::showsTheReviewScoreAsStars() {
    QFETCH(qint64, score);
    QFETCH(int, filled);
    QFETCH(QString, number);
    store(bareWord(score));
    QVERIFY(open(u"user-1"_s));
    const QList<QLabel*> stars = m_page->findChildren<QLabel*>(u"reviewStar"_s);
    QCOMPARE(stars.size(), 5);
    // Stars fill from the left: with a score of 3, indexes 0 to 2 are filled, 3 and 4 are not.
    for (int i = 0; i < stars.size(); ++i) QCOMPARE(stars[i]->property("filled").toBool(), i < filled);
    QCOMPARE(find<QLabel>(u"reviewScoreValue"_s)->text(), number);
}

void TestEntryDetailPage::showsEveryPartOfAFullWord() {
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    QCOMPARE(title(), u"詳細"_s);
    QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), u"湯沸かし器"_s);
    QCOMPARE(find<QLabel>(u"lang2Text"_s)->text(), u"热水器"_s);
    // The two terms use different font lists: the Chinese one for lang2 and the interface one for
    // lang1.
    QCOMPARE(find<QLabel>(u"lang2Text"_s)->font().families().first(), kit::chineseFontFamilies().first());
    QCOMPARE(find<QLabel>(u"lang1Text"_s)->font().families().first(), kit::interfaceFontFamilies().first());
    QCOMPARE(find<QLabel>(u"memoText"_s)->text(), u"台所で使う\n二行目"_s);
    QCOMPARE(chipTexts(*m_page, u"categoryChip"_s), QStringList({u"家電"_s, u"台所"_s}));
    QCOMPARE(find<QLabel>(u"sourceLabel"_s)->text(), u"スプレッドシート取込"_s);
    QVERIFY(find(u"openSourceUrl"_s)->isVisible());
    QCOMPARE(find<QLabel>(u"createdAtValue"_s)->text(), u"2024/01/02 03:04"_s);
    QCOMPARE(find<QLabel>(u"updatedAtValue"_s)->text(), u"2024/11/20 18:30"_s);

    QCOMPARE(find<QAbstractButton>(u"favoriteButton"_s)->toolTip(), u"お気に入りに追加"_s);
    QCOMPARE(find<QAbstractButton>(u"editButton"_s)->toolTip(), u"編集"_s);
    QCOMPARE(find<QAbstractButton>(u"deleteButton"_s)->toolTip(), u"削除"_s);
    // The buttons of the form exist already while viewing, so they are checked for being hidden,
    // not for being absent.
    QVERIFY(!find(u"saveEditButton"_s)->isVisible());
    QVERIFY(!find(u"cancelEditButton"_s)->isVisible());
    QVERIFY(m_harness->shoot(u"detail-view-1100x760"_s));
}

void TestEntryDetailPage::leavesOutWhatAWordDoesNotHave() {
    store(bareWord());
    QVERIFY(open(u"user-1"_s));
    QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), u"鍋"_s);
    // The sections must not have been built at all, as find() would also return a hidden one. The
    // score row stays even for a score of 0.
    QVERIFY(!find(u"memoSection"_s));
    QVERIFY(!find(u"categorySection"_s));
    QVERIFY(!find(u"openSourceUrl"_s));
    QVERIFY(find(u"reviewScoreRow"_s));
    QCOMPARE(find<QLabel>(u"sourceLabel"_s)->text(), u"手動登録"_s);
    QVERIFY(!find(u"createdAtRow"_s));
    QVERIFY(!find(u"updatedAtRow"_s));
}

// Nothing is stored beforehand: id 1 comes from the built-in words. Favouriting writes a copy with
// the same id into the user's repository.
void TestEntryDetailPage::showsABuiltInWordAndStoresItWhenFavourited() {
    QVERIFY(open(u"1"_s));
    QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), u"炊飯器"_s);
    QCOMPARE(find<QLabel>(u"sourceLabel"_s)->text(), u"スプレッドシート取込"_s);
    QVERIFY(!stored(u"1"_s));

    click(u"favoriteButton"_s);
    QTRY_COMPARE(find<QAbstractButton>(u"favoriteButton"_s)->toolTip(), u"お気に入り解除"_s);
    const std::optional<DictionaryEntry> written = stored(u"1"_s);
    QVERIFY(written);
    QVERIFY(written->isFavorite());
    QCOMPARE(written->lang1(), u"炊飯器"_s);
    // Looks at the stored text itself, to prove that the copy kept the id and reached the store.
    QVERIFY(m_harness->fake.preferences->value(storageKey)->contains(u"\"id\":\"1\""_s));
}

void TestEntryDetailPage::favouritingTwiceTakesTheMarkOffAgain() {
    store(bareWord());
    QVERIFY(open(u"user-1"_s));
    click(u"favoriteButton"_s);
    // The button waits for the first write, so a second change is built on the stored state.
    QVERIFY(!find<QAbstractButton>(u"favoriteButton"_s)->isEnabled());
    QTRY_COMPARE(find<QAbstractButton>(u"favoriteButton"_s)->toolTip(), u"お気に入り解除"_s);
    QVERIFY(find<QAbstractButton>(u"favoriteButton"_s)->isEnabled());
    click(u"favoriteButton"_s);
    QTRY_COMPARE(find<QAbstractButton>(u"favoriteButton"_s)->toolTip(), u"お気に入りに追加"_s);
    QVERIFY(!stored(u"user-1"_s)->isFavorite());
    // Favouriting leaves the time of change alone: the word began without one and still has none
    // after two writes.
    QVERIFY(!stored(u"user-1"_s)->updatedAt());
}

void TestEntryDetailPage::aWordDeletedWhileShownIsNotWrittenBack_data() {
    QTest::addColumn<bool>("editing");
    QTest::newRow("starring it") << false;
    QTest::newRow("saving an edit of it") << true;
}

// The word is deleted through the repository behind the page's back. The page must notice this
// when it next writes, or a stale copy would bring the word back.
void TestEntryDetailPage::aWordDeletedWhileShownIsNotWrittenBack() {
    QFETCH(bool, editing);
    store(bareWord());
    QVERIFY(open(u"user-1"_s));
    if (editing) click(u"editButton"_s);
    testing::waitFor(m_harness->container().userRepositoryProvider.read().deleteById(u"user-1"_s));
    // Counted after the deletion, which writes too, so that any further write would be one made by
    // the page.
    const int writes = m_harness->fake.preferences->writeCount(storageKey);
    click(editing ? u"saveEditButton"_s : u"favoriteButton"_s);
    QTRY_COMPARE(snackbarMessage(), u"この単語は削除されました"_s);
    QCOMPARE(m_harness->fake.preferences->writeCount(storageKey), writes);
    QVERIFY(!stored(u"user-1"_s));
    // After the refusal the page offers no further action on the word, and each tooltip gives the
    // reason.
    for (const QString& name : {u"favoriteButton"_s, u"editButton"_s, u"deleteButton"_s}) {
        QVERIFY2(!find(name)->isEnabled(), qPrintable(name));
        QCOMPARE(find<QAbstractButton>(name)->toolTip(), u"この単語は削除されました"_s);
    }
}

void TestEntryDetailPage::anUnknownIdShowsNotFound() {
    // The id belongs neither to a stored nor to a built-in word, so the load ends with the
    // not-found text and the three action buttons are hidden.
    QVERIFY(open(u"hokujiro-鍋"_s));
    QCOMPARE(find<QLabel>(u"notFoundText"_s)->text(), u"データが見つかりません"_s);
    QVERIFY(!find(u"favoriteButton"_s)->isVisible());
    QVERIFY(!find(u"editButton"_s)->isVisible());
    QVERIFY(!find(u"deleteButton"_s)->isVisible());
    QVERIFY(m_harness->shoot(u"detail-not-found-1100x760"_s));
}

// A name is trimmed before it is compared and added. The field is cleared only when something was
// added; a refused text stays as typed, spaces included.
void TestEntryDetailPage::addingACategoryTwiceKeepsOne_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("withButton");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("leftInField");
    QTest::newRow("a new name is appended and the field cleared")
        << u"冬"_s << false << QStringList{u"家電"_s, u"台所"_s, u"冬"_s} << QString();
    QTest::newRow("a new name is trimmed before it is appended")
        << u"  冬 "_s << true << QStringList{u"家電"_s, u"台所"_s, u"冬"_s} << QString();
    QTest::newRow("the same name again changes nothing and keeps the text")
        << u"家電"_s << false << QStringList{u"家電"_s, u"台所"_s} << u"家電"_s;
    QTest::newRow("the same name with spaces around it changes nothing")
        << u" 家電  "_s << true << QStringList{u"家電"_s, u"台所"_s} << u" 家電  "_s;
    QTest::newRow("only spaces add nothing") << u"   "_s << true << QStringList{u"家電"_s, u"台所"_s} << u"   "_s;
}

void TestEntryDetailPage::addingACategoryTwiceKeepsOne() {
    QFETCH(QString, typed);
    QFETCH(bool, withButton);
    QFETCH(QStringList, chips);
    QFETCH(QString, leftInField);
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    startEditing();
    QCOMPARE(chipTexts(*m_page, u"editCategoryChip"_s), QStringList({u"家電"_s, u"台所"_s}));
    typeInto(u"newCategoryField"_s, typed);
    // Return in the field and the button have to do the same, and the rows of the table use both
    // ways.
    if (withButton) {
        click(u"addCategoryButton"_s);
    } else {
        QTest::keyClick(find(u"newCategoryField"_s), Qt::Key_Return);
    }
    QCOMPARE(chipTexts(*m_page, u"editCategoryChip"_s), chips);
    QCOMPARE(find<QLineEdit>(u"newCategoryField"_s)->text(), leftInField);
}

void TestEntryDetailPage::removingACategoryTakesItsChipAway() {
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    startEditing();
    // Names differing in case are two categories.
    typeInto(u"newCategoryField"_s, u"Kitchen"_s);
    QTest::keyClick(find(u"newCategoryField"_s), Qt::Key_Return);
    typeInto(u"newCategoryField"_s, u"kitchen"_s);
    QTest::keyClick(find(u"newCategoryField"_s), Qt::Key_Return);
    QCOMPARE(chipTexts(*m_page, u"editCategoryChip"_s),
             QStringList({u"家電"_s, u"台所"_s, u"Kitchen"_s, u"kitchen"_s}));

    // Index 1 is 台所. The buttons are fetched again for the second click, because the removal moved
    // the later ones up: index 2 is then the lower-case kitchen.
    QTest::mouseClick(m_page->findChildren<QAbstractButton*>(u"removeCategory"_s).at(1), Qt::LeftButton);
    QCOMPARE(chipTexts(*m_page, u"editCategoryChip"_s), QStringList({u"家電"_s, u"Kitchen"_s, u"kitchen"_s}));
    QTest::mouseClick(m_page->findChildren<QAbstractButton*>(u"removeCategory"_s).at(2), Qt::LeftButton);
    QCOMPARE(chipTexts(*m_page, u"editCategoryChip"_s), QStringList({u"家電"_s, u"Kitchen"_s}));

    click(u"saveEditButton"_s);
    QTRY_COMPARE(title(), u"詳細"_s);
    // Until the save, the removals exist only in the form; now the store and the chips of the view
    // must agree.
    QCOMPARE(stored(fullWord().id())->categories(), QStringList({u"家電"_s, u"Kitchen"_s}));
    QCOMPARE(chipTexts(*m_page, u"categoryChip"_s), QStringList({u"家電"_s, u"Kitchen"_s}));
}

void TestEntryDetailPage::cancellingDiscardsTheChangesOfTheForm() {
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    // Storing the word has already written once, so the count is taken here and must be the same
    // at the end.
    const int writes = m_harness->fake.preferences->writeCount(storageKey);
    startEditing();
    QCOMPARE(find<QLineEdit>(u"lang1Field"_s)->text(), u"湯沸かし器"_s);
    QCOMPARE(find<QLineEdit>(u"lang2Field"_s)->text(), u"热水器"_s);
    QCOMPARE(find<QLineEdit>(u"lang2Field"_s)->font().families().first(), kit::chineseFontFamilies().first());
    QCOMPARE(find<QPlainTextEdit>(u"memoField"_s)->toPlainText(), u"台所で使う\n二行目"_s);
    // Changes every kind of input once: a term, the memo, a removed category and an added one.
    typeInto(u"lang1Field"_s, u"別の語"_s);
    find<QPlainTextEdit>(u"memoField"_s)->setPlainText(u"書きかけ"_s);
    QTest::mouseClick(m_page->findChildren<QAbstractButton*>(u"removeCategory"_s).at(0), Qt::LeftButton);
    typeInto(u"newCategoryField"_s, u"冬"_s);
    click(u"addCategoryButton"_s);
    QCOMPARE(chipTexts(*m_page, u"editCategoryChip"_s), QStringList({u"台所"_s, u"冬"_s}));

    click(u"cancelEditButton"_s);
    QCOMPARE(title(), u"詳細"_s);
    QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), u"湯沸かし器"_s);
    QCOMPARE(chipTexts(*m_page, u"categoryChip"_s), QStringList({u"家電"_s, u"台所"_s}));

    // Opening the form again must fill it from the word, not from what the cancelled edit left
    // behind.
    startEditing();
    QCOMPARE(chipTexts(*m_page, u"editCategoryChip"_s), QStringList({u"家電"_s, u"台所"_s}));
    QCOMPARE(find<QLineEdit>(u"lang1Field"_s)->text(), u"湯沸かし器"_s);
    QCOMPARE(find<QPlainTextEdit>(u"memoField"_s)->toPlainText(), u"台所で使う\n二行目"_s);
    QCOMPARE(m_harness->fake.preferences->writeCount(storageKey), writes);
}

// An empty `change` leaves the form untouched. Text waiting in the category field counts as a
// change even though it is not yet part of the word.
void TestEntryDetailPage::goingBackWithChangesAsksFirst_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::newRow("an unchanged form closes at once") << QString() << QString() << false << true;
    QTest::newRow("a changed term asks, and cancel keeps the edits") << u"lang1"_s << u"cancel"_s << true << false;
    QTest::newRow("a changed memo asks, and discard closes") << u"memo"_s << u"discard"_s << true << true;
    QTest::newRow("a removed category asks, and Escape keeps the edits")
        << u"category"_s << u"escape"_s << true << false;
    QTest::newRow("a category typed but not added asks too") << u"newCategory"_s << u"cancel"_s << true << false;
}

void TestEntryDetailPage::goingBackWithChangesAsksFirst() {
    QFETCH(QString, change);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    const int writes = m_harness->fake.preferences->writeCount(storageKey);
    startEditing();
    if (change == u"lang1"_s) typeInto(u"lang1Field"_s, u"別の語"_s);
    if (change == u"memo"_s) find<QPlainTextEdit>(u"memoField"_s)->setPlainText(u"書きかけ"_s);
    if (change == u"category"_s)
        QTest::mouseClick(m_page->findChildren<QAbstractButton*>(u"removeCategory"_s).at(0), Qt::LeftButton);
    if (change == u"newCategory"_s) typeInto(u"newCategoryField"_s, u"冬"_s);
    // Taken after the change, so keeping the edits means that a removed category is still missing
    // later on.
    const QStringList chipsBefore = chipTexts(*m_page, u"editCategoryChip"_s);

    click(u"topBarBack"_s);
    // The question is expected to exist as soon as the click returns, so its absence is meaningful
    // for the unchanged form.
    auto* dialog = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s);
    QCOMPARE(dialog != nullptr, asked);
    if (dialog) {
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"変更を破棄しますか？"_s);
        auto* cancel = dialog->findChild<kit::Button*>(u"confirmDialogCancel"_s);
        auto* discard = dialog->findChild<kit::Button*>(u"confirmDialogConfirm"_s);
        QCOMPARE(cancel->text(), u"キャンセル"_s);
        QCOMPARE(discard->text(), u"破棄"_s);
        QCOMPARE(discard->variant(), kit::ButtonVariant::Danger);
        if (answer == u"escape"_s) {
            // Sends the key to the focused widget as a keyboard would, and to the dialog itself
            // when nothing has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(answer == u"discard"_s ? discard : cancel, Qt::LeftButton);
        }
        QTRY_VERIFY(!m_harness->window().findChild<QDialog*>(u"confirmDialog"_s));
    }
    if (closed) {
        QTRY_VERIFY(!m_page);
    } else {
        // A depth of 2 is the blank home plus this page, so the page was not left.
        QCOMPARE(m_harness->navigator().depth(), 2);
        QCOMPARE(title(), u"編集"_s);
        if (change == u"lang1"_s) QCOMPARE(find<QLineEdit>(u"lang1Field"_s)->text(), u"別の語"_s);
        if (change == u"newCategory"_s) QCOMPARE(find<QLineEdit>(u"newCategoryField"_s)->text(), u"冬"_s);
        QCOMPARE(chipTexts(*m_page, u"editCategoryChip"_s), chipsBefore);
    }
    // Neither answer may write: discarding drops the edits and cancelling only returns to the
    // form.
    QCOMPARE(m_harness->fake.preferences->writeCount(storageKey), writes);
}

// Esc first ends the edit and asks only if something was changed. It has to work from the memo
// too, which is a different kind of widget from the term fields.
void TestEntryDetailPage::escapeEndsTheEditBeforeItLeaves_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("editing");
    QTest::newRow("an unchanged form ends at once") << u"lang1Field"_s << false << QString() << false;
    QTest::newRow("from the memo, an unchanged form ends at once") << u"memoField"_s << false << QString() << false;
    QTest::newRow("a changed form asks, and discard ends the edit") << u"lang1Field"_s << true << u"discard"_s << false;
    QTest::newRow("a changed form asks, and cancel keeps editing") << u"lang2Field"_s << true << u"cancel"_s << true;
}

void TestEntryDetailPage::escapeEndsTheEditBeforeItLeaves() {
    QFETCH(QString, focus);
    QFETCH(bool, changed);
    QFETCH(QString, answer);
    QFETCH(bool, editing);
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    // Focus and key handling are checked below, and a widget gets the focus only in an active
    // window.
    m_harness->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    const int writes = m_harness->fake.preferences->writeCount(storageKey);
    startEditing();
    if (changed) typeInto(u"lang1Field"_s, u"別の語"_s);
    // Set after typing, because typeInto() moves the focus to the field it fills.
    find(focus)->setFocus(Qt::TabFocusReason);

    QTest::keyClick(find(focus), Qt::Key_Escape);
    auto* dialog = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s);
    QCOMPARE(dialog != nullptr, changed);
    if (dialog) {
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"変更を破棄しますか？"_s);
        const QString button = answer == u"discard"_s ? u"confirmDialogConfirm"_s : u"confirmDialogCancel"_s;
        QTest::mouseClick(dialog->findChild<kit::Button*>(button), Qt::LeftButton);
        QTRY_VERIFY(!m_harness->window().findChild<QDialog*>(u"confirmDialog"_s));
    }
    // Whatever the answer, the first Esc must not leave the page; only the title tells whether the
    // edit goes on.
    QCOMPARE(m_harness->navigator().depth(), 2);
    QCOMPARE(title(), editing ? u"編集"_s : u"詳細"_s);
    QCOMPARE(m_harness->fake.preferences->writeCount(storageKey), writes);
    if (editing) return;
    QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), fullWord().lang1());
    // The focused field is gone with the form, so the focus has to land on a visible button of the
    // page for the next Esc to be received.
    QTRY_COMPARE(QApplication::focusWidget(), find(u"editButton"_s));

    // The next Esc goes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!m_page);
}

void TestEntryDetailPage::savingPutsTheFocusOnTheEditButton() {
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    m_harness->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    startEditing();
    typeInto(u"lang1Field"_s, u"別の語"_s);
    // Saves by keyboard: the button that holds the focus goes away with the form, and the focus
    // must move on to the edit button.
    find(u"saveEditButton"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(find(u"saveEditButton"_s), Qt::Key_Return);
    QTRY_COMPARE(title(), u"詳細"_s);
    QTRY_COMPARE(QApplication::focusWidget(), find(u"editButton"_s));
}

// The terms are trimmed before they are judged, and the ideographic space U+3000 counts as white
// space like an ordinary one.
void TestEntryDetailPage::savingNeedsBothTerms_data() {
    QTest::addColumn<QString>("lang1");
    QTest::addColumn<QString>("lang2");
    QTest::newRow("a source term of only spaces") << u"   "_s << u"热水器"_s;
    QTest::newRow("an empty target term") << u"湯沸かし器"_s << QString();
    QTest::newRow("a target term of an ideographic space") << u"湯沸かし器"_s << u"\u3000"_s;
}

void TestEntryDetailPage::savingNeedsBothTerms() {
    QFETCH(QString, lang1);
    QFETCH(QString, lang2);
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    const int writes = m_harness->fake.preferences->writeCount(storageKey);
    startEditing();
    typeInto(u"lang1Field"_s, lang1);
    typeInto(u"lang2Field"_s, lang2);
    click(u"saveEditButton"_s);
    // Gives a save that was wrongly started the chance to show itself before the checks that
    // nothing happened.
    QCoreApplication::processEvents();
    QCOMPARE(title(), u"編集"_s);
    // The refusal is silent: the form stays open and usable, no message appears and nothing is
    // written.
    QVERIFY(find<QAbstractButton>(u"saveEditButton"_s)->isEnabled());
    QCOMPARE(snackbarMessage(), QString());
    QCOMPARE(m_harness->fake.preferences->writeCount(storageKey), writes);
    QCOMPARE(stored(fullWord().id())->lang1(), u"湯沸かし器"_s);
}

void TestEntryDetailPage::savingStoresTheTrimmedTextsAndTheTimeOfTheSave() {
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    // The fake clock is set in microseconds, which makes the time of the save an exact value to
    // compare with.
    m_harness->fake.clock->set(at(2025, 4, 1, 10, 20).toMicrosecondsSinceEpoch());
    startEditing();
    QVERIFY(m_harness->shoot(u"detail-edit-1100x760"_s));
    typeInto(u"lang1Field"_s, u"  電気ポット "_s);
    typeInto(u"lang2Field"_s, u" 电热水壶"_s);
    find<QPlainTextEdit>(u"memoField"_s)->setPlainText(u"\n お湯を沸かす \n"_s);
    typeInto(u"newCategoryField"_s, u"冬"_s);
    click(u"addCategoryButton"_s);

    click(u"saveEditButton"_s);
    // Between the click and the end of the write the form is locked: both buttons are off, the
    // field is read-only, and a progress sign takes the place of the button's text. This keeps a
    // second save or a late edit out.
    QVERIFY(!find<QAbstractButton>(u"saveEditButton"_s)->isEnabled());
    QVERIFY(!find<QAbstractButton>(u"cancelEditButton"_s)->isEnabled());
    QVERIFY(find(u"saveProgress"_s)->isVisible());
    QVERIFY(find<QLineEdit>(u"lang1Field"_s)->isReadOnly());
    QCOMPARE(find<QAbstractButton>(u"saveEditButton"_s)->text(), QString());
    QVERIFY(m_harness->shoot(u"detail-saving-1100x760"_s));
    QTRY_COMPARE(title(), u"詳細"_s);

    const std::optional<DictionaryEntry> written = stored(fullWord().id());
    QVERIFY(written);
    // Outer white space is gone from both terms and the memo, line breaks included: "\n お湯を沸かす \n"
    // is stored as the bare words.
    QCOMPARE(written->lang1(), u"電気ポット"_s);
    QCOMPARE(written->lang2(), u"电热水壶"_s);
    QCOMPARE(written->memo(), u"お湯を沸かす"_s);
    QCOMPARE(written->categories(), QStringList({u"家電"_s, u"台所"_s, u"冬"_s}));
    QCOMPARE(written->updatedAt(), std::optional(at(2025, 4, 1, 10, 20)));
    // The form does not show these fields, so the save has to carry them over from the word it
    // started from.
    QCOMPARE(written->createdAt(), fullWord().createdAt());
    QCOMPARE(written->sourceUrl(), fullWord().sourceUrl());
    QCOMPARE(written->importSessionId(), fullWord().importSessionId());
    QCOMPARE(written->sourceType(), EntrySourceType::userSheet);
    QCOMPARE(written->reviewScore(), qint64(3));

    QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), u"電気ポット"_s);
    QCOMPARE(find<QLabel>(u"memoText"_s)->text(), u"お湯を沸かす"_s);
    QCOMPARE(find<QLabel>(u"updatedAtValue"_s)->text(), u"2025/04/01 10:20"_s);
    QCOMPARE(find<QLabel>(u"createdAtValue"_s)->text(), u"2024/01/02 03:04"_s);
    QVERIFY(find(u"editButton"_s)->isVisible());
    // The view is built from the saved word, and the lock of the form is lifted as well.
    QVERIFY(!find(u"saveProgress"_s)->isVisible());

    // A memo emptied by the trim is stored as the empty string, and its section goes.
    startEditing();
    find<QPlainTextEdit>(u"memoField"_s)->setPlainText(u"  \n "_s);
    click(u"saveEditButton"_s);
    QTRY_COMPARE(title(), u"詳細"_s);
    QCOMPARE(stored(fullWord().id())->memo(), QString());
    QVERIFY(!find(u"memoSection"_s));
}

void TestEntryDetailPage::aFailedSaveStaysInTheForm() {
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    // Set after the word was stored, as from here on every write fails.
    m_harness->fake.preferences->failWrites = [](const QString&) { return true; };
    startEditing();
    typeInto(u"lang1Field"_s, u"電気ポット"_s);
    click(u"saveEditButton"_s);
    QTRY_COMPARE(snackbarMessage(), u"保存できませんでした"_s);
    QCOMPARE(kit::Snackbar::find(m_page)->duration(), kit::SnackbarDuration::Medium);
    QCOMPARE(title(), u"編集"_s);
    // A failed write has to undo the whole lock and keep what was typed, otherwise the user could
    // neither retry nor cancel.
    QVERIFY(find<QAbstractButton>(u"saveEditButton"_s)->isEnabled());
    QVERIFY(find<QAbstractButton>(u"cancelEditButton"_s)->isEnabled());
    QCOMPARE(find<QAbstractButton>(u"saveEditButton"_s)->text(), u"保存"_s);
    QVERIFY(!find(u"saveProgress"_s)->isVisible());
    QVERIFY(!find<QLineEdit>(u"lang1Field"_s)->isReadOnly());
    QCOMPARE(find<QLineEdit>(u"lang1Field"_s)->text(), u"電気ポット"_s);

    // Once the store works again the same form can be saved.
    m_harness->fake.preferences->failWrites = nullptr;
    click(u"saveEditButton"_s);
    QTRY_COMPARE(title(), u"詳細"_s);
    QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), u"電気ポット"_s);
    QVERIFY(m_harness->fake.preferences->value(storageKey)->contains(u"電気ポット"_s));
}

void TestEntryDetailPage::closingWhileAWriteRunsEndsQuietly_data() {
    QTest::addColumn<bool>("saving");
    QTest::newRow("a save still under way") << true;
    QTest::newRow("a favourite still under way") << false;
}

// Leaving the page must not cancel a write that has begun, and its end must not touch the deleted
// page or show a message.
void TestEntryDetailPage::closingWhileAWriteRunsEndsQuietly() {
    QFETCH(bool, saving);
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    if (saving) {
        startEditing();
        typeInto(u"lang1Field"_s, u"電気ポット"_s);
        click(u"saveEditButton"_s);
    } else {
        click(u"favoriteButton"_s);
    }
    // No question is asked here even with a changed form, because its changes are already on their
    // way to the store.
    click(u"topBarBack"_s);
    // The task is moved out to be awaited. It yields an invalid QVariant, meaning that the page
    // closed without a result.
    QVERIFY(!testing::waitFor(std::move(*m_closed)).isValid());
    QTRY_VERIFY(m_page.isNull());
    // Two writes in all: the one by store() and the one started by the click.
    QTRY_COMPARE(m_harness->fake.preferences->writeCount(storageKey), 2);
    const std::optional<DictionaryEntry> written = stored(fullWord().id());
    QCOMPARE(written->lang1(), saving ? u"電気ポット"_s : u"湯沸かし器"_s);
    QCOMPARE(written->isFavorite(), !saving);
    QCoreApplication::processEvents();
    // Searched from the window, since the page that would have shown the message no longer exists.
    const kit::Snackbar* snackbar = kit::Snackbar::find(&m_harness->window());
    QVERIFY(!snackbar || !snackbar->isShowingMessage());
}

void TestEntryDetailPage::aFailedFavouriteOrDeleteChangesNothingShown_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("a favourite that cannot be stored") << u"favoriteButton"_s << u"保存できませんでした"_s;
    QTest::newRow("a deletion that cannot be stored") << u"deleteButton"_s << u"削除できませんでした"_s;
}

void TestEntryDetailPage::aFailedFavouriteOrDeleteChangesNothingShown() {
    QFETCH(QString, button);
    QFETCH(QString, message);
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    m_harness->fake.preferences->failWrites = [](const QString&) { return true; };
    click(button);
    // Only deleting asks first; for the favourite no dialog is found and this step is skipped.
    if (auto* dialog = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s)) {
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s), Qt::LeftButton);
    }
    QTRY_COMPARE(snackbarMessage(), message);
    QCOMPARE(kit::Snackbar::find(m_page)->duration(), kit::SnackbarDuration::Medium);
    // The page stays on top with its old star, its buttons and its text, as if the click had not
    // been made.
    QCOMPARE(m_harness->navigator().top(), m_page.data());
    QCOMPARE(find<QAbstractButton>(u"favoriteButton"_s)->toolTip(), u"お気に入りに追加"_s);
    for (const QString& name : {u"favoriteButton"_s, u"editButton"_s, u"deleteButton"_s})
        QVERIFY2(find<QAbstractButton>(name)->isEnabled(), qPrintable(name));
    QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), u"湯沸かし器"_s);
}

void TestEntryDetailPage::deletingAsksFirst_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirming deletes the word and closes the screen") << true;
    QTest::newRow("cancelling keeps the word and the screen") << false;
}

void TestEntryDetailPage::deletingAsksFirst() {
    QFETCH(bool, confirm);
    store(fullWord());
    // A second word is stored so that a deletion which takes more than its own word is noticed.
    store(bareWord());
    QVERIFY(open(fullWord().id()));
    click(u"deleteButton"_s);
    auto* dialog = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s);
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"削除の確認"_s);
    // The message names both terms, so the user can tell which word is about to go.
    QCOMPARE(dialog->findChild<QLabel*>(u"confirmDialogMessage"_s)->text(),
             u"「湯沸かし器 / 热水器」を削除しますか？\nこの操作は元に戻せません。"_s);
    QCOMPARE(dialog->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s)->text(), u"削除"_s);
    QCOMPARE(dialog->findChild<QAbstractButton*>(u"confirmDialogCancel"_s)->text(), u"キャンセル"_s);

    QTest::mouseClick(
        dialog->findChild<QAbstractButton*>(confirm ? u"confirmDialogConfirm"_s : u"confirmDialogCancel"_s),
        Qt::LeftButton);
    if (confirm) {
        // The page closes by itself after the deletion, and waiting for its task makes sure that
        // the write is over before the repository is asked.
        QVERIFY(!testing::waitFor(std::move(*m_closed)).isValid());
        QCOMPARE(m_harness->navigator().depth(), 1);
        QVERIFY(!stored(fullWord().id()));
        QVERIFY(stored(u"user-1"_s));
        QTRY_VERIFY(m_page.isNull());
    } else {
        // Cancelling removes just the dialog; the page and the stored word stay as they were.
        QTRY_VERIFY(!m_harness->window().findChild<QDialog*>(u"confirmDialog"_s));
        QCOMPARE(m_harness->navigator().top(), m_page.data());
        QVERIFY(stored(fullWord().id()));
        QCOMPARE(find<QLabel>(u"lang1Text"_s)->text(), u"湯沸かし器"_s);
    }
}

void TestEntryDetailPage::copyingPutsTheTextOnTheClipboard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("the source term") << u"copyLang1"_s << u"湯沸かし器"_s;
    QTest::newRow("the target term") << u"copyLang2"_s << u"热水器"_s;
    QTest::newRow("the memo with its line break") << u"copyMemo"_s << u"台所で使う\n二行目"_s;
}

void TestEntryDetailPage::copyingPutsTheTextOnTheClipboard() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    store(fullWord());
    QVERIFY(open(fullWord().id()));
    click(button);
    QTRY_COMPARE(snackbarMessage(), u"コピーしました"_s);
    // A confirmation is shown for the short duration, whereas the failure messages of this page
    // use the medium one.
    QCOMPARE(kit::Snackbar::find(m_page)->duration(), kit::SnackbarDuration::Short);
    // Compares the whole list, so a second copy or a changed line break would fail too.
    QCOMPARE(m_harness->fake.clipboard->texts, QList<QString>{text});
}

// `platformOpens` is the answer the fake gives and `handedOver` whether it is asked at all. The
// file, script and ftp rows answer true on purpose: the page has to refuse these schemes by
// itself, with a message. A text that does not parse as a URL is passed over in silence.
void TestEntryDetailPage::openingTheSourceLink_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("platformOpens");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QString>("message");
    QTest::newRow("a link the browser opens shows no message")
        << u"https://docs.google.com/spreadsheets/d/abc/edit"_s << true << true << QString();
    QTest::newRow("a link the platform cannot open says so")
        << u"https://docs.google.com/spreadsheets/d/abc/edit"_s << false << true << u"URLを開けませんでした"_s;
    QTest::newRow("a text that is no URL does nothing") << u"https://exa mple.com/%zz"_s << false << false << QString();
    QTest::newRow("a local file is not opened")
        << u"file:///home/user/.ssh/id_rsa"_s << true << false << u"URLを開けませんでした"_s;
    QTest::newRow("script is not run") << u"javascript:alert(document.cookie)"_s << true << false
                                       << u"URLを開けませんでした"_s;
    QTest::newRow("an ftp address is not opened")
        << u"ftp://example.com/words.csv"_s << true << false << u"URLを開けませんでした"_s;
}

void TestEntryDetailPage::openingTheSourceLink() {
    QFETCH(QString, url);
    QFETCH(bool, platformOpens);
    QFETCH(bool, handedOver);
    QFETCH(QString, message);
    // Copies the fields of the full word and exchanges only the link, so the rest of the page
    // stays the usual one.
    DictionaryEntryFields fields = fullWord().fields();
    fields.sourceUrl = url;
    store(DictionaryEntry(fields));
    QVERIFY(open(fields.id));
    m_harness->fake.urls->succeeds = platformOpens;
    click(u"openSourceUrl"_s);
    if (handedOver) {
        QTRY_COMPARE(m_harness->fake.urls->opened, QList<QUrl>{QUrl(url)});
    }
    if (!message.isEmpty()) {
        QTRY_COMPARE(snackbarMessage(), message);
        QCOMPARE(kit::Snackbar::find(m_page)->duration(), kit::SnackbarDuration::Medium);
    } else {
        // No message can be waited for here, so pending events are run once and the snackbar must
        // still be empty.
        QCoreApplication::processEvents();
        QCOMPARE(snackbarMessage(), QString());
    }
    // Also checks the refused links, for which nothing may have reached the platform.
    QCOMPARE(m_harness->fake.urls->opened.size(), handedOver ? 1 : 0);
}

// The field grows with its text between a least height of two lines and a greatest of four, and
// scrolls beyond that.
void TestEntryDetailPage::theMemoFieldIsTwoToFourLinesTall_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("visibleLines");
    QTest::newRow("an empty memo leaves room for two lines") << QString() << 2;
    QTest::newRow("three lines show three") << u"一\n二\n三"_s << 3;
    QTest::newRow("six lines show four and scroll") << u"一\n二\n三\n四\n五\n六"_s << 4;
}

void TestEntryDetailPage::theMemoFieldIsTwoToFourLinesTall() {
    QFETCH(QString, memo);
    QFETCH(int, visibleLines);
    store(bareWord());
    QVERIFY(open(u"user-1"_s));
    startEditing();
    auto* field = find<QPlainTextEdit>(u"memoField"_s);
    field->setPlainText(memo);
    const int line = field->fontMetrics().lineSpacing();
    // The height must hold the expected lines but not one more: with a line spacing of 20, three
    // lines need at least 60 and less than 80.
    QTRY_VERIFY(field->viewport()->height() >= visibleLines * line);
    QVERIFY2(field->viewport()->height() < (visibleLines + 1) * line, qPrintable(QString::number(field->height())));
    // Only the row with six lines expects four visible ones, so this says that just that one has
    // something to scroll.
    QCOMPARE(field->verticalScrollBar()->maximum() > 0, visibleLines == 4);

    // Return starts a new line of the memo rather than leaving the field.
    field->setFocus();
    // The cursor goes to the end first, so that the new line is appended and the expected text is
    // simply the memo plus a line break.
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->toPlainText(), memo + u'\n');
    QCOMPARE(title(), u"編集"_s);
}

void TestEntryDetailPage::returnMovesOnThroughTheTermFields() {
    store(bareWord());
    QVERIFY(open(u"user-1"_s));
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    startEditing();
    // The form puts the focus into the first field by itself; from there Return leads to the
    // second term and then to the memo.
    QTRY_VERIFY(find(u"lang1Field"_s)->hasFocus());
    QTest::keyClick(find(u"lang1Field"_s), Qt::Key_Return);
    QVERIFY(find(u"lang2Field"_s)->hasFocus());
    QTest::keyClick(find(u"lang2Field"_s), Qt::Key_Return);
    QVERIFY(find(u"memoField"_s)->hasFocus());
    QCOMPARE(title(), u"編集"_s);
    // The one write is that of store(), so Return in a term field has not saved the form.
    QCOMPARE(m_harness->fake.preferences->writeCount(storageKey), 1);
}

void TestEntryDetailPage::manyCategoriesWrapOntoSeveralLines() {
    DictionaryEntryFields fields = fullWord().fields();
    fields.categories = {u"家電"_s,    u"台所"_s,   u"冬の暮らし"_s, u"よく使う言葉"_s, u"旅行"_s, u"中国語検定"_s,
                         u"HSK 4級"_s, u"買い物"_s, u"ホテル"_s,     u"レストラン"_s,   u"病院"_s, u"日常会話"_s};
    store(DictionaryEntry(fields));
    // Twelve names do not fit on one line at this width, which is what makes the row wrap.
    QVERIFY(open(fields.id, QSize(800, 600)));
    const QList<QWidget*> chips = m_page->findChildren<QWidget*>(u"categoryChip"_s);
    QCOMPARE(chips.size(), 12);
    QTRY_VERIFY(chips.last()->y() > chips.first()->y());
    const int rowRight = chips.first()->parentWidget()->width();
    for (const QWidget* chip : chips) {
        // QRect::right() is the last pixel inside, x + width - 1, so it must be smaller than the
        // width of the row and not equal to it.
        QVERIFY2(chip->geometry().right() < rowRight, qPrintable(chip->accessibleName()));
        QVERIFY(chip->isVisible());
    }
    // The wrapped lines take their room: the section below starts after the last chip.
    const QWidget* last = chips.last();
    // The bottom of the last chip and the top of the box are mapped to the page, since the two
    // have different parents.
    QVERIFY(last->mapTo(m_page, QPoint(0, last->height())).y() <= find(u"infoBox"_s)->mapTo(m_page, QPoint()).y());
    QVERIFY(m_harness->shoot(u"detail-view-many-categories-800x600"_s));
}

// Both sizes run through the view, the form and the deletion dialog; each picture has the size in
// its name so that they stay apart.
void TestEntryDetailPage::fitsTheWindow_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("the default window") << QSize(1100, 760);
    QTest::newRow("a small window") << QSize(800, 600);
}

void TestEntryDetailPage::fitsTheWindow() {
    QFETCH(QSize, windowSize);
    const QString size = u"%1x%2"_s.arg(windowSize.width()).arg(windowSize.height());
    store(fullWord());
    QVERIFY(open(fullWord().id(), windowSize));
    const auto* view = find<QScrollArea>(u"viewBody"_s);
    // Content no wider than the viewport means that nothing has to be scrolled sideways. It is
    // polled because the layout may settle only after the window was resized.
    QTRY_VERIFY(view->widget()->width() <= view->viewport()->width());
    const QWidget* info = find(u"infoBox"_s);
    QVERIFY(info->mapTo(view->viewport(), QPoint(info->width(), 0)).x() <= view->viewport()->width());
    QVERIFY(m_harness->shoot(u"detail-view-"_s + size));
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QVERIFY(m_harness->shoot(u"detail-view-scrolled-"_s + size));

    startEditing();
    const auto* edit = find<QScrollArea>(u"editBody"_s);
    QTRY_VERIFY(edit->widget()->width() <= edit->viewport()->width());
    const QWidget* add = find(u"addCategoryButton"_s);
    // The button at the right end of its line is the first to be pushed out when the form is too
    // narrow.
    QVERIFY(add->mapTo(edit->viewport(), QPoint(add->width(), 0)).x() <= edit->viewport()->width());
    const QWidget* save = find(u"saveEditButton"_s);
    // Measured against the page and not the scroll area, because the save button must lie within
    // the page's own width.
    QVERIFY(save->mapTo(m_page, QPoint(save->width(), 0)).x() <= m_page->width());
    QVERIFY(m_harness->shoot(u"detail-edit-"_s + size));

    click(u"cancelEditButton"_s);
    click(u"deleteButton"_s);
    auto* dialog = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The dialog is handed over beside the window, so that the picture shows both together.
    QVERIFY(shots::saveWithFloating(m_harness->window(), *dialog, u"detail-delete-dialog-"_s + size));
    // The dialog is answered and gone before the test ends, so cleanup() does not tear the window
    // down under an open question.
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"confirmDialogCancel"_s), Qt::LeftButton);
    QTRY_VERIFY(!m_harness->window().findChild<QDialog*>(u"confirmDialog"_s));
}

QTEST_MAIN(TestEntryDetailPage)
#include "tst_EntryDetailPage.moc"
