/*
 * Accepts a URL only when it is valid, has a web scheme in any letter case and names a host.
 */
#include "application/WebLink.h"

using namespace Qt::StringLiterals;

bool isOpenableWebUrl(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    const bool web =
        scheme.compare(u"https"_s, Qt::CaseInsensitive) == 0 || scheme.compare(u"http"_s, Qt::CaseInsensitive) == 0;
    return web && !url.host().isEmpty();
}
