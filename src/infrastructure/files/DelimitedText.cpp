/*
 * Turns the raw bytes of a delimited text file into rows of strings, and rows back into CSV.
 * Reading runs in a fixed order: the bytes become UTF-8, the leading header lines are taken off,
 * the separator comes from them or is guessed, and libcsv parses the rest through two callbacks
 * that share one Collected. The stages pass views into the UTF-8 buffer, so read keeps that buffer
 * until the end. A problem met in a callback is stored and thrown only after the parser is freed.
 * The writer quotes the fields that the reader would otherwise misread.
 */
#include "infrastructure/files/DelimitedText.h"

#include "infrastructure/files/ImportedFile.h"

#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

#include <csv.h>

using namespace Qt::StringLiterals;

namespace {

// libcsv's parser state while a field has begun; with `quoted` set the closing quote has not come yet.
constexpr int fieldBegun = 2;
// Fed in pieces, so that a field or a row past a limit is refused before it has filled the memory.
constexpr qsizetype parsedPiece = 64 * 1024;

// Digits are grouped the English way whatever the user's locale, so 1000000 shows as "1,000,000".
QString number(qsizetype n) {
    return QLocale(QLocale::English).toString(qlonglong(n));
}

// What the libcsv callbacks share: the fields of the current row gather in row, which moves to the
// end of rows when the row ends. Once problem is set both callbacks do nothing more, so the first
// problem is the one reported.
struct Collected {
    QList<QStringList> rows;
    QStringList row;
    std::optional<QString> problem;
};

// libcsv calls this once a field is complete. The row number in a message counts the rows gathered
// so far, so header lines and blank lines are not part of it.
void onField(void* field, size_t length, void* data) {
    auto* collected = static_cast<Collected*>(data);
    // A callback cannot stop libcsv, so the rest of the current piece still arrives here and is
    // ignored.
    if (collected->problem) return;
    const qsizetype rowNumber = collected->rows.size() + 1;
    if (qsizetype(length) > delimitedText::largestCellBytes) {
        collected->problem = u"%1 行目の %2 列目が長すぎます（1 項目 64 KiB まで）。"_s.arg(number(rowNumber))
                                 .arg(collected->row.size() + 1);
        return;
    }
    // With 100 fields already in the row this is the 101st, the first one refused.
    if (collected->row.size() >= delimitedText::largestColumnCount) {
        collected->problem = u"%1 行目の列が多すぎます（%2 列まで、%3 列目があります）。"_s.arg(number(rowNumber))
                                 .arg(delimitedText::largestColumnCount)
                                 .arg(collected->row.size() + 1);
        return;
    }
    // The text was checked as UTF-8 as a whole; a U+FEFF at the start of a field is the field's own.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    collected->row.append(decoder.decode(QByteArrayView(static_cast<const char*>(field), qsizetype(length))));
}

void onRowEnd(int, void* data) {
    auto* collected = static_cast<Collected*>(data);
    if (collected->problem) return;
    if (collected->rows.size() >= delimitedText::largestRowCount) {
        collected->problem =
            u"行が多すぎます（%1 行まで、%2 行目があります）。"_s.arg(number(delimitedText::largestRowCount))
                .arg(number(collected->rows.size() + 1));
        return;
    }
    // The moved-from row gets a fresh list, so the next field starts at the first column again.
    collected->rows.append(std::move(collected->row));
    collected->row = QStringList();
}

// Only the blank: a tab may be the separator, and trimming is left to the import.
int isBlank(unsigned char c) {
    // libcsv drops these characters around unquoted fields and before an opening quote.
    return c == ' ' ? 1 : 0;
}

int isNothing(unsigned char) {
    return 0;
}

FileImportError undecodable() {
    return FileImportError(
        u"文字コードを判別できません（UTF-8、UTF-16、Shift_JIS (CP932) を試しました）。UTF-8 で保存し直してください。"_s);
}

// The text as UTF-8 without a byte order mark; UTF-8 input is passed through unchanged.
QByteArray utf8Text(const QByteArray& bytes) {
    const QByteArrayView view(bytes);
    // The bytes after the mark must still be valid UTF-8; a marked file is not tried as CP932.
    if (view.startsWith("\xEF\xBB\xBF")) {
        if (!view.sliced(3).isValidUtf8()) throw undecodable();
        return bytes.sliced(3);
    }
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(view.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(view.sliced(2));
        // The size includes the two bytes of the mark, so an odd size means half a code unit at
        // the end.
        if (decoder.hasError() || view.size() % 2 != 0) throw undecodable();
        return text.toUtf8();
    }
    // Tested before CP932, because Japanese text in UTF-8 can often be decoded as CP932 too, into
    // the wrong characters.
    if (view.isValidUtf8()) return bytes;
    // Japanese Excel's "CSV (コンマ区切り)"; windows-31j is CP932 with its NEC and IBM extensions.
    QStringDecoder cp932("windows-31j", QStringDecoder::Flag::Stateless);
    // Qt may lack this codec, depending on how it was built; the bytes then count as undecodable.
    if (cp932.isValid()) {
        const QString text = cp932.decode(view);
        if (!cp932.hasError()) return text.toUtf8();
    }
    throw undecodable();
}

// What Anki's header lines say; each is "#" + key + ":" + value on a line of its own at the top of the file.
struct HeaderLines {
    qsizetype length = 0;  // bytes up to the first row
    std::optional<char> separator;
    bool html = false;
    QList<QByteArray> columnNames;
    QList<std::pair<int, QString>> metadata;  // zero-based column, its name
    std::optional<int> tagsColumn;
};

// Accepts the name in any letter case or the character itself. Anything else gives nothing, which
// leaves the separator to be guessed.
std::optional<char> separatorNamed(QByteArrayView value) {
    const QByteArray name = value.toByteArray().toLower();
    if (name == "tab" || name == "\t") return '\t';
    if (name == "comma" || name == ",") return ',';
    if (name == "semicolon" || name == ";") return ';';
    if (name == "space" || name == " ") return ' ';
    if (name == "pipe" || name == "|") return '|';
    if (name == "colon" || name == ":") return ':';
    return std::nullopt;
}

// Takes lines from the top and stops at the first one that is not a known header line, so length
// ends up as the exact number of bytes to skip before the rows.
HeaderLines readHeaderLines(QByteArrayView text) {
    HeaderLines header;
    QByteArrayView rest = text;
    while (rest.startsWith('#')) {
        qsizetype end = rest.indexOf('\n');
        const qsizetype next = end < 0 ? rest.size() : end + 1;
        QByteArrayView line = rest.first(end < 0 ? rest.size() : end);
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) break;
        // The line starts with "#", so the colon is at index 1 or later. For "#separator:tab" it
        // is at 10, and the 9 bytes from index 1 are "separator".
        const QByteArray key = line.sliced(1, colon - 1).trimmed().toByteArray().toLower();
        const QByteArrayView value = line.sliced(colon + 1);
        const QByteArray trimmed = value.trimmed().toByteArray();
        bool known = true;
        // Turns the one-based number of a header line into a zero-based column and records its
        // name: "#tags column:3" gives 2. A value that is no number or outside 1 to 100 records
        // nothing, yet the line still counts as a header line.
        const auto column = [&](const QString& name) -> std::optional<int> {
            bool ok = false;
            const int n = trimmed.toInt(&ok);
            if (!ok || n < 1 || n > delimitedText::largestColumnCount) return std::nullopt;
            header.metadata.append({n - 1, name});
            return n - 1;
        };
        if (key == "separator") {
            // A single character is taken untrimmed, since trimming would empty a value that is
            // itself a tab or a space.
            header.separator = separatorNamed(value.size() == 1 ? value : QByteArrayView(trimmed));
        } else if (key == "html") {
            header.html = trimmed.toLower() == "true";
        } else if (key == "tags column") {
            header.tagsColumn = column(u"タグ"_s);
        } else if (key == "deck column") {
            column(u"デッキ"_s);
        } else if (key == "notetype column") {
            column(u"ノートタイプ"_s);
        } else if (key == "guid column") {
            column(u"GUID"_s);
        } else if (key == "columns") {
            // Split by the separator known so far, or by tabs, so a separator line counts here
            // only when it comes earlier. The value is not trimmed: an empty first name before a
            // tab must keep its place or the later names would shift.
            header.columnNames = value.toByteArray().split(header.separator.value_or('\t'));
        } else if (key != "notetype" && key != "deck" && key != "tags" && key != "if matches" && key != "match scope") {
            known = false;
        }
        // An unknown key makes this line data, along with everything after it, even if more "#"
        // lines follow.
        if (!known) break;
        header.length += next;
        rest = rest.sliced(next);
    }
    return header;
}

