/*
 * Builds the cell texts of an export and the names offered for its sheet and spreadsheet.
 */
#include "application/SheetExportRows.h"

using namespace Qt::StringLiterals;

namespace sheetExport {

namespace {

// Pads with zeros on the left but never cuts: digits(7, 2) is "07", yet digits(2025, 2) would stay
// "2025", so a two-digit year needs the % 100 first.
QString digits(int value, int width) {
    return u"%1"_s.arg(value, width, 10, QChar(u'0'));
}

}  // namespace

QList<QStringList> exportRows(const DictionaryEntryList& words) {
    QList<QStringList> rows;
    rows.reserve(words.size() + 1);
    rows.append({u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s});
    for (const DictionaryEntry& word : words) {
        // The same "//" separates categories in the register dialog, so categoriesFromText() can
        // split this cell again.
        rows.append({word.lang1(), word.lang2(), word.memo(), word.categories().join(u"//"_s)});
    }
    return rows;
}

QString defaultSheetName(const LocalDateTime& today) {
    return digits(today.year() % 100, 2) + u'/' + digits(today.month(), 2) + u'/' + digits(today.day(), 2);
}

QString defaultSpreadsheetTitle(const LocalDateTime& today) {
    return u"Mivora Export "_s + digits(today.year(), 4) + digits(today.month(), 2) + digits(today.day(), 2);
}

QString sheetNameOrFallback(const QString& fieldText) {
    const QString trimmed = fieldText.trimmed();
    return trimmed.isEmpty() ? u"Sheet"_s : trimmed;
}

QString spreadsheetTitleOrFallback(const QString& fieldText) {
    const QString trimmed = fieldText.trimmed();
    return trimmed.isEmpty() ? u"Mivora Export"_s : trimmed;
}

}  // namespace sheetExport
