/*
 * Keeps string preferences in a single SQLite table and runs the database work on one worker
 * thread. Each public call wraps its work in a function and hands it to post(), which queues it to
 * an object living on that thread and returns a future that the calling coroutine awaits. The
 * worker's event loop takes requests one at a time, so the connection class needs no lock. The
 * database opens with the first request, and an error thrown there travels through the future to
 * the caller. Destruction queues the close behind pending requests, then waits for the thread.
 */
#include "platform/SqliteKeyValueStore.h"

#include "domain/AppException.h"

#include <QAtomicInt>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A word list of megabytes converts in tens of milliseconds on one core. Cut where no character is, the parts
// convert alike on their own.
QString fromUtf8InParallel(const QByteArray& bytes) {
    // Shorter input is converted directly. At exactly 4 MiB the tentative cuts fall at 1, 2 and 3
    // MiB, giving four pieces of 1 MiB.
    constexpr qsizetype partFrom = 4 * 1024 * 1024;
    constexpr int parts = 4;
    if (bytes.size() < partFrom) return QString::fromUtf8(bytes);
    std::vector<QByteArrayView> pieces;
    qsizetype from = 0;
    for (int i = 1; i < parts; ++i) {
        // Starting no earlier than the previous cut keeps piece lengths from going negative when
        // malformed input pushed that cut far ahead.
        qsizetype cut = std::max(from, bytes.size() * i / parts);
        // Not inside a character: a continuation byte is 10xxxxxx.
        while (cut < bytes.size() && (uchar(bytes[cut]) & 0xC0) == 0x80) ++cut;
        // The pieces are views into `bytes`, not copies, so the function must collect every
        // conversion before it returns.
        pieces.emplace_back(bytes.constData() + from, cut - from);
        from = cut;
    }
    pieces.emplace_back(bytes.constData() + from, bytes.size() - from);
    std::vector<QFuture<QString>> converting;
    for (size_t i = 1; i < pieces.size(); ++i)
        converting.push_back(QtConcurrent::run([piece = pieces[i]] { return QString::fromUtf8(piece); }));
    // The first piece is converted on this thread while the pool works on the others.
    const QString first = QString::fromUtf8(pieces.front());
    QString text;
    qsizetype size = first.size();
    std::vector<QString> rest;
    // Results are taken in piece order, whichever finishes first, so the text is joined in its
    // original order.
    for (QFuture<QString>& part : converting) {
        rest.push_back(part.takeResult());
        size += rest.back().size();
    }
    text.reserve(size);
    text += first;
    for (const QString& part : rest) text += part;
    return text;
}

}  // namespace

// Used only on the store's thread.
class SqliteConnection {
public:
    // Nothing is opened here: this runs on the creating thread, while Qt wants a connection used
    // on the thread that opened it.
    explicit SqliteConnection(QString filePath) : m_filePath(std::move(filePath)) {}

    ~SqliteConnection() { close(); }

    std::optional<QString> read(const QString& key) {
        // Must come before m_utf8 is looked at, because opening the database sets that flag.
        QSqlDatabase db = database();
        QSqlQuery query(db);
        // SQLite's own conversion of a text to UTF-16 takes longer than reading it; the stored bytes, converted
        // by Qt on several threads, arrive several times sooner. Only a file in UTF-8 holds them in that form.
        query.prepare(m_utf8 ? u"SELECT CAST(value AS BLOB) FROM prefs WHERE key = ?"_s
                             : u"SELECT value FROM prefs WHERE key = ?"_s);
        query.addBindValue(key);
        if (!query.exec()) fail(u"読み込めませんでした"_s, query.lastError());
        // A missing key gives none, which stays distinct from a stored empty string.
        if (!query.next()) return std::nullopt;
        const QVariant value = query.value(0);
        if (!m_utf8) return value.toString();
        return fromUtf8InParallel(value.toByteArray());
    }

    void write(const QString& key, const QString& value) {
        QSqlQuery query(database());
        // Qt binds a null QString as SQL NULL, which the NOT NULL column would reject; COALESCE
        // stores an empty text instead.
        query.prepare(
            u"INSERT INTO prefs(key, value) VALUES(?, COALESCE(?, '')) ON CONFLICT(key) DO UPDATE SET value = excluded.value"_s);
        query.addBindValue(key);
        query.addBindValue(value);
        if (!query.exec()) fail(u"保存できませんでした"_s, query.lastError());
    }

    // Removing a key that has no row succeeds without effect.
    void remove(const QString& key) {
        QSqlQuery query(database());
        query.prepare(u"DELETE FROM prefs WHERE key = ?"_s);
        query.addBindValue(key);
        if (!query.exec()) fail(u"削除できませんでした"_s, query.lastError());
    }

