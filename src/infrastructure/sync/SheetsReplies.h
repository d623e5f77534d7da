#pragma once

#include "infrastructure/sync/SyncRepository.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Reading the replies of the Google Sheets API. They touch nothing but their arguments, so they may run on any
// thread.
namespace sheetsReply {

// Columns A to Z: what a sheet import reads.
inline constexpr int lastColumn = 26;

// The rows of a values.get reply, each cut to `lastColumn` cells (a cell that is no string in its JSON text,
// true or false, null empty, an element that is no array an empty row); none when the reply is not a JSON object.
std::optional<SheetRows> rows(const QByteArray& body);

// The non-empty sheet names of a spreadsheets.get reply, in order, and the spreadsheet's title when it has one.
SpreadsheetSheets sheets(const nlohmann::ordered_json& spreadsheet);

// Google's explanation of a refusal ({"error": {"message": "..."}}); none when the body holds no non-empty one.
std::optional<QString> googleMessage(const QByteArray& body);

}  // namespace sheetsReply
