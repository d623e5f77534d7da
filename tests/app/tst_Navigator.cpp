#include "app/Navigator.h"
#include "support/TestAsync.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;

class TestNavigator : public QObject {
    Q_OBJECT

private slots:
    void pushedScreensReturnTheirResultWhenPopped() {
        QStackedWidget window;
        auto* navigator = new Navigator(window, &window);
        auto* home = new QWidget;
        navigator->setHome(home);
        QCOMPARE(Navigator::of(home), navigator);

        auto* history = new QWidget;
        auto pushed = navigator->push(history);
        QCOMPARE(navigator->top(), history);
        QCOMPARE(Navigator::of(history), navigator);
        navigator->pop(u"炊飯器"_s);
        QCOMPARE(testing::waitFor(std::move(pushed)), QVariant(u"炊飯器"_s));
        QCOMPARE(navigator->top(), home);
        QCOMPARE(window.currentWidget(), home);
    }

    void popToFirstClosesEveryScreenAboveHomeWithoutAResult() {
        QStackedWidget window;
        auto* navigator = new Navigator(window, &window);
        auto* home = new QWidget;
        navigator->setHome(home);
        QPointer<QWidget> first = new QWidget;
        QPointer<QWidget> second = new QWidget;
        auto firstClosed = navigator->push(first);
        auto secondClosed = navigator->push(second);
        QCOMPARE(navigator->depth(), 3);

        navigator->popToFirst();
        QCOMPARE(navigator->depth(), 1);
        QCOMPARE(navigator->top(), home);
        QVERIFY(!testing::waitFor(std::move(firstClosed)).isValid());
        QVERIFY(!testing::waitFor(std::move(secondClosed)).isValid());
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
        QCOMPARE(navigator->depth(), 3);
        Navigator::popIfTop(top, u"上"_s);
        QCOMPARE(testing::waitFor(std::move(topClosed)), QVariant(u"上"_s));
        QCOMPARE(navigator->top(), under);
        Navigator::popIfTop(under);
        QVERIFY(!testing::waitFor(std::move(underClosed)).isValid());
        QCOMPARE(navigator->depth(), 1);
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_Navigator.moc"
