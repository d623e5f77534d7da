#pragma once

#include <QString>

// Values the builder of the app supplies: compiled-in defaults that CMake cache variables override.
struct AppSettings {
    QString appVersion;

    // The settings the build was configured with.
    static AppSettings fromBuild();
};
