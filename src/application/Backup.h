#pragma once

#include "domain/LocalDateTime.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// A backup file: stored values of the app under their preferences keys, with the version of the app that wrote
// it and when. Credentials are never part of it.
//
// {"format": "mivora-backup", "formatVersion": 1, "appVersion": "1.1.0", "createdAt": "2025-03-07T09:05:00",
//  "values": {"user_dictionary_v1": "<the stored text>" or null, ...}}
namespace backup {

inline constexpr int formatVersion = 1;

// One stored value a backup holds. A new stored value joins backups as one more row of the app's table.
struct StoredValue {
    QString key;
    // How the user knows it, in messages: "単語リスト".
    QString name;
    // What the question before a restore counts ("単語" gives "単語 3 件"); empty for a value that is not counted.
    QString countLabel;
    // The records in `text` as the value's own store decodes them, or none when that store would read it as
    // empty or as its defaults. Called on a worker.
    std::function<std::optional<qsizetype>(const QString& text)> decode;
};
using StoredValues = QList<StoredValue>;

QStringList keysOf(const StoredValues& table);

struct Document {
    QString appVersion;
    LocalDateTime createdAt;
    // The keys of the table the file holds: the stored text, or none where nothing was stored. Keys the file
    // does not hold are missing here too, and a restore leaves them as they are.
    QHash<QString, std::optional<QString>> values;
    // The records of each value in `values`, as decoded when the file was read; 0 where nothing was stored.
    QHash<QString, qsizetype> counts;
};

// The file's UTF-8 text for the stored values of `table`, in its order (keys missing from `values` count as not
// stored).
QByteArray write(const StoredValues& table, const QHash<QString, std::optional<QString>>& values,
                 const QString& appVersion, const LocalDateTime& createdAt);

// The backup in `utf8`, every value decoded by its row of `table`, or the reason in Japanese why it is none.
std::variant<Document, QString> read(const QByteArray& utf8, const StoredValues& table);

// The question asked before a restore: when the backup was made, what it counts, and what it leaves alone.
QString restoreQuestion(const Document& document, const StoredValues& table);

}  // namespace backup
