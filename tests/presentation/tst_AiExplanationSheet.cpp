/*
 * Types a word on the search page, taps an AI chip and checks what then appears in the explanation
 * sheet, the usage count, the AI history and the snackbar. Each test builds its own
 * AiSearchHarness, whose fake web service records the prompts and plays queued replies before
 * falling back to its own answer. Sign-in, queued replies and the typed word must be in place
 * before the tap, because the tap sends the request. Replies arrive through the event loop, so
 * results are polled with the QTRY macros.
 */
#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/SearchPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/BottomSheet.h"
#include "presentation/kit/Chip.h"
#include "presentation/shared/AiExplanationSheet.h"
#include "presentation/shared/SuperSearchCard.h"
#include "support/AiSearchHarness.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>

using namespace Qt::StringLiterals;

namespace {

// Null means the window holds no sheet, which the tests take as the sign that it has been closed
// and destroyed. A sheet that is merely hidden would still be found.
AiExplanationSheet* sheetOf(const AiSearchHarness& h) {
    return h.window.findChild<AiExplanationSheet*>();
}

// Gives an empty string until the answer area is visible, so callers can poll it. Visibility is
// read from the container and the text from the browser inside it. The sheet must still exist,
// since callers dereference sheetOf().
QString answerShown(const AiExplanationSheet& sheet) {
    auto* answer = sheet.findChild<QWidget*>(u"aiSheetAnswer"_s);
    return answer->isVisible() ? sheet.findChild<QTextBrowser*>(u"aiSheetAnswerText"_s)->toPlainText() : QString();
}

}  // namespace

class TestAiExplanationSheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void tappingWithoutAWordOrAccountOpensNothing_data();
    void tappingWithoutAWordOrAccountOpensNothing();
    void anAnswerIsShownCountedAndKept();
    void failuresOfTheRequest_data();
    void failuresOfTheRequest();
    void aRateLimitAfterAnUncountedAnswerReportsMinusOne();
    void anAnswerThatArrivesAfterClosingIsStillKept();
    void theAnswerIsCopiedAndRegisteredWithTheSheetOpen();
};

void TestAiExplanationSheet::initTestCase() {
    // Keeps QStandardPaths away from the user's real folders; it has to run before a harness is
    // built.
    QStandardPaths::setTestModeEnabled(true);
    kit::applyAppTheme(*qApp);
}

void TestAiExplanationSheet::tappingWithoutAWordOrAccountOpensNothing_data() {
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("message");
    // Two rows per chip, four in all. Each row lacks exactly one requirement: spaces with an
    // account, or a word without one.
    for (const QString& chip : {u"aiAssist"_s, u"super"_s}) {
        QTest::addRow("%s: only spaces do nothing", qPrintable(chip)) << chip << u"   "_s << true << QString();
        QTest::addRow("%s: a word with nobody signed in asks to sign in", qPrintable(chip))
            << chip << u"熱い"_s << false << u"AI機能を使うには設定からGoogleでログインしてください"_s;
    }
}

void TestAiExplanationSheet::tappingWithoutAWordOrAccountOpensNothing() {
    QFETCH(QString, chip);
    QFETCH(QString, text);
    QFETCH(bool, signedIn);
    QFETCH(QString, message);
    AiSearchHarness h;
    if (signedIn) h.signIn();
    h.type(text);
    QVERIFY(h.tapChip(chip));
    // Gives queued work a chance to run, so the checks below would notice a sheet that opens late.
    QCoreApplication::processEvents();
    QVERIFY(!sheetOf(h));
    auto* card = h.page->findChild<SuperSearchCard*>();
    QVERIFY(!card->isVisible());
    QVERIFY(!card->isLoading());
    // The rows with only spaces expect an empty message, so even a snackbar counts as a failure
    // there.
    QCOMPARE(h.snackbar(), message);
    QVERIFY(h.web.questions.isEmpty());
}

