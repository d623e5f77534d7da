/*
 * Opens and closes expandable panels through the header and through setExpanded(), and checks both
 * what is visible and what expandedChanged reports. The body sits in a parent widget whose maximum
 * height cuts it off while an animated opening runs. When that limit is back at QWIDGETSIZE_MAX
 * the opening has ended, and the animation tests wait for this.
 */
#include "KitTestSetup.h"
#include "presentation/kit/ExpandablePanel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Four labels give the body a clear height, so a partly opened panel can be told from a fully
// opened one.
QWidget* makeBody() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    for (int i = 0; i < 4; ++i) layout->addWidget(new QLabel(u"一致の仕方"_s));
    return body;
}

}  // namespace

class TestExpandablePanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }
    // QtTest runs this after each test function, even one that failed, so a test that turned
    // animations on does not affect the next.
    void cleanup() { kit::setAnimationsEnabled(false); }

    void theHeaderTogglesTheBody() {
        kit::ExpandablePanel panel(u"インポート"_s);
        panel.setBody(makeBody());
        panel.resize(400, 300);
        panel.show();
        QSignalSpy changes(&panel, &kit::ExpandablePanel::expandedChanged);
        QVERIFY(!panel.isExpanded());
        QVERIFY(!panel.body()->isVisible());

        QTest::mouseClick(panel.header(), Qt::LeftButton);
        QVERIFY(panel.isExpanded());
        QVERIFY(panel.body()->isVisible());
        QTest::mouseClick(panel.header(), Qt::LeftButton);
        QVERIFY(!panel.isExpanded());
        QVERIFY(!panel.body()->isVisible());

        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).first().toBool(), true);
        QCOMPARE(changes.at(1).first().toBool(), false);
    }

    void askingForTheCurrentStateReportsNothing() {
        kit::ExpandablePanel panel(u"エクスポート"_s);
        QSignalSpy changes(&panel, &kit::ExpandablePanel::expandedChanged);
        panel.setExpanded(false);
        panel.setExpanded(true);
        panel.setExpanded(true);
        // The panel starts closed, so of the three calls just the first setExpanded(true) changes
        // something.
        QCOMPARE(changes.size(), 1);
    }

    void anAnimatedOpeningEndsWithTheWholeBodyShown() {
        kit::setAnimationsEnabled(true);
        kit::ExpandablePanel panel(u"検索オプション"_s);
        QWidget* body = makeBody();
        panel.setBody(body);
        panel.resize(400, 400);
        panel.show();
        panel.setExpanded(true);
        QVERIFY2(body->parentWidget()->maximumHeight() < body->sizeHint().height(), "the opening should be animated");
        // QWIDGETSIZE_MAX is Qt's value for no limit. A limit left at the body's present height
        // would cut off a body that grows later.
        QTRY_COMPARE(body->parentWidget()->maximumHeight(), QWIDGETSIZE_MAX);
        QTRY_VERIFY(body->height() >= body->sizeHint().height());
    }

    void reversingAClosingHalfWayEndsOpen() {
        kit::setAnimationsEnabled(true);
        kit::ExpandablePanel panel(u"検索オプション"_s);
        QWidget* body = makeBody();
        panel.setBody(body);
        panel.resize(400, 400);
        panel.show();
        // With animations off the panel is fully open at once, so the closing below starts from a
        // settled state.
        kit::setAnimationsEnabled(false);
        panel.setExpanded(true);
        kit::setAnimationsEnabled(true);

        panel.setExpanded(false);
        // No events are processed between the two calls, so the closing is reversed before it can
        // finish.
        panel.setExpanded(true);
        // Once the opening has run to its end, no stale closing may hide the body.
        QTRY_COMPARE(body->parentWidget()->maximumHeight(), QWIDGETSIZE_MAX);
        QCoreApplication::processEvents();
        QVERIFY(panel.isExpanded());
        QVERIFY(body->isVisible());
        QCOMPARE(body->parentWidget()->maximumHeight(), QWIDGETSIZE_MAX);
    }

    void aNewBodyReplacesAndDeletesTheOldOne() {
        kit::ExpandablePanel panel(u"インポート"_s);
        QPointer<QWidget> first = makeBody();
        panel.setBody(first);
        QWidget* second = makeBody();
        panel.setBody(second);
        // Checked without waiting: the old body has to be gone as soon as setBody() returns.
        QVERIFY(first.isNull());
        QCOMPARE(panel.body(), second);
    }
};

QTEST_MAIN(TestExpandablePanel)
#include "tst_ExpandablePanel.moc"
