/*
 * Fetches the release page of the service and derives update information from its HTML and the
 * app's own version. A failed request and an empty page both end as "no information", so a caller
 * need not tell them apart.
 */
#include "infrastructure/update/UpdateChecker.h"

using namespace Qt::StringLiterals;

UpdateChecker::UpdateChecker(QNetworkAccessManager& network, QUrl serviceBaseUrl, QString appVersion,
                             HttpTimeouts timeouts)
    : m_http(network),
      m_serviceBaseUrl(std::move(serviceBaseUrl)),
      m_appVersion(std::move(appVersion)),
      m_timeouts(timeouts) {}

QUrl UpdateChecker::releasePageUrl() const {
    return HttpClient::resolve(m_serviceBaseUrl, u"/static/changelog-mivora.html"_s);
}

QCoro::Task<std::optional<UpdateInfo>> UpdateChecker::check() {
    QByteArray body;
    const QList<HttpHeader> noHeaders;
    try {
        const HttpResponse response = co_await m_http.get(releasePageUrl(), noHeaders, m_timeouts);
        body = response.body;
    } catch (...) {
        // Any failure only means there is no update information.
        co_return std::nullopt;
    }
    if (body.isEmpty()) co_return std::nullopt;
    // Bytes that are not valid UTF-8 become replacement characters, so a damaged page still
    // reaches the parser.
    co_return UpdateInfo::fromHtml(QString::fromUtf8(body), m_appVersion);
}
