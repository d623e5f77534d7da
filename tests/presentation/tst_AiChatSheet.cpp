/*
 * Puts words to the search screen against a scripted local server that speaks the OpenAI protocol,
 * and checks how an AI answer arrives, ends or fails in the chat sheet and in the inline card. A
 * test builds a ChatHarness, scripts the server's replies, and only then types a word and clicks a
 * chip. The request runs on the event loop, so its results are awaited with the QTRY macros.
 * Replies come in pieces with a chosen delay and ending, which opens a window for looking at a
 * half-grown answer. The history is the second thing watched: it gains an entry from a complete
 * answer, but not from a stopped, truncated or failed one.
 */
#include "app/AppContainer.h"
#include "domain/JsonText.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
#include "presentation/SearchPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/BottomSheet.h"
#include "presentation/kit/Chip.h"
#include "presentation/shared/AiExplanationSheet.h"
#include "presentation/shared/SuperSearchCard.h"
#include "support/FakeOpenAiServer.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using Reply = FakeOpenAiServer::Reply;

// Makes Reply known to Qt's meta-type system, through which addColumn<Reply> stores the test data
// and QFETCH reads it back.
Q_DECLARE_METATYPE(FakeOpenAiServer::Reply)

namespace {

AppSettings withoutStandardService() {
    AppSettings settings = AppSettings::fromBuild();
    settings.apiBaseUrl = QUrl(u"https://api.mivora.invalid"_s);
    return settings;
}

// The search screen of a build without the web service, whose AI settings name a fake OpenAI server.
struct ChatHarness {
    FakeOpenAiServer server;
    // Declared after the server and so destroyed before it: the screen and its container go while
    // the server still exists.
    ScreenHarness h{QSize(1100, 760), withoutStandardService()};
    SearchPage* page = nullptr;

    ChatHarness() {
        const AiServiceSettings settings(AiServiceKind::openAiCompatible, server.baseUrl().toString(), u"qwen2.5"_s);
        // Written as JSON under the notifier's own key before the page is built, so that the first
        // load already finds the fake server's address.
        h.fake.preferences->setValue(AiServiceSettingsNotifier::storageKey, jsonText::dump(settings.toJson()));
        // Read from the start, so that an answer recorded when it should not be would show by the checks.
        h.container().aiHistoryProvider.read();
        page = new SearchPage(h.container());
        h.setHome(page);
        // The stored settings load on the event loop. Waiting for them here keeps a test from
        // asking while the provider still holds other settings.
        QTRY_COMPARE_WITH_TIMEOUT(h.container().aiServiceSettingsProvider.read().state(), settings, 5000);
    }

