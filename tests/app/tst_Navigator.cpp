/*
 * Exercises a Navigator that keeps screens as a stack inside a QStackedWidget. Each test sets the
 * home screen first and then pushes others; a push hands back an awaitable that completes when its
 * screen closes, carrying the value given to the pop or an invalid QVariant when there was none.
 * Depth counts the home screen, so it is 1 when nothing is pushed. The early tests call the
 * navigator directly, while the later ones send keys and mouse buttons to child widgets and check
 * which layer reacts: an open menu, an open dialog, the screen's own back button or the navigator.
 */
#include "app/Navigator.h"
#include "presentation/kit/Dialog.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class TestNavigator : public QObject {
    Q_OBJECT

private slots:
    void pushedScreensReturnTheirResultWhenPopped() {
        QStackedWidget window;
        // The first argument is the stack to fill, the second the window around it. One widget
        // plays both parts here; the tests with a QMainWindow pass two different ones.
        auto* navigator = new Navigator(window, &window);
        auto* home = new QWidget;
        navigator->setHome(home);
        QCOMPARE(Navigator::of(home), navigator);

        auto* history = new QWidget;
        // The awaitable is kept while the screen is open and moved into waitFor afterwards. The
        // pop comes before the wait, so the result has to be held until somebody asks for it.
        auto pushed = navigator->push(history);
        QCOMPARE(navigator->top(), history);
        QCOMPARE(Navigator::of(history), navigator);
        navigator->pop(u"炊飯器"_s);
        QCOMPARE(testing::waitFor(std::move(pushed)), QVariant(u"炊飯器"_s));
        QCOMPARE(navigator->top(), home);
        QCOMPARE(window.currentWidget(), home);
    }

    void eachScreenGetsItsFocusedControlBackOnTheWayBack() {
        QStackedWidget window;
        auto* navigator = new Navigator(window, &window);
        auto* home = new QWidget;
        auto* homeColumn = new QVBoxLayout(home);
        auto* search = new QPushButton(u"検索履歴"_s);
        auto* library = new QPushButton(u"マイ単語一覧"_s);
        homeColumn->addWidget(search);
        homeColumn->addWidget(library);
        navigator->setHome(home);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The second button is focused on purpose. A navigator that merely focused the first
        // control of a returning screen would land on the other button and fail; the list screen
        // below uses its second control for the same reason.
        library->setFocus(Qt::TabFocusReason);

        auto* list = new QWidget;
        auto* listColumn = new QVBoxLayout(list);
        auto* filter = new QLineEdit;
        auto* row = new QPushButton(u"炊飯器"_s);
        listColumn->addWidget(filter);
        listColumn->addWidget(row);
        auto listClosed = navigator->push(list);
        row->setFocus(Qt::TabFocusReason);
        // The field is itself the whole screen, and it covers the list, so the list's focused row
        // has to be remembered across a further push.
        auto detailClosed = navigator->push(new QLineEdit);

        navigator->pop();
        QTRY_COMPARE(QApplication::focusWidget(), row);
        navigator->pop();
        QTRY_COMPARE(QApplication::focusWidget(), library);
    }

    void popToFirstClosesEveryScreenAboveHomeWithoutAResult() {
        QStackedWidget window;
        auto* navigator = new Navigator(window, &window);
        auto* home = new QWidget;
        navigator->setHome(home);
        // A QPointer turns null when its widget is destroyed, which lets the test see that closed
        // screens are deleted and not just taken off the stack.
        QPointer<QWidget> first = new QWidget;
        QPointer<QWidget> second = new QWidget;
        auto firstClosed = navigator->push(first);
        auto secondClosed = navigator->push(second);
        QCOMPARE(navigator->depth(), 3);

        navigator->popToFirst();
        QCOMPARE(navigator->depth(), 1);
        QCOMPARE(navigator->top(), home);
        // Closing in bulk must still complete each awaitable, otherwise the code waiting for a
        // screen would hang. An invalid QVariant stands for closing without a result.
        QVERIFY(!testing::waitFor(std::move(firstClosed)).isValid());
        QVERIFY(!testing::waitFor(std::move(secondClosed)).isValid());
        // Polled because the deletion may need a turn of the event loop.
        QTRY_VERIFY(first.isNull() && second.isNull());

        // The first screen stays, whatever is asked.
        navigator->pop();
        QCOMPARE(navigator->top(), home);
    }

    void popIfTopClosesOnlyTheTopScreen() {
        QStackedWidget window;
        auto* navigator = new Navigator(window, &window);
        navigator->setHome(new QWidget);
        auto* under = new QWidget;
        auto* top = new QWidget;
        auto underClosed = navigator->push(under);
        auto topClosed = navigator->push(top);

        // A second click on the back button of a screen that is no longer on top closes nothing.
        Navigator::popIfTop(under, u"下"_s);
        // Home, the lower screen and the top one are all still there: the call named a covered
        // screen, so its value is dropped too.
        QCOMPARE(navigator->depth(), 3);
        Navigator::popIfTop(top, u"上"_s);
        QCOMPARE(testing::waitFor(std::move(topClosed)), QVariant(u"上"_s));
        QCOMPARE(navigator->top(), under);
        // The same screen is on top now, so the call that did nothing before closes it.
        Navigator::popIfTop(under);
        QVERIFY(!testing::waitFor(std::move(underClosed)).isValid());
        QCOMPARE(navigator->depth(), 1);
    }

    // A depthAfter of 1 means the pushed page was closed and only home is left; 2 means it stayed.
    // The rows with a back button end at 2 because that button only counts its clicks and never
    // pops.
    void backKeysGoBackThroughTheScreensBackButton_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("backButton");
        QTest::addColumn<int>("depthAfter");
        QTest::newRow("Escape in a field goes back") << u"Esc"_s << false << 1;
        QTest::newRow("Alt+Left goes back") << u"Alt+Left"_s << false << 1;
        QTest::newRow("the mouse's back button goes back") << u"mouse"_s << false << 1;
        QTest::newRow("Escape asks the screen's back button, which may stay") << u"Esc"_s << true << 2;
        QTest::newRow("the mouse's back button asks the back button too") << u"mouse"_s << true << 2;
        QTest::newRow("Left without Alt stays in the field") << u"Left"_s << false << 2;
        QTest::newRow("Shift+Escape is not a back key") << u"Shift+Esc"_s << false << 2;
    }
    void backKeysGoBackThroughTheScreensBackButton() {
        QFETCH(QString, input);
        QFETCH(bool, backButton);
        QFETCH(int, depthAfter);
        QMainWindow window;
        auto* stack = new QStackedWidget;
        auto* navigator = new Navigator(*stack, &window);
        window.setCentralWidget(stack);
        navigator->setHome(new QWidget);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* field = new QLineEdit(u"鍋"_s);
        layout->addWidget(field);
        // Counts how often the navigator presses the screen's button. The final check wants
        // exactly one click, so handling the same event twice would fail.
        int backClicks = 0;
        if (backButton) {
            // A screen with unsaved edits: its back button asks instead of closing.
            auto* back = new QPushButton(u"戻る"_s);
            // The object name is all that marks this button as the back button; the test makes no
            // other connection between it and the navigator.
            back->setObjectName(u"topBarBack"_s);
            layout->addWidget(back);
            connect(back, &QPushButton::clicked, [&backClicks] { ++backClicks; });
        }
        auto closed = navigator->push(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();

        if (input == u"mouse"_s) {
            QTest::mouseClick(field, Qt::BackButton);
        } else {
            // Parses the row's text into a key with its modifiers: "Alt+Left" gives the Left key
            // with Alt, "Esc" the Escape key with none.
            const QKeySequence sequence(input);
            QTest::keyClick(field, sequence[0].key(), sequence[0].keyboardModifiers());
        }
        QCOMPARE(navigator->depth(), depthAfter);
        QCOMPARE(backClicks, backButton ? 1 : 0);
    }

    void escapeInAMenuClosesOnlyTheMenu() {
        QMainWindow window;
        auto* stack = new QStackedWidget;
        auto* navigator = new Navigator(*stack, &window);
        window.setCentralWidget(stack);
        navigator->setHome(new QWidget);
        auto* page = new QWidget;
        auto closed = navigator->push(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMenu menu(page);
        menu.addAction(u"設定"_s);
        menu.popup(window.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(QApplication::activePopupWidget() == &menu);

        // The menu is the active popup and takes the key. The depth of 2 below shows that the same
        // press did not also close the page; the next press, sent to the page, does.
        QTest::keyClick(&menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu.isVisible());
        QCOMPARE(navigator->depth(), 2);
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(navigator->depth(), 1);
    }

    void theBackButtonOfTheMouseClosesAnOpenDialogFirst() {
        QMainWindow window;
        auto* stack = new QStackedWidget;
        auto* navigator = new Navigator(*stack, &window);
        window.setCentralWidget(stack);
        window.resize(360, 480);
        navigator->setHome(new QWidget);
        auto* page = new QWidget;
        auto closed = navigator->push(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int pageShortcuts = 0;
        // Belongs to the page, so it stands for any shortcut a screen registers. It must stay
        // silent while the dialog is open over that screen.
        auto* registerKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), page);
        connect(registerKey, &QShortcut::activated, [&pageShortcuts] { ++pageShortcuts; });
        // Declared after the window, so it is destroyed first and the page does not try to delete
        // a child that lives on the stack.
        kit::Dialog dialog(u"単語を登録"_s, page);
        auto* field = new QLineEdit;
        dialog.contentLayout()->addWidget(field);
        int rejected = 0;
        connect(&dialog, &QDialog::rejected, [&rejected] { ++rejected; });
        dialog.open();
        QTRY_VERIFY(field->hasFocus());

        // The screen's shortcuts and back keys wait while the dialog is open.
        QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(pageShortcuts, 0);
        QCOMPARE(navigator->depth(), 2);

        // One press closes one layer: it rejects the dialog and leaves the depth at 2. Only the
        // press after it, sent to the page, goes back to home.
        QTest::mouseClick(field, Qt::BackButton);
        QCOMPARE(rejected, 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(navigator->depth(), 2);
        QTest::mouseClick(page, Qt::BackButton);
        QCOMPARE(navigator->depth(), 1);
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_Navigator.moc"
