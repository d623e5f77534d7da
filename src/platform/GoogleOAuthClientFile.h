#pragma once

#include <QString>

#include <optional>

// The OAuth client that Google Cloud's console hands out for a "Desktop app" as a JSON download
// ({"installed":{"client_id":…,"client_secret":…,…}}), so that whoever builds the app can sign in with their own.
struct GoogleOAuthClient {
    QString clientId;
    // Not a secret for an installed app by Google's own rules, but never printed either.
    QString clientSecret;
};

struct GoogleOAuthClientFileReading {
    // None when there is no file or it could not be used.
    std::optional<GoogleOAuthClient> client;
    // Why a file that exists could not be used, in words for the settings screen; never any of its values.
    std::optional<QString> problem;
};

namespace GoogleOAuthClientFile {

inline const QString fileName = QStringLiteral("google-oauth-client.json");

// The file in the app's configuration folder.
QString defaultFilePath();

GoogleOAuthClientFileReading read(const QString& path);

}  // namespace GoogleOAuthClientFile
