/*
 * Shows the platform's open and save dialogs and hands the chosen path back through a coroutine.
 * Both choosers build a parentless dialog with fileDialog(), configure it, and await choose(),
 * which waits for the answer and disposes of the dialog. A cancelled or destroyed dialog gives
 * nullopt.
 */
#include "app/DesktopFileChooser.h"

#include "presentation/kit/Dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>

namespace {

QCoro::Task<std::optional<QString>> choose(QFileDialog* dialog) {
    // The dialog may be destroyed while the coroutine is suspended, so it is touched after the
    // await only while this guard still holds it.
    QPointer guard(dialog);
    const int result = co_await kit::openDialog(dialog);
    std::optional<QString> path;
    if (guard && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    if (guard) dialog->deleteLater();
    co_return path;
}

// A visible main window stands in when no window of the app is active. With neither, the dialog
// opens without a transient parent.
QWidget* openingWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible() && qobject_cast<QMainWindow*>(window)) return window;
    return nullptr;
}

// A dialog without a parent widget stays out of the app's style sheet; it still stays over the window that
// opened it and blocks only that one.
QFileDialog* fileDialog(const QString& title, const QString& start) {
    auto* dialog = new QFileDialog(nullptr, title, start);
    if (QWidget* window = openingWindow(); window && window->windowHandle()) {
        // Asking for the id creates the native window; until then windowHandle() is null and there
        // is nothing to set the transient parent on.
        dialog->winId();
        dialog->windowHandle()->setTransientParent(window->windowHandle());
    }
    return dialog;
}

}  // namespace

QString DesktopFileChooser::startFolder() {
    // A new account has no ~/Documents yet; the dialog would show the missing folder as a file name.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

QCoro::Task<std::optional<QString>> DesktopFileChooser::chooseFileToOpen(QString title, QStringList nameFilters) {
    QFileDialog* dialog = fileDialog(title, startFolder());
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters);
    co_return co_await choose(dialog);
}

QCoro::Task<std::optional<QString>> DesktopFileChooser::chooseFileToSave(QString title, QString suggestedName,
                                                                         QStringList nameFilters) {
    // The start path ends in a file name, which the dialog splits into folder and preselected
    // name: ~/Documents and words.csv open that folder with words.csv filled in.
    QFileDialog* dialog = fileDialog(title, QDir(startFolder()).filePath(suggestedName));
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters);
    // Added only to a name typed without a suffix: "words" becomes "words.csv".
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    co_return co_await choose(dialog);
}
