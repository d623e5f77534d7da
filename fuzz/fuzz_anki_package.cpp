// The Anki package reader. The first byte picks what the rest is: a whole package, a collection (zipped here as
// "collection.anki21"), a collection zipped zstd-compressed as "collection.anki21b", or one note field. Whatever
// it is, the reader gives tables or a FileImportError, and its temporary folder is gone afterwards.
#include "FuzzInput.h"
#include "infrastructure/files/AnkiPackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <zstd.h>

using namespace Qt::StringLiterals;

namespace {

// Feeds fuzzed bytes to the Anki reader at four depths, chosen by the first byte modulo 4, so a
// first byte of 6 gives case 2. Cases 1 and 2 wrap the rest in a well-formed zip, which lets
// changed bytes reach the collection code without having to form an archive themselves. The three
// package cases end in checkPackage, the last goes straight to checkField. All inputs of a process
// share one work folder, so the old package is removed before each input and the temporary folder
// must be empty again after it.
bool writeZip(const QString& path, const QString& entry, const QByteArray& bytes) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry))) return false;
    if (file.write(bytes) != bytes.size()) return false;
    file.close();
    zip.close();
    // Closing the archive writes its central directory, so a failure there shows only now.
    return zip.getZipError() == 0;
}

// The buffer starts at zstd's worst-case size for this input, so compression cannot run out of
// room, and is then cut to the length really written.
QByteArray zstdCompressed(const QByteArray& plain) {
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(plain.size()))), Qt::Uninitialized);
    const size_t n = ZSTD_compress(out.data(), size_t(out.size()), plain.constData(), size_t(plain.size()), 1);
    if (ZSTD_isError(n)) fuzzing::fail("zstd could not compress");
    out.resize(qsizetype(n));
    return out;
}

void checkField(const QString& html) {
    const ankiPackage::Field field = ankiPackage::plainField(html);
    if (field.text != field.text.trimmed()) fuzzing::fail("a field's text keeps white space at its ends");
    // Two line breaks in a row, one empty line, are allowed; a third is not.
    if (field.text.contains(u"\n\n\n"_s)) fuzzing::fail("a field's text keeps more than one empty line");
    // Text without anything to decode reads as itself.
    static const QString markup = u"<&[{"_s;
    // Text that still holds one of these characters is left out, because a second reading could
    // rightly decode it again.
    if (std::none_of(field.text.cbegin(), field.text.cend(), [](QChar c) { return markup.contains(c); }) &&
        ankiPackage::plainField(field.text).text != field.text)
        fuzzing::fail("clean text changes when it is read again");
}

void checkPackage(const QString& package, const QString& temp) {
    try {
        const QList<ImportedSheet> sheets = ankiPackage::read(
            package, u"deck.apkg"_s, nullptr,
            {.largestCollection = 8 << 20, .sqliteTime = std::chrono::milliseconds(2000), .largestValue = 1 << 20});
        QSet<QString> names;
        for (const ImportedSheet& sheet : sheets) {
            if (sheet.rows.isEmpty()) fuzzing::fail("a table without its header row");
            // Readings may be missing altogether, but if there are some, each row needs one, the
            // header row included; categories have no such exception.
            if (!sheet.readings.isEmpty() && sheet.readings.size() != sheet.rows.size())
                fuzzing::fail("readings do not line up with the rows");
            if (sheet.rowCategories.size() != sheet.rows.size())
                fuzzing::fail("categories do not line up with the rows");
            names.insert(sheet.name);
        }
        if (names.size() != sheets.size()) fuzzing::fail("two tables of one name");
    } catch (const FileImportError&) {
    }
    // Reached after a refusal as well as after a success. Hidden entries count too, so a leftover
    // dot file is found.
    if (!QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        fuzzing::fail("the temporary folder was left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static QTemporaryDir work;
    // Runs once, before the first read, because Qt takes its temporary path from TMPDIR on Unix.
    // The package lies beside this folder, not in it, and so never counts as a leftover.
    static const QString temp = [] {
        const QString path = work.filePath(u"tmp"_s);
        QDir().mkpath(path);
        qputenv("TMPDIR", path.toLocal8Bit());
        return path;
    }();
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString package = work.filePath(u"deck.apkg"_s);
    QFile::remove(package);
    switch (data[0] % 4) {
        case 0: {
            QFile file(package);
            if (!file.open(QIODevice::WriteOnly) || file.write(rest) != rest.size())
                fuzzing::fail("cannot write the input");
            // Buffered bytes must be on disk before the reader opens the package by its path.
            file.close();
            checkPackage(package, temp);
            break;
        }
        case 1:
            if (!writeZip(package, u"collection.anki21"_s, rest)) fuzzing::fail("cannot zip the input");
            checkPackage(package, temp);
            break;
        case 2:
            if (!writeZip(package, u"collection.anki21b"_s, zstdCompressed(rest)))
                fuzzing::fail("cannot zip the input");
            checkPackage(package, temp);
            break;
        default:
            checkField(QString::fromUtf8(rest));
            break;
    }
    return 0;
}
