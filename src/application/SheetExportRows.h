#pragma once

#include "domain/DictionaryEntry.h"
#include "domain/LocalDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

// What an export writes into a sheet and the names it offers.
namespace sheetExport {

// The header row "ソース言語", "ターゲット言語", "メモ", "カテゴリ", then per word in list order lang1, lang2, the
// memo with its line breaks and the categories joined with "//"; texts exactly as stored, for a RAW write.
QList<QStringList> exportRows(const DictionaryEntryList& words);

// "25/03/07" for 7 March 2025.
QString defaultSheetName(const LocalDateTime& today);
// "Mivora Export 20250307" for 7 March 2025.
QString defaultSpreadsheetTitle(const LocalDateTime& today);
// The trimmed field text, or "Sheet" when it is blank.
QString sheetNameOrFallback(const QString& fieldText);
// The trimmed field text, or "Mivora Export" when it is blank.
QString spreadsheetTitleOrFallback(const QString& fieldText);

}  // namespace sheetExport
