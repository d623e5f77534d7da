/*
 * Answers HTTP requests for spreadsheets held in a hash. Each request is recorded first, then
 * answered from the scripted replies if there are some, otherwise by serve, which checks the
 * bearer token, splits the path and picks a handler. Handlers that take an id call refusal before
 * they touch the hash, since it also establishes that the id exists. The two values handlers turn
 * A1 text into zero-based bounds with parseRange, and writes change the stored spreadsheets, so
 * later reads see them.
 */
#include "support/FakeSheetsApi.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The status goes both into the HTTP reply and into the body's code. The body starts with a brace,
// which is how handleRequest knows to label it as JSON.
FakeSheetsApi::Reply error(int status, const QString& message, const char* statusName) {
    const json body{{"error", {{"code", status}, {"message", utf8(message)}, {"status", statusName}}}};
    return {status, QByteArray::fromStdString(body.dump(2))};
}

FakeSheetsApi::Reply ok(const json& body) {
    return {200, QByteArray::fromStdString(body.dump(2))};
}

// Google answers a path it does not serve with an HTML page.
FakeSheetsApi::Reply notFoundPage() {
    return {404,
            "<!DOCTYPE html>\n<html lang=en><title>Error 404 (Not Found)!!1</title><p>The requested URL was "
            "not found on this server."};
}

