/*
 * Points the process's output descriptors at a temporary file and gathers Qt messages in a list,
 * then puts both back on destruction.
 */
#include "support/OutputCapture.h"

#include <QTest>

#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace {

// A Qt message handler is a plain function with no object to reach, so the list is shared by the
// process and emptied by each new capture.
QStringList& messages() {
    static QStringList collected;
    return collected;
}

void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    messages().append(message);
}

void flushStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

OutputCapture::OutputCapture() {
    messages().clear();
    m_previousHandler = qInstallMessageHandler(collect);
    if (!m_file.open()) qFatal("cannot open a file for captured output");
    // Pushes out text buffered earlier, which would otherwise land in the capture file.
    flushStreams();
    m_savedStdout = ::dup(STDOUT_FILENO);
    m_savedStderr = ::dup(STDERR_FILENO);
    ::dup2(int(m_file.handle()), STDOUT_FILENO);
    ::dup2(int(m_file.handle()), STDERR_FILENO);
}

OutputCapture::~OutputCapture() {
    // Read before the descriptors are restored, because text() flushes buffered output that still
    // belongs in the file.
    const QString collected = text();
    ::dup2(m_savedStdout, STDOUT_FILENO);
    ::dup2(m_savedStderr, STDERR_FILENO);
    ::close(m_savedStdout);
    ::close(m_savedStderr);
    qInstallMessageHandler(m_previousHandler);
    // Runs after the restore, so it reaches the real error stream.
    if (QTest::currentTestFailed()) std::fprintf(stderr, "captured output:\n%s\n", qPrintable(collected));
}

QString OutputCapture::text() {
    flushStreams();
    // A second handle leaves the write position of the redirected streams alone.
    QFile written(m_file.fileName());
    QString streams;
    if (written.open(QIODevice::ReadOnly)) streams = QString::fromUtf8(written.readAll());
    return messages().join(u'\n') + u'\n' + streams;
}
