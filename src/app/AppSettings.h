#pragma once

#include "application/DictLinkUrls.h"

#include <QString>
#include <QUrl>

// Values the builder of the app supplies: compiled-in defaults that CMake cache variables override.
struct AppSettings {
    QString appVersion;
    // The maker's web service: service sign-in and the release page.
    QUrl serviceBaseUrl;
    // The web service's AI answers.
    QUrl apiBaseUrl;
    // The OAuth web client identifier of the web service, given to the Google sign-in; empty when not configured.
    QString googleServerClientId;
    // The installed-app OAuth client the desktop sign-in uses; an empty identifier means none is configured.
    QString googleDesktopClientId;
    QString googleDesktopClientSecret;
    QUrl googleAuthorizationEndpoint;
    QUrl googleTokenEndpoint;
    // Google Sheets: the host of spreadsheet URLs, and the root that API paths such as "v4/spreadsheets" follow.
    QString googleDocsHost;
    QUrl sheetsApiRoot;
    // The web dictionaries that the link chips open.
    DictLinkHosts dictLinkHosts;

    // Whether the build knows the address of the web service's AI answers (the build defaults name a reserved
    // ".invalid" host).
    bool hasStandardAiService() const;

    // The settings the build was configured with.
    static AppSettings fromBuild();
};
