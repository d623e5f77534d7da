/*
 * Builds the main window around a stack of screens and runs the work tied to the window's life:
 * the keyboard help, queued file imports and reading the word list ahead. Imports go through one
 * queue that a single coroutine drains, with m_importing marking that it is running.
 */
#include "app/DictionaryApp.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/SearchEntriesUseCase.h"
#include "presentation/SearchPage.h"
#include "presentation/shared/FileTransfer.h"
#include "presentation/shared/KeyboardShortcuts.h"
#include "presentation/shared/KeyboardShortcutsDialog.h"

#include <QCloseEvent>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

DictionaryApp::DictionaryApp(AppContainer& container, QWidget* parent)
    : QMainWindow(parent),
      m_container(container),
      m_stack(new QStackedWidget(this)),
      m_navigator(new Navigator(*m_stack, this)) {
    setWindowTitle(u"Mivora"_s);
    setObjectName(u"dictionaryApp"_s);
    setMinimumSize(minimumWindowSize);
    setCentralWidget(m_stack);
    // Made without a parent: setHome() puts it into the stack, which then owns it.
    m_home = new SearchPage(container);
    m_navigator->setHome(m_home);
    for (const QKeySequence& keys : keyboardShortcut(KeyAction::showKeyboardShortcuts).keys) {
        auto* help = new QShortcut(keys, this);
        connect(help, &QShortcut::activated, this, &DictionaryApp::showKeyboardShortcuts);
    }
}

void DictionaryApp::showKeyboardShortcuts() {
    if (findChild<KeyboardShortcutsDialog*>()) return;
    auto* dialog = new KeyboardShortcutsDialog(this);
    // Without this a closed dialog would stay a child of the window, the search above would find
    // it, and the help could not be opened again.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void DictionaryApp::bringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void DictionaryApp::importFiles(const QStringList& paths) {
    m_pendingImports.append(paths);
    if (!m_importing) runImports();
}

QCoro::Task<> DictionaryApp::runImports() {
    QPointer self(this);
    m_importing = true;
    // The queue is looked at again after each import, so a file appended during the await is taken
    // in the same loop: with a and b queued and c added while a runs, the order is a, b, c.
    while (!m_pendingImports.isEmpty()) {
        const QString path = m_pendingImports.takeFirst();
        const bool written = co_await fileTransfer::importWordsFromPath(m_stack->currentWidget(), m_container, path);
        // The window may have been destroyed during the import; from here on its members would be
        // gone.
        if (!self) co_return;
        if (written) m_home->wordListChanged();
    }
    m_importing = false;
}

void DictionaryApp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_searchPrepared) return;
    // Show events come again whenever the window is shown after being hidden, so the flag lets the
    // reading start once.
    m_searchPrepared = true;
    // After the window's first paint, which the reading would otherwise hold up.
    QTimer::singleShot(0, this, [this] { prepareSearch(); });
}

QCoro::Task<> DictionaryApp::prepareSearch() {
    try {
        co_await m_container.searchEntriesUseCaseProvider.read().prepare();
    } catch (const std::exception& e) {
        // The first search reads again and reports it.
        qWarning("DictionaryApp: the word list could not be read ahead: %s", e.what());
    }
}

void DictionaryApp::closeEvent(QCloseEvent* event) {
    emit closing();
    QMainWindow::closeEvent(event);
}
