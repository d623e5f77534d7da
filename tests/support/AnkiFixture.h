#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Small Anki packages made on the spot: SQLite collections as Anki lays them out, zipped with QuaZip.
namespace ankiFixture {

struct Note {
    qint64 noteType;
    QStringList fields;
};

// Note types of the legacy collection: 1001 "Basic" (Front, Back; stored out of order), 1002 "中国語" (日本語,
// 中国語, メモ) and 1003 "Unused", all as JSON in col.models.
QByteArray legacyCollection(const QList<Note>& notes);
// A collection of the newer schema (note types and fields in tables of their own) with the note type 7 "Basic"
// (ソース言語, ターゲット言語) and one note.
QByteArray newerCollection();

// A collection made by running `statements` on an empty SQLite file.
QByteArray collectionFrom(const QStringList& statements);

bool writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries);
QByteArray zstdCompressed(const QByteArray& plain);

}  // namespace ankiFixture
