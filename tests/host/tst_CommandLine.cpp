/*
 * Checks how the program's arguments become an action and a list of files, and what the help and
 * version texts say. There are two passes to tell apart: earlyAction only looks for help or
 * version before an application object exists, and parseCommandLine later decides everything,
 * including whether to refuse. The data tables give the arguments without the program name, which
 * the tests put in front.
 */
#include "host/CommandLine.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// QTest keeps the values of a data table as QVariant, so the enum has to be known as a metatype
// before it can be a column.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parsesWhatTheUserOrTheFileManagerGives_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("files");
        // Relative names are resolved against the current folder, so the expected paths are built
        // at run time.
        const QString here = QDir::currentPath();
        QTest::newRow("no argument opens the window") << QStringList{} << CommandLine::Action::Run << QStringList{};
        QTest::newRow("a relative file is taken from the current folder")
            << QStringList{u"words.csv"_s} << CommandLine::Action::Run << QStringList{here + u"/words.csv"_s};
        QTest::newRow("several files keep their order")
            << QStringList{u"/data/b.apkg"_s, u"/data/a.tsv"_s} << CommandLine::Action::Run
            << QStringList{u"/data/b.apkg"_s, u"/data/a.tsv"_s};
        // The percent codes are UTF-8 bytes: the six of them decode to the two characters 単語.
        QTest::newRow("a file URL from the file manager becomes its path")
            << QStringList{u"file:///home/me/%E5%8D%98%E8%AA%9E.csv"_s} << CommandLine::Action::Run
            << QStringList{u"/home/me/単語.csv"_s};
        // Once help is asked for, the files named beside it are dropped from the result.
        QTest::newRow("help wins over files")
            << QStringList{u"a.csv"_s, u"--help"_s} << CommandLine::Action::ShowHelp << QStringList{};
        QTest::newRow("-h is help") << QStringList{u"-h"_s} << CommandLine::Action::ShowHelp << QStringList{};
        QTest::newRow("--version") << QStringList{u"--version"_s} << CommandLine::Action::ShowVersion << QStringList{};
        // A refusal hands over no files either, although a.csv would be valid by itself.
        QTest::newRow("an unknown option is refused")
            << QStringList{u"--import"_s, u"a.csv"_s} << CommandLine::Action::Refuse << QStringList{};
        // The "--" ends the options and is not itself a file. The name after it is resolved like
        // any other relative name.
        QTest::newRow("after -- a name that starts with a dash is a file")
            << QStringList{u"--"_s, u"-odd.csv"_s} << CommandLine::Action::Run << QStringList{here + u"/-odd.csv"_s};
    }
    void parsesWhatTheUserOrTheFileManagerGives() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, files);
        const CommandLine line = parseCommandLine(QStringList{u"mivora_cn_jp"_s} + arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.files, files);
        // A problem text is there exactly when the line is refused, and it must name the option at
        // fault.
        QCOMPARE(line.problem.isEmpty(), action != CommandLine::Action::Refuse);
        if (action == CommandLine::Action::Refuse) QVERIFY(line.problem.contains(u"--import"_s));
    }

    void helpAndVersionAreFoundBeforeThereIsAnApplication_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        // Qt takes its own options out of the arguments only when the application is built, so
        // this early pass has to step over "-platform offscreen" instead of refusing it.
        QTest::newRow("Qt's own options around --version")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"--version"_s} << CommandLine::Action::ShowVersion;
        QTest::newRow("-h") << QStringList{u"-h"_s} << CommandLine::Action::ShowHelp;
        // The early pass has to respect "--" as well, or a file named --help could not be opened.
        QTest::newRow("a file named --help after --") << QStringList{u"--"_s, u"--help"_s} << CommandLine::Action::Run;
        QTest::newRow("nothing asked") << QStringList{u"-platform"_s, u"xcb"_s} << CommandLine::Action::Run;
    }
    void helpAndVersionAreFoundBeforeThereIsAnApplication() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QCOMPARE(earlyAction(QStringList{u"mivora_cn_jp"_s} + arguments), action);
    }

    void helpNamesTheOptionsAndTheFilesTaken() {
        const QString help = helpText(u"mivora_cn_jp"_s);
        for (const QString& part : {u"--help"_s, u"--version"_s, u".apkg"_s, u".csv"_s, u"mivora_cn_jp"_s})
            QVERIFY2(help.contains(part), qPrintable(part));
        // The text brings its own line break, so it can be printed as it is.
        QCOMPARE(versionText(u"1.2.3"_s), u"Mivora 1.2.3\n"_s);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
