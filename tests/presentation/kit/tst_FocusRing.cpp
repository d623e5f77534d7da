/*
 * Tests the focus ring by driving real windows with key presses and clicks, then looking for the
 * widget named "focusRing" and at the pixels of a screenshot. Each test starts in a line edit
 * focused as if by mouse, so that no ring is expected yet, and presses Tab to move to the control
 * under test. Focus and visibility are polled with QTRY_VERIFY, because they may change a few
 * events later than the input. The pixel checks come after the ring is visible and depend on
 * animations being off.
 */
#include "KitTestSetup.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Chip.h"
#include "presentation/kit/IconButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The kit's one focus ring: 2 px of primary around the control the keyboard moved to.
class TestFocusRing : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all the tests, so the theme is in place before any widget is made and a
    // screenshot shows the finished ring instead of a frame of an animation.
    void initTestCase() { prepareKitTest(); }

    void tabbingToAControlRingsItInPrimary_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("a filled button") << u"filled"_s;
        QTest::newRow("an outlined button") << u"outlined"_s;
        QTest::newRow("an icon button") << u"icon"_s;
        QTest::newRow("a chip") << u"chip"_s;
        QTest::newRow("a check box") << u"check"_s;
    }
    void tabbingToAControlRingsItInPrimary() {
        QFETCH(QString, control);
        QWidget window;
        window.resize(360, 400);
        auto* column = new QVBoxLayout(&window);
        // The margin leaves room in the window for a ring drawn outside the control.
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        auto* start = new QLineEdit;
        column->addWidget(start);
        QWidget* target = nullptr;
        if (control == u"filled"_s) target = new kit::Button(u"覚えた"_s, kit::ButtonVariant::Filled);
        if (control == u"outlined"_s) target = new kit::Button(u"覚えていない"_s, kit::ButtonVariant::Outlined);
        if (control == u"icon"_s) target = new kit::IconButton(u"star_border", u"お気に入り"_s);
        if (control == u"chip"_s) target = new kit::Chip(u"台所"_s);
        if (control == u"check"_s) target = new QCheckBox(u"お気に入りのみ"_s);
        // Catches a data row whose name matches none of the branches above.
        QVERIFY(target);
        column->addWidget(target, 0, Qt::AlignLeft);
        column->addStretch(1);
        window.show();
        // Key presses move the focus reliably only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        start->setFocus(Qt::MouseFocusReason);

        QTest::keyClick(start, Qt::Key_Tab);
        QTRY_VERIFY(target->hasFocus());
        // Looked up after the Tab, when the ring must exist. The pointer is used again for the
        // rest of the test, so the ring has to be hidden and shown again, not deleted and
        // recreated.
        const QWidget* ring = window.findChild<QWidget*>(u"focusRing"_s);
        QTRY_VERIFY(ring && ring->isVisible());
        // Two pixels of primary just outside the control's left edge, at its middle.
        const QImage shot = window.grab().toImage();
        const QPoint edge = target->mapTo(&window, QPoint(0, target->height() / 2));
        const QColor primary = kit::theme().primary;
        // With the control's left edge at x = 24, the pixels at 22 and 21 are read. Red and blue
        // may each be off by up to 23, which allows for smoothed edges and slight differences in
        // rendering.
        for (int dx : {2, 3}) {
            const QColor seen = shot.pixelColor(edge - QPoint(dx, 0));
            QVERIFY2(qAbs(seen.red() - primary.red()) < 24 && qAbs(seen.blue() - primary.blue()) < 24,
                     qPrintable(u"%1 at %2 px out"_s.arg(seen.name()).arg(dx)));
        }

        // A click takes the ring away; the field's own border shows its focus.
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(start->hasFocus());
        QTRY_VERIFY(!ring->isVisible());
        QTest::keyClick(start, Qt::Key_Tab);
        QTRY_VERIFY(ring->isVisible());
        // Going back by keyboard must not ring the line edit either: the rule depends on the kind
        // of control as well as on how the focus arrived.
        QTest::keyClick(target, Qt::Key_Backtab);
        QTRY_VERIFY(start->hasFocus());
        QTRY_VERIFY(!ring->isVisible());
    }

    void aClickNeverRingsWhatItFocuses_data() {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("a button after tabbing to another") << u"second"_s;
        QTest::newRow("the button the ring is on") << u"first"_s;
    }
    // Tab first puts the ring on the first button, then one of the two is clicked. Clicking the
    // second moves the focus; clicking the first leaves it where it is, so there the ring has to
    // disappear without any change of focus.
    void aClickNeverRingsWhatItFocuses() {
        QFETCH(QString, clicked);
        QWidget window;
        window.resize(360, 300);
        auto* column = new QVBoxLayout(&window);
        auto* start = new QLineEdit;
        auto* first = new kit::Button(u"覚えた"_s);
        auto* second = new kit::Button(u"覚えていない"_s, kit::ButtonVariant::Outlined);
        column->addWidget(start);
        column->addWidget(first);
        column->addWidget(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        start->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(start, Qt::Key_Tab);
        QTRY_VERIFY(first->hasFocus());
        const QWidget* ring = window.findChild<QWidget*>(u"focusRing"_s);
        QTRY_VERIFY(ring && ring->isVisible());

        QWidget* target = clicked == u"first"_s ? static_cast<QWidget*>(first) : second;
        QTest::mouseClick(target, Qt::LeftButton);
        QTRY_VERIFY(target->hasFocus());
        QTRY_VERIFY(!ring->isVisible());
        // The button still has the focus, but it must no longer count as visible focus; the hidden
        // ring and this answer have to agree.
        QVERIFY(!kit::hasVisibleFocus(*target));
        // The keyboard brings it back, on the other button.
        QTest::keyClick(target, clicked == u"first"_s ? Qt::Key_Tab : Qt::Key_Backtab);
        QTRY_VERIFY(ring->isVisible());
    }

    // The row is exactly as tall as its chip, so a ring drawn inside the scroll area would be cut
    // off above and below. The ring has to lie outside the area's viewport to be seen whole.
    void aControlThatFillsItsScrollingRowIsRingedWhole() {
        QWidget window;
        window.resize(360, 200);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        auto* start = new QLineEdit;
        column->addWidget(start);
        // A row of chips that scrolls sideways, as tall as its chips.
        auto* row = new QScrollArea;
        row->setFrameShape(QFrame::NoFrame);
        // Keeps the scroll area itself out of the tab order, so that one Tab from the line edit
        // reaches the chip.
        row->setFocusPolicy(Qt::NoFocus);
        row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* chips = new QWidget;
        auto* line = new QHBoxLayout(chips);
        line->setContentsMargins(0, 0, 0, 0);
        auto* chip = new kit::Chip(u"Google"_s);
        line->addWidget(chip);
        line->addStretch(1);
        row->setWidget(chips);
        // Lets the inner widget fill the viewport, so its height follows the fixed height set next
        // and no gap opens around the chip.
        row->setWidgetResizable(true);
        row->setFixedHeight(chip->sizeHint().height());
        column->addWidget(row);
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        start->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(start, Qt::Key_Tab);
        QTRY_VERIFY(chip->hasFocus());
        const QWidget* ring = window.findChild<QWidget*>(u"focusRing"_s);
        QTRY_VERIFY(ring && ring->isVisible());

        const QImage shot = window.grab().toImage();
        const QColor primary = kit::theme().primary;
        const auto isPrimary = [&primary](const QColor& seen) {
            return qAbs(seen.red() - primary.red()) < 24 && qAbs(seen.blue() - primary.blue()) < 24;
        };
        // The middle must not be primary, which shows that the ring is an outline and does not
        // cover the chip.
        const QPoint middle = chip->mapTo(&window, QPoint(chip->width() / 2, chip->height() / 2));
        const QPoint top = chip->mapTo(&window, QPoint(chip->width() / 2, 0));
        // height() - 1 is the last row inside the chip, so adding 2 gives the second pixel below
        // it, matching the second pixel above and to the left. For a chip at y = 100 that is 32 px
        // tall, rows 98 and 133 are read.
        const QPoint bottom = chip->mapTo(&window, QPoint(chip->width() / 2, chip->height() - 1));
        const QPoint left = chip->mapTo(&window, QPoint(0, chip->height() / 2));
        QVERIFY2(isPrimary(shot.pixelColor(top - QPoint(0, 2))), "above");
        QVERIFY2(isPrimary(shot.pixelColor(bottom + QPoint(0, 2))), "below");
        QVERIFY2(isPrimary(shot.pixelColor(left - QPoint(2, 0))), "left");
        QVERIFY(!isPrimary(shot.pixelColor(middle)));
    }
};

// This main creates the QApplication that the setup casts to and dereferences; widgets and the
// theme need it, so a main without a GUI would not do here.
QTEST_MAIN(TestFocusRing)
#include "tst_FocusRing.moc"