QByteArray header(const QHttpServerRequest& request, QByteArrayView name) {
    // The first header with a matching name wins, and an absent one gives an empty array. Case is
    // ignored because HTTP header names are case-insensitive.
    for (const auto& [key, value] : request.headers()) {
        if (name.compare(key, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QString decoded(const QByteArray& segment) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
}

// Column letters to a zero-based position: "A" 0, "Z" 25, "AA" 26.
int columnIndex(const QString& letters) {
    // Each letter counts 1 to 26, with no zero digit, and the last step makes the result
    // zero-based. "AA" gives 1, then 1 * 26 + 1 = 27, and so 26. No letters would give -1, so
    // parseCell calls this only when it has captured some.
    int index = 0;
    for (QChar c : letters) index = index * 26 + (c.toUpper().unicode() - u'A' + 1);
    return index - 1;
}

// Either half may be missing: "C" has column 2 and no row, "7" has row 6 and no column.
struct CellRef {
    std::optional<int> column;
    std::optional<int> row;  // zero-based
};

std::optional<CellRef> parseCell(const QString& cell) {
    // The limits of three letters and seven digits keep both numbers well inside an int. They also
    // separate cells from words: "ABC1" is a cell, "Sheet1" is not.
    static const QRegularExpression pattern(u"^([A-Za-z]{0,3})([0-9]{0,7})$"_s);
    const auto match = pattern.match(cell);
    // Both groups may match nothing, so the pattern accepts empty text and that has to be refused
    // here. This makes "A1:" and ":B2" fail as ranges.
    if (!match.hasMatch() || cell.isEmpty()) return std::nullopt;
    CellRef ref;
    if (!match.captured(1).isEmpty()) ref.column = columnIndex(match.captured(1));
    if (!match.captured(2).isEmpty()) {
        const int row = match.captured(2).toInt();
        // A1 rows count from one, so "A0" is not a cell.
        if (row < 1) return std::nullopt;
        ref.row = row - 1;
    }
    return ref;
}

// Both ends are inclusive and zero-based. The largest int stands for an open end, so a reader must
// also stop at the rows and cells that are stored.
struct A1Range {
    QString sheet;  // empty: the first sheet
    int firstColumn = 0;
    int lastColumn = std::numeric_limits<int>::max();
    int firstRow = 0;
    int lastRow = std::numeric_limits<int>::max();
};

// Cells such as "A1", "A:Z", "B2:D9"; none when they are not cells.
std::optional<A1Range> parseCells(const QString& cells) {
    const QStringList parts = cells.split(u':');
    if (parts.size() > 2) return std::nullopt;
    const auto first = parseCell(parts.at(0));
    if (!first) return std::nullopt;
    A1Range range;
    // A missing half starts at zero and, in the second cell, leaves the end open. "A:C" is columns
    // 0 to 2 of all rows, "2:4" is rows 1 to 3 of all columns, and "A5:B" starts at row 4 with no
    // last row.
    range.firstColumn = first->column.value_or(0);
    range.firstRow = first->row.value_or(0);
    if (parts.size() == 1) {
        // A lone reference must name one cell. "A" or "12" alone is refused here, which lets
        // parseRange take it as a sheet name.
        if (!first->column || !first->row) return std::nullopt;
        range.lastColumn = range.firstColumn;
        range.lastRow = range.firstRow;
        return range;
    }
    const auto last = parseCell(parts.at(1));
    if (!last) return std::nullopt;
    if (last->column) range.lastColumn = *last->column;
    if (last->row) range.lastRow = *last->row;
    // Reversed ranges are refused, not swapped: "C1:A1" has first column 2 and last column 0.
    if (range.lastColumn < range.firstColumn || range.lastRow < range.firstRow) return std::nullopt;
    return range;
}

// A sheet name may stand unquoted only when it is a plain word that cannot be read as cells.
bool mayStandUnquoted(const QString& name) {
    static const QRegularExpression word(u"^[\\p{L}\\p{N}_]+$"_s);
    // "Tab1" fits the cell pattern and so needs quotes, while "Sheet1" has too many letters to be
    // a cell and does not. An empty name fails the word pattern.
    return word.match(name).hasMatch() && !parseCells(name);
}

// A1 notation as Google reads it: 'It''s'!A1, Sheet1!A:Z, a bare sheet name or bare cells.
std::optional<A1Range> parseRange(const QString& range) {
    QString sheet;
    QString cells;
    if (range.startsWith(u'\'')) {
        qsizetype i = 1;
        // A doubled quote adds one quote to the name and skips the second; a single one ends the
        // name and leaves i on it. In 'It''s'!A1 the loop stops at i = 6 with the sheet It's, and
        // the rest is "!A1".
        for (; i < range.size(); ++i) {
            if (range.at(i) != u'\'') {
                sheet += range.at(i);
            } else if (i + 1 < range.size() && range.at(i + 1) == u'\'') {
                sheet += u'\'';
                ++i;
            } else {
                break;
            }
        }
        // Without a closing quote, i runs to the end of the text. An empty quoted name is refused
        // too, because an empty sheet in an A1Range means the first sheet.
        if (i >= range.size() || sheet.isEmpty()) return std::nullopt;
        const QString rest = range.mid(i + 1);
        if (rest.isEmpty()) return A1Range{.sheet = sheet};
        if (!rest.startsWith(u'!')) return std::nullopt;
        cells = rest.mid(1);
    } else if (const qsizetype bang = range.indexOf(u'!'); bang >= 0) {
        sheet = range.left(bang);
        // This also refuses "!A1", whose name is empty.
        if (!mayStandUnquoted(sheet)) return std::nullopt;
        cells = range.mid(bang + 1);
    } else if (auto bare = parseCells(range)) {
        // Cells are tried before sheet names, so "B2" is a cell of the first sheet even when a
        // sheet has that name. The sheet is left empty to say so.
        return bare;
    } else {
        if (!mayStandUnquoted(range)) return std::nullopt;
        return A1Range{.sheet = range};
    }
    auto parsed = parseCells(cells);
    if (!parsed) return std::nullopt;
    parsed->sheet = sheet;
    return parsed;
}

// Null and the empty string both count as empty; 0 and false do not, so they survive the trimming
// in valuesGet.
bool isEmptyCell(const json& cell) {
    return cell.is_null() || (cell.is_string() && cell.get_ref<const std::string&>().empty());
}

QString cellAsText(const json& cell) {
    if (cell.is_string()) return text(cell.get<std::string>());
    if (cell.is_null()) return {};
    // Numbers and booleans become their JSON text, such as 12 or true. Strings are handled above
    // because dump would put quotes around them.
    return text(cell.dump());
}

json sheetProperties(const FakeSheetsApi::Sheet& sheet, int index) {
    // The id follows from the position: 0 for the first sheet, then 1001, 1002 and so on. Callers
    // must therefore pass the sheet's real index in its spreadsheet.
    json properties{{"sheetId", index == 0 ? 0 : 1000 + index}};
    if (sheet.title) properties["title"] = utf8(*sheet.title);
    properties["index"] = index;
    properties["sheetType"] = "GRID";
    // At least 1000 rows are reported, more when more are stored. The template argument is spelled
    // out because 1000 is an int and size() is a qsizetype.
    properties["gridProperties"] = {{"rowCount", std::max<qsizetype>(1000, sheet.rows.size())}, {"columnCount", 26}};
    return properties;
}

}  // namespace

FakeSheetsApi::FakeSheetsApi() {
    // Port 0 lets the system choose; listen returns the port it got, or 0 on failure.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0) qFatal("the fake Sheets API cannot listen on 127.0.0.1");
}

QUrl FakeSheetsApi::rootUrl() const {
    return QUrl(u"http://127.0.0.1:%1/"_s.arg(m_port));
}

// Adding an id that is already held replaces its spreadsheet.
void FakeSheetsApi::addSpreadsheet(const QString& id, Spreadsheet spreadsheet) {
    if (!m_spreadsheets.contains(id)) m_order.append(id);
    m_spreadsheets.insert(id, std::move(spreadsheet));
}

FakeSheetsApi::Sheet FakeSheetsApi::textSheet(const QString& title, const QList<QStringList>& rows) {
    Sheet sheet{title, {}};
    for (const QStringList& row : rows) {
        QList<Cell> cells;
        // Each cell becomes a JSON string, even when it looks like a number: "12" stays text.
        for (const QString& cell : row) cells.append(Cell(utf8(cell)));
        sheet.rows.append(cells);
    }
    return sheet;
}

// The result is a copy, so writes made by later requests do not show in it.
std::optional<FakeSheetsApi::Spreadsheet> FakeSheetsApi::spreadsheet(const QString& id) const {
    const auto it = m_spreadsheets.constFind(id);
    if (it == m_spreadsheets.cend()) return std::nullopt;
    return *it;
}

std::optional<QList<QStringList>> FakeSheetsApi::sheetText(const QString& id, const QString& sheetTitle) const {
    const auto found = spreadsheet(id);
    if (!found) return std::nullopt;
    for (const Sheet& sheet : found->sheets) {
        // The comparison is exact and minds case. A sheet without a title never matches, since an
        // empty optional differs from every string.
        if (sheet.title != sheetTitle) continue;
        QList<QStringList> rows;
        for (const QList<Cell>& row : sheet.rows) {
            QStringList cells;
            for (const Cell& cell : row) cells.append(cellAsText(cell));
            rows.append(cells);
        }
        return rows;
    }
    return std::nullopt;
}

bool FakeSheetsApi::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    Request recorded;
    // The method is an enum known to Qt's meta-object system, so the variant yields its key,
    // "Get", which becomes "GET" for the comparisons in serve.
    recorded.method = QVariant::fromValue(request.method()).toByteArray().toUpper();
    recorded.target = request.url().path(QUrl::FullyEncoded).toUtf8();
    if (request.url().hasQuery()) recorded.target += '?' + request.url().query(QUrl::FullyEncoded).toUtf8();
    recorded.authorization = header(request, "Authorization");
    recorded.contentType = header(request, "Content-Type");
    recorded.body = request.body();
    if (!recorded.body.isEmpty()) {
        // The last argument turns exceptions off: a malformed body gives a discarded value and
        // leaves json unset, while the raw bytes stay in body.
        json parsed = json::parse(recorded.body.cbegin(), recorded.body.cend(), nullptr, false);
        if (!parsed.is_discarded()) recorded.json = std::move(parsed);
    }
    requests.append(recorded);
    // Returning true claims the request, and with no responder made, the client is left waiting.
    if (stalls) return true;

    // A scripted reply bypasses serve, so the token is not checked and no spreadsheet is read or
    // changed.
    const Reply reply = scriptedReplies.isEmpty() ? serve(recorded) : scriptedReplies.takeFirst();
    // A responder cannot be copied and must outlive this call when the answer is delayed, so the
    // lambda shares ownership of it.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    auto answer = [responder, reply] {
        const bool isJson = reply.body.startsWith('{') || reply.body.startsWith('[');
        responder->write(reply.body, isJson ? "application/json; charset=UTF-8" : "text/html; charset=UTF-8",
                         QHttpServerResponder::StatusCode(reply.status));
    };
    if (replyDelay.count() > 0) {
        // The socket is the timer's context object: if it is destroyed before the delay ends, the
        // answer is dropped and never touches it.
        QTimer::singleShot(replyDelay, socket, answer);
    } else {
        answer();
    }
    return true;
}

