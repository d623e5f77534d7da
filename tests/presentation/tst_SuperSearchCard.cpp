/*
 * Takes the super search card on the search page from a chip tap to its answer, its failure or its
 * closing. Each test builds an AiSearchHarness, signs in, types a word and taps the "super" chip;
 * a reply other than the fake's default is queued in h.web.geminiReplies before that tap. The
 * answer arrives through the event loop, so the state straight after the tap is checked with
 * QVERIFY and what follows is awaited with the QTRY macros. Outcomes are read from the card's
 * widgets by object name and from the container's providers.
 */
#include "application/GeminiPromptBuilder.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/SearchPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Chip.h"
#include "presentation/kit/TextLines.h"
#include "presentation/shared/SuperSearchCard.h"
#include "support/AiSearchHarness.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Finds the card by type whether it is visible or not, so it also serves the checks that the card
// is hidden. Callers dereference the result at once, so the page must hold a card.
SuperSearchCard* cardOf(const AiSearchHarness& h) {
    return h.page->findChild<SuperSearchCard*>();
}

// Searches below the card only, so a widget of the same name elsewhere on the page is not picked
// up.
QWidget* partOf(const AiSearchHarness& h, const QString& name) {
    return cardOf(h)->findChild<QWidget*>(name);
}

// Builds the JSON of a successful reply. The 7 of 10 left is filler: the test that uses it checks
// the text and not the count.
QByteArray answerBody(const QString& message) {
    return QJsonDocument(QJsonObject{{u"message"_s, message}, {u"remaining"_s, 7}, {u"limit"_s, 10}}).toJson();
}

}  // namespace

// There are no members: each test and each data row has its own harness on the stack, so counts
// such as questions.size() cover one run.
class TestSuperSearchCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void anAnswerIsShownInTheCardCountedAndKept();
    void aLongAnswerIsCutOnScreenButCopiedAndRegisteredWhole();
    void failuresHideTheCardAndSayWhy_data();
    void failuresHideTheCardAndSayWhy();
    void theCardStaysWhenTheTextChangesAndGoesWhenClosed();
};

void TestSuperSearchCard::initTestCase() {
    // Test mode redirects the standard paths to separate locations, so it has to be on before a
    // harness resolves one.
    QStandardPaths::setTestModeEnabled(true);
    kit::applyAppTheme(*qApp);
}

void TestSuperSearchCard::anAnswerIsShownInTheCardCountedAndKept() {
    AiSearchHarness h;
    h.signIn();
    // The blanks around the word are deliberate: the title, the prompt and the history entry below
    // all expect it trimmed.
    h.type(u" 熱い "_s);
    QVERIFY(h.tapChip(u"super"_s));
    SuperSearchCard* card = cardOf(h);
    QVERIFY(card->isVisible());
    QVERIFY(partOf(h, u"superSearchProgress"_s)->isVisible());
    QVERIFY(!partOf(h, u"superSearchCloseButton"_s)->isVisible());
    QVERIFY(!partOf(h, u"superSearchAnswer"_s)->isVisible());
    QCOMPARE(card->findChild<QLabel*>(u"superSearchTitle"_s)->text(), u"リア検索: 「熱い」"_s);
    QVERIFY(h.shoot(u"super-search-waiting"_s));

    QTRY_VERIFY(partOf(h, u"superSearchAnswer"_s)->isVisible());
    QCOMPARE(h.web.questions.size(), 1);
    QCOMPARE(h.web.questions[0].prompt, GeminiPromptBuilder::forSuperSearch(u"熱い"_s));
    // No reply was queued, so the fake made its answer from the prompt, and the same function
    // gives the expected text.
    const QString answer = FakeWebService::answerTo(h.web.questions[0].prompt);
    QCOMPARE(card->findChild<kit::ClampedText*>(u"superSearchMessage"_s)->text(), answer);
    QVERIFY(!partOf(h, u"superSearchProgress"_s)->isVisible());
    QVERIFY(partOf(h, u"superSearchCloseButton"_s)->isVisible());

    // One question was taken from a limit of 10, which leaves 9; the chip shows the same pair as
    // 残9/10.
    QCOMPARE(h.container->brelkaAiUsageProvider.value(), (BrelkaAiUsage{10, 9, u"2025-04-01"_s}));
    QCOMPARE(h.page->findChild<kit::Chip*>(u"linkChip_super"_s)->text(), u"リア検索 (残9/10)"_s);
    AiHistoryNotifier& history = h.container->aiHistoryProvider.read();
    // The entry may land after the answer is on screen, so the size is awaited before element 0 is
    // read.
    QTRY_COMPARE(history.state().size(), 1);
    const qint64 now = h.fake.clock->nowMicrosecondsSinceEpoch();
    // The id is the entry's own time in microseconds, written as text. This matches only while the
    // fake clock stands still between the save and this check.
    QCOMPARE(history.state()[0],
             AiHistoryEntry(QString::number(now), u"熱い"_s, answer, LocalDateTime::fromMicrosecondsSinceEpoch(now)));
    QVERIFY(h.shoot(u"super-search-answer"_s));
}

