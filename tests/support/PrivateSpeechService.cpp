#include "support/PrivateSpeechService.h"

#include "support/TestAsync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Whether none of the group is left running. Its modules were the service's children; with this process as their
// subreaper they become ours once it is gone and are reaped here, rather than left as zombies where init does not
// reap. The service itself is left to QProcess.
bool reapGroup(qint64 group) {
    bool running = false;
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool number = false;
        const pid_t pid = pid_t(process.toLongLong(&number));
        if (!number || pid == pid_t(group)) continue;
        QFile stat(u"/proc/"_s + process + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields[2].toLongLong() != group) continue;
        if (fields[0] != "Z") {
            running = true;
        } else if (fields[1].toLongLong() == ::getpid()) {
            ::waitpid(pid, nullptr, WNOHANG);
        }
    }
    return !running;
}

}  // namespace

PrivateSpeechService::PrivateSpeechService()
    : m_hadAddress(qEnvironmentVariableIsSet("SPEECHD_ADDRESS")), m_previousAddress(qgetenv("SPEECHD_ADDRESS")) {}

PrivateSpeechService::~PrivateSpeechService() {
    stop();
    if (m_hadAddress) {
        qputenv("SPEECHD_ADDRESS", m_previousAddress);
    } else {
        qunsetenv("SPEECHD_ADDRESS");
    }
}

bool PrivateSpeechService::start() {
    const QString program = QStandardPaths::findExecutable(u"speech-dispatcher"_s);
    if (program.isEmpty()) {
        m_why = u"speech-dispatcher is not installed"_s;
        return false;
    }
    if (!m_dir.isValid()) {
        m_why = u"no temporary folder: "_s + m_dir.errorString();
        return false;
    }
    const QString socket = m_dir.filePath(u"speechd.sock"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_dir.path());
    environment.remove(u"SPEECHD_ADDRESS"_s);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // --timeout 0: it must not end itself once idle, which is where speech-dispatcher can hang with its socket open.
    m_process.start(program, {u"--run-single"_s, u"--timeout"_s, u"0"_s, u"--communication-method"_s, u"unix_socket"_s,
                              u"--socket-path"_s, socket, u"--log-dir"_s, m_dir.path(), u"--pid-file"_s,
                              m_dir.filePath(u"speechd.pid"_s)});
    if (!m_process.waitForStarted(5000)) {
        m_why = u"speech-dispatcher cannot be started: "_s + m_process.errorString();
        return false;
    }
    m_group = m_process.processId();
    const bool answering = testing::waitUntil(
        [&] {
            if (m_process.state() != QProcess::Running || !QFileInfo::exists(socket)) return false;
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(1000);
        },
        10000);
    if (!answering) {
        m_why = m_process.state() == QProcess::Running ? u"speech-dispatcher opened no socket"_s
                                                       : u"speech-dispatcher ended at once"_s;
        stop();
        return false;
    }
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));
    return true;
}

bool PrivateSpeechService::stop() {
    if (m_group == 0) return true;
    ::kill(pid_t(-m_group), SIGKILL);
    m_process.waitForFinished(5000);
    const bool gone = testing::waitUntil([&] { return reapGroup(m_group); }, 5000);
    reapGroup(m_group);
    m_group = 0;
    return gone;
}
