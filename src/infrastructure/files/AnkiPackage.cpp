/*
 * Turns an Anki package into tables of plain text. The collection is picked from the zip, unpacked
 * under a size limit into a temporary folder, and opened there as a read-only SQLite database.
 * Note types supply the header rows, and the notes are sorted into one table per type with their
 * HTML reduced to text. Failures surface as FileImportError, and those met while reading the
 * database are all reported as "not a deck".
 */
#include "infrastructure/files/AnkiPackage.h"

#include <QAtomicInteger>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <zstd.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

FileImportError tooLarge() {
    return FileImportError(u"デッキが大きすぎて読み込めません（単語データ 1 GB まで）。"_s);
}

FileImportError notADeck() {
    return FileImportError(u"Anki のデッキとして読み取れません。.apkg または .colpkg のファイルを選んでください。"_s);
}

// The legacy "collection.anki2" beside a newer collection is only a stub telling old versions to update.
QString collectionEntry(const QStringList& names) {
    // The order is the preference: the first of these names found in the zip wins, and the empty
    // result below tells read() that there is no collection.
    for (const QString& name : {u"collection.anki21"_s, u"collection.anki21b"_s, u"collection.anki2"_s})
        if (names.contains(name)) return name;
    return {};
}

// The size in the zip's directory may lie, so the bytes written are counted as well.
void extract(QuaZip& zip, const QString& entry, const QString& target, qint64 largest) {
    if (!zip.setCurrentFile(entry)) throw notADeck();
    QuaZipFileInfo64 info;
    // Refuses an honestly declared oversize entry before anything is written.
    if (zip.getCurrentFileInfo(&info) && info.uncompressedSize > quint64(largest)) throw tooLarge();
    QuaZipFile in(&zip);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly)) throw notADeck();
    if (!out.open(QIODevice::WriteOnly)) throw FileImportError(u"一時フォルダに書き込めません: "_s + out.errorString());
    // Of the names collectionEntry() can return, only "collection.anki21b" ends in "b", and that
    // one is zstd-compressed.
    const bool compressed = entry.endsWith(u"b"_s);
    // Owned by a smart pointer so that the throws below release the decoder. It stays null for a
    // plain entry, which does not use it.
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(compressed ? ZSTD_createDStream() : nullptr,
                                                                      &ZSTD_freeDStream);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    QByteArray plain(qsizetype(ZSTD_DStreamOutSize()), Qt::Uninitialized);
    size_t lastResult = 0;
    qint64 written = 0;
    const auto put = [&](const char* bytes, qint64 n) {
        written += n;
        // Checked before the write, so the file on disk does not grow past the limit. For a
        // compressed entry this counts the unpacked bytes, not those in the zip.
        if (written > largest) throw tooLarge();
        if (out.write(bytes, n) != n) throw FileImportError(u"一時フォルダに書き込めません。"_s);
    };
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) throw notADeck();
        if (n == 0) break;
        if (!compressed) {
            put(buffer.constData(), n);
            continue;
        }
        ZSTD_inBuffer input{buffer.constData(), size_t(n), 0};
        // One block of input can unpack to more than one output buffer, so the decoder is called
        // until the input is used up, and each piece is written before the buffer is reused.
        while (input.pos < input.size) {
            ZSTD_outBuffer output{plain.data(), size_t(plain.size()), 0};
            // Zero means that a frame is complete and fully flushed; a positive value means that
            // more is expected. The last result is kept for the check after the loop.
            lastResult = ZSTD_decompressStream(stream.get(), &output, &input);
            if (ZSTD_isError(lastResult)) throw notADeck();
            put(plain.constData(), qint64(output.pos));
        }
    }
    // A frame cut short leaves the decoder waiting for more.
    if (compressed && lastResult != 0) throw notADeck();
    if (in.getZipError() != UNZ_OK) throw notADeck();
}

struct NoteType {
    QString name;
    QStringList fields;
};

// Maps note type ids to names and field names from either of two layouts: separate "notetypes" and
// "fields" tables where both exist, else the JSON text in the "models" column of "col".
QHash<qint64, NoteType> noteTypes(QSqlDatabase& db) {
    QHash<qint64, NoteType> types;
    const QStringList tables = db.tables();
    if (tables.contains(u"notetypes"_s) && tables.contains(u"fields"_s)) {
        QSqlQuery names(db);
        if (!names.exec(u"SELECT id, name FROM notetypes"_s)) throw notADeck();
        while (names.next()) types[names.value(0).toLongLong()].name = names.value(1).toString();
        QSqlQuery fields(db);
        // Sorting by `ord` makes the appended names line up with the order of the values in a
        // note.
        if (!fields.exec(u"SELECT ntid, name FROM fields ORDER BY ntid, ord"_s)) throw notADeck();
        while (fields.next()) types[fields.value(0).toLongLong()].fields.append(fields.value(1).toString());
        return types;
    }
    QSqlQuery col(db);
    if (!col.exec(u"SELECT models FROM col"_s) || !col.next()) throw notADeck();
    // Text that does not parse gives an empty object and so no types; the notes are still read,
    // under empty headers.
    const QJsonObject models = QJsonDocument::fromJson(col.value(0).toByteArray()).object();
    for (auto it = models.begin(); it != models.end(); ++it) {
        const QJsonObject model = it.value().toObject();
        NoteType type{.name = model.value(u"name").toString(), .fields = {}};
        // The map sorts fields by position, whatever their order in the JSON: "Back" with ord 1
        // listed before "Front" with ord 0 still gives Front, Back. When two share a position, the
        // first is kept.
        std::map<int, QString> byOrd;
        const QJsonArray flds = model.value(u"flds").toArray();
        for (qsizetype i = 0; i < flds.size(); ++i) {
            const QJsonObject field = flds[i].toObject();
            // A field without a usable `ord` takes its index in the array instead.
            byOrd.emplace(field.value(u"ord").toInt(int(i)), field.value(u"name").toString());
        }
        for (auto& [ord, name] : byOrd) type.fields.append(name);
        types.insert(it.key().toLongLong(), std::move(type));
    }
    return types;
}

