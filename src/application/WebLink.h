#pragma once

#include <QUrl>

// Only web pages go to the browser: a stored or received address with another scheme (file:, javascript:, ...)
// could open a local file or run script. True for an http or https URL that names a host.
bool isOpenableWebUrl(const QUrl& url);
