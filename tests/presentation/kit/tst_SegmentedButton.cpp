/*
 * Drives a segmented button by mouse and by code and holds both to the same rules: one segment is
 * checked at a time, and currentIndexChanged fires only when the selection really moves. Signal
 * spies record the reports, while checkedCount looks at the segments themselves, so a wrong
 * highlight is caught even if the index is right. The tests start from a fresh button, whose
 * selection begins at segment 0. A last test covers names, sizes and the lookup of a segment that
 * does not exist.
 */
#include "KitTestSetup.h"
#include "presentation/kit/SegmentedButton.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Asks the segments directly instead of trusting currentIndex(), so a second segment left checked
// shows up as 2 and a lost selection as 0.
int checkedCount(const kit::SegmentedButton& buttons) {
    int checked = 0;
    for (int i = 0; i < buttons.count(); ++i) checked += buttons.segment(i)->isChecked() ? 1 : 0;
    return checked;
}

}  // namespace

class TestSegmentedButton : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void selectionMovesAndReportsOncePerChange_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("reported");
        QTest::addColumn<int>("selected");
        QTest::newRow("clicking another segment selects it") << QList<int>{2} << QList<int>{2} << 2;
        QTest::newRow("clicking the selected segment changes nothing") << QList<int>{0} << QList<int>{} << 0;
        // Starting from 0, the first click on 1 is reported, the second is not because 1 is
        // already selected, then 2 and 0 are: four clicks, three reports.
        QTest::newRow("each move is reported in order") << QList<int>{1, 1, 2, 0} << QList<int>{1, 2, 0} << 0;
    }

    void selectionMovesAndReportsOncePerChange() {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, reported);
        QFETCH(int, selected);
        kit::SegmentedButton buttons({u"部分"_s, u"前方"_s, u"完全一致"_s});
        buttons.resize(360, 40);
        buttons.show();
        QSignalSpy changes(&buttons, &kit::SegmentedButton::currentIndexChanged);
        for (int index : clicks) QTest::mouseClick(buttons.segment(index), Qt::LeftButton);

        QList<int> seen;
        // The new index is the first argument of the signal; collecting them in order checks the
        // sequence as well as the number of reports.
        for (const QList<QVariant>& change : changes) seen.append(change.first().toInt());
        QCOMPARE(seen, reported);
        QCOMPARE(buttons.currentIndex(), selected);
        QVERIFY(buttons.segment(selected)->isChecked());
        QCOMPARE(checkedCount(buttons), 1);
    }

    void settingTheIndexFromCodeFollowsTheSameRules_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("reports");
        QTest::newRow("a new index is selected and reported") << 1 << 1 << 1;
        QTest::newRow("the current index is not reported again") << 0 << 0 << 0;
        // Three segments make 0 to 2 the valid range, so 3 is the first index past the end. An
        // ignored index must leave the selection at 0 and send no signal.
        QTest::newRow("an index past the end is ignored") << 3 << 0 << 0;
        QTest::newRow("a negative index is ignored") << -1 << 0 << 0;
    }

    void settingTheIndexFromCodeFollowsTheSameRules() {
        QFETCH(int, index);
        QFETCH(int, selected);
        QFETCH(int, reports);
        kit::SegmentedButton buttons({u"自動"_s, u"一括設定"_s, u"シートごと"_s});
        QSignalSpy changes(&buttons, &kit::SegmentedButton::currentIndexChanged);
        buttons.setCurrentIndex(index);
        QCOMPARE(buttons.currentIndex(), selected);
        QCOMPARE(changes.size(), reports);
        QCOMPARE(checkedCount(buttons), 1);
    }

    void segmentsAreNamedAndEquallyWide() {
        kit::SegmentedButton buttons({u"上書き"_s, u"新規追加のみ"_s});
        buttons.resize(400, 40);
        buttons.show();
        QCOMPARE(buttons.segment(1)->objectName(), u"segment1"_s);
        QCOMPARE(buttons.segment(1)->accessibleName(), u"新規追加のみ"_s);
        // Asking for a segment past the end gives null, not a failure, so callers have to check
        // the result.
        QVERIFY(!buttons.segment(2));
        // One pixel of difference is allowed, since a width does not always divide evenly.
        QVERIFY(qAbs(buttons.segment(0)->width() - buttons.segment(1)->width()) <= 1);
        QCOMPARE(buttons.segment(0)->height(), 40);
    }
};

QTEST_MAIN(TestSegmentedButton)
#include "tst_SegmentedButton.moc"