QList<ImportedSheet> readCollection(const QString& file, const QString& fileName) {
    static QAtomicInteger<quint64> counter;
    // Qt keeps connections in one process-wide table by name, and adding a name again replaces the
    // earlier connection. The atomic counter gives each call its own name, even across threads.
    const QString connection = u"ankiPackage-"_s + QString::number(counter.fetchAndAddRelaxed(1));
    QList<ImportedSheet> sheets;
    bool opened = false;
    {
        // The handle and its queries live in this inner block because they must be gone before
        // removeDatabase() is called below.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(file);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        opened = db.open() && db.tables().contains(u"notes"_s);
        if (opened) {
            try {
                const QHash<qint64, NoteType> types = noteTypes(db);
                // Holds positions in `sheets` and not pointers, since appending to the list may
                // move its elements.
                QHash<qint64, qsizetype> sheetOf;
                QList<qint64> order;
                QSqlQuery notes(db);
                notes.setForwardOnly(true);
                if (!notes.exec(u"SELECT mid, flds FROM notes ORDER BY id"_s)) throw notADeck();
                while (notes.next()) {
                    const qint64 mid = notes.value(0).toLongLong();
                    auto found = sheetOf.constFind(mid);
                    if (found == sheetOf.cend()) {
                        // An id with no known type gives an empty name and an empty header; the
                        // notes are kept.
                        const NoteType type = types.value(mid);
                        found = sheetOf.insert(mid, sheets.size());
                        order.append(mid);
                        sheets.append(ImportedSheet{.name = type.name, .rows = {type.fields}});
                    }
                    // A note's values are stored as one text separated by the character 0x1f.
                    // Empty values stay as empty cells, so the columns keep their places.
                    QStringList cells = notes.value(1).toString().split(QChar(0x1f));
                    for (QString& cell : cells) cell = ankiPackage::plainField(cell);
                    sheets[*found].rows.append(std::move(cells));
                }
            } catch (...) {
                // The exception becomes a flag, so that the connection can be removed before
                // notADeck() is thrown. Clearing the sheets drops the rows already read.
                db.close();
                sheets.clear();
                opened = false;
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!opened) throw notADeck();
    // Named only now because the form depends on the final count. For the file "words", one type
    // gives "words"; two may give "words / Basic" and "words / ?", the latter for a type without a
    // name.
    for (ImportedSheet& sheet : sheets)
        sheet.name = sheets.size() == 1 ? fileName : fileName + u" / "_s + (sheet.name.isEmpty() ? u"?"_s : sheet.name);
    return sheets;
}

}  // namespace

namespace ankiPackage {

QString plainField(const QString& html) {
    static const QRegularExpression sound(u"\\[sound:[^\\]]*\\]"_s);
    static const QRegularExpression lineBreak(u"<br\\s*/?>|</(div|p|li)>"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    static const QRegularExpression entity(u"&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"_s);
    // Without any of these characters there is no tag, entity or sound reference to convert, so
    // only trimming remains.
    if (!html.contains(u'<') && !html.contains(u'&') && !html.contains(u'[')) return html.trimmed();
    QString text = html;
    text.remove(sound);
    // Must come before the tags are removed, or "<br>" would vanish and join two lines. Entities
    // are decoded after the tags, so "&lt;b&gt;" ends as the visible text "<b>".
    text.replace(lineBreak, u"\n"_s);
    text.remove(tag);
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    // A single pass copies the text between entities and does not decode its own output:
    // "&amp;lt;" becomes "&lt;", not "<".
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out.append(QStringView(text).mid(last, match.capturedStart() - last));
        last = match.capturedEnd();
        const QString name = match.captured(1);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Both "&#65;" and "&#x41;" give "A". A number that is zero, a surrogate, too large or
            // unparsable adds nothing, and since `last` has moved past it, the reference
            // disappears.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = code;
                out.append(QString::fromUcs4(&c, 1));
            }
            continue;
        }
        static const QHash<QString, QString> named{{u"nbsp"_s, u" "_s}, {u"amp"_s, u"&"_s},   {u"lt"_s, u"<"_s},
                                                   {u"gt"_s, u">"_s},   {u"quot"_s, u"\""_s}, {u"apos"_s, u"'"_s},
                                                   {u"ensp"_s, u" "_s}, {u"emsp"_s, u" "_s}};
        // Names are matched in any case, so "&AMP;" works too. An unknown one such as "&copy;"
        // stays as written.
        out.append(named.value(name.toLower(), match.captured(0)));
    }
    out.append(QStringView(text).mid(last));
    return out.trimmed();
}

QList<ImportedSheet> read(const QString& path, const QString& fileName, qint64 largestCollection) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) throw notADeck();
    const QString entry = collectionEntry(zip.getFileNameList());
    if (entry.isEmpty()) throw notADeck();
    // Deletes itself and its contents when this function ends, also when a later step throws.
    QTemporaryDir folder;
    if (!folder.isValid()) throw FileImportError(u"一時フォルダを作れません: "_s + folder.errorString());
    const QString collection = folder.filePath(u"collection.sqlite"_s);
    extract(zip, entry, collection, largestCollection);
    zip.close();
    // The database is closed by the time this returns, before the folder's destructor deletes the
    // file.
    return readCollection(collection, fileName);
}

}  // namespace ankiPackage