// The server calls this when handleRequest returns false.
void FakeSheetsApi::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    const Reply page = notFoundPage();
    makeResponder(request, socket).write(page.body, "text/html", QHttpServerResponder::StatusCode(page.status));
}

FakeSheetsApi::Reply FakeSheetsApi::serve(const Request& request) {
    const QByteArray bearer = "Bearer ";
    const QString token = request.authorization.startsWith(bearer)
                              ? QString::fromUtf8(request.authorization.mid(bearer.size()))
                              : QString();
    // The token is checked before the path, so a request without one gets 401 even for an unknown
    // path. A blank token is refused even when acceptedTokens is empty.
    if (token.trimmed().isEmpty() || (!acceptedTokens.isEmpty() && !acceptedTokens.contains(token))) {
        return error(401,
                     u"Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie "
                     u"or other valid authentication credential. See "
                     u"https://developers.google.com/identity/sign-in/web/devconsole-project."_s,
                     "UNAUTHENTICATED");
    }

    const qsizetype q = request.target.indexOf('?');
    const QByteArray path = q < 0 ? request.target : request.target.left(q);
    const QByteArray query = q < 0 ? QByteArray() : request.target.mid(q + 1);
    // The leading slash is dropped so that "v4" is segment 0; "/v4/spreadsheets/abc/values/A1"
    // gives five segments. Splitting comes before decoding, so an encoded slash in a sheet name
    // does not add a segment.
    const QList<QByteArray> segments = path.mid(1).split('/');
    if (segments.size() < 2 || segments.at(0) != "v4" || segments.at(1) != "spreadsheets") return notFoundPage();

    if (segments.size() == 2) return request.method == "POST" ? create(request) : notFoundPage();
    const QByteArray& last = segments.at(2);
    // The verb is joined to the id in one segment, as in "abc:batchUpdate", so it must be
    // recognised and cut off before the segment is read as a plain id.
    if (segments.size() == 3 && last.endsWith(":batchUpdate")) {
        if (request.method != "POST") return notFoundPage();
        return batchUpdate(decoded(last.chopped(int(qstrlen(":batchUpdate")))), request);
    }
    const QString id = decoded(last);
    if (segments.size() == 3) return request.method == "GET" ? get(id) : notFoundPage();
    if (segments.size() == 5 && segments.at(3) == "values") {
        const QString range = decoded(segments.at(4));
        if (request.method == "GET") return valuesGet(id, range);
        if (request.method == "PUT") return valuesUpdate(id, range, query, request);
    }
    return notFoundPage();
}

