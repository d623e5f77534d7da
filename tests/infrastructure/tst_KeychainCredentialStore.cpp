/*
 * Checks that KeychainCredentialStore really keeps its secrets in the Secret Service. The setup
 * step reads two environment variables and skips the whole run unless a private service is
 * present. The tests then write or remove through one store object and look through another, or
 * through the files under HOME, so a value held only in the writer's memory cannot make them pass.
 * keepsSecretsInMemory is checked alongside, because a store that went over to memory would not be
 * testing the service.
 */
#include "platform/CredentialStore.h"
#include "support/TestAsync.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs against a real Secret Service that run-with-secret-service.sh starts in a private session.
class TestKeychainCredentialStore : public QObject {
    Q_OBJECT

private slots:
    // QSKIP in initTestCase skips all the test functions of the class, not just this step.
    void initTestCase() {
        const QByteArray unavailable = qgetenv("MIVORA_SECRET_SERVICE_UNAVAILABLE");
        if (!unavailable.isEmpty()) QSKIP(("no Secret Service to test against: " + unavailable).constData());
        // Never the user's own keyring.
        if (qgetenv("MIVORA_SECRET_SERVICE") != "private") {
            QSKIP("runs only through run-with-secret-service.sh, which starts a private Secret Service");
        }
    }

    void aSecretWrittenByOneStoreIsReadByAnother() {
        KeychainCredentialStore writer(u"MivoraTest"_s);
        testing::waitFor(writer.write(u"brelka_jwt_v1"_s, u"h.p.s-1"_s));
        QVERIFY2(!writer.keepsSecretsInMemory(), "the Secret Service refused the write");

        // A fresh store has nothing in memory, so what it reads came from the service.
        KeychainCredentialStore reader(u"MivoraTest"_s);
        QCOMPARE(testing::waitFor(reader.read(u"brelka_jwt_v1"_s)), u"h.p.s-1"_s);
        QVERIFY(!reader.keepsSecretsInMemory());
    }

    void aNewValueReplacesTheOldAndRemovingForgetsIt() {
        KeychainCredentialStore store(u"MivoraTest"_s);
        testing::waitFor(store.write(u"replaced"_s, u"first"_s));
        testing::waitFor(store.write(u"replaced"_s, u"second"_s));
        // The temporary store lives until the end of the full expression, so it outlasts the read
        // that waitFor runs on it.
        QCOMPARE(testing::waitFor(KeychainCredentialStore(u"MivoraTest"_s).read(u"replaced"_s)), u"second"_s);

        testing::waitFor(store.remove(u"replaced"_s));
        QCOMPARE(testing::waitFor(KeychainCredentialStore(u"MivoraTest"_s).read(u"replaced"_s)), std::nullopt);
        // This second removal finds nothing to remove, and the store must not take that for a
        // broken service.
        testing::waitFor(store.remove(u"replaced"_s));
        QVERIFY2(!store.keepsSecretsInMemory(), "removing a missing item is not a failure of the service");
    }

    void itemsOfAnotherServiceNameAreSeparate() {
        testing::waitFor(KeychainCredentialStore(u"MivoraTest"_s).write(u"shared_name"_s, u"ours"_s));
        KeychainCredentialStore other(u"SomeoneElse"_s);
        QCOMPARE(testing::waitFor(other.read(u"shared_name"_s)), std::nullopt);
        QVERIFY(!other.keepsSecretsInMemory());
    }

    void theSecretIsNotWrittenInTheClear() {
        // The time in milliseconds makes the secret differ between runs, so a file left by an
        // earlier run cannot match.
        const QString secret = u"plain-secret-%1"_s.arg(QDateTime::currentMSecsSinceEpoch());
        KeychainCredentialStore store(u"MivoraTest"_s);
        testing::waitFor(store.write(u"clear_check"_s, secret));
        QVERIFY(!store.keepsSecretsInMemory());
        // QDir::Hidden is needed to reach files in dot directories.
        QDirIterator files(QString::fromLocal8Bit(qgetenv("HOME")), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        int scanned = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            // A file that cannot be opened is passed over and not counted, so scanned covers only
            // files whose bytes were searched.
            if (!file.open(QIODevice::ReadOnly)) continue;
            ++scanned;
            QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
        // Without this check an empty HOME would let the test pass with nothing searched.
        QVERIFY2(scanned > 0, "the keyring files should lie in the test's HOME");
    }
};

QTEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "tst_KeychainCredentialStore.moc"