    // write() and remove() fetch the same named connection, so their statements join the
    // transaction begun here. With two changes where the second fails, the first is rolled back
    // too. For a repeated key the last change wins.
    void writeAll(const QList<KeyValueChange>& changes) {
        QSqlDatabase db = database();
        if (!db.transaction()) fail(u"保存できませんでした"_s, db.lastError());
        try {
            for (const KeyValueChange& change : changes) {
                if (change.value) {
                    write(change.key, *change.value);
                } else {
                    remove(change.key);
                }
            }
        } catch (...) {
            db.rollback();
            throw;
        }
        if (!db.commit()) {
            // Copied before the rollback, which may replace the connection's last error.
            const QSqlError error = db.lastError();
            db.rollback();
            fail(u"保存できませんでした"_s, error);
        }
    }

    void close() {
        // An empty name means nothing is open, so a second close, such as the destructor's after
        // an explicit one, does nothing.
        if (m_name.isEmpty()) return;
        {
            // The inner scope drops this handle before removeDatabase(), which expects no handle
            // to the connection to remain.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

private:
    // The message says what failed and what to do; SQLite's own English text is only the detail.
    [[noreturn]] static void fail(const QString& what, const QSqlError& error) {
        const QString advice = error.nativeErrorCode() == u"13"_s
                                   ? u"ディスクの空き容量が足りません。空きを作ってから、もう一度お試しください。"_s
                                   : u"アプリを再起動して、もう一度お試しください。"_s;
        throw StorageException(u"設定ファイルを%1。"_s.arg(what) + advice, error.text());
    }

    QSqlDatabase database() {
        if (!m_name.isEmpty()) return QSqlDatabase::database(m_name, false);
        // Qt's connection names are shared by the whole process, so the counter gives each opening
        // its own name.
        static QAtomicInt counter;
        const QString name = u"mivora-prefs-%1"_s.arg(counter.fetchAndAddRelaxed(1));
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(m_filePath);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            fail(u"開けませんでした"_s, error);
        }
        QSqlQuery query(db);
        for (const QString& statement :
             {u"PRAGMA journal_mode=WAL"_s, u"PRAGMA synchronous=FULL"_s,
              u"CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"_s}) {
            if (!query.exec(statement)) {
                const QSqlError error = query.lastError();
                // The query also holds on to the connection, so it is released before the name is
                // removed.
                query = QSqlQuery();
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                fail(u"開けませんでした"_s, error);
            }
        }
        // The file's text encoding is fixed when it is created; files made by SQLite's defaults are UTF-8.
        m_utf8 = query.exec(u"PRAGMA encoding"_s) && query.next() && query.value(0).toString() == u"UTF-8"_s;
        query.finish();
        // Set only once everything has succeeded; after a failed opening the name stays empty and
        // the next request tries again.
        m_name = name;
        return db;
    }

    QString m_filePath;
    QString m_name;
    bool m_utf8 = false;
};

SqliteKeyValueStore::SqliteKeyValueStore(QString filePath)
    : m_context(new QObject), m_connection(std::make_shared<SqliteConnection>(std::move(filePath))) {
    // The context object has no parent, since Qt refuses to move an object with a parent to
    // another thread. It is deleted when the thread finishes.
    m_thread.setObjectName(u"preferences"_s);
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    // Queued behind every request already made, so those still reach the disk.
    QMetaObject::invokeMethod(
        m_context,
        [connection = m_connection] {
            connection->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // The thread object is a member and must not be destroyed while running, so this blocks until
    // the queue is drained.
    m_thread.wait();
}

QString SqliteKeyValueStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/preferences.sqlite"_s;
}

// The queued function shares ownership of the promise and connection, keeping both alive until it
// has run.
template <typename T>
QFuture<T> SqliteKeyValueStore::post(std::function<T(SqliteConnection&)> request) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_context,
        [promise, request = std::move(request), connection = m_connection] {
            try {
                if constexpr (std::is_void_v<T>) {
                    request(*connection);
                } else {
                    promise->addResult(request(*connection));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            // Reached after a result and after an exception alike; without it the awaiting
            // coroutine would never resume.
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

QCoro::Task<std::optional<QString>> SqliteKeyValueStore::read(QString key) {
    auto reply = post<std::optional<QString>>([key](SqliteConnection& c) { return c.read(key); });
    // Awaiting the future rethrows what the worker caught, so a StorageException surfaces in the
    // caller.
    co_return co_await reply;
}

QCoro::Task<> SqliteKeyValueStore::write(QString key, QString value) {
    auto reply = post<void>([key, value](SqliteConnection& c) { c.write(key, value); });
    co_await reply;
}

QCoro::Task<> SqliteKeyValueStore::remove(QString key) {
    auto reply = post<void>([key](SqliteConnection& c) { c.remove(key); });
    co_await reply;
}

QCoro::Task<> SqliteKeyValueStore::writeAll(QList<KeyValueChange> changes) {
    auto reply = post<void>([changes = std::move(changes)](SqliteConnection& c) { c.writeAll(changes); });
    co_await reply;
}
