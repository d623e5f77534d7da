#pragma once

#include <QCoroTask>

class KeyValueStore;
class QWidget;

// Puts `window` where it was when it was last closed (a default size, centred, on the first run) and shows it;
// remembers its place when it closes.
QCoro::Task<> restoreAndShow(QWidget& window, KeyValueStore& preferences);
void rememberPlacement(const QWidget& window, KeyValueStore& preferences);
