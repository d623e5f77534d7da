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
};

QTEST_MAIN(TestNavigator)
#include "tst_Navigator.moc"
