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

using namespace Qt::StringLiterals;

// Used only on the store's thread.
class SqliteConnection {
public:
    explicit SqliteConnection(QString filePath) : m_filePath(std::move(filePath)) {}

    ~SqliteConnection() { close(); }

    std::optional<QString> read(const QString& key) {
        QSqlQuery query(database());
        query.prepare(u"SELECT value FROM prefs WHERE key = ?"_s);
        query.addBindValue(key);
        if (!query.exec()) fail(u"読み込めませんでした"_s, query.lastError());
        if (!query.next()) return std::nullopt;
        return query.value(0).toString();
    }

    void write(const QString& key, const QString& value) {
        QSqlQuery query(database());
        query.prepare(
            u"INSERT INTO prefs(key, value) VALUES(?, COALESCE(?, '')) ON CONFLICT(key) DO UPDATE SET value = excluded.value"_s);
        query.addBindValue(key);
        query.addBindValue(value);
        if (!query.exec()) fail(u"保存できませんでした"_s, query.lastError());
    }

    void remove(const QString& key) {
        QSqlQuery query(database());
        query.prepare(u"DELETE FROM prefs WHERE key = ?"_s);
        query.addBindValue(key);
        if (!query.exec()) fail(u"削除できませんでした"_s, query.lastError());
    }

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
            const QSqlError error = db.lastError();
            db.rollback();
            fail(u"保存できませんでした"_s, error);
        }
    }

    void close() {
        if (m_name.isEmpty()) return;
        {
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
                query = QSqlQuery();
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                fail(u"開けませんでした"_s, error);
            }
        }
        m_name = name;
        return db;
    }

    QString m_filePath;
    QString m_name;
};

SqliteKeyValueStore::SqliteKeyValueStore(QString filePath)
    : m_context(new QObject), m_connection(std::make_shared<SqliteConnection>(std::move(filePath))) {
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
    m_thread.wait();
}

QString SqliteKeyValueStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/preferences.sqlite"_s;
}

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
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

QCoro::Task<std::optional<QString>> SqliteKeyValueStore::read(QString key) {
    auto reply = post<std::optional<QString>>([key](SqliteConnection& c) { return c.read(key); });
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
