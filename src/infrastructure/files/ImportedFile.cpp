/*
 * Reads a word file chosen by the user into sheets and runs that reading, and the import itself,
 * on worker threads. The suffix decides the path: Anki packages go to ankiPackage, anything else
 * is loaded whole under a size limit and parsed as delimited text, with HTML cells turned into
 * plain text and readings. Both paths first open the file through openRegularFile, which refuses
 * devices and pipes. Failures travel as exceptions up to readInBackground, which turns them into a
 * message in its result.
 */
#include "infrastructure/files/ImportedFile.h"

#include "infrastructure/files/AnkiPackage.h"
#include "infrastructure/files/DelimitedText.h"

#include <QFile>
#include <QFileInfo>

#include <QtConcurrent>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Far beyond any word list; keeps a wrongly chosen file from filling the memory.
constexpr qint64 largestTextFile = qint64(256) << 20;

FileImportError notARegularFile() {
    return FileImportError(u"通常のファイルではないため取り込めません（デバイスやパイプは選べません）。"_s);
}

FileImportError cannotOpen(const QString& reason) {
    return FileImportError(u"ファイルを開けません: "_s + reason);
}

}  // namespace

namespace importedFile {

// On Unix the descriptor is opened and checked first and only then given to QFile. O_NOCTTY keeps
// a terminal from becoming the process's controlling one, and the non-blocking flag is cleared
// again once the file is known to be regular.
std::unique_ptr<QFile> openRegularFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
#ifdef Q_OS_UNIX
    // Non-blocking, so that opening a pipe with no writer returns at once; the check is on what was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw cannotOpen(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw notARegularFile();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // QFile owns the descriptor only once this succeeds; on failure it has to be closed here or it
    // would leak.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw cannotOpen(file->errorString());
    }
#else
    if (!file->open(QIODevice::ReadOnly)) throw cannotOpen(file->errorString());
    if (!QFileInfo(path).isFile() || file->isSequential()) throw notARegularFile();
#endif
    return file;
}

QByteArray readRegularFile(const QString& path, qint64 largest) {
    const std::unique_ptr<QFile> file = openRegularFile(path);
    const auto tooLarge = [largest] {
        return FileImportError(u"ファイルが大きすぎます（%1 MB まで）。"_s.arg(largest >> 20));
    };
    // Refuses a file already too large before any memory is reserved for it; the loop below
    // repeats the check for one that grows.
    if (file->size() > largest) throw tooLarge();
    QByteArray bytes;
    bytes.reserve(qsizetype(std::max<qint64>(file->size(), 0)));
    QByteArray piece(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file->read(piece.data(), piece.size());
        if (n < 0) throw FileImportError(u"ファイルを読み込めません: "_s + file->errorString());
        if (n == 0) break;
        // Checked before appending, so the buffer does not exceed the limit; a file of exactly the
        // largest size passes.
        if (bytes.size() + n > largest) throw tooLarge();
        bytes.append(piece.constData(), qsizetype(n));
    }
    return bytes;
}

QList<ImportedSheet> read(const QString& path, const std::atomic<bool>* cancelled) {
    const QFileInfo info(path);
    // Lower case, so that "Deck.APKG" is read as a package too.
    const QString suffix = info.suffix().toLower();
    if (suffix == u"apkg"_s || suffix == u"colpkg"_s) {
        // A deck named after a device or a pipe would have the zip reader wait or read without end.
        openRegularFile(path);
        QList<ImportedSheet> sheets = ankiPackage::read(path, info.fileName(), cancelled);
        for (ImportedSheet& sheet : sheets) sheet.origin = ImportedSheet::Origin::deck;
        return sheets;
    }
    // The cancel flag is not consulted on this path; the size and row limits bound the work
    // instead.
    delimitedText::Table table = delimitedText::read(readRegularFile(path, largestTextFile));
    // Row 0 is the header the header lines made; the notes follow, with readings as a deck's fields give them.
    QList<QStringList> readings;
    if (table.html) {
        bool anyReading = false;
        // An empty entry for the header row, so that readings and rows share the same index.
        readings.append(QStringList());
        for (qsizetype r = 1; r < table.rows.size(); ++r) {
            QStringList rowReadings;
            // Each cell is replaced in place by its plain text, while its reading goes to the same
            // position in the readings.
            for (QString& cell : table.rows[r]) {
                ankiPackage::Field field = ankiPackage::plainField(cell);
                cell = std::move(field.text);
                anyReading = anyReading || !field.reading.isEmpty();
                rowReadings.append(std::move(field.reading));
            }
            readings.append(std::move(rowReadings));
        }
        // When no cell gave a reading the whole list is dropped, rather than kept as rows of empty
        // strings.
        if (!anyReading) readings.clear();
    }
    return {ImportedSheet{.name = info.fileName(),
                          .rows = std::move(table.rows),
                          .origin = ImportedSheet::Origin::file,
                          .headerFromFile = table.headerFromFile,
                          .metadataColumns = std::move(table.metadataColumns),
                          .tagsColumn = table.tagsColumn,
                          .readings = std::move(readings)}};
}

QFuture<FileReading> readInBackground(const QString& path, std::shared_ptr<const std::atomic<bool>> cancelled) {
    // The captured shared pointer keeps the cancel flag alive until the worker ends, even if the
    // caller has let go of it. Without a flag, read gets a null pointer.
    return QtConcurrent::run([path, cancelled] {
        try {
            return FileReading{.sheets = read(path, cancelled.get()), .problem = std::nullopt};
        } catch (const AppException& e) {
            return FileReading{.sheets = {}, .problem = e.message()};
        } catch (const std::exception& e) {
            return FileReading{.sheets = {}, .problem = QString::fromUtf8(e.what())};
        }
    });
}

QFuture<fileImport::Result> runInBackground(const QString& sourceUrl, ImportConflictMode mode, const QString& sessionId,
                                            const DictionaryEntryList& existing,
                                            const QList<fileImport::PlannedSheet>& sheets,
                                            const LocalDateTime& convertedAt, const LocalDateTime& finishedAt) {
    // Captures by value, because the referenced arguments may be gone before the worker runs.
    return QtConcurrent::run(
        [=] { return fileImport::run(sourceUrl, mode, sessionId, existing, sheets, convertedAt, finishedAt); });
}

// A relative path is resolved against the current directory, symlinks are kept and nothing is
// percent-encoded: "/data/words.csv" gives "file:/data/words.csv".
QString sourceUrl(const QString& path) {
    return u"file:"_s + QFileInfo(path).absoluteFilePath();
}

// A new package suffix must also be added to read, which would otherwise parse such a file as
// text.
QStringList nameFilters() {
    return {u"単語ファイル (*.csv *.tsv *.txt *.apkg *.colpkg)"_s, u"CSV / TSV (*.csv *.tsv *.txt)"_s,
            u"Anki デッキ (*.apkg *.colpkg)"_s};
}

}  // namespace importedFile
