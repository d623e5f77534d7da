#pragma once

#include "application/FileImport.h"
#include "domain/AppException.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class QFile;

// A file that cannot be imported; the message says why in words the user understands.
class FileImportError : public AppException {
public:
    using AppException::AppException;
};

namespace importedFile {

// The tables of a CSV, TSV or text file, or of an Anki package (.apkg, .colpkg), chosen by the file's suffix.
// A delimited file gives one table named after the file; a deck gives one per note type that has notes. Throws
// FileImportError. Blocks on the disk: call it on a worker. Setting `cancelled` ends the read of a deck soon.
QList<ImportedSheet> read(const QString& path, const std::atomic<bool>* cancelled = nullptr);

// What reading a file on a worker gave: its tables, or why it could not be read.
struct FileReading {
    QList<ImportedSheet> sheets;
    std::optional<QString> problem;
};

// read() on a worker, so the screen stays responsive while a large file is parsed.
QFuture<FileReading> readInBackground(const QString& path, std::shared_ptr<const std::atomic<bool>> cancelled = {});

// fileImport::run on a worker over copies of its inputs.
QFuture<fileImport::Result> runInBackground(const QString& sourceUrl, ImportConflictMode mode, const QString& sessionId,
                                            const DictionaryEntryList& existing,
                                            const QList<fileImport::PlannedSheet>& sheets,
                                            const LocalDateTime& convertedAt, const LocalDateTime& finishedAt);

// Opens `path` for reading only when it is a regular file, checked on the opened file, so that a device, a pipe or
// a symlink to one is refused and a pipe is never waited on. Throws FileImportError.
std::unique_ptr<QFile> openRegularFile(const QString& path);

// The bytes of the regular file `path`, counted while reading, so that a file growing meanwhile stops at `largest`
// bytes too. Throws FileImportError.
QByteArray readRegularFile(const QString& path, qint64 largest);

// "file:" followed by the absolute path: where the words of a file come from.
QString sourceUrl(const QString& path);

// The suffixes the file chooser offers.
QStringList nameFilters();

}  // namespace importedFile
