#pragma once

#include "infrastructure/update/UpdateInfo.h"
#include "platform/HttpClient.h"

#include <QCoroTask>
#include <QUrl>

class QNetworkAccessManager;

// Reads the release page "/static/changelog-mivora.html" of the web service.
class UpdateChecker final {
public:
    static constexpr HttpTimeouts defaultTimeouts{std::chrono::seconds(10), std::chrono::seconds(10)};

    UpdateChecker(QNetworkAccessManager& network, QUrl serviceBaseUrl, QString appVersion,
                  HttpTimeouts timeouts = defaultTimeouts);
    Q_DISABLE_COPY_MOVE(UpdateChecker)

    // None when the page cannot be read or lacks the needed tags; never throws.
    QCoro::Task<std::optional<UpdateInfo>> check();

    // The page's address, which the settings screen also opens in the browser.
    QUrl releasePageUrl() const;

private:
    HttpClient m_http;
    QUrl m_serviceBaseUrl;
    QString m_appVersion;
    HttpTimeouts m_timeouts;
};
