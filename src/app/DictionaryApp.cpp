#include "app/DictionaryApp.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "presentation/SearchPage.h"
#include "presentation/shared/KeyboardShortcuts.h"
#include "presentation/shared/KeyboardShortcutsDialog.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

DictionaryApp::DictionaryApp(AppContainer& container, QWidget* parent)
    : QMainWindow(parent), m_stack(new QStackedWidget(this)), m_navigator(new Navigator(*m_stack, this)) {
    setWindowTitle(u"Mivora"_s);
    setObjectName(u"dictionaryApp"_s);
    setMinimumSize(minimumWindowSize);
    setCentralWidget(m_stack);
    m_navigator->setHome(new SearchPage(container));
    for (const QKeySequence& keys : keyboardShortcut(KeyAction::showKeyboardShortcuts).keys) {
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

void DictionaryApp::closeEvent(QCloseEvent* event) {
    emit closing();
    QMainWindow::closeEvent(event);
}
