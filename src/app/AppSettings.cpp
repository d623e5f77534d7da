/*
 * Turns the build's MIVORA_SETTING_ macros into one AppSettings value and judges whether its AI
 * address is usable. Nothing is checked while the values are filled in: QUrl takes a malformed
 * text without failing and reports it through isValid(), so a bad address shows only where it is
 * tested or used.
 */
#include "app/AppSettings.h"

#include "app/BuildSettings.h"

AppSettings AppSettings::fromBuild() {
    AppSettings s;
    s.appVersion = QString::fromUtf8(MIVORA_SETTING_APP_VERSION);
    s.serviceBaseUrl = QUrl(QString::fromUtf8(MIVORA_SETTING_SERVICE_BASE_URL));
    s.apiBaseUrl = QUrl(QString::fromUtf8(MIVORA_SETTING_API_BASE_URL));
    s.googleServerClientId = QString::fromUtf8(MIVORA_SETTING_GOOGLE_SERVER_CLIENT_ID);
    s.googleDesktopClientId = QString::fromUtf8(MIVORA_SETTING_GOOGLE_DESKTOP_CLIENT_ID);
    s.googleDesktopClientSecret = QString::fromUtf8(MIVORA_SETTING_GOOGLE_DESKTOP_CLIENT_SECRET);
    s.googleAuthorizationEndpoint = QUrl(QString::fromUtf8(MIVORA_SETTING_GOOGLE_AUTHORIZATION_ENDPOINT));
    s.googleTokenEndpoint = QUrl(QString::fromUtf8(MIVORA_SETTING_GOOGLE_TOKEN_ENDPOINT));
    s.googleDocsHost = QString::fromUtf8(MIVORA_SETTING_GOOGLE_DOCS_HOST);
    s.sheetsApiRoot = QUrl(QString::fromUtf8(MIVORA_SETTING_SHEETS_API_ROOT));
    s.dictLinkHosts = DictLinkHosts{.google = QString::fromUtf8(MIVORA_SETTING_GOOGLE_SEARCH_HOST),
                                    .weblioJp = QString::fromUtf8(MIVORA_SETTING_WEBLIO_JP_HOST),
                                    .weblioEj = QString::fromUtf8(MIVORA_SETTING_WEBLIO_EJ_HOST),
                                    .weblioCj = QString::fromUtf8(MIVORA_SETTING_WEBLIO_CJ_HOST),
                                    .kotobank = QString::fromUtf8(MIVORA_SETTING_KOTOBANK_HOST),
                                    .wikipedia = QString::fromUtf8(MIVORA_SETTING_WIKIPEDIA_HOST),
                                    .hokujiro = QString::fromUtf8(MIVORA_SETTING_HOKUJIRO_HOST)};
    return s;
}

bool AppSettings::hasStandardAiService() const {
    const QString host = apiBaseUrl.host();
    return apiBaseUrl.isValid() && !host.isEmpty() && host != QStringLiteral("invalid") &&
           !host.endsWith(QStringLiteral(".invalid"));
}
