/*
 * Tests the key-value store through its asynchronous requests, each run to its end with waitFor().
 * Most tests write with one store, let it go out of scope and open a second one on the same path,
 * so that the answer comes from the file and not from memory. Others use Qt SQL directly to
 * prepare a file the store must cope with, or put a folder in the file's place. For the crash test
 * the program starts itself again as a writer process and kills it, which is why it has its own
 * main().
 */
#include "domain/AppException.h"
#include "platform/SqliteKeyValueStore.h"
#include "support/TestAsync.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The text a writer child stores as its n-th value: long enough that a torn write would show.
QString generation(int n) {
    // The letter and the number both come from n, so a value can be checked against itself:
    // generation(27) is 200,000 times "b" followed by "27". A mixture of two generations would not
    // match.
    return QString(200'000, QChar(u'a' + n % 26)) + QString::number(n);
}

// Runs in the child process and does not return; the loop ends when the parent kills it. Each
// write is awaited before the next, so at most one is under way at that moment.
int runWriter(const QString& path) {
    // QCoreApplication keeps a reference to argc, so the number has to live as long as the
    // application does.
    QCoreApplication app(*new int(0), nullptr);
    SqliteKeyValueStore store(path);
    for (int n = 0;; ++n) {
        testing::waitFor(store.write(u"k"_s, generation(n)));
        // The marker file is created once the first write has completed, so a parent that sees it
        // knows that a whole value is already stored.
        if (n == 0) {
            QFile ready(path + u".ready"_s);
            ready.open(QIODevice::WriteOnly);
        }
    }
}

}  // namespace

