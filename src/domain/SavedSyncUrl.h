#pragma once

#include "domain/LocalDateTime.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The fields `copyWith` may replace; an omitted field keeps its value.
struct SavedSyncUrlChanges {
    std::optional<QString> title;
    std::optional<QString> url;
    std::optional<LocalDateTime> lastImportedAt;
    std::optional<LocalDateTime> lastExportedAt;
};

// A spreadsheet URL the user has worked with, with the times of the last import from it and export to it.
class SavedSyncUrl {
public:
    // Shown for records saved automatically before their spreadsheet's title is known.
    static const QString untitled;

    SavedSyncUrl(QString id, QString title, QString url, LocalDateTime createdAt,
                 std::optional<LocalDateTime> lastImportedAt = std::nullopt,
                 std::optional<LocalDateTime> lastExportedAt = std::nullopt);

    // The creation time in microseconds since the epoch, in decimal, when made by the app.
    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    const QString& url() const { return m_url; }
    const LocalDateTime& createdAt() const { return m_createdAt; }
    const std::optional<LocalDateTime>& lastImportedAt() const { return m_lastImportedAt; }
    const std::optional<LocalDateTime>& lastExportedAt() const { return m_lastExportedAt; }

    SavedSyncUrl copyWith(const SavedSyncUrlChanges& changes) const;

    // All six keys in stored order; a missing time is written as null.
    nlohmann::ordered_json toJson() const;
    // None unless id, title, url and createdAt are strings and every date that is present parses.
    static std::optional<SavedSyncUrl> fromJson(const nlohmann::ordered_json& map);

    friend bool operator==(const SavedSyncUrl&, const SavedSyncUrl&) = default;

private:
    QString m_id;
    QString m_title;
    QString m_url;
    LocalDateTime m_createdAt;
    std::optional<LocalDateTime> m_lastImportedAt;
    std::optional<LocalDateTime> m_lastExportedAt;
};

using SavedSyncUrlList = QList<SavedSyncUrl>;
