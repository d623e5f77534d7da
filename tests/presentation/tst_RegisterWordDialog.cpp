/*
 * Opens the dialog over a harness window, drives it through widgets found by object name, and
 * checks both what it shows and what reaches the fake preferences store. init() makes the harness,
 * openPlain() or openPrefilled() shows the dialog, and type() and click() act on it. Saving is
 * asynchronous, so the tests wait for the dialog to hide before they look at results. Stored words
 * are read back through a second repository on the same preferences. The harness's fake clock
 * makes ids and timestamps predictable.
 */
#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "domain/WordReadings.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/RegisterWordDialog.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The preferences key the word list is written under. Tests fail, count and read writes by it, so
// it has to match the key the repository uses.
const QString wordListKey = u"user_dictionary_v1"_s;

}  // namespace

class TestRegisterWordDialog : public QObject {
    Q_OBJECT

private slots:
    // Points QStandardPaths at test locations, so a run does not touch the files of the person
    // running it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void thePlainVariantHasFourEmptySingleLineFields();
    void thePrefilledVariantTakesLineBreaksInAThreeLineMemo();
    void savingStoresTheWordAndCloses_data();
    void savingStoresTheWordAndCloses();
    void cancellingStoresNothing();
    void aTypedReadingIsKeptBesideTheWordList();
    void aFailedSaveStaysOpenAndARetryStoresOneWord();
    void whileSavingItStaysOpenAndASecondPressAddsNothing();

private:
    RegisterWordDialog* openPlain();
    RegisterWordDialog* openPrefilled(const QString& lang1, const QString& memo);
    RegisterWordDialog* opened(RegisterWordDialog* dialog);
    DictionaryEntryList storedWords();
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Null when the dialog has been destroyed as well as when no child has that name and type.
        return m_dialog ? m_dialog->findChild<T*>(name) : nullptr;
    }
    void type(const QString& name, const QString& text);
    void click(const QString& name);

    std::unique_ptr<ScreenHarness> m_harness;
    // Not owned here. It turns null by itself once the dialog is destroyed, which lets a test
    // still ask about a dialog that may be gone.
    QPointer<RegisterWordDialog> m_dialog;
};

// Qt Test runs this before each test function and each data row, so the stored words and the clock
// start afresh every time. A blank home widget is enough, as the dialog needs just a window to
// open over.
void TestRegisterWordDialog::init() {
    m_harness = std::make_unique<ScreenHarness>();
    m_harness->setHome(new QWidget);
}

// Events posted while the harness is torn down are handled here instead of in the middle of the
// next test.
void TestRegisterWordDialog::cleanup() {
    m_harness.reset();
    QCoreApplication::processEvents();
}

