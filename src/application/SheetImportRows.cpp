/*
 * Builds dictionary words and their identifiers from sheet cells, keeping no state between calls.
 * entryFromRow joins the mapped cells into terms, memo and categories and gets the word's id from
 * importIdentifier, which rests on spreadsheet id, sheet name and row position. SheetImportRun
 * uses the same helpers to find stored words, so a change to how an id or a term is formed also
 * changes which stored words a new import matches.
 */
#include "application/SheetImportRows.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace sheetImport {

QString valueAt(const QStringList& row, int position) {
    if (position < 0 || position >= row.size()) return {};
    return row.at(position).trimmed();
}

QString spreadsheetIdFrom(const QString& url) {
    const QString trimmed = url.trimmed();
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid()) return url;
    // A file is told apart by its whole path: a folder named "d" is no spreadsheet id.
    if (trimmed.startsWith(u"file:"_s)) return url;
    const QStringList segments = parsed.path(QUrl::FullyDecoded).split(u'/');
    // The path "/spreadsheets/d/abc/edit" splits into "", "spreadsheets", "d", "abc" and "edit",
    // so "abc" is returned. A "d" with nothing after it, as in "/d/", is passed over.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        if (segments[i] == u"d"_s && !segments[i + 1].isEmpty()) return segments[i + 1];
    }
    return url;
}

QString importIdentifier(const QString& importUrl, const QString& sheetName, int rowPosition) {
    // The spreadsheet id may hold "-" as it is: it is read from the left, the row from the right, and the sheet
    // name between them cannot hold the separator.
    QString name = sheetName;
    // The percent sign goes first, or the one in a fresh "%2D" would be escaped again: "A-1%"
    // becomes "A%2D1%25".
    name.replace(u'%', u"%25"_s).replace(u'-', u"%2D"_s);
    return legacyImportIdentifier(importUrl, name, rowPosition);
}

// Ambiguous by itself: id "x" with sheet "A-B" and id "x-A" with sheet "B" both give
// "sheet2-x-A-B-1" for row 1. New words therefore get their id through importIdentifier.
QString legacyImportIdentifier(const QString& importUrl, const QString& sheetName, int rowPosition) {
    return u"sheet2-"_s + spreadsheetIdFrom(importUrl.trimmed()) + u'-' + sheetName + u'-' +
           QString::number(rowPosition);
}

QString sessionIdentifier(qint64 startMicrosecondsSinceEpoch) {
    // Rounded down also before 1970, where plain division would round towards zero.
    qint64 millis = startMicrosecondsSinceEpoch / 1000;
    // -1500 divides to -1 with remainder -500 and is lowered to -2; -2000 leaves no remainder and
    // stays at -2.
    if (startMicrosecondsSinceEpoch % 1000 < 0) --millis;
    return QString::number(millis);
}

ColumnMappingResult columnMappingFromValidation(int sourceColumn, int targetColumn, std::optional<int> memoColumn,
                                                QList<int> categoryColumns) {
    ColumnMappingResult mapping;
    mapping.sourceColumns = {sourceColumn};
    mapping.targetColumns = {targetColumn};
    if (memoColumn) mapping.memoColumns = {*memoColumn};
    // Sorted so that a word's categories follow the sheet's column order, whatever order the
    // caller passed.
    std::sort(categoryColumns.begin(), categoryColumns.end());
    mapping.categoryColumns = std::move(categoryColumns);
    return mapping;
}

QString joinedTerm(const QStringList& row, const QList<int>& columns) {
    QStringList parts;
    for (int column : columns) {
        QString value = valueAt(row, column);
        if (!value.isEmpty()) parts.append(std::move(value));
    }
    return parts.join(u' ');
}

std::optional<DictionaryEntry> entryFromRow(const SheetContext& sheet, const QStringList& header,
                                            const QStringList& row, int position,
                                            const std::optional<DictionaryEntry>& existing) {
    QString lang1 = joinedTerm(row, sheet.mapping.sourceColumns);
    QString lang2 = joinedTerm(row, sheet.mapping.targetColumns);
    // A row lacking either term still uses up its position, so the ids of the rows below do not
    // shift.
    if (lang1.isEmpty() || lang2.isEmpty()) return std::nullopt;

    QStringList memoParts;
    for (int column : sheet.mapping.memoColumns) {
        const QString value = valueAt(row, column);
        if (value.isEmpty()) continue;
        // The header is shown as the sheet has it, untrimmed; a blank one (spaces only) still labels the value.
        const QString label = column >= 0 && column < header.size() ? header.at(column) : QString();
        memoParts.append(label.isEmpty() ? value : label + u": "_s + value);
    }

    // The sheet name must stay first: SheetImportRun::isFromSheet compares the first category to
    // tell which sheet a word came from.
    QStringList categories{sheet.sheetName};
    for (int column : sheet.mapping.categoryColumns) {
        QString value = valueAt(row, column);
        if (!value.isEmpty() && value != sheet.sheetName) categories.append(std::move(value));
    }

    const bool carried = existing.has_value();
    // The id takes the escaped form even when `existing` was stored under the legacy one.
    return DictionaryEntry({
        .id = importIdentifier(sheet.importUrl, sheet.sheetName, position),
        .lang1 = std::move(lang1),
        .lang2 = std::move(lang2),
        .memo = memoParts.join(u'\n'),
        .categories = std::move(categories),
        .isFavorite = false,
        .reviewScore = 0,
        .sourceType = EntrySourceType::userSheet,
        .sourceUrl = sheet.importUrl,
        .importSessionId = carried && existing->importSessionId() ? existing->importSessionId() : sheet.sessionId,
        .createdAt = carried && existing->createdAt() ? existing->createdAt() : sheet.convertedAt,
        .updatedAt = sheet.convertedAt,
    });
}

}  // namespace sheetImport