void TestSuperSearchCard::aLongAnswerIsCutOnScreenButCopiedAndRegisteredWhole() {
    AiSearchHarness h;
    h.signIn();
    QStringList lines;
    // One arg() call fills both %1 places, so i = 3 gives "3. 行その3".
    for (int i = 1; i <= 14; ++i) lines.append(u"%1. 行その%1"_s.arg(i));
    const QString answer = lines.join(u'\n');
    h.web.geminiReplies.append(FakeWebService::Reply{200, answerBody(answer)});
    h.type(u"熱い"_s);
    QVERIFY(h.tapChip(u"super"_s));
    QTRY_VERIFY(partOf(h, u"superSearchAnswer"_s)->isVisible());

    // shownLines() is what fits on screen: 14 lines are cut to 10, and the tenth ends in an
    // ellipsis.
    const QStringList shown = cardOf(h)->findChild<kit::ClampedText*>(u"superSearchMessage"_s)->shownLines();
    QCOMPARE(shown.size(), 10);
    QCOMPARE(shown.first(), lines.first());
    QVERIFY2(shown.last().endsWith(u'…'), qPrintable(shown.last()));
    QVERIFY(h.shoot(u"super-search-long-answer"_s));

    cardOf(h)->findChild<QPushButton*>(u"superSearchCopyButton"_s)->click();
    // Comparing the whole list proves that there was a single write and that it held all 14 lines.
    QTRY_COMPARE(h.fake.clipboard->texts, QStringList{answer});
    QTRY_COMPARE(h.snackbar(), u"コピーしました"_s);

    cardOf(h)->findChild<QPushButton*>(u"superSearchRegisterButton"_s)->click();
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = h.window.findChild<QDialog*>(u"registerWordDialog"_s)) != nullptr);
    QCOMPARE(dialog->findChild<QLineEdit*>(u"registerLang1"_s)->text(), u"熱い"_s);
    dialog->findChild<QLineEdit*>(u"registerLang2"_s)->setText(u"热"_s);
    // The dialog may be deleted when it closes. The QPointer then turns null, which the wait below
    // accepts as closed.
    QPointer<QDialog> open(dialog);
    dialog->findChild<QPushButton*>(u"registerSave"_s)->click();
    // The dialog closes once the save has finished, the word list's write included.
    QTRY_VERIFY(!open || !open->isVisible());
    SharedPrefsUserDictionaryRepository& words = h.container->userRepositoryProvider.read();
    QTRY_COMPARE(testing::waitFor(words.listAll()).size(), 1);
    const DictionaryEntry stored = testing::waitFor(words.listAll())[0];
    QCOMPARE(stored.lang1(), u"熱い"_s);
    // The memo takes the whole answer, not the ten lines on screen.
    QCOMPARE(stored.memo(), answer);
    QVERIFY(cardOf(h)->isVisible());
}

