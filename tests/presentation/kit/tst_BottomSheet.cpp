/*
 * Opens bottom sheets over plain windows and checks their geometry, dragging, closing and content
 * lookup. A sheet is a child that covers its window, with a panel at the bottom and a scrim above
 * it. Closing first reports through closed() and untilClosed() and later deletes the sheet, so the
 * tests that close one hold it in a QPointer. Animations are off except in the sliding test, which
 * turns them on and then off again.
 */
#include "KitTestSetup.h"
#include "presentation/kit/BottomSheet.h"
#include "support/TestAsync.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

enum class Closing { Escape, EscapeInAField, ScrimClick };

// The widget is returned without a parent and handed to a sheet. The field's object name is how
// the Escape test finds it again from the sheet.
QWidget* makeContent() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(u"保存済みスプレッドシート"_s));
    auto* field = new QLineEdit;
    field->setObjectName(u"field"_s);
    layout->addWidget(field);
    return content;
}

QWidget* handleOf(kit::BottomSheet& sheet) {
    return sheet.findChild<QWidget*>(u"bottomSheetHandle"_s);
}

}  // namespace

// Data columns and QFETCH carry the enum through Qt's metatype system. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Closing)

class TestBottomSheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void itOpensAtItsInitialHeightAlongTheBottom() {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        // The three fractions of the window height are the smallest, the largest and the initial
        // one: 0.5 of 800 gives a panel 400 px high.
        auto* sheet = new kit::BottomSheet(&window, makeContent(), {0.3, 0.85, 0.5});
        sheet->open();
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->geometry(), window.rect());
        const QRect panel = sheet->panel()->geometry();
        QCOMPARE(panel.height(), 400);
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the + 1: 400 + 400 = 800.
        QCOMPARE(panel.bottom() + 1, 800);
        QCOMPARE(panel.width(), 640);
        QCOMPARE(panel.x(), (1280 - 640) / 2);

        window.resize(800, 600);  // the fraction is kept when the window changes
        QCOMPARE(sheet->panel()->height(), 300);
        QCOMPARE(sheet->panel()->geometry().bottom() + 1, 600);
    }

    void anInitialHeightOutsideTheLimitsIsClamped() {
        QWidget window;
        window.resize(800, 600);
        auto* sheet = new kit::BottomSheet(&window, makeContent(), {0.3, 0.85, 0.95});
        // The limits already hold after construction, before open(): 0.95 is above the largest
        // height and becomes 0.85.
        QCOMPARE(sheet->heightFraction(), 0.85);
    }

    void draggingTheHandleStaysWithinTheLimits_data() {
        QTest::addColumn<int>("pixelsUp");
        QTest::addColumn<double>("fraction");
        // The test window is 600 px high, so 60 px is a tenth of it and 0.5 becomes 0.6. Positive
        // values mean up.
        QTest::newRow("a short drag up grows the sheet by as much") << 60 << 0.6;
        QTest::newRow("a short drag down shrinks it by as much") << -60 << 0.4;
        QTest::newRow("dragging far up stops at the largest height") << 1000 << 0.85;
        QTest::newRow("dragging far down stops at the smallest height") << -1000 << 0.3;
    }

    void draggingTheHandleStaysWithinTheLimits() {
        QFETCH(int, pixelsUp);
        QFETCH(double, fraction);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* sheet = new kit::BottomSheet(&window, makeContent(), {0.3, 0.85, 0.5});
        QSignalSpy closed(sheet, &kit::BottomSheet::closed);
        sheet->open();

        QWidget* handle = handleOf(*sheet);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        // The position is relative to the handle and y grows downwards, so subtracting pixelsUp
        // moves the pointer up for a positive value and down for a negative one.
        QTest::mouseMove(handle, grip - QPoint(0, pixelsUp));
        QTest::mouseRelease(handle, Qt::LeftButton);

        // Whole percents keep floating-point noise out of the comparison. The height is then
        // checked in pixels, for example 600 * 0.85 = 510.
        QCOMPARE(qRound(sheet->heightFraction() * 100), qRound(fraction * 100));
        QCOMPARE(sheet->panel()->height(), qRound(600 * fraction));
        QCOMPARE(sheet->panel()->geometry().bottom() + 1, 600);
        // Even the drag 1000 px down must not close the sheet; it stops at 0.3 of 600, which is
        // 180 px.
        QCOMPARE(closed.size(), 0);
    }

    void itClosesOnEscapeOrAScrimClick_data() {
        QTest::addColumn<Closing>("closing");
        QTest::newRow("Escape on the sheet closes it") << Closing::Escape;
        QTest::newRow("Escape in a field of the content closes it") << Closing::EscapeInAField;
        QTest::newRow("a click on the scrim above the panel closes it") << Closing::ScrimClick;
    }

    void itClosesOnEscapeOrAScrimClick() {
        QFETCH(Closing, closing);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<kit::BottomSheet> sheet = new kit::BottomSheet(&window, makeContent());
        QSignalSpy closed(sheet.data(), &kit::BottomSheet::closed);
        sheet->open();
        // Taken before the input, so this covers a waiter that was there before the closing. Late
        // waiters are covered by the test that dismisses twice.
        auto waiting = sheet->untilClosed();

        switch (closing) {
            case Closing::Escape:
                QTest::keyClick(sheet, Qt::Key_Escape);
                break;
            case Closing::EscapeInAField: {
                auto* field = sheet->findChild<QLineEdit*>(u"field"_s);
                field->setFocus();
                // The key goes to the field and not to the sheet, so the sheet must also react to
                // an Escape aimed at its content.
                QTest::keyClick(field, Qt::Key_Escape);
                break;
            }
            case Closing::ScrimClick:
                // The sheet covers the whole window, so this point is in the middle near the top
                // edge, where the panel must not reach.
                QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 40));
                break;
        }

        testing::waitFor(std::move(waiting), 2000);
        QCOMPARE(closed.size(), 1);
        // Deletion may come after the signal, so this keeps the event loop running until the
        // pointer turns null.
        QTRY_VERIFY(sheet.isNull());
    }

    void clicksOnThePanelLeaveItOpen() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto* sheet = new kit::BottomSheet(&window, makeContent());
        QSignalSpy closed(sheet, &kit::BottomSheet::closed);
        sheet->open();
        // Qt passes a mouse event that a widget ignores on to its parent. A click on bare panel
        // must not reach the sheet that way and count as a scrim click.
        QTest::mouseClick(sheet->panel(), Qt::LeftButton, {}, QPoint(20, sheet->panel()->height() - 10));
        QTest::mouseClick(handleOf(*sheet), Qt::LeftButton);
        QCOMPARE(closed.size(), 0);
        QVERIFY(!sheet->isClosing());
        QVERIFY(sheet->isVisible());
    }

    void closingTwiceReportsOnceAndLateWaitersReturnAtOnce() {
        QWidget window;
        window.resize(800, 600);
        QPointer<kit::BottomSheet> sheet = new kit::BottomSheet(&window, makeContent());
        QSignalSpy closed(sheet.data(), &kit::BottomSheet::closed);
        sheet->open();
        sheet->dismiss();
        sheet->dismiss();
        QCOMPARE(closed.size(), 1);
        // The sheet may already be gone here. While it exists, a wait begun after closing has to
        // end at once, because closed() will not come a second time.
        if (sheet) testing::waitFor(sheet->untilClosed(), 1000);
        QTRY_VERIFY(sheet.isNull());
    }

    void withAnimationsTheSheetSlidesUpAndAwayAgain() {
        kit::setAnimationsEnabled(true);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<kit::BottomSheet> sheet = new kit::BottomSheet(&window, makeContent(), {0.3, 0.85, 0.5});
        QSignalSpy closed(sheet.data(), &kit::BottomSheet::closed);
        sheet->open();
        // The panel rests at y = 600 - 300 = 300. Right after open() it must still be lower, which
        // means a larger y.
        QVERIFY2(sheet->panel()->y() > 300, "the sheet should start below its resting place");
        QTRY_COMPARE(sheet->panel()->y(), 300);
        QCOMPARE(sheet->panel()->height(), 300);

        sheet->dismiss();
        QCOMPARE(closed.size(), 1);  // reported at once, before the slide ends
        // The sheet has to outlive its own signal, or there would be nothing left to slide away.
        QVERIFY(sheet);
        QTRY_VERIFY(sheet.isNull());
        // The setting outlives this test, so it goes back to off for the tests that run next.
        kit::setAnimationsEnabled(false);
    }

    void contentFindsItsSheet() {
        QWidget window;
        QWidget* content = makeContent();
        auto* sheet = new kit::BottomSheet(&window, content);
        QCOMPARE(kit::BottomSheet::containing(content->findChild<QLineEdit*>()), sheet);
        QVERIFY(!kit::BottomSheet::containing(&window));
    }
};

QTEST_MAIN(TestBottomSheet)
#include "tst_BottomSheet.moc"
