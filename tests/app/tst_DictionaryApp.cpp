#include "app/AppContainer.h"
#include "app/DictionaryApp.h"
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/shared/KeyboardShortcutsDialog.h"
#include "support/FakePlatform.h"
#include "support/InMemoryKeyValueStore.h"

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDictionaryApp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        kit::applyAppTheme(*qApp);
        kit::setAnimationsEnabled(false);
    }

    void theWordListIsReadAsSoonAsTheWindowShows() {
        FakePlatform fake;
        fake.preferences->setValue(
            u"user_dictionary_v1"_s,
            entryListCodec::encode({DictionaryEntry({.id = u"w1"_s, .lang1 = u"切符"_s, .lang2 = u"车票"_s})}));
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        DictionaryApp window(container);
        QCoreApplication::processEvents();
        QVERIFY(!container.userRepositoryProvider.isCreated());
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

        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, key.key(),
                        key.keyboardModifiers());
        auto* dialog = window.findChild<QDialog*>(u"keyboardShortcutsDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"キーボードショートカット"_s);
        // Inside the window, not a window of its own.
        QVERIFY(!dialog->isWindow());
        // A second press leaves the one help open.
        QTest::keyClick(dialog, key.key(), key.keyboardModifiers());
        QCOMPARE(window.findChildren<QDialog*>(u"keyboardShortcutsDialog"_s).size(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QDialog*>(u"keyboardShortcutsDialog"_s));
    }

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
        window.resize(238, 168);
        QCOMPARE(window.size(), QSize(360, 480));
    }
};

QTEST_MAIN(TestDictionaryApp)
#include "tst_DictionaryApp.moc"
