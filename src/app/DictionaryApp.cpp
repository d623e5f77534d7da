#include "app/DictionaryApp.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "presentation/SearchPage.h"

#include <QCloseEvent>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

DictionaryApp::DictionaryApp(AppContainer& container, QWidget* parent)
    : QMainWindow(parent), m_stack(new QStackedWidget(this)), m_navigator(new Navigator(*m_stack, this)) {
    setWindowTitle(u"Mivora"_s);
    setObjectName(u"dictionaryApp"_s);
    setCentralWidget(m_stack);
    m_navigator->setHome(new SearchPage(container));
}

void DictionaryApp::closeEvent(QCloseEvent* event) {
    emit closing();
    QMainWindow::closeEvent(event);
}