// No value means the call may go on and the id is in the hash. The order of checks decides the
// answer: a spreadsheet that is neither accessible nor native gets 403, not 400.
std::optional<FakeSheetsApi::Reply> FakeSheetsApi::refusal(const QString& id) const {
    const auto it = m_spreadsheets.constFind(id);
    if (it == m_spreadsheets.cend()) return error(404, u"Requested entity was not found."_s, "NOT_FOUND");
    if (!it->accessible) return error(403, u"The caller does not have permission"_s, "PERMISSION_DENIED");
    if (!it->native) return error(400, u"This operation is not supported for this document"_s, "FAILED_PRECONDITION");
    return std::nullopt;
}

json FakeSheetsApi::spreadsheetJson(const QString& id) const {
    // The id must be held already. On a const hash, operator[] returns a copy, or a default
    // spreadsheet for an unknown id, and the reference keeps that copy alive.
    const Spreadsheet& spreadsheet = m_spreadsheets[id];
    json properties = json::object();
    if (spreadsheet.title) properties["title"] = utf8(*spreadsheet.title);
    properties["locale"] = "ja_JP";
    properties["timeZone"] = "Asia/Tokyo";
    json sheets = json::array();
    for (int i = 0; i < spreadsheet.sheets.size(); ++i) {
        sheets.push_back({{"properties", sheetProperties(spreadsheet.sheets.at(i), i)}});
    }
    return {{"spreadsheetId", utf8(id)},
            {"properties", properties},
            {"sheets", sheets},
            {"spreadsheetUrl", utf8(u"https://docs.google.com/spreadsheets/d/"_s + id + u"/edit"_s)}};
}

FakeSheetsApi::Reply FakeSheetsApi::get(const QString& id) {
    if (auto refused = refusal(id)) return *refused;
    return ok(spreadsheetJson(id));
}

