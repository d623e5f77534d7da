#pragma once

#include "domain/LocalDateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// A backup file: every stored value of the app under its preferences key, with the version of the app that
// wrote it and when. Credentials are never part of it.
//
// {"format": "mivora-backup", "formatVersion": 1, "appVersion": "1.1.0", "createdAt": "2025-03-07T09:05:00",
//  "values": {"user_dictionary_v1": "<the stored text>" or null, ...}}
namespace backup {

inline constexpr int formatVersion = 1;

// The preferences keys a backup holds, in the order they are written.
const QStringList& keys();

struct Document {
    QString appVersion;
    LocalDateTime createdAt;
    // Every key of keys(); none where nothing was stored.
    QHash<QString, std::optional<QString>> values;
};

// The file's text for the stored values (keys missing from `values` count as not stored).
QString write(const QHash<QString, std::optional<QString>>& values, const QString& appVersion,
              const LocalDateTime& createdAt);

// The backup in `text`, or the reason in Japanese why it is none.
std::variant<Document, QString> read(const QString& text);

// What a backup holds, for asking before it replaces the stored values.
struct Summary {
    qsizetype words = 0;
    qsizetype searchHistory = 0;
    qsizetype aiHistory = 0;
    qsizetype savedUrls = 0;
};
Summary summarize(const Document& document);

}  // namespace backup