// open() returns at once, unlike exec(), so the test goes on while the dialog is up. Null means
// the window was not exposed in time; the callers wrap the call in QVERIFY, which turns that into
// a failure.
RegisterWordDialog* TestRegisterWordDialog::opened(RegisterWordDialog* dialog) {
    m_dialog = dialog;
    dialog->open();
    return QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

// Use case and clock both come from the harness, so a saved word lands in fake.preferences and its
// id can be worked out from fake.clock.
RegisterWordDialog* TestRegisterWordDialog::openPlain() {
    AppContainer& c = m_harness->container();
    return opened(new RegisterWordDialog(c.createOrUpdateUserEntryUseCaseProvider.read(), *m_harness->fake.clock,
                                         &m_harness->window()));
}

RegisterWordDialog* TestRegisterWordDialog::openPrefilled(const QString& lang1, const QString& memo) {
    AppContainer& c = m_harness->container();
    return opened(new RegisterWordDialog(c.createOrUpdateUserEntryUseCaseProvider.read(), *m_harness->fake.clock, lang1,
                                         memo, &m_harness->window()));
}

DictionaryEntryList TestRegisterWordDialog::storedWords() {
    // What is stored, not what the word list holds in memory: a failed write leaves its change there.
    SharedPrefsUserDictionaryRepository fresh(*m_harness->fake.preferences);
    return testing::waitFor(fresh.listAll());
}

void TestRegisterWordDialog::type(const QString& name, const QString& text) {
    QWidget* field = find(name);
    // By default a failed QVERIFY2 returns from this helper alone: the test is marked as failed,
    // but its body carries on after the call.
    QVERIFY2(field, qPrintable(name));
    // Key clicks carry Latin-1 only; the kanji come as an input method would commit them.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    // The event goes straight to the field, so the field needs no keyboard focus for the text to
    // arrive.
    QCoreApplication::sendEvent(field, &commit);
}

void TestRegisterWordDialog::click(const QString& name) {
    auto* button = find<QPushButton>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Five line edits are checked: the two languages, the reading, the memo and the categories.
void TestRegisterWordDialog::thePlainVariantHasFourEmptySingleLineFields() {
    QVERIFY(openPlain());
    QCOMPARE(m_dialog->windowTitle(), u"単語を登録"_s);
    QStringList labels;
    for (QLabel* label : m_dialog->findChildren<QLabel*>()) labels.append(label->text());
    // Texts are compared in the order findChildren() gives them, so an added, missing or moved
    // label fails here. The heading comes first, with the same text as the window title, then one
    // label per field.
    QCOMPARE(labels, (QStringList{u"単語を登録"_s, u"ソース言語"_s, u"ターゲット言語"_s, u"読み"_s, u"メモ"_s,
                                  u"カテゴリ(//区切り)"_s}));
    for (const QString& name :
         {u"registerLang1"_s, u"registerLang2"_s, u"registerReading"_s, u"registerMemo"_s, u"registerCategories"_s}) {
        auto* field = find<QLineEdit>(name);
        QVERIFY2(field, qPrintable(name));
        QCOMPARE(field->text(), QString());
        QVERIFY(!field->accessibleName().isEmpty());
    }
    // The prefilled variant's test expects a child of this name, so its absence tells the two
    // variants apart.
    QVERIFY(!find(u"registerFields"_s));
    QCOMPARE(find<QPushButton>(u"registerCancel"_s)->text(), u"キャンセル"_s);
    QCOMPARE(find<QPushButton>(u"registerSave"_s)->text(), u"保存"_s);
}

void TestRegisterWordDialog::thePrefilledVariantTakesLineBreaksInAThreeLineMemo() {
    QVERIFY(openPrefilled(u"炊飯器"_s, u"一行目\n二行目"_s));
    QCOMPARE(find<QLineEdit>(u"registerLang1"_s)->text(), u"炊飯器"_s);
    QCOMPARE(find<QLineEdit>(u"registerLang2"_s)->text(), QString());
    auto* memo = find<QPlainTextEdit>(u"registerMemo"_s);
    QVERIFY(memo);
    QCOMPARE(memo->toPlainText(), u"一行目\n二行目"_s);
    const int line = memo->fontMetrics().lineSpacing();
    // Room for three whole lines but not for a fourth: with a line spacing of 20 pixels the height
    // has to be from 60 to 79.
    QVERIFY2(memo->viewport()->height() >= 3 * line, qPrintable(QString::number(memo->viewport()->height())));
    QVERIFY2(memo->viewport()->height() < 4 * line, qPrintable(QString::number(memo->viewport()->height())));
    QVERIFY(find(u"registerFields"_s));

    // Without this the line break would go in wherever the cursor happens to stand.
    memo->moveCursor(QTextCursor::End);
    // Return has to break the line in the memo and not press a button of the dialog; the dialog
    // still being visible afterwards shows that.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_3);
    QCOMPARE(memo->toPlainText(), u"一行目\n二行目\n3"_s);
    QVERIFY(m_dialog->isVisible());
    click(u"registerSave"_s);
    QTRY_VERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->savedWord()->memo(), u"一行目\n二行目\n3"_s);
}

// "typed" holds four texts in the order of the fields in the test: both languages, memo,
// categories. "expected" holds the first three as stored, since categories are compared as a list
// of their own.
void TestRegisterWordDialog::savingStoresTheWordAndCloses_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("categories");
    // The ideographic space U+3000 is trimmed like an ordinary one. " 生活 // 旅行 // " has three
    // parts around its separators; the last is blank and gives no category, which leaves two.
    QTest::newRow("texts are trimmed and categories split at the separators")
        << QStringList{u" 炊飯器 "_s, u"\u3000电饭锅"_s, u" 毎朝 "_s, u" 生活 // 旅行 // "_s}
        << QStringList{u"炊飯器"_s, u"电饭锅"_s, u"毎朝"_s} << QStringList{u"生活"_s, u"旅行"_s};
    QTest::newRow("nothing typed saves an empty word") << QStringList{QString(), QString(), QString(), QString()}
                                                       << QStringList{QString(), QString(), QString()} << QStringList{};
}

void TestRegisterWordDialog::savingStoresTheWordAndCloses() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, categories);
    QVERIFY(openPlain());
    const QStringList names{u"registerLang1"_s, u"registerLang2"_s, u"registerMemo"_s, u"registerCategories"_s};
    for (int i = 0; i < names.size(); ++i) type(names[i], typed[i]);
    click(u"registerSave"_s);
    QTRY_VERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));

    // Read after the save, yet equal to the time of the press, because the fake clock has not been
    // advanced in between. The id check below depends on that.
    const qint64 now = m_harness->fake.clock->nowMicrosecondsSinceEpoch();
    const DictionaryEntryList words = storedWords();
    QCOMPARE(words.size(), 1);
    const DictionaryEntry& word = words.first();
    QCOMPARE(word.id(), u"user-"_s + QString::number(now));
    QCOMPARE((QStringList{word.lang1(), word.lang2(), word.memo()}), expected);
    QCOMPARE(word.categories(), categories);
    QCOMPARE(word.sourceType(), EntrySourceType::manual);
    QCOMPARE(word.createdAt(), m_harness->fake.clock->now());
    QCOMPARE(word.updatedAt(), word.createdAt());
    QCOMPARE(m_dialog->savedWord()->id(), word.id());
}

