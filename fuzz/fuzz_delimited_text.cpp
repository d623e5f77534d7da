// The CSV/TSV reader: any bytes give a table or a FileImportError, nothing else; a table written out as the CSV
// export writes it reads back as the same rows.
#include "FuzzInput.h"
#include "infrastructure/files/DelimitedText.h"
#include "infrastructure/files/ImportedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's length, so that a read past its end is seen.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    delimitedText::Table table;
    try {
        table = delimitedText::read(bytes);
    } catch (const FileImportError&) {
        return 0;
    }
    for (const QStringList& row : std::as_const(table.rows)) {
        if (row.isEmpty()) fuzzing::fail("a row without a field");
        if (row.size() > delimitedText::largestColumnCount) fuzzing::fail("a row beyond the column limit");
    }
    for (int column : std::as_const(table.metadataColumns)) {
        if (table.rows.isEmpty() || column < 0 || column >= table.rows.first().size())
            fuzzing::fail("a metadata column outside the header");
    }

    const QByteArray exported = "\xEF\xBB\xBF" + delimitedText::toCsv(table.rows);
    QList<QStringList> reread;
    try {
        reread = delimitedText::parse(exported);
    } catch (const FileImportError&) {
        fuzzing::fail("an exported table is refused");
    }
    if (reread != table.rows) fuzzing::fail("an exported table reads back as other rows");
    return 0;
}