class TestSqliteKeyValueStore : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        // The folder is shared by the whole run, so each test function, and each row of a
        // data-driven one, gets a path of its own. The tag is hashed because it is free text,
        // while the path needs something short without special characters.
        const QString row =
            QTest::currentDataTag() ? u"-"_s + QString::number(qHash(QByteArray(QTest::currentDataTag()))) : QString();
        m_path = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + row + u"/preferences.sqlite"_s);
    }

    void readsBackWhatWasWrittenAcrossRuns() {
        {
            SqliteKeyValueStore store(m_path);
            QCOMPARE(testing::waitFor(store.read(u"missing"_s)), std::nullopt);
            testing::waitFor(store.write(u"k"_s, u"炊飯器 — 电锅\n\"quoted\""_s));
            // QString() is a null string, which Qt SQL would bind as NULL. It must nevertheless
            // come back as a stored value, unlike the key "missing" above.
            testing::waitFor(store.write(u"empty"_s, QString()));
        }
        SqliteKeyValueStore reopened(m_path);
        QCOMPARE(testing::waitFor(reopened.read(u"k"_s)), std::optional(u"炊飯器 — 电锅\n\"quoted\""_s));
        // An empty string is a value, not an absence.
        QCOMPARE(testing::waitFor(reopened.read(u"empty"_s)), std::optional(QString()));
        testing::waitFor(reopened.remove(u"k"_s));
        QCOMPARE(testing::waitFor(reopened.read(u"k"_s)), std::nullopt);
    }

    void readsTheTextOfAFileInEitherEncoding_data() {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("a file in UTF-8, as SQLite makes it") << u"UTF-8"_s;
        QTest::newRow("a file in UTF-16, as another tool may have made it") << u"UTF-16le"_s;
    }
    void readsTheTextOfAFileInEitherEncoding() {
        // The repeated group takes 1 + 3 + 4 + 2 = 10 bytes in UTF-8 and five 16-bit units, again
        // 10 bytes, in UTF-16. Either file thus holds about 15 MB of text, and a cut at an
        // arbitrary byte can fall inside a character.
        QFETCH(QString, encoding);
        // Megabytes of characters of one to four bytes each, so that a long text is read in parts cut anywhere.
        const QString text = u"炊飯器 — 电锅 \"q\"\n"_s + u"a語😀é"_s.repeated(1'500'000);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"maker"_s);
            db.setDatabaseName(m_path);
            // SQLite creates a missing file but not a missing folder.
            QDir().mkpath(QFileInfo(m_path).absolutePath());
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Has to come before the table is created: SQLite fixes the encoding of a database
            // when it first writes to it.
            QVERIFY(query.exec(u"PRAGMA encoding = \"%1\""_s.arg(encoding)));
            QVERIFY(query.exec(u"CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"_s));
            QVERIFY(query.prepare(u"INSERT INTO prefs(key, value) VALUES(?, ?)"_s));
            query.addBindValue(u"k"_s);
            query.addBindValue(text);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            // Lets go of the statement before the connection closes. The query and the connection
            // handle must both be gone before removeDatabase(), which is why it is called after
            // the block.
            query = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"maker"_s);
        SqliteKeyValueStore store(m_path);
        QCOMPARE(testing::waitFor(store.read(u"k"_s)), std::optional(text));
        testing::waitFor(store.write(u"k2"_s, text + u"!"_s));
        QCOMPARE(testing::waitFor(store.read(u"k2"_s)), std::optional(text + u"!"_s));
    }

    // The read is requested last but awaited first. It can return "last" only if the 50 writes,
    // the removal and the final write were carried out before it, in that order.
    void keepsTheOrderOfRequestsMadeWithoutWaiting() {
        SqliteKeyValueStore store(m_path);
        std::vector<QCoro::Task<>> writes;
        for (int i = 0; i < 50; ++i) writes.push_back(store.write(u"k"_s, QString::number(i)));
        auto removal = store.remove(u"k"_s);
        auto last = store.write(u"k"_s, u"last"_s);
        auto read = store.read(u"k"_s);
        QCOMPARE(testing::waitFor(std::move(read)), std::optional(u"last"_s));
        for (auto& w : writes) testing::waitFor(std::move(w));
    }

    // The batch must keep its place between the two single writes: "a" ends as the batch's value
    // because "before" came earlier, and "b" ends as "after" because that came later. A key paired
    // with nullopt is removed.
    void writesSeveralKeysTogetherInTheOrderOfRequests() {
        {
            SqliteKeyValueStore store(m_path);
            testing::waitFor(store.write(u"gone"_s, u"old"_s));
            auto before = store.write(u"a"_s, u"before"_s);
            auto together = store.writeAll({{u"a"_s, u"一"_s}, {u"b"_s, u"二"_s}, {u"gone"_s, std::nullopt}});
            auto after = store.write(u"b"_s, u"after"_s);
            testing::waitFor(std::move(before));
            testing::waitFor(std::move(together));
            testing::waitFor(std::move(after));
        }
        SqliteKeyValueStore reopened(m_path);
        QCOMPARE(testing::waitFor(reopened.read(u"a"_s)), std::optional(u"一"_s));
        QCOMPARE(testing::waitFor(reopened.read(u"b"_s)), std::optional(u"after"_s));
        QCOMPARE(testing::waitFor(reopened.read(u"gone"_s)), std::nullopt);
    }

    void aWriteOfManyThatFailsHalfWayChangesNothing() {
        {
            // This first store also creates the table, without which the trigger below could not
            // be made.
            SqliteKeyValueStore store(m_path);
            testing::waitFor(store.write(u"a"_s, u"old"_s));
            testing::waitFor(store.write(u"gone"_s, u"old"_s));
        }
        {
            // The second value of the batch is refused by the database itself.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"refuser"_s);
            db.setDatabaseName(m_path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // The trigger is saved in the database file, so it also acts on the connection the
            // store opens later.
            QVERIFY2(query.exec(u"CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'b' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s),
                     qPrintable(query.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"refuser"_s);
        {
            SqliteKeyValueStore store(m_path);
            QVERIFY_THROWS_EXCEPTION(
                StorageException,
                testing::waitFor(store.writeAll({{u"a"_s, u"new"_s}, {u"gone"_s, std::nullopt}, {u"b"_s, u"new"_s}})));
        }
        SqliteKeyValueStore reopened(m_path);
        QCOMPARE(testing::waitFor(reopened.read(u"a"_s)), std::optional(u"old"_s));
        QCOMPARE(testing::waitFor(reopened.read(u"gone"_s)), std::optional(u"old"_s));
        QCOMPARE(testing::waitFor(reopened.read(u"b"_s)), std::nullopt);
    }

    void storesLargeValuesWhole() {
        SqliteKeyValueStore store(m_path);
        // About 18 MB in UTF-8, at three bytes a character. The "end" shows that the tail was not
        // cut off.
        const QString big = QString(6'000'000, u'語') + u"end"_s;
        testing::waitFor(store.write(u"big"_s, big));
        QCOMPARE(testing::waitFor(store.read(u"big"_s)), std::optional(big));
    }

    void destroyingTheStoreStillWritesPendingRequests() {
        {
            SqliteKeyValueStore store(m_path);
            // Deliberately not awaited. The task is destroyed before the store, in reverse order
            // of declaration, so the write has to complete without anyone holding its task.
            auto pending = store.write(u"k"_s, u"kept"_s);
        }
        SqliteKeyValueStore reopened(m_path);
        QCOMPARE(testing::waitFor(reopened.read(u"k"_s)), std::optional(u"kept"_s));
    }

    void anUnopenableFileFailsEveryRequest() {
        // A folder where the file should be.
        QVERIFY(QDir().mkpath(m_path));
        SqliteKeyValueStore store(m_path);
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(store.read(u"k"_s)));
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(store.write(u"k"_s, u"v"_s)));
    }

    void aFailureSaysInJapaneseWhatToDoAndKeepsSqlitesTextAsItsDetail() {
        QVERIFY(QDir().mkpath(m_path));
        SqliteKeyValueStore store(m_path);
        try {
            testing::waitFor(store.write(u"k"_s, u"v"_s));
            QFAIL("the write did not fail");
        } catch (const StorageException& e) {
            // The message is for the user and names no technical cause; SQLite's own text goes
            // into the detail, and what() has to include it so that a log shows it too.
            QCOMPARE(e.message(), u"設定ファイルを開けませんでした。アプリを再起動して、もう一度お試しください。"_s);
            QVERIFY(!e.detail().isEmpty());
            QVERIFY2(QString::fromUtf8(e.what()).contains(e.detail()), e.what());
        }
    }

    void aKilledWriterLeavesAWholeValue() {
        QProcess writer;
        // Starts this same test program again; the two arguments lead main() into runWriter().
        writer.start(QCoreApplication::applicationFilePath(), {u"--writer"_s, m_path});
        QVERIFY(writer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_path + u".ready"_s), 20000);
        // Gives the writer time to get into its later writes, so that the kill is likely to hit
        // one under way. SIGKILL cannot be caught, so the child has no chance to tidy up.
        QTest::qSleep(300);
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());

        SqliteKeyValueStore store(m_path);
        const auto value = testing::waitFor(store.read(u"k"_s));
        QVERIFY(value.has_value());
        bool ok = false;
        // Everything after the 200,000 letters must be the number. Rebuilding the value from it
        // then checks every letter, whichever generation was the last to be stored.
        const int n = value->mid(200'000).toInt(&ok);
        QVERIFY(ok);
        QCOMPARE(*value, generation(n));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

int main(int argc, char** argv) {
    // Checked before the test's own application object is created, since runWriter() makes one and
    // a process may have only one at a time.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) return runWriter(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestSqliteKeyValueStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SqliteKeyValueStore.moc"