void TestRegisterWordDialog::cancellingStoresNothing() {
    QVERIFY(openPlain());
    type(u"registerLang1"_s, u"鍋"_s);
    click(u"registerCancel"_s);
    QTRY_VERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!m_dialog->savedWord());
    // Counting writes is stricter than looking for the word: even writing back an unchanged list
    // would fail.
    QCOMPARE(m_harness->fake.preferences->writeCount(wordListKey), 0);
}

void TestRegisterWordDialog::aFailedSaveStaysOpenAndARetryStoresOneWord() {
    // Just the word list's key fails; writes to other keys go through.
    m_harness->fake.preferences->failWrites = [](const QString& key) { return key == wordListKey; };
    QVERIFY(openPlain());
    type(u"registerLang1"_s, u"鍋"_s);
    const qint64 firstPress = m_harness->fake.clock->nowMicrosecondsSinceEpoch();
    click(u"registerSave"_s);
    QTRY_VERIFY(kit::Snackbar::find(&m_harness->window()) &&
                kit::Snackbar::find(&m_harness->window())->isShowingMessage());
    QVERIFY(kit::Snackbar::find(&m_harness->window())->message().startsWith(u"単語を保存できませんでした"_s));
    QVERIFY(m_dialog->isVisible());
    QVERIFY(!m_dialog->savedWord());
    QVERIFY(find<QPushButton>(u"registerSave"_s)->isEnabled());

    m_harness->fake.preferences->failWrites = nullptr;
    // Five seconds in microseconds. The retry has to keep the id made at the first press, and the
    // moved clock would expose a new one: the id check at the end uses firstPress.
    m_harness->fake.clock->advance(5'000'000);
    type(u"registerLang2"_s, u"锅"_s);
    click(u"registerSave"_s);
    QTRY_VERIFY(!m_dialog->isVisible());
    const DictionaryEntryList words = storedWords();
    QCOMPARE(words.size(), 1);
    QCOMPARE(words.first().id(), u"user-"_s + QString::number(firstPress));
    QCOMPARE(words.first().lang2(), u"锅"_s);
}

void TestRegisterWordDialog::whileSavingItStaysOpenAndASecondPressAddsNothing() {
    QVERIFY(openPlain());
    type(u"registerLang1"_s, u"鍋"_s);
    auto* save = find<QPushButton>(u"registerSave"_s);
    // click() runs the handlers before it returns, so the second press comes while the first save
    // is still pending.
    save->click();
    // One microsecond later, a second word would get a different id and show up as a second entry
    // instead of replacing the first.
    m_harness->fake.clock->advance(1);
    save->click();
    // Closing while the word is on its way would hide whether it was stored.
    m_dialog->reject();
    QVERIFY(m_dialog->isVisible());
    QTRY_VERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(storedWords().size(), 1);
}

void TestRegisterWordDialog::aTypedReadingIsKeptBesideTheWordList() {
    QVERIFY(openPlain());
    type(u"registerLang1"_s, u"銀行"_s);
    type(u"registerLang2"_s, u"银行"_s);
    type(u"registerReading"_s, u" ぎんこう / yín háng "_s);
    click(u"registerSave"_s);
    QTRY_VERIFY(!m_dialog || !m_dialog->isVisible());
    // The reading has a key of its own, and its write is waited for separately from the dialog
    // closing.
    QTRY_VERIFY(m_harness->fake.preferences->value(u"word_readings_v1"_s).has_value());
    const DictionaryEntryList words = storedWords();
    QCOMPARE(words.size(), 1);
    const auto readings = decodeWordReadings(*m_harness->fake.preferences->value(u"word_readings_v1"_s));
    QVERIFY(readings);
    // Readings are looked up by word id. The outer spaces are trimmed; those around the slash
    // stay.
    QCOMPARE(readings->value(words[0].id()).userReading, u"ぎんこう / yín háng"_s);
    // The word list's stored form has no trace of it.
    QVERIFY(!m_harness->fake.preferences->value(wordListKey)->contains(u"ぎんこう"_s));
}

// Supplies main(), which runs the private slots as tests. The .moc include after it is needed
// because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestRegisterWordDialog)
#include "tst_RegisterWordDialog.moc"
