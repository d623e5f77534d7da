#pragma once

#include "application/SheetImportRun.h"
#include "domain/ColumnMapping.h"
#include "domain/DictionaryEntry.h"
#include "domain/LocalDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One table read from a file, shaped like a sheet: position 0 is the header row, every later row one candidate word.
struct ImportedSheet {
    QString name;
    QList<QStringList> rows;
    // Where the table came from, for the column dialog's wording.
    enum class Origin { file, deck } origin = Origin::file;
    // The header row is the file's own first row, which may instead be a word when no header is recognised.
    bool headerFromFile = false;
    // Columns that hold tags, decks, note types or ids: offered for memo and categories, never as a term.
    QList<int> metadataColumns;
    // A column of tags separated by spaces (Anki's text export): chosen for the categories, each tag is one.
    std::optional<int> tagsColumn = {};
    // By row position, as `rows`; empty when the file gives none. Categories a row adds after those of its columns
    // (a deck's name, a note's tags), and each cell's reading (from ruby or furigana markup; "" when it has none).
    QList<QStringList> rowCategories = {};
    QList<QStringList> readings = {};
    // Names the reader gave this table before; in overwrite mode the words imported under them are replaced too.
    QStringList formerNames = {};
};

// Importing the tables of one file the way the sheets of one spreadsheet are imported: the file's path stands in
// for the spreadsheet and each table's name for the sheet name.
namespace fileImport {

// A table with the columns chosen for it; without a mapping it is skipped.
struct PlannedSheet {
    ImportedSheet sheet;
    std::optional<ColumnMappingResult> mapping;
};

// What to write and what to tell once the run is over.
struct Result {
    DictionaryEntryList toWrite;
    QStringList toDelete;
    ImportOutcome outcome;
    int newCount = 0;
    int overwrittenCount = 0;
};

// Whether a table has a data row after its header; one without is skipped before its columns are asked for.
bool hasDataRows(const ImportedSheet& sheet);

// Books every planned table in order into one run and gives its writes and texts. Pure, so it runs on a worker
// over copies.
Result run(const QString& sourceUrl, ImportConflictMode mode, const QString& sessionId,
           const DictionaryEntryList& existing, const QList<PlannedSheet>& sheets, const LocalDateTime& convertedAt,
           const LocalDateTime& finishedAt);

}  // namespace fileImport
