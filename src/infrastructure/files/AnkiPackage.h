#pragma once

#include "infrastructure/files/ImportedFile.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>

// Reading the notes of an Anki package (.apkg, .colpkg): a zip holding the collection as SQLite, either plain
// ("collection.anki21", "collection.anki2") or zstd-compressed ("collection.anki21b").
namespace ankiPackage {

// What one package may cost before it is refused.
struct Limits {
    qint64 largestCollection = qint64(1) << 30;  // bytes once unpacked
    std::chrono::milliseconds sqliteTime{5000};  // the whole time spent in SQLite
    int largestValue = 32 << 20;                 // bytes of one stored value (SQLite's length limit)
};

// One table per note type that has notes, in the order of their first note: the note type's field names as the
// header, then each note's fields as plain text, with the reading each field gives and, as the row's categories,
// its deck's name ("::" between levels) and its tags as written. One note type: the table is named after the
// deck its notes share, else `fileName`. Several: each is named after its note type, a repeated name numbered
// ("Basic", "Basic (2)").
// The collection is extracted into a temporary folder of our own (see removeLeftovers) that is removed before
// returning. The collection is opened read-only, only real tables are read, and SQLite's time and value sizes are
// capped, so a crafted deck is refused instead of hanging. Setting `cancelled` (from any thread) makes the read
// end soon with a FileImportError. Throws FileImportError.
QList<ImportedSheet> read(const QString& path, const QString& fileName, const std::atomic<bool>* cancelled = nullptr,
                          const Limits& limits = {});

// A note's field as clean text and the reading it gives. The text: no tags, <style> and <script> dropped, line
// breaks for <br> and block ends, every HTML5 entity decoded, no [sound:…], clozes as their text, furigana as the
// base ("漢字[かんじ]" and <ruby>漢字<rt>かんじ</rt></ruby> give 漢字). The reading: the same text with each
// base read as its kana ("かんじ"); empty when the field gives none.
struct Field {
    QString text;
    QString reading;
};
Field plainField(const QString& html);

// Removes the extraction folders that earlier runs left in the temporary folder when they were killed; the folders
// of reads still running, in this or another process, stay.
void removeLeftovers();

}  // namespace ankiPackage
