/*
 * Covers the life of a snackbar in a window: showing, replacing, timing out, clearing, placing and
 * making room for it. A window has a single snackbar that is reused, so several tests keep the
 * pointer from the first showSnackbar call and read it again after a second one. Time is checked
 * through remainingTime with loose lower bounds, and only one test waits for a message to expire.
 * Geometry tests compare against the window's size, with the box floating 16 above the bottom
 * edge. The last test joins this with a layout that keepAboveSnackbar lifts out of the way.
 */
#include "KitTestSetup.h"
#include "presentation/kit/Snackbar.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using kit::SnackbarDuration;

class TestSnackbar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void aNewMessageReplacesTheShownOneAndRestartsTheClock() {
        QWidget window;
        window.resize(800, 600);
        // Two levels below the window, so the call has to climb to the top-level window to end up
        // with the same snackbar as a call made on the window itself.
        auto* nested = new QWidget(new QWidget(&window));
        window.show();

        kit::showSnackbar(nested, u"シート一覧が空です。"_s, SnackbarDuration::Long);
        kit::Snackbar* shown = kit::showSnackbar(&window, u"コピーしました"_s, SnackbarDuration::Short);

        QCOMPARE(window.findChildren<kit::Snackbar*>().size(), 1);
        QCOMPARE(shown, kit::Snackbar::find(nested));
        QCOMPARE(shown->message(), u"コピーしました"_s);
        QVERIFY(shown->isShowingMessage());
        QCOMPARE(shown->duration(), SnackbarDuration::Short);
        // The replaced message was a Long one, so a clock that had not restarted would still show
        // nearly 6000 ms here. The lower bound leaves a slow machine a full second.
        QVERIFY(shown->remainingTime() <= 2000ms);
        QVERIFY(shown->remainingTime() > 1000ms);
    }

    void durationsAreTwoFourAndSixSeconds_data() {
        QTest::addColumn<SnackbarDuration>("duration");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("copy confirmations are short") << SnackbarDuration::Short << 2000;
        QTest::newRow("problems and results are medium") << SnackbarDuration::Medium << 4000;
        QTest::newRow("sign-in failures are long") << SnackbarDuration::Long << 6000;
    }

    // The window is never shown: the clock starts with the call, not with the window becoming
    // visible.
    void durationsAreTwoFourAndSixSeconds() {
        QFETCH(SnackbarDuration, duration);
        QFETCH(int, milliseconds);
        QWidget window;
        window.resize(400, 300);
        kit::Snackbar* snackbar = kit::showSnackbar(&window, u"x"_s, duration);
        QVERIFY(snackbar->remainingTime() <= std::chrono::milliseconds(milliseconds));
        // The accepted range is one second wide, for example 3000 to 4000 ms for Medium. As the
        // durations lie two seconds apart, no duration can pass for another.
        QVERIFY(snackbar->remainingTime() > std::chrono::milliseconds(milliseconds - 1000));
    }

    void theMessageGoesWhenItsTimeIsUp() {
        QWidget window;
        window.resize(400, 300);
        window.show();
        kit::Snackbar* snackbar = kit::showSnackbar(&window, u"コピーしました"_s, SnackbarDuration::Short);
        QVERIFY(snackbar->isVisible());
        // Waits up to twice the 2000 ms of a Short message, so a late timer does not fail the
        // test.
        QTRY_VERIFY_WITH_TIMEOUT(!snackbar->isShowingMessage(), 4000);
        QCOMPARE(snackbar->remainingTime(), 0ms);
    }

    void clearingTakesAwayOnlyThatWindowsMessage() {
        QWidget first;
        QWidget second;
        first.resize(400, 300);
        second.resize(400, 300);
        kit::clearSnackbars(&first);  // nothing shown yet: harmless
        // Clearing a window that has shown nothing must not create a snackbar as a side effect.
        QVERIFY(!kit::Snackbar::find(&first));

        kit::Snackbar* inFirst = kit::showSnackbar(&first, u"一"_s);
        kit::Snackbar* inSecond = kit::showSnackbar(&second, u"二"_s);
        QVERIFY(inFirst != inSecond);
        kit::clearSnackbars(&first);
        QVERIFY(!inFirst->isShowingMessage());
        // Clearing must stop the clock as well as hide the message, so that no time is left
        // running.
        QCOMPARE(inFirst->remainingTime(), 0ms);
        QVERIFY(inSecond->isShowingMessage());
    }

    void itFloatsAtTheBottomCentre_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("expectedWidth");
        // The width is the smaller of 600 and the window's width less 32: 1280 gives 600, while
        // 400 gives 368.
        QTest::newRow("a wide window caps it at 600") << QSize(1280, 800) << 600;
        QTest::newRow("a narrow window leaves 16 on each side") << QSize(400, 300) << 368;
    }

    void itFloatsAtTheBottomCentre() {
        QFETCH(QSize, window);
        QFETCH(int, expectedWidth);
        QWidget host;
        host.resize(300, 200);
        host.show();
        kit::Snackbar* snackbar = kit::showSnackbar(&host, u"このアカウントはAI機能を利用できません"_s);
        host.resize(window);  // placement follows the window
        QTRY_COMPARE(snackbar->width(), expectedWidth);
        // QRect::bottom() is the last row inside the box, hence the + 1 to get its lower edge: 784
        // in a window 800 high.
        QCOMPARE(snackbar->geometry().bottom() + 1, window.height() - 16);
        // The space left over is halved: (1280 - 600) / 2 = 340 and (400 - 368) / 2 = 16.
        QCOMPARE(snackbar->x(), (window.width() - expectedWidth) / 2);
    }

    void aMessageOfSeveralLinesGetsTheRoomItNeeds() {
        QWidget window;
        window.resize(800, 600);
        kit::Snackbar* snackbar = kit::showSnackbar(&window, u"コピーしました"_s);
        // Has to be read before the second message, which changes the height of this same
        // snackbar.
        const int oneLine = snackbar->height();
        kit::showSnackbar(&window, u"ログインに失敗しました\nnetwork_error: 接続できませんでした"_s,
                          SnackbarDuration::Long);
        QVERIFY2(snackbar->height() > oneLine, "the second line would be clipped");
        // The lower edge stays where it was, so a taller message grows upwards.
        QCOMPARE(snackbar->geometry().bottom() + 1, 600 - 16);
    }

    void theErrorToneIsKeptWithTheMessage() {
        QWidget window;
        window.resize(400, 300);
        kit::Snackbar* snackbar = kit::showSnackbar(&window, u"正しい URL を貼り付けてください"_s,
                                                    SnackbarDuration::Medium, kit::SnackbarTone::Error);
        QCOMPARE(snackbar->tone(), kit::SnackbarTone::Error);
        // No tone is passed here, so the default must apply; a reused snackbar may not carry the
        // error tone over to the next message.
        kit::showSnackbar(&window, u"URLをコピーしました"_s, SnackbarDuration::Short);
        QCOMPARE(snackbar->tone(), kit::SnackbarTone::Standard);
    }

    void aBottomRowMovesUpWhileTheSnackbarShows_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("at 800 by 600") << QSize(800, 600);
        QTest::newRow("in a window 360 wide") << QSize(360, 480);
    }
    void aBottomRowMovesUpWhileTheSnackbarShows() {
        QFETCH(QSize, size);
        QWidget window;
        window.resize(size);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 0, 16, 16);
        // The stretch pushes the button to the bottom of the window, right where the snackbar will
        // float.
        column->addStretch(1);
        auto* known = new QPushButton(u"覚えた"_s);
        column->addWidget(known);
        kit::keepAboveSnackbar(column);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect before = known->geometry();

        kit::Snackbar* snackbar =
            kit::showSnackbar(&window, u"保存できませんでした。もう一度お試しください。"_s, SnackbarDuration::Long);
        // Waits, because the layout moves the button only when it is activated again. Both values
        // are rows inside their boxes, so at least 7 free rows lie between them.
        QTRY_VERIFY(known->geometry().bottom() + 8 <= snackbar->geometry().top());
        QVERIFY(!known->geometry().intersects(snackbar->geometry()));
        // The button has to move, not shrink, to make room.
        QCOMPARE(known->geometry().height(), before.height());

        // A click beside the snackbar's box reaches what lies there; only the box itself takes clicks.
        const QPoint beside(snackbar->geometry().left() - 1, snackbar->geometry().center().y());
        // The guard skips a point outside the window. With a margin of 16 the point lies at x = 15
        // in the narrow window.
        if (beside.x() >= 0) QVERIFY(window.childAt(beside) != snackbar);
        const QPoint above(snackbar->geometry().center().x(), snackbar->geometry().top() - 1);
        QVERIFY(window.childAt(above) != snackbar);
        QCOMPARE(window.childAt(snackbar->geometry().center()), snackbar->findChild<QWidget*>(u"snackbarMessage"_s));

        snackbar->clear();
        // Once the message is gone the button must return to exactly the place and size it had
        // before.
        QTRY_COMPARE(known->geometry(), before);
    }
};

QTEST_MAIN(TestSnackbar)
#include "tst_Snackbar.moc"