FakeSheetsApi::Reply FakeSheetsApi::create(const Request& request) {
    if (!request.json || !request.json->is_object()) {
        return error(400, u"Invalid JSON payload received."_s, "INVALID_ARGUMENT");
    }
    const json& body = *request.json;
    Spreadsheet created;
    created.title = u"無題のスプレッドシート"_s;
    if (body.contains("properties") && body["properties"].contains("title")) {
        created.title = text(body["properties"]["title"].get<std::string>());
    }
    if (body.contains("sheets")) {
        for (const json& sheet : body["sheets"]) {
            Sheet added;
            if (sheet.contains("properties") && sheet["properties"].contains("title")) {
                added.title = text(sheet["properties"]["title"].get<std::string>());
            } else {
                // The number comes from the position, not from a count of untitled sheets: an
                // untitled sheet after a titled one is number 2.
                added.title = u"シート%1"_s.arg(created.sheets.size() + 1);
            }
            created.sheets.append(added);
        }
    }
    // A spreadsheet gets one sheet even when the request lists none or sends an empty array.
    if (created.sheets.isEmpty()) created.sheets.append(Sheet{u"シート1"_s, {}});
    // The number is taken before the id is appended to createdIds, so the first spreadsheet
    // created has 1 in its id.
    const QString id = u"1CreatedBySheetsFake%1_xYz-"_s.arg(createdIds.size() + 1);
    createdIds.append(id);
    addSpreadsheet(id, created);
    return ok(spreadsheetJson(id));
}

FakeSheetsApi::Reply FakeSheetsApi::batchUpdate(const QString& id, const Request& request) {
    if (auto refused = refusal(id)) return *refused;
    if (!request.json || !request.json->is_object() || !request.json->contains("requests")) {
        return error(400, u"Invalid JSON payload received."_s, "INVALID_ARGUMENT");
    }
    Spreadsheet& spreadsheet = m_spreadsheets[id];
    // Sheets are added to a copy that is stored only after the whole batch succeeds, so an error
    // in a later request leaves the spreadsheet as it was.
    QList<Sheet> sheets = spreadsheet.sheets;
    json replies = json::array();
    int index = 0;
    for (const json& each : (*request.json)["requests"]) {
        if (!each.contains("addSheet")) {
            return error(400, u"Invalid requests[%1]: only addSheet is served here"_s.arg(index), "INVALID_ARGUMENT");
        }
        const json& properties = each["addSheet"].value("properties", json::object());
        const QString title = properties.contains("title") ? text(properties["title"].get<std::string>())
                                                           : u"シート%1"_s.arg(sheets.size() + 1);
        // The copy includes sheets added earlier in this batch. Adding "Data" and then "data"
        // fails at requests[1], and neither is kept.
        for (const Sheet& existing : sheets) {
            if (existing.title && existing.title->compare(title, Qt::CaseInsensitive) == 0) {
                return error(400,
                             u"Invalid requests[%1].addSheet: A sheet with the name \"%2\" already exists. Please "
                             u"enter another name."_s.arg(index)
                                 .arg(title),
                             "INVALID_ARGUMENT");
            }
        }
        sheets.append(Sheet{title, {}});
        // The new sheet is already in the list, so its index is the size minus one: the second
        // sheet gets index 1 and id 1001.
        replies.push_back({{"addSheet", {{"properties", sheetProperties(sheets.last(), int(sheets.size() - 1))}}}});
        ++index;
    }
    spreadsheet.sheets = sheets;
    return ok({{"spreadsheetId", utf8(id)}, {"replies", replies}});
}

