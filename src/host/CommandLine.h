#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do from the command line (or by the file manager through the desktop entry).
struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    // Absolute paths of the files to import, in the order given.
    QStringList files;
    // Why the command line is refused, in Japanese.
    QString problem;
};

// `arguments` as QCoreApplication::arguments() gives them: the program first, Qt's own options already taken out.
CommandLine parseCommandLine(const QStringList& arguments);

// Only whether help or the version is asked for, before there is an application (and so a display) at all.
CommandLine::Action earlyAction(const QStringList& arguments);

QString helpText(const QString& program);
QString versionText(const QString& version);
