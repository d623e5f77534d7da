#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One running Mivora per preferences file: a later start hands its files to the running one and ends. The
// running one listens on a local socket that only its own user can reach; a socket left behind by a crashed
// run answers nobody and is taken over.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Start { First, Forwarded, RunningButSilent };

    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // Forwarded when a running instance took `files` (and will raise its window); First when this process is the
    // one that runs, and then listens for later starts.
    Start start(const QStringList& files, int replyTimeoutMs = 5000);

    // The socket of the app run that keeps its preferences in `preferencesPath`.
    static QString serverNameFor(const QString& preferencesPath);

signals:
    void activationRequested(const QStringList& files);

private:
    void accept();

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};
