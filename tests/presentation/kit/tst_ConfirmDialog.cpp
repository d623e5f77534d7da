/*
 * Opens confirmation questions and hand-built dialogs, answers them by mouse, key or closing, and
 * checks the result. confirmDialog() returns a task while its dialog is still open, so a test
 * finds the dialog by object name under the window, gives the input and then collects the bool
 * with waitFor(). The later tests put a kit::Dialog on the stack and connect its buttons to
 * accept() and reject() themselves. Focus is part of what is checked: where Return goes, where Tab
 * may go and where focus returns.
 */
#include "KitTestSetup.h"
#include "presentation/kit/Dialog.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

enum class Answer { Confirm, Cancel, Escape, CloseWindow };

}  // namespace

// Needed for the Answer data column and its QFETCH; it has to stand at global scope.
Q_DECLARE_METATYPE(Answer)

class TestConfirmDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void theAnswerFollowsTheButton_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("the confirming button gives true") << Answer::Confirm << true;
        QTest::newRow("cancel gives false") << Answer::Cancel << false;
        QTest::newRow("Escape gives false") << Answer::Escape << false;
        QTest::newRow("closing the dialog window gives false") << Answer::CloseWindow << false;
    }

    void theAnswerFollowsTheButton() {
        QFETCH(Answer, answer);
        QFETCH(bool, confirmed);
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The task must be kept in a variable, since the answer arrives through it after the input
        // below.
        auto asked = kit::confirmDialog(&window, u"単語を削除"_s, u"この単語を削除しますか？"_s, u"削除"_s);

        auto* dialog = window.findChild<QDialog*>(u"confirmDialog"_s);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        switch (answer) {
            case Answer::Confirm:
                QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmDialogConfirm"_s), Qt::LeftButton);
                break;
            case Answer::Cancel:
                QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmDialogCancel"_s), Qt::LeftButton);
                break;
            case Answer::Escape:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            case Answer::CloseWindow:
                // QDialog treats a close as a rejection, so this has to give the same answer as
                // Escape.
                dialog->close();
                break;
        }
        QCOMPARE(testing::waitFor(std::move(asked)), confirmed);
        // An answered dialog must not stay behind as a child of the window. It may go only on a
        // later pass of the event loop, hence the repeated check.
        QTRY_VERIFY(!window.findChild<QDialog*>(u"confirmDialog"_s));
    }

    void itShowsTheTextsWithTheConfirmingButtonInTheErrorColours() {
        QWidget window;
        window.show();
        auto asked = kit::confirmDialog(&window, u"履歴を削除"_s, u"すべての履歴を削除します。"_s, u"すべて削除"_s);
        auto* dialog = window.findChild<QDialog*>(u"confirmDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"履歴を削除"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"confirmDialogMessage"_s)->text(), u"すべての履歴を削除します。"_s);
        auto* cancel = dialog->findChild<QPushButton*>(u"confirmDialogCancel"_s);
        auto* confirm = dialog->findChild<QPushButton*>(u"confirmDialogConfirm"_s);
        QCOMPARE(cancel->text(), u"キャンセル"_s);
        QCOMPARE(confirm->text(), u"すべて削除"_s);
        // The colours themselves are not compared; the test reads the variant property instead.
        QCOMPARE(confirm->property("variant").toString(), u"danger"_s);
        // Both conditions matter: QDialog clicks its default button on Return, and a focused
        // button receives key presses directly.
        QVERIFY2(!confirm->hasFocus() && !confirm->isDefault(), "Return must not confirm a destructive action");
        // Answers the question so that the task ends while the window still exists.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(testing::waitFor(std::move(asked)), false);
    }

    void destroyingTheWindowWhileAskingCountsAsCancelling() {
        auto* window = new QWidget;
        window->show();
        auto asked = kit::confirmDialog(window, u"削除"_s, u"削除しますか？"_s, u"削除"_s);
        QPointer<QDialog> dialog = window->findChild<QDialog*>(u"confirmDialog"_s);
        QVERIFY(dialog);
        // The dialog is a child of the window and dies with it, without an answer from the user.
        // The task must still finish with false, or a caller awaiting it would hang.
        delete window;
        QVERIFY(dialog.isNull());
        QCOMPARE(testing::waitFor(std::move(asked), 2000), false);
    }

    void openDialogWaitsWithoutANestedEventLoop() {
        QWidget window;
        window.show();
        kit::Dialog dialog(u"単語を登録"_s, &window);
        auto save = dialog.addAction(u"保存"_s, kit::ButtonVariant::Filled);
        // This connection is what ends the dialog: the click calls accept(), and co_await then
        // yields QDialog::Accepted.
        connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
        bool finished = false;
        // Kept in a local: a coroutine lambda's captures live in the lambda, not in the coroutine.
        auto open = [&]() -> QCoro::Task<int> {
            const int result = co_await kit::openDialog(&dialog);
            finished = true;
            co_return result;
        };
        auto waiting = open();
        // Control is back here while the dialog is open: nothing blocked inside openDialog.
        QVERIFY(dialog.isVisible());
        QVERIFY(!finished);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(testing::waitFor(std::move(waiting)), int(QDialog::Accepted));
        QVERIFY(finished);
    }

    void enterConfirmsAndEscapeCancels_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("saveEnabled");
        QTest::addColumn<int>("result");  // -1: still open
        QTest::newRow("Enter in a field presses the confirming button")
            << u"field"_s << int(Qt::Key_Return) << true << int(QDialog::Accepted);
        // With the confirming button disabled, Return must neither accept nor reject, so the
        // dialog stays open and finished() is not emitted.
        QTest::newRow("Enter does nothing while it is disabled") << u"field"_s << int(Qt::Key_Return) << false << -1;
        // A focused button takes Return for itself, ahead of the confirming button.
        QTest::newRow("Enter on the focused cancel button cancels")
            << u"cancel"_s << int(Qt::Key_Return) << true << int(QDialog::Rejected);
        QTest::newRow("Escape cancels") << u"field"_s << int(Qt::Key_Escape) << true << int(QDialog::Rejected);
    }
    void enterConfirmsAndEscapeCancels() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, saveEnabled);
        QFETCH(int, result);
        QWidget window;
        window.resize(360, 480);
        auto* behind = new QLineEdit(&window);
        window.show();
        // Widgets gain keyboard focus only in an active window, so the focus checks below depend
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Gives the window a focused field before the dialog opens; the last check expects focus
        // to come back here.
        behind->setFocus();
        kit::Dialog dialog(u"単語を登録"_s, &window);
        auto* field = new QLineEdit;
        dialog.contentLayout()->addWidget(field);
        kit::Button* cancel = dialog.addAction(u"キャンセル"_s);
        kit::Button* save = dialog.addAction(u"保存"_s, kit::ButtonVariant::Filled);
        // Marks the button that Return in a field presses, which it does only while that button is
        // enabled.
        dialog.setConfirmButton(save);
        save->setEnabled(saveEnabled);
        connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
        // Rejected is 0 and Accepted is 1, so -1 is free to mean that finished() was not emitted.
        int finished = -1;
        connect(&dialog, &QDialog::finished, this, [&finished](int r) { finished = r; });
        dialog.open();
        // The dialog lies inside its parent window instead of being a window of its own, so Tab
        // could otherwise wander into the field behind it.
        QVERIFY(!dialog.isWindow());
        QTRY_VERIFY(field->hasFocus());
        // Tab stays within the dialog.
        for (int i = 0; i < 4; ++i) {
            // The test adds three widgets that take focus: field, cancel and save. Four Tabs are
            // therefore enough to go past the last of them.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(dialog.isAncestorOf(QApplication::focusWidget()));
        }
        (focus == u"cancel"_s ? static_cast<QWidget*>(cancel) : field)->setFocus();
        // Sent to whatever holds the focus, as a real key press would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // Compared without waiting, so the dialog must finish during the key press itself.
        QCOMPARE(finished, result);
        // Rows that leave the dialog open have -1 here and skip this check, since focus is still
        // inside the dialog.
        if (result >= 0) QTRY_VERIFY(behind->hasFocus());
    }
};

QTEST_MAIN(TestConfirmDialog)
#include "tst_ConfirmDialog.moc"
