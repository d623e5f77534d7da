/*
 * Moves the focus between a line edit and one control, by key and by mouse, and checks when the
 * widget named focusRing is visible and which colour it paints. Each data row puts another kind of
 * control below the line edit in a fresh window. The colour is read from a grab of the whole
 * window, because the ring lies outside the control.
 */
#include "KitTestSetup.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Chip.h"
#include "presentation/kit/IconButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The kit's one focus ring: 2 px of primary around the control the keyboard moved to.
class TestFocusRing : public QObject {
    Q_OBJECT

private slots:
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
        // The margins and the spacing leave free room around the control, where the ring can be
        // drawn and its pixels read.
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
        // Stops a data row whose control name matches none of the branches above.
        QVERIFY(target);
        column->addWidget(target, 0, Qt::AlignLeft);
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus starts with a mouse reason, so a ring seen later comes from the Tab key.
        start->setFocus(Qt::MouseFocusReason);

        QTest::keyClick(start, Qt::Key_Tab);
        QTRY_VERIFY(target->hasFocus());
        // The same pointer serves for the rest of the test, so the ring has to be hidden and shown
        // again, not replaced.
        const QWidget* ring = window.findChild<QWidget*>(u"focusRing"_s);
        QTRY_VERIFY(ring && ring->isVisible());
        // Two pixels of primary just outside the control's left edge, at its middle.
        const QImage shot = window.grab().toImage();
        const QPoint edge = target->mapTo(&window, QPoint(0, target->height() / 2));
        const QColor primary = kit::theme().primary;
        // The edge point is the control's own first pixel column, so these are the second and
        // third pixels outside it. The one directly beside the control is not checked.
        for (int dx : {2, 3}) {
            const QColor seen = shot.pixelColor(edge - QPoint(dx, 0));
            // Red and blue may each be off by up to 23 of 255, which leaves room for smoothed
            // edges.
            QVERIFY2(qAbs(seen.red() - primary.red()) < 24 && qAbs(seen.blue() - primary.blue()) < 24,
                     qPrintable(u"%1 at %2 px out"_s.arg(seen.name()).arg(dx)));
        }

        // A click takes the ring away; the field's own border shows its focus.
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(start->hasFocus());
        QTRY_VERIFY(!ring->isVisible());
        QTest::keyClick(start, Qt::Key_Tab);
        QTRY_VERIFY(ring->isVisible());
        // Backtab is keyboard focus too, yet the line edit must not get a ring.
        QTest::keyClick(target, Qt::Key_Backtab);
        QTRY_VERIFY(start->hasFocus());
        QTRY_VERIFY(!ring->isVisible());
    }
};

QTEST_MAIN(TestFocusRing)
#include "tst_FocusRing.moc"
