/*
 * Passes text to and from Qt's clipboard; neither coroutine suspends on the way.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

QCoro::Task<> SystemClipboard::setText(QString text) {
    QGuiApplication::clipboard()->setText(text);
    co_return;
}

QCoro::Task<QString> SystemClipboard::text() {
    co_return QGuiApplication::clipboard()->text();
}
