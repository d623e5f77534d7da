#include "app/AppSettings.h"

#include "app/BuildSettings.h"

AppSettings AppSettings::fromBuild() {
    AppSettings s;
    s.appVersion = QString::fromUtf8(MIVORA_SETTING_APP_VERSION);
    return s;
}