    // The word arrives as an input method commit because QTest's key clicks carry only Latin-1
    // characters. A commit goes in at the cursor and does not clear the field first. The chip's
    // name picks the way of asking: "aiAssist" for the sheet, "super" for the inline card.
    void ask(const QString& word, const QString& chip = u"aiAssist"_s) {
        auto* field = page->findChild<QLineEdit*>(u"searchField"_s);
        field->setFocus();
        QInputMethodEvent typed;
        typed.setCommitString(word);
        QCoreApplication::sendEvent(field, &typed);
        auto* target = page->findChild<kit::Chip*>(u"linkChip_"_s + chip);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // Looked up anew on each call, so it gives null once the sheet is gone; the closing test waits
    // for just that. shownText and visible use the result unchecked and need an open sheet.
    AiExplanationSheet* sheet() { return h.window().findChild<AiExplanationSheet*>(); }
    // Reads the rendered document, so the Markdown marks are gone: "**你好**" comes back as "你好".
    QString shownText() { return sheet()->findChild<QTextBrowser*>(u"aiSheetAnswerText"_s)->document()->toPlainText(); }
    // False for a hidden widget and also for a name that is not found, so a negated check cannot
    // tell the two apart.
    bool visible(const QString& name) {
        auto* widget = sheet()->findChild<QWidget*>(name);
        return widget && widget->isVisible();
    }
    qsizetype historySize() { return h.container().aiHistoryProvider.read().state().size(); }
};

// The delay is in milliseconds. The ending matters to tests of broken replies: End::stall is used
// where the client has to be the one that hangs up.
Reply slowly(QList<QByteArray> pieces, int delayMs, Reply::End end = Reply::End::finish) {
    Reply reply;
    reply.pieces = std::move(pieces);
    reply.pieceDelayMs = delayMs;
    reply.end = end;
    return reply;
}

}  // namespace

class TestAiChatSheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Sends QStandardPaths to test locations, so that a run leaves the user's own files alone.
        QStandardPaths::setTestModeEnabled(true);
        kit::applyAppTheme(*qApp);
    }

    void theAnswerStreamsInAsMarkdownAndIsKeptOnceComplete() {
        ChatHarness c;
        // The 150 ms between pieces hold the answer half grown while the unawaited checks after
        // the first text run. With a shorter delay the full answer could be there before they
        // look.
        c.server.scripted = {
            slowly(FakeOpenAiServer::eventsFor({u"**你好**"_s, u"は"_s, u"挨拶"_s, u"です。"_s}), 150)};
        // No Google account: a server of one's own needs none.
        c.ask(u"你好"_s);
        QVERIFY(c.sheet());
        QTRY_VERIFY(c.shownText().startsWith(u"你好"_s));
        QVERIFY(c.shownText() != u"你好は挨拶です。"_s);
        QVERIFY(c.visible(u"aiSheetStopButton"_s));
        QVERIFY(!c.visible(u"aiSheetCopyButton"_s));
        // The history must still be empty here: an entry made from the first pieces would hold a
        // partial answer.
        QCOMPARE(c.historySize(), 0);
        QVERIFY(c.h.shoot(u"ai-chat-sheet-streaming"_s));

        // The copy button appears once the answer has ended, so waiting for it is waiting for
        // completion.
        QTRY_VERIFY(c.visible(u"aiSheetCopyButton"_s));
        QCOMPARE(c.shownText(), u"你好は挨拶です。"_s);
        QTextCursor start(c.sheet()->findChild<QTextBrowser*>(u"aiSheetAnswerText"_s)->document());
        // A cursor's character format is that of the character before it, so position 1 asks about
        // the first one, 你, which the Markdown made bold.
        start.setPosition(1);
        QVERIFY(start.charFormat().font().bold());
        QVERIFY(!c.visible(u"aiSheetStopButton"_s));
        QVERIFY(!c.visible(u"aiSheetStatus"_s));
        QTRY_COMPARE(c.historySize(), 1);
        const AiHistoryEntry& kept = c.h.container().aiHistoryProvider.read().state().first();
        QCOMPARE(kept.word(), u"你好"_s);
        // The history keeps the Markdown source with its asterisks, joined from the four tokens,
        // while the sheet shows it rendered.
        QCOMPARE(kept.response(), u"**你好**は挨拶です。"_s);
        QCOMPARE(c.server.requests().size(), 1);
        // The fallback of false makes a request without the "stream" key fail here.
        QCOMPARE(c.server.requests().first().json()->value("stream", false), true);
        QVERIFY(c.h.shoot(u"ai-chat-sheet-answer"_s));
    }

    // Compares an answer drawn while it grows with the same Markdown drawn in one go. The text has
    // blocks whose meaning depends on what came before, such as a numbered list and a code fence
    // with a blank line inside, where a renderer that treats the pieces apart would go wrong.
    void anAnswerDrawnPieceByPieceLooksAsIfDrawnWhole() {
        const QString whole =
            u"# 見出し\n\n1. 一つ\n2. 二つ\n\n```\nコード\n\nの続き\n```\n\n**太字**の段落\n\n- 項目\n- 項目二\n"_s;
        QStringList tokens;
        // Cuts without regard to the marks: the opening fence is split into "\n\n`" and "``\n", so
        // the text is drawn with a half-finished mark in it.
        for (qsizetype i = 0; i < whole.size(); i += 3) tokens.append(whole.mid(i, 3));
        ChatHarness c;
        // Slow enough that the answer is drawn many times while it grows.
        c.server.scripted = {slowly(FakeOpenAiServer::eventsFor(tokens), 12)};
        c.ask(u"你好"_s);
        QTRY_VERIFY_WITH_TIMEOUT(c.visible(u"aiSheetCopyButton"_s), 10000);
        QTextDocument drawnWhole;
        drawnWhole.setMarkdown(whole, QTextDocument::MarkdownDialectGitHub);
        QTextDocument* shown = c.sheet()->findChild<QTextBrowser*>(u"aiSheetAnswerText"_s)->document();
        // Plain text alone would miss a lost heading, list or bold run; the Markdown written back
        // from both documents shows those too.
        QCOMPARE(shown->toPlainText(), drawnWhole.toPlainText());
        QCOMPARE(shown->toMarkdown(), drawnWhole.toMarkdown());
    }

    void closingOrStoppingAbortsTheRequestAtOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the stop button keeps the text") << u"stop"_s;
        QTest::newRow("the close button closes the sheet") << u"close"_s;
        QTest::newRow("Escape closes the sheet") << u"escape"_s;
    }
    void closingOrStoppingAbortsTheRequestAtOnce() {
        QFETCH(QString, how);
        ChatHarness c;
        // One piece without the closing [DONE] event, then silence on an open connection: the
        // request can end only through what the user does.
        c.server.scripted = {slowly(FakeOpenAiServer::eventsFor({u"途中"_s}, false), 0, Reply::End::stall)};
        c.ask(u"你好"_s);
        QTRY_COMPARE(c.shownText(), u"途中"_s);
        QElapsedTimer sinceAction;
        sinceAction.start();
        if (how == u"stop"_s) {
            QTest::mouseClick(c.sheet()->findChild<QPushButton*>(u"aiSheetStopButton"_s), Qt::LeftButton);
        } else if (how == u"close"_s) {
            QTest::mouseClick(c.sheet()->findChild<QWidget*>(u"aiSheetCloseButton"_s), Qt::LeftButton);
        } else {
            // The key goes to the BottomSheet around the content, not to the content itself.
            QTest::keyClick(kit::BottomSheet::containing(c.sheet()), Qt::Key_Escape);
        }
        QTRY_COMPARE(c.server.abandonedConnections(), 1);
        // QTRY notices the dropped connection some time after it happens, so that delay is taken
        // off. If 230 ms have passed and the drop was 50 ms ago, the abort took 180 ms and passes.
        const qint64 toAbort = sinceAction.elapsed() - c.server.msSinceLastAbandon();
        QVERIFY2(toAbort < 200, qPrintable(QString::number(toAbort)));
        // Stopping leaves the sheet open with its partial text, which can still be copied; the
        // other two ways take the sheet away.
        if (how == u"stop"_s) {
            QTRY_VERIFY(c.visible(u"aiSheetStatus"_s));
            QCOMPARE(c.sheet()->findChild<QLabel*>(u"aiSheetStatus"_s)->text(),
                     u"停止しました（途中までの回答です）"_s);
            QCOMPARE(c.shownText(), u"途中"_s);
            QVERIFY(c.visible(u"aiSheetCopyButton"_s));
        } else {
            QTRY_VERIFY(!c.sheet());
        }
        // Lets the event loop run a little, so that a wrongly recorded answer has time to reach
        // the history before it is counted.
        QTest::qWait(50);
        QCOMPARE(c.historySize(), 0);
    }

    // The sheet itself shows the app's Japanese advice for the status code. The "message" from the
    // server's JSON appears unchanged in the detail dialog.
    void failuresShowWhatToDoAndTheServersOwnWords() {
        ChatHarness c;
        c.server.scripted = {FakeOpenAiServer::error(401, R"({"error":{"message":"Incorrect API key provided"}})")};
        c.ask(u"你好"_s);
        QTRY_VERIFY(c.visible(u"aiSheetFailure"_s));
        QCOMPARE(c.sheet()->findChild<QLabel*>(u"aiSheetFailure"_s)->text(),
                 u"API キーを確認してください（HTTP 401）"_s);
        QVERIFY(c.h.shoot(u"ai-chat-sheet-failure"_s));
        QTest::mouseClick(c.sheet()->findChild<QPushButton*>(u"aiSheetFailureDetailButton"_s), Qt::LeftButton);
        QDialog* detail = nullptr;
        // The assignment sits inside the condition because QTRY evaluates it again on each try,
        // which repeats the lookup until the dialog exists.
        QTRY_VERIFY((detail = c.h.window().findChild<QDialog*>(u"errorDetailDialog"_s)) && detail->isVisible());
        QCOMPARE(detail->findChild<QPlainTextEdit*>(u"errorDetailText"_s)->toPlainText(),
                 u"Incorrect API key provided"_s);
        QTest::mouseClick(detail->findChild<QPushButton*>(u"errorDetailClose"_s), Qt::LeftButton);
        QCOMPARE(c.historySize(), 0);
    }

    void aStreamCutShortKeepsItsTextMarkedIncomplete_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("status");
        QTest::newRow("no [DONE]")
            << slowly(FakeOpenAiServer::eventsFor({u"半分"_s}, false), 0)
            << u"回答が途中で終わりました（サーバーが終わりの合図を送らずに接続を閉じました）（途中までの回答です）"_s;
        // Sends the text event first, then an error object in place of more text. The "\n\n" that
        // ends a server-sent event stands in a literal of its own, since a raw string would keep
        // the backslashes.
        QTest::newRow("an error object after some text")
            << slowly({FakeOpenAiServer::eventsFor({u"半分"_s}, false).first(),
                       R"(data: {"error":{"message":"the model crashed"}})"
                       "\n\n"},
                      0)
            << u"サーバーがエラーを返しました: the model crashed（途中までの回答です）"_s;
    }
    void aStreamCutShortKeepsItsTextMarkedIncomplete() {
        QFETCH(Reply, reply);
        QFETCH(QString, status);
        ChatHarness c;
        c.server.scripted = {reply};
        c.ask(u"你好"_s);
        QTRY_VERIFY(c.visible(u"aiSheetStatus"_s));
        QCOMPARE(c.sheet()->findChild<QLabel*>(u"aiSheetStatus"_s)->text(), status);
        QCOMPARE(c.shownText(), u"半分"_s);
        QVERIFY(c.visible(u"aiSheetCopyButton"_s));
        QVERIFY(c.h.shoot(u"ai-chat-sheet-incomplete"_s));
        QTest::qWait(50);
        QCOMPARE(c.historySize(), 0);
    }

    // The card is already loading when the click returns, and its result is set only when the
    // stream has ended, with the tokens joined into one message.
    void theInlineAnalysisWaitsForTheWholeAnswer() {
        ChatHarness c;
        c.server.scripted = {slowly(FakeOpenAiServer::eventsFor({u"1. 意味"_s, u"\n2. 例文"_s}), 30)};
        c.ask(u"你好"_s, u"super"_s);
        auto* card = c.page->findChild<SuperSearchCard*>();
        QVERIFY(card->isLoading());
        QTRY_VERIFY(!card->isLoading());
        QVERIFY(card->result());
        QCOMPARE(card->result()->message, u"1. 意味\n2. 例文"_s);
        // Recognises the analysis prompt by the word 類義語 in the second message of the request.
        QVERIFY(
            c.server.requests().first().json()->at("messages").at(1).at("content").get<std::string>().find("類義語") !=
            std::string::npos);
        QTRY_COMPARE(c.historySize(), 1);
        // The allowance is the web service's; nothing here pretends to know it.
        QCOMPARE(c.h.container().brelkaAiUsageProvider.value(), std::nullopt);
    }

    void theInlineAnalysisKeepsAFailureWithTheServersOwnWords() {
        ChatHarness c;
        c.server.scripted = {FakeOpenAiServer::error(404, R"({"error":{"message":"model 'qwen2.5' not found"}})")};
        c.ask(u"你好"_s, u"super"_s);
        auto* card = c.page->findChild<SuperSearchCard*>();
        QTRY_VERIFY(!card->isLoading());
        QVERIFY(card->isVisible());
        auto* failure = card->findChild<QLabel*>(u"superSearchFailure"_s);
        QVERIFY(failure && failure->isVisible());
        QCOMPARE(failure->text(), u"モデルが見つかりません: qwen2.5"_s);
        QTest::mouseClick(card->findChild<QPushButton*>(u"superSearchFailureDetailButton"_s), Qt::LeftButton);
        QDialog* detail = nullptr;
        QTRY_VERIFY((detail = c.h.window().findChild<QDialog*>(u"errorDetailDialog"_s)) && detail->isVisible());
        QCOMPARE(detail->findChild<QPlainTextEdit*>(u"errorDetailText"_s)->toPlainText(),
                 u"model 'qwen2.5' not found"_s);
        QTest::mouseClick(detail->findChild<QPushButton*>(u"errorDetailClose"_s), Qt::LeftButton);
        QTRY_VERIFY(!detail->isVisible());
        // The next answer takes the failure's place; closing the card clears both.
        c.ask(u"好"_s, u"super"_s);
        QTRY_VERIFY(card->result());
        // The single scripted reply went to the first question, so this one is answered from the
        // server's own tokens.
        QCOMPARE(card->result()->message, c.server.tokens.join(QString()));
        // Uses the pointer taken before the second question, so it relies on the card hiding this
        // label and not deleting it.
        QVERIFY(!failure->isVisible());
        QTest::mouseClick(card->findChild<QWidget*>(u"superSearchCloseButton"_s), Qt::LeftButton);
        QVERIFY(!card->isVisible());
        // Two questions, one entry: the failed first one left nothing.
        QCOMPARE(c.historySize(), 1);
    }
};

QTEST_MAIN(TestAiChatSheet)
#include "tst_AiChatSheet.moc"
