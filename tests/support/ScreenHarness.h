#pragma once

#include "app/AppContainer.h"
#include "app/AppSettings.h"
#include "app/Navigator.h"
#include "support/FakePlatform.h"

#include <QMainWindow>
#include <QStackedWidget>

#include <memory>

// Turns the mouse wheel one notch down (towards the user) over the middle of `widget`.
void wheelDownOver(QWidget& widget);

// A window like the app's, around fakes of every platform service, for driving one screen in a test.
// The theme is applied and animations are off.
class ScreenHarness {
public:
    explicit ScreenHarness(QSize windowSize = QSize(1100, 760), AppSettings settings = AppSettings::fromBuild());
    ~ScreenHarness();

    FakePlatform fake;  // its pointers stay valid; the platform itself has moved into the container
    AppContainer& container() { return *m_container; }
    Navigator& navigator() { return *m_navigator; }
    QMainWindow& window() { return m_window; }

    // Shows `page` as the first screen of the window (taking ownership).
    void setHome(QWidget* page);

    // Writes the window to $MIVORA_SHOTS_DIR/<name>.png when that variable is set; true when written or not asked.
    bool shoot(const QString& name);

private:
    std::unique_ptr<AppContainer> m_container;
    QMainWindow m_window;
    QStackedWidget* m_stack;
    Navigator* m_navigator;
};
