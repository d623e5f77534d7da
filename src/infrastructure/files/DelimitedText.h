#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reading CSV and TSV text: RFC 4180 quoting (separators, line breaks and doubled quotes inside quoted fields).
namespace delimitedText {

// What one file may make; beyond these the file is refused rather than freezing the column dialog or the saves.
inline constexpr int largestColumnCount = 100;
inline constexpr qsizetype largestCellBytes = 64 * 1024;
inline constexpr qsizetype largestRowCount = 1'000'000;

// A delimited file's rows and what its header lines (Anki's "Notes in Plain Text" export) said about them.
struct Table {
    QList<QStringList> rows;
    // The fields are HTML ("#html:true").
    bool html = false;
    // The first row is the file's own; false when it was made from the header lines, so every file row is data.
    bool headerFromFile = true;
    // Tags, deck, note type and guid columns: never a word's term.
    QList<int> metadataColumns;
    // The tags column ("#tags column:N"): a note's tags in one cell, separated by spaces.
    std::optional<int> tagsColumn;

    friend bool operator==(const Table&, const Table&) = default;
};

// Tab, semicolon or comma: the one the first line holds most of outside quotes; comma when it holds none.
char guessSeparator(QByteArrayView firstLine);

// The rows of a file's bytes. The encoding: a UTF-8 or UTF-16 byte order mark decides; else UTF-8 when it is
// valid, else CP932 when that decodes without error; only the file's first U+FEFF is a byte order mark. Leading
// "#key:value" lines as Anki writes them set the separator, the HTML flag and the tags, deck, note type and guid
// columns and never become rows; otherwise the separator is guessed from the first line. Blank lines are left out.
// Throws FileImportError on undecodable text, a quote that is never closed, and files beyond the limits above.
Table read(const QByteArray& bytes);

// read(bytes).rows.
QList<QStringList> parse(const QByteArray& bytes);

// The rows as CSV text: comma separated, CRLF line ends, a field quoted when it holds a separator, a quote, a line
// break, blanks at either end, or begins with "#" or U+FEFF; a row of one empty field stays a row.
QByteArray toCsv(const QList<QStringList>& rows);

// Writes the rows as CSV to `path` in one go (the old file stays until the new one is complete), as UTF-8 with a
// byte order mark so that Excel reads it as such; gives the reason when that failed. Blocks on the disk.
std::optional<QString> writeCsvFile(const QString& path, const QList<QStringList>& rows);

}  // namespace delimitedText