// The first line ends at the first line break outside quotes.
QByteArrayView firstLine(QByteArrayView text) {
    qsizetype end = 0;
    bool inQuotes = false;
    while (end < text.size()) {
        const char c = text[end];
        // A doubled quote flips the state twice and so leaves it as it was.
        if (c == '"') inQuotes = !inQuotes;
        if (!inQuotes && (c == '\n' || c == '\r')) break;
        ++end;
    }
    return text.first(end);
}

// Feeds libcsv piece by piece and gives the gathered rows, or throws once the parser has been
// freed.
QList<QStringList> parseRows(QByteArrayView text, char separator) {
    csv_parser parser;
    if (csv_init(&parser, CSV_APPEND_NULL) != 0) throw FileImportError(u"ファイルを読み込むメモリが足りません。"_s);
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    csv_set_space_func(&parser, separator == ' ' ? isNothing : isBlank);
    Collected collected;
    bool failed = false;
    for (qsizetype at = 0; at < text.size() && !collected.problem && !failed; at += parsedPiece) {
        const QByteArrayView piece = text.sliced(at, std::min(parsedPiece, text.size() - at));
        // A count below the piece's size means libcsv stopped on an error; without its strict mode
        // that is a size or memory failure, not bad quoting.
        failed = csv_parse(&parser, piece.data(), size_t(piece.size()), onField, onRowEnd, &collected) !=
                 size_t(piece.size());
        // onField sees only finished fields, so one still growing across pieces is measured here.
        // It can reach about 128 KiB, the limit plus one piece, before it is refused.
        if (parser.entry_pos > size_t(delimitedText::largestCellBytes) && !collected.problem) {
            collected.problem =
                u"%1 行目の %2 列目が長すぎます（1 項目 64 KiB まで）。"_s.arg(number(collected.rows.size() + 1))
                    .arg(collected.row.size() + 1);
        }
    }
    // Must be read before csv_fini, which ends the open field and resets the parser's state.
    const bool unclosedQuote = !collected.problem && parser.pstate == fieldBegun && parser.quoted;
    // Hands over the last field and row when the text does not end in a line break; the callbacks
    // may still report a problem here.
    if (!collected.problem && !failed) csv_fini(&parser, onField, onRowEnd, &collected);
    csv_free(&parser);

    if (collected.problem) throw FileImportError(*collected.problem);
    if (failed) throw FileImportError(u"ファイルを読み込むメモリが足りません。"_s);
    if (unclosedQuote)
        throw FileImportError(u"引用符（\"）が閉じられていない項目があります。ファイルの内容を確認してください。"_s);
    return std::move(collected.rows);
}

}  // namespace