void TestSuperSearchCard::failuresHideTheCardAndSayWhy_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("aiChipsStay");
    // Each message is compared as a prefix, so a row may leave out the end of the text, as the
    // last one does.
    QTest::newRow("a refused account hides the AI chips")
        << 403 << u"このアカウントはAI機能を利用できません"_s << false;
    QTest::newRow("a rate limit before any answer reports five")
        << 429 << u"今月のAI利用上限（5回）に達しました"_s << true;
    QTest::newRow("any other failure shows its text form") << 500 << u"エラー: BrelkaApiException: "_s << true;
}

void TestSuperSearchCard::failuresHideTheCardAndSayWhy() {
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, aiChipsStay);
    AiSearchHarness h;
    h.signIn();
    // The body is the same in every row, so the status alone decides the outcome.
    h.web.geminiReplies.append(FakeWebService::Reply{status, R"({"error":"no"})"_ba});
    h.type(u"熱い"_s);
    QVERIFY(h.tapChip(u"super"_s));
    QVERIFY(cardOf(h)->isLoading());
    QTRY_VERIFY(!cardOf(h)->isLoading());
    QVERIFY(!cardOf(h)->isVisible());
    // A failure drops the result but keeps the word, whereas closing the card clears the word too.
    QVERIFY(!cardOf(h)->result());
    QCOMPARE(cardOf(h)->word(), u"熱い"_s);
    QVERIFY2(h.snackbar().startsWith(message), qPrintable(h.snackbar()));
    // findChild also finds hidden widgets, so a null here means the chip is gone from the page and
    // not just hidden.
    QCOMPARE(h.page->findChild<kit::Chip*>(u"linkChip_super"_s) != nullptr, aiChipsStay);
    QCOMPARE(h.page->findChild<kit::Chip*>(u"linkChip_aiAssist"_s) != nullptr, aiChipsStay);
    QCOMPARE(h.web.questions.size(), 1);
    QVERIFY(h.container->aiHistoryProvider.read().state().isEmpty());
}

void TestSuperSearchCard::theCardStaysWhenTheTextChangesAndGoesWhenClosed() {
    AiSearchHarness h;
    h.signIn();
    h.type(u"熱い"_s);
    QVERIFY(h.tapChip(u"super"_s));
    QTRY_VERIFY(partOf(h, u"superSearchAnswer"_s)->isVisible());
    // type() adds to the field's text, giving 熱いさ, while the card keeps the word it was asked
    // about.
    h.type(u"さ"_s);
    QCOMPARE(h.page->findChild<QLineEdit*>(u"searchField"_s)->text(), u"熱いさ"_s);
    QVERIFY(cardOf(h)->isVisible());
    QCOMPARE(cardOf(h)->findChild<QLabel*>(u"superSearchTitle"_s)->text(), u"リア検索: 「熱い」"_s);

    qobject_cast<QAbstractButton*>(partOf(h, u"superSearchCloseButton"_s))->click();
    QVERIFY(!cardOf(h)->isVisible());
    QVERIFY(cardOf(h)->word().isEmpty());

    // Asked again, the card comes back with the new word.
    QVERIFY(h.tapChip(u"super"_s));
    QVERIFY(cardOf(h)->isVisible());
    QTRY_VERIFY(partOf(h, u"superSearchAnswer"_s)->isVisible());
    QCOMPARE(cardOf(h)->findChild<QLabel*>(u"superSearchTitle"_s)->text(), u"リア検索: 「熱いさ」"_s);
    // Two taps made two questions; changing the text in between sent none.
    QCOMPARE(h.web.questions.size(), 2);
}

QTEST_MAIN(TestSuperSearchCard)
#include "tst_SuperSearchCard.moc"
