/*
 * Reads and writes delimited text. Reading guesses the separator from the first line, then runs
 * libcsv, whose callbacks gather cells and rows in one shared Collected; problems are noted during
 * the run and thrown only after the parser is released. Writing produces comma-separated text with
 * quotes where needed and replaces the target file as a whole.
 */
#include "infrastructure/files/DelimitedText.h"

#include "infrastructure/files/ImportedFile.h"

#include <QSaveFile>
#include <QStringDecoder>

#include <csv.h>

using namespace Qt::StringLiterals;

namespace {

// libcsv's parser state while a field has begun; with `quoted` set the closing quote has not come yet.
constexpr int fieldBegun = 2;

// What the libcsv callbacks share, reached through their `void*` argument. `row` fills cell by
// cell and moves into `rows` at each row end.
struct Collected {
    QList<QStringList> rows;
    QStringList row;
    QStringDecoder decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    bool invalidText = false;
};

void onField(void* field, size_t length, void* data) {
    auto* collected = static_cast<Collected*>(data);
    const QByteArrayView bytes(static_cast<const char*>(field), qsizetype(length));
    QString text = collected->decoder.decode(bytes);
    if (collected->decoder.hasError()) {
        // Recorded and not thrown, because this function is called from inside the C library.
        // Resetting the decoder keeps one bad cell from affecting the next.
        collected->invalidText = true;
        collected->decoder.resetState();
    }
    collected->row.append(std::move(text));
}

void onRowEnd(int, void* data) {
    auto* collected = static_cast<Collected*>(data);
    collected->rows.append(std::move(collected->row));
    collected->row = QStringList();
}

// Only the blank: a tab may be the separator, and trimming is left to the import.
int isBlank(unsigned char c) {
    return c == ' ' ? 1 : 0;
}

}  // namespace

namespace delimitedText {

// Counts separators outside quotes. A tab wins ties, a semicolon must outnumber the commas, and a
// line with none of them gives a comma. "a;b;c,d" gives ";", while "\"a;b\",c" gives "," because
// the semicolon is quoted.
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
    if (tabs > 0 && tabs >= semicolons && tabs >= commas) return '\t';
    if (semicolons > commas) return ';';
    return ',';
}

QList<QStringList> parse(const QByteArray& bytes) {
    QByteArrayView text(bytes);
    // A byte order mark left in place would become part of the first cell and keep a quote there
    // from opening the field.
    if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);

    // The first line ends at the first line break outside quotes.
    qsizetype end = 0;
    bool inQuotes = false;
    while (end < text.size()) {
        const char c = text[end];
        if (c == '"') inQuotes = !inQuotes;
        if (!inQuotes && (c == '\n' || c == '\r')) break;
        ++end;
    }

    csv_parser parser;
    if (csv_init(&parser, CSV_APPEND_NULL) != 0) throw FileImportError(u"ファイルを読み込むメモリが足りません。"_s);
    csv_set_delim(&parser, static_cast<unsigned char>(guessSeparator(text.first(end))));
    csv_set_space_func(&parser, isBlank);
    Collected collected;
    const size_t parsed = csv_parse(&parser, text.data(), size_t(text.size()), onField, onRowEnd, &collected);
    // libcsv stops early on an error, so fewer bytes consumed than given means failure.
    const bool failed = parsed != size_t(text.size());
    // Must be read before csv_fini(), which ends the open field and resets this state.
    const bool unclosedQuote = parser.pstate == fieldBegun && parser.quoted;
    // Delivers the last cell and row when the text does not end with a line break.
    csv_fini(&parser, onField, onRowEnd, &collected);
    // The parser has no destructor, so its buffer is released before any of the throws below.
    csv_free(&parser);

    if (failed) throw FileImportError(u"ファイルを読み込むメモリが足りません。"_s);
    if (unclosedQuote)
        throw FileImportError(u"引用符（\"）が閉じられていない項目があります。ファイルの内容を確認してください。"_s);
    if (collected.invalidText)
        throw FileImportError(u"UTF-8 のテキストとして読めません。UTF-8 で保存し直してください。"_s);
    return std::move(collected.rows);
}

// Each row ends in CRLF. Quotes inside a field are doubled: a"b is written as "a""b". Fields with
// blanks at their edges are quoted as well, since parse() would otherwise drop those blanks.
QByteArray toCsv(const QList<QStringList>& rows) {
    QByteArray out;
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0) out.append(',');
            const QByteArray field = row[i].toUtf8();
            const bool needsQuotes = field.contains(',') || field.contains('"') || field.contains('\n') ||
                                     field.contains('\r') || field.startsWith(' ') || field.endsWith(' ') ||
                                     field.startsWith('\t') || field.endsWith('\t');
            if (!needsQuotes) {
                out.append(field);
                continue;
            }
            out.append('"');
            for (char c : field) {
                if (c == '"') out.append('"');
                out.append(c);
            }
            out.append('"');
        }
        out.append("\r\n");
    }
    return out;
}

// Returns the error text, or none on success. QSaveFile writes to a temporary file and replaces
// the target only on commit(), so a failed or short write leaves an existing file as it was.
std::optional<QString> writeCsvFile(const QString& path, const QList<QStringList>& rows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const QByteArray bytes = toCsv(rows);
    if (file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace delimitedText
