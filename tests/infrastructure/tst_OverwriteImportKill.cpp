/*
 * Kills a process that keeps replacing a word list and checks that the database it leaves holds
 * one whole generation, neither a mix nor a part. The program plays both roles: with --importer it
 * writes generations without end, and otherwise it runs the test, which starts its own executable
 * again as that importer. The two share only a database path and a marker file beside it, which
 * appears once generation 0 is stored. After the kill the test opens the database itself and
 * decodes the list.
 */
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "platform/SqliteKeyValueStore.h"
#include "support/TestAsync.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Each overwrite import writes the words of the next generation and removes those of the one before, as an
// import that replaces a sheet's words does.
constexpr int wordsPerGeneration = 2000;

// Ids read g<n>-<i>, so generation(3) starts with g3-0. The part before the hyphen tells which
// generation a word belongs to, and no two generations share an id.
DictionaryEntryList generation(int n) {
    DictionaryEntryList words;
    for (int i = 0; i < wordsPerGeneration; ++i) {
        words.append(DictionaryEntry({.id = u"g%1-%2"_s.arg(n).arg(i),
                                      .lang1 = u"鍋%1"_s.arg(i),
                                      .lang2 = u"锅%1"_s.arg(i),
                                      .memo = QString(40, u'm'),
                                      .sourceType = EntrySourceType::userSheet}));
    }
    return words;
}

QStringList ids(const DictionaryEntryList& words) {
    QStringList out;
    for (const DictionaryEntry& word : words) out.append(word.id());
    return out;
}

int runImporter(const QString& path) {
    // QCoreApplication keeps a reference to argc, so the int has to outlive it; this function
    // never returns to free it.
    QCoreApplication app(*new int(0), nullptr);
    SqliteKeyValueStore prefs(path);
    SharedPrefsUserDictionaryRepository store(prefs);
    testing::waitFor(store.upsertMany(generation(0)));
    // Created only after generation 0 is stored, so a kill after this point finds a list in the
    // database.
    QFile(path + u".ready"_s).open(QIODevice::WriteOnly);
    // The loop has no end of its own; the parent's SIGKILL stops it.
    for (int n = 1;; ++n) testing::waitFor(store.upsertManyAndDelete(generation(n), ids(generation(n - 1))));
}

}  // namespace

class TestOverwriteImportKill : public QObject {
    Q_OBJECT

private slots:
    void aKilledImportLeavesTheOldListOrTheNewOne() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        constexpr int trials = 30;
        for (int trial = 0; trial < trials; ++trial) {
            const QString path = dir.filePath(u"%1/preferences.sqlite"_s.arg(trial));
            QProcess importer;
            importer.start(QCoreApplication::applicationFilePath(), {u"--importer"_s, path});
            QVERIFY(importer.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path + u".ready"_s), 20000);
            // A wait of 0 to 399 ms lets the kills fall at different moments of the import.
            QTest::qSleep(int(QRandomGenerator::global()->bounded(400)));
            ::kill(pid_t(importer.processId()), SIGKILL);
            QVERIFY(importer.waitForFinished());

            SqliteKeyValueStore prefs(path);
            const std::optional<QString> stored = testing::waitFor(prefs.read(u"user_dictionary_v1"_s));
            QVERIFY(stored);
            const std::optional<DictionaryEntryList> words = entryListCodec::decode(*stored);
            QVERIFY(words);
            QSet<QString> generations;
            // Cuts g7-12 down to g7.
            for (const DictionaryEntry& word : *words) generations.insert(word.id().section(u'-', 0, 0));
            QVERIFY2(generations.size() == 1,
                     qPrintable(u"trial %1 left %2 generations"_s.arg(trial).arg(generations.size())));
            // A part of one generation would pass the check above; the count catches it.
            QCOMPARE(words->size(), wordsPerGeneration);
        }
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--importer") == 0) return runImporter(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestOverwriteImportKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OverwriteImportKill.moc"
