/*
 * Puts a Navigator's page stack in a shown window over a container of fakes, and adds screenshots
 * and a synthetic wheel turn.
 */
#include "support/ScreenHarness.h"
#include "support/Shots.h"

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWheelEvent>

// Relies on member order: fake is built before its platform is moved out, and the window, declared
// after the container, is destroyed before it.
ScreenHarness::ScreenHarness(QSize windowSize, AppSettings settings)
    : m_container(std::make_unique<AppContainer>(std::move(settings), std::move(fake.platform))),
      m_stack(new QStackedWidget),
      m_navigator(new Navigator(*m_stack, &m_window)) {
    static bool themed = false;
    if (!themed) {
        kit::applyAppTheme(*qApp);
        themed = true;
    }
    kit::setAnimationsEnabled(false);
    m_window.setCentralWidget(m_stack);
    m_window.resize(windowSize);
    m_window.show();
}

ScreenHarness::~ScreenHarness() = default;

void ScreenHarness::setHome(QWidget* page) {
    m_navigator->setHome(page);
}

bool ScreenHarness::shoot(const QString& name) {
    return shots::save(m_window, name);
}

void wheelDownOver(QWidget& widget) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    // Angle deltas count eighths of a degree, so -120 is 15 degrees, one step of a common wheel.
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}
