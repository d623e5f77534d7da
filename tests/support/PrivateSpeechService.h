#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A speech-dispatcher of the test's own, for tests against the real engine. Its socket, logs, pid file and
// runtime folder live in a temporary folder, and SPEECHD_ADDRESS points there while it runs, so the user's
// shared service is neither started nor reached. The service and its output modules run in a process group of
// their own, which stop() kills as a whole: speech-dispatcher can hang on its way out while closing a module,
// and a module can outlive its service.
class PrivateSpeechService {
public:
    PrivateSpeechService();
    ~PrivateSpeechService();
    Q_DISABLE_COPY_MOVE(PrivateSpeechService)

    // Whether the service is up and answering on its socket; otherwise why() says what went wrong.
    bool start();
    QString why() const { return m_why; }

    // Kills the service with its modules; returns whether none of them is left.
    bool stop();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    qint64 m_group = 0;
    QString m_why;
    bool m_hadAddress = false;
    QByteArray m_previousAddress;
};
