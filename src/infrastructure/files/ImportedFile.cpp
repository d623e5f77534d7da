#include "infrastructure/files/ImportedFile.h"

#include "infrastructure/files/AnkiPackage.h"
#include "infrastructure/files/DelimitedText.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace {

// Far beyond any word list; keeps a wrongly chosen file from filling the memory.
constexpr qint64 largestTextFile = qint64(256) << 20;

}  // namespace

namespace importedFile {

QList<ImportedSheet> read(const QString& path, const std::atomic<bool>* cancelled) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix == u"apkg"_s || suffix == u"colpkg"_s) return ankiPackage::read(path, info.fileName(), cancelled);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileImportError(u"ファイルを開けません: "_s + file.errorString());
    if (file.size() > largestTextFile) throw FileImportError(u"ファイルが大きすぎます（256 MB まで）。"_s);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileImportError(u"ファイルを読み込めません: "_s + file.errorString());
    return {ImportedSheet{.name = info.fileName(), .rows = delimitedText::parse(bytes)}};
}

QFuture<FileReading> readInBackground(const QString& path, std::shared_ptr<const std::atomic<bool>> cancelled) {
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
    return QtConcurrent::run(
        [=] { return fileImport::run(sourceUrl, mode, sessionId, existing, sheets, convertedAt, finishedAt); });
}

QString sourceUrl(const QString& path) {
    return u"file:"_s + QFileInfo(path).absoluteFilePath();
}

QStringList nameFilters() {
    return {u"単語ファイル (*.csv *.tsv *.txt *.apkg *.colpkg)"_s, u"CSV / TSV (*.csv *.tsv *.txt)"_s,
            u"Anki デッキ (*.apkg *.colpkg)"_s};
}

}  // namespace importedFile
