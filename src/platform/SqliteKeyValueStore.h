#pragma once

#include "platform/KeyValueStore.h"

#include <QFuture>
#include <QThread>

#include <functional>
#include <memory>

class SqliteConnection;

// Preferences in one SQLite file. A dedicated thread owns the connection and runs the requests in the order
// they were made, so the UI thread never waits on the disk; every write is one transaction, so a crash leaves
// the old or the new value.
class SqliteKeyValueStore final : public KeyValueStore {
public:
    explicit SqliteKeyValueStore(QString filePath);
    ~SqliteKeyValueStore() override;
    Q_DISABLE_COPY_MOVE(SqliteKeyValueStore)

    // preferences.sqlite in the platform's app-data folder.
    static QString defaultFilePath();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> writeAll(QList<KeyValueChange> changes) override;

private:
    template <typename T>
    QFuture<T> post(std::function<T(SqliteConnection&)> request);

    QThread m_thread;
    QObject* m_context = nullptr;  // lives on m_thread; requests are queued to it
    std::shared_ptr<SqliteConnection> m_connection;
};
