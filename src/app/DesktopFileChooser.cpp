/*
 * Asks the user for a path with a QFileDialog and hands it back through a coroutine, or none when
 * the dialog is cancelled. The two public methods differ only in how they set the dialog up;
 * choose then awaits it, picks the path and disposes of it. No file is opened or created here.
 */
#include "app/DesktopFileChooser.h"

#include "presentation/kit/Dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace {

QCoro::Task<std::optional<QString>> choose(QFileDialog* dialog) {
    // The dialog can be destroyed during the wait, for instance along with its parent window. The
    // guard then turns null, and the dialog is not touched again.
    QPointer guard(dialog);
    const int result = co_await kit::openDialog(dialog);
    std::optional<QString> path;
    if (guard && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    if (guard) dialog->deleteLater();
    co_return path;
}

// Qt returns an empty string when it cannot determine the location, hence the fallback to the home
// folder.
QString documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

}  // namespace

QCoro::Task<std::optional<QString>> DesktopFileChooser::chooseFileToOpen(QString title, QStringList nameFilters) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title, documentsFolder());
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters);
    co_return co_await choose(dialog);
}

QCoro::Task<std::optional<QString>> DesktopFileChooser::chooseFileToSave(QString title, QString suggestedName,
                                                                         QStringList nameFilters) {
    auto* dialog =
        new QFileDialog(QApplication::activeWindow(), title, QDir(documentsFolder()).filePath(suggestedName));
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters);
    // Added only to a name typed without a suffix: "words" becomes "words.csv", while "words.txt"
    // stays.
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    co_return co_await choose(dialog);
}
