#include "platform/UrlOpener.h"

#include "application/WebLink.h"

#include <QDesktopServices>

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url) {
    // The last guard behind every caller: the desktop would also hand file: and other schemes to their handlers.
    if (!isOpenableWebUrl(url)) co_return false;
    co_return QDesktopServices::openUrl(url);
}
