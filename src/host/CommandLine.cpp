/*
 * Interprets the program's arguments and builds the help and version texts. Both parsers skip the
 * program name and stop looking for options at "--", so a file whose name begins with a dash can
 * follow it. The first argument that asks for help or the version, or is refused, decides the full
 * parse and discards files gathered before it.
 */
#include "host/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool isHelp(const QString& argument) {
    return argument == u"-h"_s || argument == u"--help"_s;
}

bool isVersion(const QString& argument) {
    return argument == u"-v"_s || argument == u"--version"_s;
}

}  // namespace

// Passes over unknown options without refusing them: "--bad --help" gives ShowHelp here but Refuse
// in parseCommandLine.
CommandLine::Action earlyAction(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--"_s) break;
        if (isHelp(arguments[i])) return CommandLine::Action::ShowHelp;
        if (isVersion(arguments[i])) return CommandLine::Action::ShowVersion;
    }
    return CommandLine::Action::Run;
}

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && isHelp(argument)) return CommandLine{CommandLine::Action::ShowHelp, {}, {}};
        if (!optionsEnded && isVersion(argument)) return CommandLine{CommandLine::Action::ShowVersion, {}, {}};
        // A lone "-" is not an option and is taken as a file name.
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            return CommandLine{CommandLine::Action::Refuse,
                               {},
                               u"不明なオプションです: "_s + argument + u"\n使い方は --help で表示します。"_s};
        }
        // A file manager may hand over a URL instead of a path.
        QString path = argument;
        if (path.startsWith(u"file://"_s)) path = QUrl(path).toLocalFile();
        // Made absolute so the path still holds for a process with another working folder. The
        // file need not exist.
        line.files.append(QFileInfo(QDir::current(), path).absoluteFilePath());
    }
    return line;
}

QString helpText(const QString& program) {
    return u"使い方: "_s + program +
           u" [オプション] [ファイル…]\n"
           "\n"
           "中国語と日本語の単語帳 Mivora を開きます。\n"
           "CSV・TSV ファイルや Anki のデッキ（.csv, .tsv, .apkg, "
           ".colpkg）を指定すると、その単語の取り込みを始めます。\n"
           "Mivora がすでに開いているときは、そのウィンドウを前面に出し、ファイルの取り込みもそちらで行います。\n"
           "\n"
           "オプション:\n"
           "  -h, --help     この説明を表示して終了します\n"
           "  -v, --version  バージョンを表示して終了します\n"_s;
}

QString versionText(const QString& version) {
    return u"Mivora "_s + version + u'\n';
}
