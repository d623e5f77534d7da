#pragma once

#include "domain/ColumnMapping.h"
#include "domain/DictionaryEntry.h"
#include "domain/LocalDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Turning the rows of one spreadsheet sheet into words. Rows are as the Sheets gateway returns them: position 0 is
// the header row, every later position one candidate word.
namespace sheetImport {

// The cell at `position`, trimmed; "" when the position is negative or past the row's end.
QString valueAt(const QStringList& row, int position);

// The path segment after a segment "d" of the trimmed URL; the URL itself when it has none.
QString spreadsheetIdFrom(const QString& url);

// "sheet2-" + spreadsheet id + "-" + sheet name + "-" + row position (1 for the first data row), with "%" and "-"
// in the sheet name written as "%25" and "%2D", so that no two sheets share an identifier. A name without them
// gives the identifier it always had.
QString importIdentifier(const QString& importUrl, const QString& sheetName, int rowPosition);

// The identifier as it was made before the sheet name was escaped; words stored under it are still found.
QString legacyImportIdentifier(const QString& importUrl, const QString& sheetName, int rowPosition);

// The run's start time in whole milliseconds since the epoch (rounded down), in decimal.
QString sessionIdentifier(qint64 startMicrosecondsSinceEpoch);

// The columns a passed header check found: one source, one target, at most one memo and any category columns.
ColumnMappingResult columnMappingFromValidation(int sourceColumn, int targetColumn, std::optional<int> memoColumn,
                                                QList<int> categoryColumns);

// The source and target terms of a row: the non-empty values of the columns, in column order, joined with a space.
QString joinedTerm(const QStringList& row, const QList<int>& columns);

// What every row of one sheet shares.
struct SheetContext {
    QString importUrl;  // as entered, trimmed
    QString sheetName;
    ColumnMappingResult mapping;
    QString sessionId;
    LocalDateTime convertedAt;  // one time for the whole sheet
};

// The word for the data row at `position`, or none when its source or target term is empty. `header` gives the
// memo labels; `existing` is the word of the same import identifier in the list read at the start, whose session
// identifier and creation time carry over (favourite and review score do not).
std::optional<DictionaryEntry> entryFromRow(const SheetContext& sheet, const QStringList& header,
                                            const QStringList& row, int position,
                                            const std::optional<DictionaryEntry>& existing);

}  // namespace sheetImport
