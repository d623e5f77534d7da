#pragma once

#include <QString>

#include <optional>

// The newest release as the release page announces it, judged against the running version.
class UpdateInfo {
public:
    UpdateInfo(QString version, QString downloadUrl, std::optional<QString> minVersion, QString appVersion);

    // From the page's "mivora:version", "mivora:download-url" and optional "mivora:min-version" meta tags
    // (name before content, double quotes); none when either needed tag is missing.
    static std::optional<UpdateInfo> fromHtml(const QString& html, const QString& appVersion);

    // Compares the first three dot-separated numbers; a piece that is not a number counts as 0.
    // Negative, zero or positive as `a` is lower than, equal to or higher than `b`.
    static int compareVersions(const QString& a, const QString& b);

    const QString& version() const { return m_version; }
    const QString& downloadUrl() const { return m_downloadUrl; }
    const std::optional<QString>& minVersion() const { return m_minVersion; }
    const QString& appVersion() const { return m_appVersion; }

    bool isUpdateAvailable() const;
    // The running version is below the page's minimum.
    bool isForceUpdate() const;

    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;

private:
    QString m_version;
    QString m_downloadUrl;
    std::optional<QString> m_minVersion;
    QString m_appVersion;
};
