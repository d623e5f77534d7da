#include "app/AppSettings.h"

#include "app/BuildSettings.h"

AppSettings AppSettings::fromBuild() {
    AppSettings s;
    s.appVersion = QString::fromUtf8(MIVORA_SETTING_APP_VERSION);
    s.serviceBaseUrl = QUrl(QString::fromUtf8(MIVORA_SETTING_SERVICE_BASE_URL));
    s.apiBaseUrl = QUrl(QString::fromUtf8(MIVORA_SETTING_API_BASE_URL));
    s.googleServerClientId = QString::fromUtf8(MIVORA_SETTING_GOOGLE_SERVER_CLIENT_ID);
    return s;
}
