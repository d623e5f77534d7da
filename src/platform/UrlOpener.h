#pragma once

#include <QCoroTask>
#include <QUrl>

// Opens a URL in the default browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the platform could not open it.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

// Refuses anything but a web page (http or https).
class DesktopUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> open(QUrl url) override;
};
