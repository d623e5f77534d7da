#include "app/DictionaryApp.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/SearchEntriesUseCase.h"
#include "presentation/SearchPage.h"
#include "presentation/shared/KeyboardShortcutsDialog.h"

#include <QCloseEvent>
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
    m_navigator->setHome(new SearchPage(container));
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Slash)}) {
        auto* help = new QShortcut(keys, this);
        connect(help, &QShortcut::activated, this, &DictionaryApp::showKeyboardShortcuts);
    }
}

void DictionaryApp::showKeyboardShortcuts() {
    if (findChild<KeyboardShortcutsDialog*>()) return;
    auto* dialog = new KeyboardShortcutsDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void DictionaryApp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_searchPrepared) return;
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
