#pragma once

#include "infrastructure/files/ImportedFile.h"

#include <QList>
#include <QString>

// Reading the notes of an Anki package (.apkg, .colpkg): a zip holding the collection as SQLite, either plain
// ("collection.anki21", "collection.anki2") or zstd-compressed ("collection.anki21b").
namespace ankiPackage {

// One table per note type that has notes, in the order of their first note: the note type's field names as the
// header, then each note's fields as plain text (tags, entities, sound and image references removed). Each
// table is named `fileName` when there is one note type, else `fileName` + " / " + the note type's name.
// The collection is extracted into a temporary folder that is removed before returning; one that unpacks to more
// than `largestCollection` bytes is refused before it fills the disk. Throws FileImportError.
QList<ImportedSheet> read(const QString& path, const QString& fileName, qint64 largestCollection = qint64(1) << 30);

// A note's field as plain text: line breaks for <br> and block ends, no tags, entities decoded, no [sound:…].
QString plainField(const QString& html);

}  // namespace ankiPackage
