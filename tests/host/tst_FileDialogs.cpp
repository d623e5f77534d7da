/*
 * Drives the real file dialog through DesktopFileChooser with synthetic keys and grabbed pixels,
 * and checks the folder it starts in, its language, its colours and where the focus goes
 * afterwards. A test opens a window, starts the chooser's task, polls until the dialog is visible,
 * acts on it, and only then waits for the task's result. All tests share one temporary home
 * folder, while the window is built anew for each test that needs it. The last test stands apart:
 * it writes D-Bus service and portal files into temporary folders and asks whether a file chooser
 * is on offer.
 */
#include "app/DesktopFileChooser.h"
#include "host/DesktopIntegration.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Dialog.h"
#include "support/TestAsync.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The chooser gives the tests no handle to its dialog, so it is looked up among the top-level
// windows. This works only for a dialog drawn by Qt, not for a native one. Hidden dialogs are
// passed over, and null means that none is open yet, which lets callers poll.
QFileDialog* shownFileDialog() {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// A failed open marks the running test as failed, but QVERIFY returns only from this helper, not
// from the test that called it.
void writeFile(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("日本語,中国語\n");
}

}  // namespace

// The file chooser as a person meets it: Qt's own dialog in Japanese with Qt's looks, starting in a folder that
// exists, and the app's window back in charge once it closes.
class TestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // The theme has to be in place, since the tests on looks check that the app's own style
        // rules do not spoil Qt's dialog.
        kit::applyAppTheme(*qApp);
        // The translations must be loaded before the first dialog is built, because its labels get
        // their texts then.
        QVERIFY(loadQtJapaneseTranslations(*qApp));
    }
    void init() {
        QVERIFY(m_home.isValid());
        // Qt takes the home folder from HOME on Unix, so the dialogs open in the temporary folder
        // and not in that of the person running the tests.
        qputenv("HOME", m_home.path().toUtf8());
    }
    // Runs after a failed test too. A dialog left open would be picked up by shownFileDialog() in
    // the next test, so it is rejected first, then the window goes, and the remaining events are
    // handled.
    void cleanup() {
        if (QFileDialog* dialog = shownFileDialog()) dialog->reject();
        m_window.reset();
        QCoreApplication::processEvents();
    }

    void theDialogStartsInTheDocumentsFolderOnlyWhenItExists_data() {
        QTest::addColumn<bool>("documentsExist");
        QTest::newRow("a new account without a documents folder starts at home") << false;
        QTest::newRow("an account with a documents folder starts there") << true;
    }
    void theDialogStartsInTheDocumentsFolderOnlyWhenItExists() {
        QFETCH(bool, documentsExist);
        const QString documents = QDir(m_home.path()).filePath(u"Documents"_s);
        if (documentsExist) QVERIFY(QDir().mkpath(documents));
        const QString expected = documentsExist ? documents : m_home.path();
        // Canonical paths make the comparison hold when the temporary folder is reached through a
        // symbolic link. For a folder that does not exist the canonical path is empty, so a
        // missing start folder cannot match.
        QCOMPARE(QDir(DesktopFileChooser::startFolder()).canonicalPath(), QDir(expected).canonicalPath());

        openWindow();
        DesktopFileChooser chooser;
        // The task is held, not awaited: waiting for it here would block the test before it could
        // close the dialog.
        auto chosen = chooser.chooseFileToOpen(u"取り込むファイル"_s, {u"CSV (*.csv)"_s});
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        QCOMPARE(dialog->directory().canonicalPath(), QDir(expected).canonicalPath());
        // The missing folder is not offered as the name of a file to open.
        QCOMPARE(dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->text(), QString());
        dialog->reject();
        QCOMPARE(testing::waitFor(std::move(chosen)), std::nullopt);
        // The home folder outlives this row, so the documents folder is removed again and later
        // tests start without it.
        QDir(documents).removeRecursively();
    }

    void theDialogSpeaksJapaneseAndKeepsQtsLooks() {
        openWindow();
        DesktopFileChooser chooser;
        auto chosen = chooser.chooseFileToOpen(u"取り込むファイル"_s, {u"CSV (*.csv)"_s});
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowTitle(), u"取り込むファイル"_s);
        // The child is found by the object name Qt gives it in its own dialog. If the translation
        // were missing, the label would show the English "Look in:".
        const QString lookIn = dialog->findChild<QLabel*>(u"lookInLabel"_s)->text();
        QVERIFY2(lookIn != u"Look in:"_s && !lookIn.isEmpty(), qPrintable(lookIn));
        const QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        QVERIFY2(open->text().contains(u"開"_s), qPrintable(open->text()));

        // The file list is drawn on a light field, not left transparent over a black window.
        auto* list = dialog->findChild<QListView*>(u"listView"_s);
        QVERIFY(list);
        const QImage shot = dialog->grab().toImage();
        // The list's centre is converted to the dialog's coordinates, because the picture was
        // taken of the whole dialog.
        const QPoint inside = list->mapTo(dialog, list->rect().center());
        const QColor seen = shot.pixelColor(inside);
        // Lightness runs from 0 for black to 255 for white, so a field left unpainted over black
        // falls far below 200.
        QVERIFY2(seen.lightness() > 200, qPrintable(seen.name()));
        // A point close to the corner shows the dialog's own background, apart from the list.
        QVERIFY2(shot.pixelColor(4, 4).lightness() > 200, qPrintable(shot.pixelColor(4, 4).name()));

        dialog->reject();
        QCOMPARE(testing::waitFor(std::move(chosen)), std::nullopt);
    }

    void choosingByEnterInTheCompletionListGivesTheWindowBack() {
        writeFile(QDir(m_home.path()).filePath(u"kitchen-words.csv"_s));
        openWindow();
        DesktopFileChooser chooser;
        auto chosen = chooser.chooseFileToOpen(u"取り込むファイル"_s, {u"CSV (*.csv)"_s});
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        // Typing before the name field has the focus would lose the keys.
        QTRY_VERIFY(name->hasFocus());
        // The folder is read on a thread of Qt's; the completion offers nothing until it has been.
        auto* list = dialog->findChild<QListView*>(u"listView"_s);
        QTRY_VERIFY_WITH_TIMEOUT(list->model() && list->model()->rowCount(list->rootIndex()) > 0, 10000);
        QTest::keyClicks(name, u"kitch"_s);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget* popup = QApplication::activePopupWidget();
        // Down picks the first completion and Return takes it. The keys go to the popup, since it
        // receives the keyboard while it is open.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        // Return in the popup may only fill in the name and leave the dialog open. A second Return
        // in the name field then confirms it, and is sent only if the popup is gone and the dialog
        // still shows.
        if (QApplication::activePopupWidget() == nullptr && dialog->isVisible()) QTest::keyClick(name, Qt::Key_Return);

        const std::optional<QString> path = testing::waitFor(std::move(chosen));
        QVERIFY(path);
        QCOMPARE(QFileInfo(*path).fileName(), u"kitchen-words.csv"_s);
        // The window system hands activation back some time after the dialog closes, so both the
        // active window and the focus are polled.
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        QTRY_COMPARE(QApplication::focusWidget(), m_opener.data());
    }

    void theCompletionListOfTheNameFieldKeepsQtsLooks() {
        writeFile(QDir(m_home.path()).filePath(u"kitchen-words.csv"_s));
        writeFile(QDir(m_home.path()).filePath(u"kitchen-more.csv"_s));
        openWindow();
        DesktopFileChooser chooser;
        auto chosen = chooser.chooseFileToOpen(u"取り込むファイル"_s, {u"CSV (*.csv)"_s});
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        auto* list = dialog->findChild<QListView*>(u"listView"_s);
        // Two files match what is typed, so more than one row must have been read before typing
        // starts.
        QTRY_VERIFY_WITH_TIMEOUT(list->model() && list->model()->rowCount(list->rootIndex()) > 1, 10000);
        QTest::keyClicks(name, u"kitch"_s);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        // The list is a window of its own; left transparent by the app's rules it shows black on the screen.
        const QImage shot = popup->grab().toImage();
        // A point 6 pixels in from the top right corner, away from the text at the left: in a
        // popup 200 wide that is x = 194. Alpha is checked as well, because an unpainted spot is
        // transparent in the grabbed picture.
        const QColor seen = shot.pixelColor(shot.width() - 6, 6);
        QVERIFY2(seen.alpha() == 255 && seen.lightness() > 200, qPrintable(seen.name(QColor::HexArgb)));
        popup->close();
        dialog->reject();
        QCOMPARE(testing::waitFor(std::move(chosen)), std::nullopt);
    }

    void aQuestionAskedRightAfterTheChoiceGivesTheFocusBackToo() {
        writeFile(QDir(m_home.path()).filePath(u"kitchen-words.csv"_s));
        openWindow();
        DesktopFileChooser chooser;
        auto chosen = chooser.chooseFileToOpen(u"取り込むファイル"_s, {u"CSV (*.csv)"_s});
        QTRY_VERIFY(shownFileDialog());
        QFileDialog* dialog = shownFileDialog();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->selectFile(QDir(m_home.path()).filePath(u"kitchen-words.csv"_s));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // cast still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
        QVERIFY(testing::waitFor(std::move(chosen)));
        // As the import does: the mode question opens in the window as soon as the file is known.
        auto asked = kit::confirmDialog(m_window.get(), u"ファイルから取り込む"_s, QString(), u"上書き"_s);
        // The question is looked up without polling, so confirmDialog() has to create it before it
        // first suspends.
        auto* question = m_window->findChild<QDialog*>(u"confirmDialog"_s);
        QTRY_VERIFY(question && question->isVisible());
        // The question lives inside the app's window, so that window is the active one while the
        // focus sits within the question.
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        QTRY_VERIFY(question->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(testing::waitFor(std::move(asked)), false);
        // The focus must return to the button that had it before the file dialog opened, through
        // two dialogs closing one after the other.
        QTRY_COMPARE(QApplication::focusWidget(), m_opener.data());
    }

    void thePortalIsUsedOnlyWhenItOffersAFileChooser_data() {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("interfaces");
        QTest::addColumn<bool>("offered");
        QTest::newRow("a portal whose backend chooses files")
            << true << u"org.freedesktop.impl.portal.AppChooser;org.freedesktop.impl.portal.FileChooser;"_s << true;
        QTest::newRow("a portal whose backend only takes screenshots")
            << true << u"org.freedesktop.impl.portal.Screenshot;"_s << false;
        // The backend's interface list does name a file chooser here, but without the service file
        // there is nothing to reach it through.
        QTest::newRow("a backend without the portal service")
            << false << u"org.freedesktop.impl.portal.FileChooser"_s << false;
        // Entries between the semicolons have to be compared whole. A plain search for the shorter
        // name would match here too.
        QTest::newRow("a backend naming a longer interface that starts alike")
            << true << u"org.freedesktop.impl.portal.FileChooserExtra;"_s << false;
    }
    void thePortalIsUsedOnlyWhenItOffersAFileChooser() {
        QFETCH(bool, service);
        QFETCH(QString, interfaces);
        QFETCH(bool, offered);
        // The service file and the backend file lie in different data folders, so the answer comes
        // out right only if each is looked for in all the folders given.
        QTemporaryDir system;
        QTemporaryDir local;
        QVERIFY(QDir().mkpath(system.filePath(u"dbus-1/services"_s)));
        QVERIFY(QDir().mkpath(local.filePath(u"xdg-desktop-portal/portals"_s)));
        if (service) {
            QFile file(system.filePath(u"dbus-1/services/org.freedesktop.portal.Desktop.service"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\n");
        }
        QFile backend(local.filePath(u"xdg-desktop-portal/portals/desk.portal"_s));
        QVERIFY(backend.open(QIODevice::WriteOnly));
        backend.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.desk\nInterfaces=" + interfaces.toUtf8() +
                      "\nUseIn=desk\n");
        // Closing writes out the buffered text, so the check below reads the complete file. The
        // service file above is closed by the end of its block.
        backend.close();
        QCOMPARE(portalOffersFileChooser({local.path(), system.path()}), offered);
    }

private:
    void openWindow() {
        m_window = std::make_unique<QMainWindow>();
        auto* central = new QWidget;
        auto* column = new QVBoxLayout(central);
        // A button ahead of the opener makes the focus checks mean something: focus that merely
        // fell to the first button would fail them.
        column->addWidget(new kit::Button(u"バックアップを保存"_s));
        m_opener = new kit::Button(u"ファイルから取り込む"_s);
        column->addWidget(m_opener);
        m_window->setCentralWidget(central);
        m_window->resize(800, 600);
        m_window->show();
        // The window must be active before the focus is set, otherwise QApplication::focusWidget()
        // would not report the opener.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_opener->setFocus(Qt::TabFocusReason);
    }

    // Made once for the whole run, so files written by one test are still there for the next.
    QTemporaryDir m_home;
    std::unique_ptr<QMainWindow> m_window;
    // The window owns the button. The guarded pointer turns null when cleanup() destroys the
    // window, instead of dangling.
    QPointer<QPushButton> m_opener;
};

// Widgets need a full QApplication, which the guiless test main does not create.
QTEST_MAIN(TestFileDialogs)
#include "tst_FileDialogs.moc"
