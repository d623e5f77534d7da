#pragma once

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"

#include <QApplication>
#include <QStandardPaths>

// What every kit test starts from: the app's theme, no animations, no real paths.
inline void prepareKitTest() {
    QStandardPaths::setTestModeEnabled(true);
    kit::applyAppTheme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    kit::setAnimationsEnabled(false);
}
