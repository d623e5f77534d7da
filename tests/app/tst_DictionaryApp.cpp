/*
 * Drives the real application window over faked platform services. A window test builds a
 * FakePlatform, prepares whatever it needs on it, moves its platform into an AppContainer and
 * hands that container to a DictionaryApp, so preparation has to come before the move. Input then
 * goes in as key presses, mouse clicks or direct calls, and the outcome is read from the dialogs
 * found by object name under the window. Effects that need the event loop are polled with the QTRY
 * macros. The table of help entries is checked without the app, by opening the help dialog on a
 * bare widget.
 */
#include "app/AppContainer.h"
#include "app/DictionaryApp.h"
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/shared/KeyboardShortcutsDialog.h"
#include "support/FakePlatform.h"
#include "support/InMemoryKeyValueStore.h"

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Searches the labels at every depth below the widget, hidden ones too, for a substring. The text
// has to sit within one label; a phrase split over two labels is not found.
bool containsText(const QWidget& widget, const QString& text) {
    const QList<QLabel*> labels = widget.findChildren<QLabel*>();
    return std::any_of(labels.cbegin(), labels.cend(),
                       [&](const QLabel* label) { return label->text().contains(text); });
}

}  // namespace

class TestDictionaryApp : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. Test mode makes QStandardPaths answer with separate locations,
    // so nothing here touches the files of the user running the tests. It has to be set before the
    // first container is built.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        kit::applyAppTheme(*qApp);
        kit::setAnimationsEnabled(false);
    }

    void theWordListIsReadAsSoonAsTheWindowShows() {
        FakePlatform fake;
        // Seeded through the same codec the app reads with, and before the platform moves into the
        // container, so the list is already stored when the window is built.
        fake.preferences->setValue(
            u"user_dictionary_v1"_s,
            entryListCodec::encode({DictionaryEntry({.id = u"w1"_s, .lang1 = u"切符"_s, .lang2 = u"车票"_s})}));
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        DictionaryApp window(container);
        // Runs whatever the constructor has queued. Without it, a read scheduled during
        // construction would go unnoticed by the check below.
        QCoreApplication::processEvents();
        // Screens may hold the store already, but nothing has read the list before the window shows.
        QVERIFY(!container.userRepositoryProvider.isCreated() ||
                container.userRepositoryProvider.read().revision() == 0);
        window.show();
        // Nothing typed yet: the first search will find the list read and its index under way.
        QTRY_VERIFY(container.userRepositoryProvider.isCreated() &&
                    container.userRepositoryProvider.read().revision() > 0);
    }

    void helpKeysOpenTheKeyboardHelp_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("F1") << QKeyCombination(Qt::Key_F1);
        QTest::newRow("Ctrl+/") << QKeyCombination(Qt::ControlModifier, Qt::Key_Slash);
    }
    void helpKeysOpenTheKeyboardHelp() {
        QFETCH(QKeyCombination, key);
        FakePlatform fake;
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        DictionaryApp window(container);
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The key goes to the focused widget, as a real key press would, and to the window itself
        // when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, key.key(),
                        key.keyboardModifiers());
        // Looked up without waiting, so the dialog must already exist when the key press returns;
        // only its becoming visible is polled.
        auto* dialog = window.findChild<QDialog*>(u"keyboardShortcutsDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"キーボードショートカット"_s);
        // Inside the window, not a window of its own.
        QVERIFY(!dialog->isWindow());
        // A second press leaves the one help open.
        QTest::keyClick(dialog, key.key(), key.keyboardModifiers());
        // The count includes hidden dialogs, so a second help created but not shown would fail
        // here as well.
        QCOMPARE(window.findChildren<QDialog*>(u"keyboardShortcutsDialog"_s).size(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Waits for the dialog to disappear from the window's children, not just to be hidden. A
        // leftover hidden dialog would still be found by name.
        QTRY_VERIFY(!window.findChild<QDialog*>(u"keyboardShortcutsDialog"_s));
    }

    void filesHandedOverStartTheirImportOneAfterAnother() {
        FakePlatform fake;
        // Taken before the platform is moved away, because the chooser's count is read at the end
        // of the test, after the container has taken the platform over.
        ScriptedFileChooser& chooser = *fake.files;
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        DictionaryApp window(container);
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTemporaryDir dir;
        const QString first = dir.filePath(u"first.csv"_s);
        const QString second = dir.filePath(u"second.csv"_s);
        // Both files get the same content, so only the file name in the question tells the two
        // imports apart. Each QFile closes at the end of its turn, which flushes the text before
        // an import can read it.
        for (const QString& path : {first, second}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("lang1,lang2\n銀行,银行\n");
        }

        // Bringing the window to the front has to restore it from the minimised state as well,
        // since the import questions are asked inside it.
        window.showMinimized();
        window.bringToFront();
        QTRY_VERIFY(!window.isMinimized());
        // The two calls follow each other with no event loop between them, so the second arrives
        // while the first import is still unanswered.
        window.importFiles({first});
        window.importFiles({second});
        // The second waits for the first, whose question is asked without a file dialog.
        QDialog* question = nullptr;
        // The lookup is repeated on each poll, and the short circuit keeps the null pointer of an
        // early poll from being dereferenced.
        QTRY_VERIFY((question = window.findChild<QDialog*>(u"importModeDialog"_s)) && question->isVisible());
        QVERIFY(containsText(*question, u"first.csv"_s));
        QCOMPARE(window.findChildren<QDialog*>(u"importModeDialog"_s).size(), 1);
        QTest::mouseClick(question->findChild<QAbstractButton*>(u"importModeCancel"_s), Qt::LeftButton);
        // The first dialog may still be found for a moment after its cancel button is clicked.
        // Asking for the second file's name keeps the poll going until the pointer refers to the
        // new question.
        QTRY_VERIFY((question = window.findChild<QDialog*>(u"importModeDialog"_s)) && question->isVisible() &&
                    containsText(*question, u"second.csv"_s));
        QTest::mouseClick(question->findChild<QAbstractButton*>(u"importModeCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!window.findChild<QDialog*>(u"importModeDialog"_s));
        QCOMPARE(chooser.openCount, 0);
    }

    // Each row must match the dialog's two label texts exactly, down to separators and arrows.
    // Some keys occur in several rows with different actions, for example Space for flipping a
    // card and for showing an answer, so a key alone does not identify an entry.
    void theHelpListsEveryKeyOfTheApp_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("does");
        QTest::newRow("the search box") << u"Ctrl+F, /"_s << u"検索欄に移動して文字を選択"_s;
        QTest::newRow("moving through the results") << u"↓（検索欄で）, ↑ / ↓"_s << u"検索結果を選ぶ"_s;
        QTest::newRow("opening a result") << u"Enter"_s << u"選んだ結果を開く（未選択なら先頭）"_s;
        QTest::newRow("clearing the box") << u"Esc"_s << u"検索欄を空にする（もう一度で検索欄から離れる）"_s;
        QTest::newRow("registering a word") << u"Ctrl+N"_s << u"単語登録"_s;
        QTest::newRow("the library's filter") << u"Ctrl+F"_s << u"絞り込み欄に移動"_s;
        QTest::newRow("the library's list") << u"↑ / ↓ / Enter"_s << u"検索画面と同じく一覧を選んで開く"_s;
        QTest::newRow("flipping a card") << u"Space"_s << u"カードをめくる"_s;
        QTest::newRow("the previous card") << u"←"_s << u"前のカード"_s;
        QTest::newRow("the next card") << u"→"_s << u"次のカード"_s;
        QTest::newRow("a card not remembered") << u"1"_s << u"覚えていない"_s;
        QTest::newRow("a card remembered") << u"2"_s << u"覚えた"_s;
        QTest::newRow("speaking the card") << u"P"_s << u"表示している面を読み上げる"_s;
        QTest::newRow("the review's answer") << u"Space"_s << u"答えを表示"_s;
        QTest::newRow("rating again") << u"1"_s << u"もう一度"_s;
        QTest::newRow("rating hard") << u"2"_s << u"難しい"_s;
        QTest::newRow("rating good") << u"3"_s << u"正解"_s;
        QTest::newRow("rating easy") << u"4"_s << u"簡単"_s;
        QTest::newRow("taking a rating back") << u"Ctrl+Z"_s << u"最後の評価を取り消す"_s;
        QTest::newRow("going back") << u"Esc, Alt+←, マウスの戻るボタン"_s
                                    << u"前の画面に戻る（開いているメニューやダイアログが先に閉じる）"_s;
        QTest::newRow("confirming a dialog") << u"Enter"_s << u"確定ボタン（押せるとき）"_s;
        QTest::newRow("cancelling a dialog") << u"Esc"_s << u"キャンセル"_s;
        QTest::newRow("moving a link row") << u"Alt+↑ / Alt+↓"_s << u"選んでいる行を上下に移動"_s;
        QTest::newRow("this help") << u"F1, Ctrl+/"_s << u"この一覧を開く"_s;
    }
    void theHelpListsEveryKeyOfTheApp() {
        QFETCH(QString, keys);
        QFETCH(QString, does);
        QWidget window;
        window.resize(360, 480);
        window.show();
        KeyboardShortcutsDialog dialog(&window);
        dialog.open();
        // Keys and actions are paired by their index in the two lists, which relies on the dialog
        // creating both labels of an entry in the same order. The size comparison guards the loop
        // against running past the shorter list.
        const QList<QLabel*> keyLabels = dialog.findChildren<QLabel*>(u"shortcutKeys"_s);
        const QList<QLabel*> actionLabels = dialog.findChildren<QLabel*>(u"shortcutAction"_s);
        QCOMPARE(keyLabels.size(), actionLabels.size());
        bool listed = false;
        for (qsizetype i = 0; i < keyLabels.size(); ++i)
            listed = listed || (keyLabels[i]->text() == keys && actionLabels[i]->text() == does);
        QVERIFY2(listed, qPrintable(keys));
        // It fits a window 360 wide.
        QVERIFY(dialog.geometry().left() >= 0 && dialog.geometry().right() < window.width());
    }

    void theWindowKeepsTheSmallestSizeEveryScreenLaysOutAt() {
        FakePlatform fake;
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        DictionaryApp window(container);
        QCOMPARE(window.minimumSize(), QSize(360, 480));
        // Both sides are below the minimum, so Qt raises 238 to 360 and 168 to 480. The window
        // need not be shown for this.
        window.resize(238, 168);
        QCOMPARE(window.size(), QSize(360, 480));
    }
};

QTEST_MAIN(TestDictionaryApp)
#include "tst_DictionaryApp.moc"
