/*
 * Sends real wheel, key and window events to small windows and checks how value controls, buttons
 * and closed dialogs answer. Each data-driven test builds its own window and waits until it is
 * exposed or active before it moves the focus, since focus only counts in an active window. The
 * wheel test works through ScrollingScreen, which reads the value and sends the notch; the other
 * tests build their widgets in place.
 */
#include "KitTestSetup.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Chip.h"
#include "presentation/kit/IconButton.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// A screen taller than its window, with one value control near its top.
struct ScrollingScreen {
    // Builds and shows the window at once, but the caller still has to wait for the exposure. A
    // kind other than "combo" or "slider" falls through to the spin box. The window owns the
    // widgets through its layout and scroll area, so the raw pointers last as long as the struct.
    explicit ScrollingScreen(const QString& kind) {
        window.resize(360, 300);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        if (kind == u"combo"_s) {
            auto* combo = new QComboBox;
            combo->addItems({u"Japanese"_s, u"Japanese+Edward"_s, u"Japanese+Max"_s});
            control = combo;
        } else if (kind == u"slider"_s) {
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setRange(-10, 10);
            control = slider;
        } else {
            auto* spin = new QSpinBox;
            spin->setRange(0, 100);
            // Starts in the middle because a notch down lowers a spin box: at the default 0, which
            // is also the minimum, the value could not move and the focused half of the test would
            // fail.
            spin->setValue(50);
            control = spin;
        }
        column->addWidget(control);
        field = new QLineEdit;
        column->addWidget(field);
        // Makes the content far taller than the 300 high window; without it the scroll bar would
        // have no range and would stay at 0.
        column->addSpacing(2000);
        scroll->setWidget(content);
        window.show();
    }

    // The last cast is not checked: it relies on the constructor making one of exactly these three
    // controls.
    int value() const {
        if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentIndex();
        if (auto* slider = qobject_cast<QSlider*>(control)) return slider->value();
        return qobject_cast<QSpinBox*>(control)->value();
    }

    // Sends one notch towards the user: angle deltas count eighths of a degree, so -120 is 15
    // degrees. sendEvent delivers before it returns, and a wheel event the control ignores travels
    // on to its parents, which is how the scroll area gets it.
    void wheelDown() const {
        const QPointF at(control->width() / 2.0, control->height() / 2.0);
        QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
    }

    QWidget window;
    QScrollArea* scroll;
    QWidget* control;
    QLineEdit* field;
};

}  // namespace

// The wheel, the Enter key and closing windows, as the whole app takes them.
class TestInputRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void theWheelChangesAValueOnlyWithTheKeyboardFocus_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a drop-down") << u"combo"_s;
        QTest::newRow("a slider") << u"slider"_s;
        QTest::newRow("a spin box") << u"spin"_s;
    }
    void theWheelChangesAValueOnlyWithTheKeyboardFocus() {
        QFETCH(QString, kind);
        ScrollingScreen screen(kind);
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        // The control comes first in the focus order, so the focus is put on the line edit
        // explicitly.
        screen.field->setFocus();
        const int before = screen.value();

        screen.wheelDown();
        QCOMPARE(screen.value(), before);
        QTRY_VERIFY(screen.scroll->verticalScrollBar()->value() > 0);
        // Combo and spin boxes have a focus policy in Qt that lets the wheel give them the focus;
        // that would make the next notch change the value.
        QVERIFY(!screen.control->hasFocus());

        // Back to the top, so that a 0 at the end proves the focused control kept the notch to
        // itself.
        screen.scroll->verticalScrollBar()->setValue(0);
        screen.control->setFocus(Qt::TabFocusReason);
        screen.wheelDown();
        // Only a change is asked for, since the direction differs: the combo box goes from index 0
        // to 1, the spin box below 50.
        QVERIFY(screen.value() != before);
        QCOMPARE(screen.scroll->verticalScrollBar()->value(), 0);
    }

    void returnAndEnterPressTheFocusedButton_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::newRow("Return on a filled button") << u"button"_s << int(Qt::Key_Return);
        QTest::newRow("Enter on a filled button") << u"button"_s << int(Qt::Key_Enter);
        QTest::newRow("Return on an icon button") << u"icon"_s << int(Qt::Key_Return);
        QTest::newRow("Return on a chip") << u"chip"_s << int(Qt::Key_Return);
        QTest::newRow("Enter on a tool button") << u"tool"_s << int(Qt::Key_Enter);
    }
    void returnAndEnterPressTheFocusedButton() {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QAbstractButton* button = nullptr;
        if (kind == u"button"_s) button = new kit::Button(u"カード学習を開始"_s);
        if (kind == u"icon"_s) button = new kit::IconButton(u"star_border", u"お気に入り"_s);
        if (kind == u"chip"_s) button = new kit::Chip(u"台所"_s);
        if (kind == u"tool"_s) button = new QToolButton;
        // Stops a row whose kind matches none of the names above before the null pointer is used.
        QVERIFY(button);
        button->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int clicks = 0;
        connect(button, &QAbstractButton::clicked, &window, [&clicks] { ++clicks; });
        button->setFocus(Qt::TabFocusReason);

        QTest::keyClick(button, Qt::Key(key));
        QTRY_COMPARE(clicks, 1);
        // Enter with a modifier is someone else's key.
        QTest::keyClick(button, Qt::Key(key), Qt::ControlModifier);
        // The count adds up over all three presses, so it must stay at the 1 from the plain key.
        QCOMPARE(clicks, 1);
        button->setEnabled(false);
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(clicks, 1);
    }

    void aClosedDialogWindowGivesTheWindowAndTheFocusBack_data() {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("busy");
        QTest::newRow("accepted") << true << false;
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("accepted while the opener is busy until its work ends") << true << true;
    }
    void aClosedDialogWindowGivesTheWindowAndTheFocusBack() {
        QFETCH(bool, accepted);
        QFETCH(bool, busy);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* first = new kit::Button(u"最初"_s);
        auto* opener = new kit::Button(u"ファイルから取り込む"_s);
        column->addWidget(first);
        column->addWidget(opener);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The opener is second in the window, so focus that merely falls to the first widget does
        // not pass for focus given back.
        opener->setFocus(Qt::TabFocusReason);

        // A dialog of its own, as the file chooser is: without a parent widget.
        QDialog dialog;
        auto* name = new QLineEdit(&dialog);
        new QVBoxLayout(&dialog);
        dialog.layout()->addWidget(name);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        name->setFocus();
        // A disabled widget cannot take the focus, so in this row the focus cannot return at the
        // moment the dialog closes.
        if (busy) opener->setEnabled(false);
        if (accepted) {
            dialog.accept();
        } else {
            dialog.reject();
        }
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        if (busy) {
            // Where Qt put the focus meanwhile, until the work ends.
            first->setFocus(Qt::OtherFocusReason);
            opener->setEnabled(true);
        }
        QTRY_COMPARE(QApplication::focusWidget(), opener);
    }
};

QTEST_MAIN(TestInputRules)
#include "tst_InputRules.moc"
