#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reading CSV and TSV text: RFC 4180 quoting (separators, line breaks and doubled quotes inside quoted fields).
namespace delimitedText {

// Tab, semicolon or comma: the one the first line holds most of outside quotes; comma when it holds none.
char guessSeparator(QByteArrayView firstLine);

// The rows of UTF-8 text, with or without a byte order mark; the separator is guessed from the first line. Blank
// lines are left out. Throws FileImportError on text that is not UTF-8 or a quote that is never closed.
QList<QStringList> parse(const QByteArray& bytes);

// The rows as CSV text: comma separated, CRLF line ends, a field quoted when it holds a comma, a quote, a line
// break or blanks at either end.
QByteArray toCsv(const QList<QStringList>& rows);

// Writes the rows as UTF-8 CSV to `path` in one go (the old file stays until the new one is complete); gives the
// reason when that failed. Blocks on the disk: call it on a worker.
std::optional<QString> writeCsvFile(const QString& path, const QList<QStringList>& rows);

}  // namespace delimitedText
