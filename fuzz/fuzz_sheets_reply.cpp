// The Google Sheets API's replies: a values.get reply, a spreadsheets.get reply and an error body, all read from the
// same bytes. Rows read are at most 26 cells wide and come back the same from the body an export would send.
#include "FuzzInput.h"
#include "infrastructure/sync/GoogleSheetsSyncRepository.h"
#include "infrastructure/sync/SheetsReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<SheetRows> rows = sheetsReply::rows(body)) {
        for (const QStringList& row : *rows) {
            if (row.size() > sheetsReply::lastColumn) fuzzing::fail("a row wider than A:Z");
        }
        if (sheetsReply::rows(GoogleSheetsSyncRepository::valuesUpdateBody(*rows)) != rows)
            fuzzing::fail("rows read back differently from the body of an export");
    }
    const auto json = nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (!json.is_discarded()) {
        for (const QString& name : sheetsReply::sheets(json).sheetNames) {
            if (name.isEmpty()) fuzzing::fail("a sheet without a name");
        }
    }
    if (const std::optional<QString> message = sheetsReply::googleMessage(body); message && message->isEmpty())
        fuzzing::fail("an empty explanation was taken");
    return 0;
}
