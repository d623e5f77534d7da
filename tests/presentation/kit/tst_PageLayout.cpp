/*
 * Measures what kit::centredColumn does to a widget's contents, once by real geometry and once by
 * size negotiation. The first test shows a window, lets the layout settle and reads where a field
 * ended up. The second never shows its window and only asks for heightForWidth, which must pass
 * through the column to the wrapped text inside it.
 */
#include "KitTestSetup.h"
#include "presentation/kit/PageLayout.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The centred column: as wide as the room inside the side padding, at most the content width, and centred.
class TestPageLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void theColumnTakesAllTheRoomUpToItsWidth_data() {
        QTest::addColumn<int>("outerWidth");
        QTest::addColumn<int>("expectedWidth");
        // Both paddings come off the window width: 360 - 328 leaves 32, or 16 a side. In the next
        // row 792 - 32 is exactly the cap of 760.
        QTest::newRow("a narrow window gives the column all but the padding") << 360 << 328;
        QTest::newRow("room of exactly the column width is all the column's") << 792 << 760;
        // Here 793 - 760 leaves 33 pixels, which cannot be split evenly, so one side gets 16 and
        // the other 17. The check on left and right allows a difference of 1 for this.
        QTest::newRow("one pixel more than the column leaves half on each side") << 793 << 760;
        QTest::newRow("a wide window centres the column at its width") << 1920 << 760;
    }
    void theColumnTakesAllTheRoomUpToItsWidth() {
        QFETCH(int, outerWidth);
        QFETCH(int, expectedWidth);
        QWidget outer;
        QVBoxLayout* column = kit::centredColumn(outer, QMargins(kit::screenSidePadding, 8, kit::screenSidePadding, 8));
        auto* field = new QLineEdit;
        column->addWidget(field);
        outer.resize(outerWidth, 200);
        outer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outer));
        QTRY_COMPARE(field->width(), expectedWidth);
        const int left = field->mapTo(&outer, QPoint(0, 0)).x();
        const int right = outerWidth - left - field->width();
        QVERIFY2(left >= kit::screenSidePadding && qAbs(left - right) <= 1,
                 qPrintable(u"%1 left, %2 right"_s.arg(left).arg(right)));
    }

    void theColumnAsksForTheHeightOfItsTextWrappedAtTheColumnWidth() {
        QWidget outer;
        QVBoxLayout* column = kit::centredColumn(outer, QMargins(16, 4, 16, 4));
        auto* text = new QLabel(u"台所で使う道具。よく似た語と混同しやすいので注意すること。"_s.repeated(6));
        // A QLabel reports a height for a width only when word wrap is on; without it the column
        // would have nothing to pass up.
        text->setWordWrap(true);
        column->addWidget(text);
        QVERIFY(outer.hasHeightForWidth());
        // The text gets 360 - 16 - 16 = 328 of width, and the 8 added to its height is the top and
        // bottom margin of 4 each. At 1920 the width is capped at 760 instead.
        QCOMPARE(outer.heightForWidth(360), text->heightForWidth(328) + 8);
        QCOMPARE(outer.heightForWidth(1920), text->heightForWidth(760) + 8);
    }
};

QTEST_MAIN(TestPageLayout)
#include "tst_PageLayout.moc"
