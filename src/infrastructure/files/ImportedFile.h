#pragma once

#include "domain/AppException.h"

#include <QList>
#include <QString>
#include <QStringList>

// One table read from a file, shaped like a sheet: position 0 is the header row, every later row one candidate word.
struct ImportedSheet {
    QString name;
    QList<QStringList> rows;
};

// A file that cannot be imported; the message says why in words the user understands.
class FileImportError : public AppException {
public:
    using AppException::AppException;
};

namespace importedFile {

// The tables of a CSV, TSV or text file, or of an Anki package (.apkg, .colpkg), chosen by the file's suffix.
// A delimited file gives one table named after the file; a deck gives one per note type that has notes. Throws
// FileImportError. Blocks on the disk: call it on a worker.
QList<ImportedSheet> read(const QString& path);

// "file:" followed by the absolute path: where the words of a file come from.
QString sourceUrl(const QString& path);

// The suffixes the file chooser offers.
QStringList nameFilters();

}  // namespace importedFile