void TestAiExplanationSheet::anAnswerIsShownCountedAndKept() {
    AiSearchHarness h;
    h.signIn();
    // The spaces around the word are deliberate: the prompt, the title and the history entry below
    // must hold it trimmed.
    h.type(u" 熱い "_s);
    QVERIFY(h.tapChip(u"aiAssist"_s));
    QVERIFY(sheetOf(h));
    // Has to be checked before the first QTRY wait, which lets the reply arrive and replaces the
    // waiting view.
    QVERIFY(sheetOf(h)->findChild<QWidget*>(u"aiSheetWaiting"_s)->isVisible());
    QVERIFY(h.shoot(u"ai-sheet-waiting"_s));
    QTRY_VERIFY(!answerShown(*sheetOf(h)).isEmpty());
    QCOMPARE(h.web.questions.size(), 1);
    QVERIFY(h.web.questions[0].prompt.startsWith(u"「熱い」について"_s));
    const QString answer = FakeWebService::answerTo(h.web.questions[0].prompt);
    QCOMPARE(answerShown(*sheetOf(h)), answer);
    QCOMPARE(sheetOf(h)->findChild<QLabel*>(u"aiSheetTitle"_s)->text(), u"「熱い」"_s);

    // The first number is the monthly limit and the second what is left: {10, 9} is what the chip
    // shows below as 残9/10.
    QTRY_COMPARE(h.container->brelkaAiUsageProvider.value(), (BrelkaAiUsage{10, 9, u"2025-04-01"_s}));
    AiHistoryNotifier& history = h.container->aiHistoryProvider.read();
    QTRY_COMPARE(history.state().size(), 1);
    // The entry's id is the fake clock's microseconds as text and its time is the same instant, so
    // both can be predicted from one reading.
    const qint64 now = h.fake.clock->nowMicrosecondsSinceEpoch();
    QCOMPARE(history.state()[0],
             AiHistoryEntry(QString::number(now), u"熱い"_s, answer, LocalDateTime::fromMicrosecondsSinceEpoch(now)));
    QCOMPARE(h.page->findChild<kit::Chip*>(u"linkChip_aiAssist"_s)->text(), u"AI (残9/10)"_s);
    QVERIFY(h.shoot(u"ai-sheet-answer"_s));
    // Counted again at the end to show that displaying and storing the answer sent no second
    // request.
    QCOMPARE(h.web.questions.size(), 1);
}

void TestAiExplanationSheet::failuresOfTheRequest_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("aiChipsStay");
    QTest::newRow("a refused account closes the sheet and hides the AI chips")
        << 403 << true << u"このアカウントはAI機能を利用できません"_s << false;
    QTest::newRow("a rate limit before any answer reports five")
        << 429 << true << u"今月のAI利用上限（5回）に達しました"_s << true;
    // The message stays empty because the test compares the snackbar only for rows that close the
    // sheet.
    QTest::newRow("a server error stays in the sheet") << 500 << false << QString() << true;
}

void TestAiExplanationSheet::failuresOfTheRequest() {
    QFETCH(int, status);
    QFETCH(bool, closes);
    QFETCH(QString, message);
    QFETCH(bool, aiChipsStay);
    AiSearchHarness h;
    h.signIn();
    h.web.geminiReplies.append(FakeWebService::Reply{status, R"({"error":"no"})"_ba});
    h.type(u"熱い"_s);
    QVERIFY(h.tapChip(u"aiAssist"_s));
    // QPointer turns null when the sheet is destroyed, so closing can be observed without touching
    // a dangling pointer.
    QPointer<AiExplanationSheet> sheet = sheetOf(h);
    QVERIFY(sheet);
    if (closes) {
        QTRY_VERIFY(!sheet);
        QCOMPARE(h.snackbar(), message);
    } else {
        auto* failure = sheet->findChild<QLabel*>(u"aiSheetFailure"_s);
        QTRY_VERIFY(failure->isVisible());
        QVERIFY2(failure->text().startsWith(u"BrelkaApiException: "_s), qPrintable(failure->text()));
        // The failure keeps the answer's margins from the sheet's edges.
        const auto* answer = sheet->findChild<QTextBrowser*>(u"aiSheetAnswerText"_s);
        // The browser draws its text one document margin inside the viewport. With a margin of 16,
        // the answer starts at (16, 16) from the viewport's corner, and the label's text must
        // start at that same point once both are mapped to the sheet.
        const int margin = qRound(answer->document()->documentMargin());
        const QPoint textAt = failure->mapTo(sheet, failure->contentsRect().topLeft());
        const QPoint answerAt = answer->viewport()->mapTo(sheet, QPoint(margin, margin));
        QCOMPARE(textAt, answerAt);
        QVERIFY(textAt.x() >= 16);
        QVERIFY(h.shoot(u"ai-sheet-failure"_s));
        // Leaves time for a delayed close, which would turn the QPointer null.
        QTest::qWait(50);
        QVERIFY(sheet);
    }
    QCOMPARE(h.page->findChild<kit::Chip*>(u"linkChip_aiAssist"_s) != nullptr, aiChipsStay);
    QCOMPARE(h.web.questions.size(), 1);
    QVERIFY(h.container->aiHistoryProvider.read().state().isEmpty());
}

