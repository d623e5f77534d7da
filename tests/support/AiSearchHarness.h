#pragma once

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "support/FakePlatform.h"
#include "support/FakeWebService.h"

#include <QMainWindow>
#include <QStackedWidget>

#include <memory>

class SearchPage;

// The search screen in a window whose container talks to a local fake of the web service, for the AI features.
struct AiSearchHarness {
    AiSearchHarness();

    void signIn();
    // Types `text` into the search box as the keyboard would.
    void type(const QString& text);
    // Clicks the link chip of `key` ("aiAssist", "super", …); false when it is not shown.
    bool tapChip(const QString& key);
    // The floating message now showing, or empty.
    QString snackbar() const;
    // Writes the window to $MIVORA_SHOTS_DIR/<name>.png when that variable is set; true when written or not asked.
    bool shoot(const QString& name);

    FakePlatform fake;
    FakeWebService web;
    std::unique_ptr<AppContainer> container;
    QMainWindow window;
    QStackedWidget* stack;
    Navigator* navigator;
    SearchPage* page;
};