FakeSheetsApi::Reply FakeSheetsApi::valuesGet(const QString& id, const QString& range) {
    if (auto refused = refusal(id)) return *refused;
    const auto parsed = parseRange(range);
    const Spreadsheet& spreadsheet = m_spreadsheets[id];
    const Sheet* sheet = nullptr;
    if (parsed) {
        for (const Sheet& each : spreadsheet.sheets) {
            // An empty name selects the first sheet by address, not by title, since titles may be
            // missing or repeated.
            const bool named =
                parsed->sheet.isEmpty() ? &each == &spreadsheet.sheets.first() : each.title == parsed->sheet;
            if (named) {
                sheet = &each;
                break;
            }
        }
    }
    // Bad A1 text and an unknown sheet get the same answer. Past this point sheet is set, which
    // also means parsed holds a value.
    if (!sheet) return error(400, u"Unable to parse range: "_s + range, "INVALID_ARGUMENT");

    json values = json::array();
    // The stored size ends the loop for open ranges, and a first row beyond the data gives no rows
    // at all.
    for (qsizetype r = parsed->firstRow; r < sheet->rows.size() && r <= parsed->lastRow; ++r) {
        const QList<Cell>& row = sheet->rows.at(r);
        json cells = json::array();
        for (qsizetype c = parsed->firstColumn; c < row.size() && c <= parsed->lastColumn; ++c)
            cells.push_back(row.at(c));
        // Google leaves out empty cells at the end of a row and empty rows at the end.
        while (!cells.empty() && isEmptyCell(cells.back())) cells.erase(cells.end() - 1);
        // A row with nothing in the range is still added as an empty array, so rows below it keep
        // their place. Stored rows ["a", ""], [] and ["b"] read back as ["a"], [] and ["b"].
        values.push_back(std::move(cells));
    }
    while (!values.empty() && values.back().empty()) values.erase(values.end() - 1);
    json reply{{"range", utf8(range)}, {"majorDimension", "ROWS"}};
    // When nothing is left, the key is omitted, so a client must cope with a reply that has no
    // values.
    if (!values.empty()) reply["values"] = values;
    return ok(reply);
}

FakeSheetsApi::Reply FakeSheetsApi::valuesUpdate(const QString& id, const QString& range, const QByteArray& query,
                                                 const Request& request) {
    if (auto refused = refusal(id)) return *refused;
    QByteArray inputOption;
    // If the option is given twice, the last one wins.
    for (const QByteArray& pair : query.split('&')) {
        if (pair.startsWith("valueInputOption=")) inputOption = pair.mid(qstrlen("valueInputOption="));
    }
    if (inputOption.isEmpty()) {
        return error(400, u"'valueInputOption' is required but not specified"_s, "INVALID_ARGUMENT");
    }
    // Both options take the same path from here: cells are stored as the JSON values that were
    // sent.
    if (inputOption != "RAW" && inputOption != "USER_ENTERED") {
        return error(400, u"Invalid value at 'value_input_option'"_s, "INVALID_ARGUMENT");
    }
    if (!request.json || !request.json->is_object()) {
        return error(400, u"Invalid JSON payload received."_s, "INVALID_ARGUMENT");
    }
    const auto parsed = parseRange(range);
    Spreadsheet& spreadsheet = m_spreadsheets[id];
    Sheet* sheet = nullptr;
    if (parsed) {
        // The non-const loop detaches the list from any copy that spreadsheet() handed out, so the
        // write does not show there. The pointer stays valid because no sheet is added afterwards.
        for (Sheet& each : spreadsheet.sheets) {
            if (parsed->sheet.isEmpty() ? &each == &spreadsheet.sheets.first() : each.title == parsed->sheet) {
                sheet = &each;
                break;
            }
        }
    }
    if (!sheet) return error(400, u"Unable to parse range: "_s + range, "INVALID_ARGUMENT");

    // A body without values writes nothing and is answered with zero counts.
    const json values = request.json->value("values", json::array());
    int updatedRows = 0;
    int updatedColumns = 0;
    int updatedCells = 0;
    for (qsizetype r = 0; r < qsizetype(values.size()); ++r) {
        // Missing rows, and missing cells to the left, are filled in first. Writing "x" at C3 of
        // an empty sheet makes three rows, and the third holds "", "" and "x"; the filling is not
        // counted in updatedCells.
        const qsizetype row = parsed->firstRow + r;
        while (sheet->rows.size() <= row) sheet->rows.append(QList<Cell>());
        const json& cells = values[size_t(r)];
        for (qsizetype c = 0; c < qsizetype(cells.size()); ++c) {
            const qsizetype column = parsed->firstColumn + c;
            while (sheet->rows[row].size() <= column) sheet->rows[row].append(Cell(""));
            sheet->rows[row][column] = cells[size_t(c)];
            ++updatedCells;
        }
        // An empty row is not counted, and the column count is that of the widest row: ["a", "b"]
        // and ["c"] give 2 rows, 2 columns and 3 cells.
        if (!cells.empty()) ++updatedRows;
        updatedColumns = std::max(updatedColumns, int(cells.size()));
    }
    return ok({{"spreadsheetId", utf8(id)},
               {"updatedRange", utf8(range)},
               {"updatedRows", updatedRows},
               {"updatedColumns", updatedColumns},
               {"updatedCells", updatedCells}});
}
