/*
 * Makes the bytes of small Anki collections for tests, and the zip and zstd wrappings around them.
 * The collection builders hand a fill function to collection(), which runs it in one transaction
 * on a temporary SQLite file and reads that file back. Failures there and in compression abort the
 * process through qFatal, since a test cannot go on without its fixture; writeZip() instead
 * reports failure by its return value.
 */
#include "support/AnkiFixture.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <zstd.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

void exec(QSqlQuery& query, const QString& statement) {
    if (!query.exec(statement)) qFatal("%s", qPrintable(statement));
}

// Builds a SQLite file with `fill` and gives its bytes.
QByteArray collection(const std::function<void(QSqlDatabase&)>& fill) {
    // Qt keeps connections by name for the whole process, so each call needs a name of its own:
    // ankiFixture-0, ankiFixture-1 and so on.
    static QAtomicInteger<int> counter;
    const QString connection = u"ankiFixture-"_s + QString::number(counter.fetchAndAddRelaxed(1));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"collection.sqlite"_s);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(path);
        if (!db.open()) qFatal("cannot create the collection");
        db.transaction();
        fill(db);
        db.commit();
        db.close();
    }
    // Qt wants no QSqlDatabase or query on a connection when it is removed. That is why db lives
    // in the inner scope and each fill function keeps its query local.
    QSqlDatabase::removeDatabase(connection);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the collection");
    return file.readAll();
}

// The notes get the ids 1, 2, 3… in list order and share one guid. Values are bound by position,
// so the three calls must follow the order of the question marks.
void insertNotes(QSqlDatabase& db, const QList<ankiFixture::Note>& notes) {
    QSqlQuery query(db);
    query.prepare(u"INSERT INTO notes (id, guid, mid, flds) VALUES (?, 'g', ?, ?)"_s);
    qint64 id = 1;
    for (const ankiFixture::Note& note : notes) {
        query.addBindValue(id++);
        query.addBindValue(note.noteType);
        // All fields of a note share one column, separated by the character 0x1f: two fields "a"
        // and "b" are stored as a, 0x1f, b.
        query.addBindValue(note.fields.join(QChar(0x1f)));
        if (!query.exec()) qFatal("cannot write a note");
    }
}

}  // namespace

namespace ankiFixture {

QByteArray legacyCollection(const QList<Note>& notes) {
    return collection([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        exec(query,
             u"CREATE TABLE col (id integer primary key, models text not null, decks text not null default '{}')"_s);
        exec(
            query,
            u"CREATE TABLE notes (id integer primary key, guid text, mid integer, flds text, tags text not null default '')"_s);
        query.prepare(u"INSERT INTO col (id, models) VALUES (1, ?)"_s);
        query.addBindValue(
            uR"({"1001": {"name": "Basic", "flds": [{"name": "Back", "ord": 1}, {"name": "Front", "ord": 0}]},
                 "1002": {"name": "中国語", "flds": [{"name": "日本語", "ord": 0}, {"name": "中国語", "ord": 1},
                                                    {"name": "メモ", "ord": 2}]},
                 "1003": {"name": "Unused", "flds": [{"name": "Text", "ord": 0}]}})"_s);
        if (!query.exec()) qFatal("cannot write col");
        insertNotes(db, notes);
    });
}

QByteArray newerCollection() {
    return collection([](QSqlDatabase& db) {
        QSqlQuery query(db);
        exec(query,
             u"CREATE TABLE col (id integer primary key, models text not null, decks text not null default '{}')"_s);
        exec(query, u"INSERT INTO col (id, models) VALUES (1, '')"_s);
        exec(query, u"CREATE TABLE notetypes (id integer primary key, name text)"_s);
        exec(query, u"CREATE TABLE fields (ntid integer, ord integer, name text)"_s);
        exec(
            query,
            u"CREATE TABLE notes (id integer primary key, guid text, mid integer, flds text, tags text not null default '')"_s);
        exec(query, u"INSERT INTO notetypes VALUES (7, 'Basic')"_s);
        // The row with ord 1 goes in first, so a reader that takes row order for field order gets
        // the two names swapped.
        exec(query, u"INSERT INTO fields VALUES (7, 1, 'ターゲット言語'), (7, 0, 'ソース言語')"_s);
        insertNotes(db, {{7, {u"学生"_s, u"学生&nbsp;xuésheng"_s}}});
    });
}

// The statements run in the given order inside the open transaction, so one that SQLite refuses
// there, such as VACUUM, aborts the test.
QByteArray collectionFrom(const QStringList& statements) {
    return collection([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        for (const QString& statement : statements) exec(query, statement);
    });
}

bool writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return false;
    for (const auto& [name, bytes] : entries) {
        QuaZipFile file(&zip);
        // A zip is written one entry at a time, so each file has to be closed before the next one
        // opens.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) return false;
        if (file.write(bytes) != bytes.size()) return false;
        file.close();
    }
    // Closing writes the zip's central directory, so the error code is read only afterwards.
    zip.close();
    return zip.getZipError() == 0;
}

QByteArray zstdCompressed(const QByteArray& plain) {
    // ZSTD_compressBound gives the worst-case size, so compression cannot run out of room; the
    // buffer is cut to the n bytes really written below.
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(plain.size()))), Qt::Uninitialized);
    const size_t n = ZSTD_compress(out.data(), size_t(out.size()), plain.constData(), size_t(plain.size()), 3);
    if (ZSTD_isError(n)) qFatal("zstd failed");
    out.resize(qsizetype(n));
    return out;
}

}  // namespace ankiFixture
