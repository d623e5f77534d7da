/*
 * Clicks, types on and measures chips, each test with its own chip on the stack. A chip is a
 * QAbstractButton, so spies on clicked and toggled tell an action chip, which only reports clicks,
 * from a checkable filter chip, which also changes state. The size tests read sizeHint() before
 * and after a change and compare the two.
 */
#include "KitTestSetup.h"
#include "presentation/kit/Chip.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestChip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void clickingTogglesOnlyAFilterChip_data() {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("toggles");
        // Two clicks would leave a filter chip unchecked as well, so the toggle count of 0 is what
        // tells the two kinds apart.
        QTest::newRow("an action chip never stays checked") << false << 2 << false << 0;
        QTest::newRow("one click checks a filter chip") << true << 1 << true << 1;
        QTest::newRow("a second click unchecks it again") << true << 2 << false << 2;
    }

    void clickingTogglesOnlyAFilterChip() {
        QFETCH(bool, checkable);
        QFETCH(int, clicks);
        QFETCH(bool, checked);
        QFETCH(int, toggles);
        kit::Chip chip(u"お気に入りのみ"_s);
        chip.setCheckable(checkable);
        chip.show();
        QSignalSpy clicked(&chip, &QAbstractButton::clicked);
        QSignalSpy toggled(&chip, &QAbstractButton::toggled);
        for (int i = 0; i < clicks; ++i) QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(clicked.size(), clicks);
        QCOMPARE(chip.isChecked(), checked);
        QCOMPARE(toggled.size(), toggles);
    }

    void theSpaceKeyActsLikeAClick() {
        kit::Chip chip(u"シャッフル"_s);
        chip.setCheckable(true);
        chip.show();
        chip.setFocus();
        QTest::keyClick(&chip, Qt::Key_Space);
        QVERIFY(chip.isChecked());
    }

    void aCheckedFilterChipMakesRoomForItsCheckMark() {
        kit::Chip chip(u"北辞郎"_s);
        chip.setCheckable(true);
        // Read before setChecked(), because the hint follows the current state. The mark may add
        // width but no height.
        const int unchecked = chip.sizeHint().width();
        chip.setChecked(true);
        QVERIFY(chip.sizeHint().width() > unchecked);
        QCOMPARE(chip.sizeHint().height(), 32);
    }

    void anIconWidensTheChipAndTheLabelNamesIt() {
        kit::Chip chip(u"AI"_s);
        const int plain = chip.sizeHint().width();
        chip.setIconName(u"auto_awesome");
        QVERIFY(chip.sizeHint().width() > plain);
        chip.setLabel(u"AI (残3/10)"_s);
        // The label has to reach both the shown text and the accessible name, or a screen reader
        // would go on announcing an old one.
        QCOMPARE(chip.accessibleName(), u"AI (残3/10)"_s);
        QCOMPARE(chip.text(), u"AI (残3/10)"_s);
    }
};

QTEST_MAIN(TestChip)
#include "tst_Chip.moc"
