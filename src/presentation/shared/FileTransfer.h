#pragma once

#include "application/SheetImportRun.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class AppContainer;
class QWidget;

// Words in from a CSV, TSV or Anki file and out to a CSV file, started from the settings screen. Results and
// problems show in the snackbar of `context`'s window; nothing is written when the user cancels or aborts.
namespace fileTransfer {

// Asks for a file and imports it the way a spreadsheet is imported; true when words were written.
QCoro::Task<bool> importWordsFromFile(QWidget* context, AppContainer& container);
// The same for a file already chosen (given on the command line or by the file manager).
QCoro::Task<bool> importWordsFromPath(QWidget* context, AppContainer& container, QString path);

// Asks where to save and writes the word list as CSV with the export's header row.
QCoro::Task<> exportWordsToFile(QWidget* context, AppContainer& container);

// "上書き" or "新規追加のみ" for the words of `fileName`; none when cancelled. Object name "importModeDialog",
// buttons "importModeCancel", "importModeAddOnly" and "importModeOverwrite".
QCoro::Task<std::optional<ImportConflictMode>> chooseConflictMode(QWidget* parent, QString fileName);

}  // namespace fileTransfer