namespace delimitedText {

char guessSeparator(QByteArrayView firstLine) {
    int tabs = 0;
    int semicolons = 0;
    int commas = 0;
    bool inQuotes = false;
    for (char c : firstLine) {
        if (c == '"') inQuotes = !inQuotes;
        if (inQuotes) continue;
        if (c == '\t') ++tabs;
        if (c == ';') ++semicolons;
        if (c == ',') ++commas;
    }
    // A tab wins every tie and a comma wins over an equal number of semicolons: "a;b,c" gives a
    // comma, "a;b;c,d" a semicolon.
    if (tabs > 0 && tabs >= semicolons && tabs >= commas) return '\t';
    if (semicolons > commas) return ';';
    return ',';
}

Table read(const QByteArray& bytes) {
    const QByteArray utf8 = utf8Text(bytes);
    const QByteArrayView text(utf8);
    const HeaderLines header = readHeaderLines(text);
    const QByteArrayView body = text.sliced(header.length);
    // Guessed from the first line after the header lines, whose own punctuation would distort the
    // count.
    const char separator = header.separator.value_or(guessSeparator(firstLine(body)));

    Table table;
    table.rows = parseRows(body, separator);
    table.html = header.html;
    if (header.length == 0) return table;

    // Anki's export has no header row: the header lines name the columns they know, the others are numbered.
    table.headerFromFile = false;
    // The widest of the named columns, the rows and the metadata columns. With two names, rows of
    // three fields and "#tags column:5" the width is 5: two own names, "フィールド 3", "フィールド 4" and
    // "タグ".
    qsizetype width = header.columnNames.size();
    for (const QStringList& row : std::as_const(table.rows)) width = std::max(width, row.size());
    for (const auto& [column, name] : header.metadata) width = std::max(width, qsizetype(column) + 1);
    width = std::min(width, qsizetype(largestColumnCount));
    if (width == 0) return table;
    QStringList names;
    for (qsizetype i = 0; i < width; ++i) {
        const QString own =
            i < header.columnNames.size() ? QString::fromUtf8(header.columnNames[i]).trimmed() : QString();
        names.append(own.isEmpty() ? u"フィールド %1"_s.arg(i + 1) : own);
    }
    // These names replace those from "#columns:". When two lines name the same column the later
    // name stays, and the column is listed once.
    for (const auto& [column, name] : header.metadata) {
        if (column >= width) continue;
        names[column] = name;
        if (!table.metadataColumns.contains(column)) table.metadataColumns.append(column);
    }
    std::sort(table.metadataColumns.begin(), table.metadataColumns.end());
    if (header.tagsColumn && *header.tagsColumn < width) table.tagsColumn = header.tagsColumn;
    table.rows.prepend(names);
    return table;
}

QList<QStringList> parse(const QByteArray& bytes) {
    return read(bytes).rows;
}

QByteArray toCsv(const QList<QStringList>& rows) {
    QByteArray out;
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0) out.append(',');
            const QByteArray field = row[i].toUtf8();
            // Tabs and semicolons are quoted so that they do not sway guessSeparator on the first
            // line, a leading "#" so that it is not taken for a header line, and a lone empty
            // field because libcsv skips a blank line.
            const bool needsQuotes = field.contains(',') || field.contains('"') || field.contains('\n') ||
                                     field.contains('\r') || field.contains('\t') || field.contains(';') ||
                                     field.startsWith(' ') || field.endsWith(' ') || field.startsWith('#') ||
                                     field.startsWith("\xEF\xBB\xBF") || (row.size() == 1 && field.isEmpty());
            if (!needsQuotes) {
                out.append(field);
                continue;
            }
            out.append('"');
            for (char c : field) {
                // A quote inside a field is written twice: a"b becomes "a""b".
                if (c == '"') out.append('"');
                out.append(c);
            }
            out.append('"');
        }
        out.append("\r\n");
    }
    return out;
}

std::optional<QString> writeCsvFile(const QString& path, const QList<QStringList>& rows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const QByteArray bytes = "\xEF\xBB\xBF" + toCsv(rows);
    // QSaveFile writes to a temporary file and replaces the target only in commit; after a short
    // write commit is skipped and the target stays untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace delimitedText
