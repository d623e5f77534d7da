#include "infrastructure/sync/SheetsReplies.h"

#include "domain/JsonText.h"

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace sheetsReply {

namespace {

QString cellText(const json& cell) {
    if (cell.is_string()) return jsonText::fromStd(cell.get_ref<const std::string&>());
    if (cell.is_boolean()) return cell.get<bool>() ? u"true"_s : u"false"_s;
    if (cell.is_null()) return {};
    return jsonText::fromStd(cell.dump());
}

}  // namespace

std::optional<SheetRows> rows(const QByteArray& body) {
    const json range = json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (range.is_discarded() || !range.is_object()) return std::nullopt;
    SheetRows rows;
    const json* values = jsonText::member(range, "values");
    if (!values || !values->is_array()) return rows;
    rows.reserve(qsizetype(values->size()));
    for (const json& row : *values) {
        QStringList cells;
        if (row.is_array()) {
            for (const json& cell : row) {
                if (cells.size() == lastColumn) break;
                cells.append(cellText(cell));
            }
        }
        rows.append(std::move(cells));
    }
    return rows;
}

SpreadsheetSheets sheets(const json& spreadsheet) {
    SpreadsheetSheets result;
    if (!spreadsheet.is_object()) return result;
    if (const json* sheets = jsonText::member(spreadsheet, "sheets"); sheets && sheets->is_array()) {
        for (const json& sheet : *sheets) {
            const json* properties = sheet.is_object() ? jsonText::member(sheet, "properties") : nullptr;
            const json* title =
                properties && properties->is_object() ? jsonText::member(*properties, "title") : nullptr;
            if (!title || !title->is_string() || title->get_ref<const std::string&>().empty()) continue;
            result.sheetNames.append(jsonText::fromStd(title->get<std::string>()));
        }
    }
    if (const json* properties = jsonText::member(spreadsheet, "properties"); properties && properties->is_object()) {
        if (const json* title = jsonText::member(*properties, "title"); title && title->is_string()) {
            result.title = jsonText::fromStd(title->get<std::string>());
        }
    }
    return result;
}

std::optional<QString> googleMessage(const QByteArray& body) {
    const json parsed = json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    const json* error = jsonText::member(parsed, "error");
    if (!error || !error->is_object()) return std::nullopt;
    const json* message = jsonText::member(*error, "message");
    if (!message || !message->is_string()) return std::nullopt;
    const QString text = jsonText::fromStd(message->get_ref<const std::string&>());
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace sheetsReply