// The first reply carries no usage figures, so the provider ends up with -1, -1 and no date. The
// 429 that follows then reports that -1 as the limit, where a 429 before any answer reports 5.
void TestAiExplanationSheet::aRateLimitAfterAnUncountedAnswerReportsMinusOne() {
    AiSearchHarness h;
    h.signIn();
    h.web.geminiReplies.append(FakeWebService::Reply{200, R"({"message":"説明"})"_ba});
    h.web.geminiReplies.append(FakeWebService::Reply{429, R"({})"_ba});
    h.type(u"熱い"_s);
    QVERIFY(h.tapChip(u"aiAssist"_s));
    QTRY_COMPARE(h.container->brelkaAiUsageProvider.value(), (BrelkaAiUsage{-1, -1, std::nullopt}));
    sheetOf(h)->findChild<QAbstractButton*>(u"aiSheetCloseButton"_s)->click();
    // The first sheet must be gone before the next tap, or the later check could be looking at the
    // old one.
    QTRY_VERIFY(!sheetOf(h));
    QVERIFY(h.tapChip(u"aiAssist"_s));
    QTRY_COMPARE(h.snackbar(), u"今月のAI利用上限（-1回）に達しました"_s);
    QTRY_VERIFY(!sheetOf(h));
    QCOMPARE(h.web.questions.size(), 2);
}

void TestAiExplanationSheet::anAnswerThatArrivesAfterClosingIsStillKept() {
    AiSearchHarness h;
    h.signIn();
    h.type(u"熱い"_s);
    QVERIFY(h.tapChip(u"aiAssist"_s));
    kit::BottomSheet* sheet = kit::BottomSheet::containing(sheetOf(h));
    QVERIFY(sheet);
    // Dismissed before anything waits for the reply, so the answer has to be stored without a
    // sheet to show it.
    sheet->dismiss();
    QTRY_VERIFY(!sheetOf(h));

    AiHistoryNotifier& history = h.container->aiHistoryProvider.read();
    QTRY_COMPARE(history.state().size(), 1);
    QCOMPARE(history.state()[0].word(), u"熱い"_s);
    // Compared without polling: the usage must already be updated when the history entry appears.
    QCOMPARE(h.container->brelkaAiUsageProvider.value(), (BrelkaAiUsage{10, 9, u"2025-04-01"_s}));
}

void TestAiExplanationSheet::theAnswerIsCopiedAndRegisteredWithTheSheetOpen() {
    AiSearchHarness h;
    h.signIn();
    h.type(u"熱い"_s);
    QVERIFY(h.tapChip(u"aiAssist"_s));
    QTRY_VERIFY(!answerShown(*sheetOf(h)).isEmpty());
    const QString answer = answerShown(*sheetOf(h));

    sheetOf(h)->findChild<QPushButton*>(u"aiSheetCopyButton"_s)->click();
    QTRY_COMPARE(h.fake.clipboard->texts, QStringList{answer});
    QTRY_COMPARE(h.snackbar(), u"コピーしました"_s);

    SharedPrefsUserDictionaryRepository& words = h.container->userRepositoryProvider.read();
    // Registers the same word twice from one open sheet. The list must hold 1 entry after the
    // first round and 2 after the second, so a repeated save adds an entry and does not replace
    // the earlier one.
    for (int round = 1; round <= 2; ++round) {
        sheetOf(h)->findChild<QPushButton*>(u"aiSheetRegisterButton"_s)->click();
        QDialog* dialog = nullptr;
        // The assignment inside the polled condition keeps the dialog that was found for the lines
        // below.
        QTRY_VERIFY((dialog = h.window.findChild<QDialog*>(u"registerWordDialog"_s)) != nullptr);
        QCOMPARE(dialog->findChild<QLineEdit*>(u"registerLang1"_s)->text(), u"熱い"_s);
        dialog->findChild<QPushButton*>(u"registerSave"_s)->click();
        // A closed dialog may linger as a hidden child, so either absence or invisibility counts
        // as closed.
        QTRY_VERIFY(!h.window.findChild<QDialog*>(u"registerWordDialog"_s) ||
                    !h.window.findChild<QDialog*>(u"registerWordDialog"_s)->isVisible());
        QTRY_COMPARE(testing::waitFor(words.listAll()).size(), round);
        // Moves the fake clock so that the two saves do not happen at the same instant.
        h.fake.clock->advance(1000);
        QVERIFY(sheetOf(h));
    }
    const DictionaryEntryList stored = testing::waitFor(words.listAll());
    QCOMPARE(stored[0].memo(), answer);
    QCOMPARE(stored[1].memo(), answer);
    QVERIFY(stored[0].id() != stored[1].id());
}

QTEST_MAIN(TestAiExplanationSheet)
#include "tst_AiExplanationSheet.moc"
