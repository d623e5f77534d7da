#pragma once

#include <QStringList>
#include <QTemporaryFile>

// While it lives, collects every Qt message and everything written to the standard output and error streams,
// so a test can check what the code under test printed. What it collected is passed on when the test fails.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    Q_DISABLE_COPY_MOVE(OutputCapture)

    // Messages and stream output so far.
    QString text();

private:
    QTemporaryFile m_file;
    int m_savedStdout = -1;
    int m_savedStderr = -1;
    QtMessageHandler m_previousHandler = nullptr;
};
