#include "platform/CredentialStore.h"
#include "support/OutputCapture.h"
#include "support/TestAsync.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Without any credential service the store keeps secrets in memory for the run and writes them nowhere.
class TestCredentialStoreFallback : public QObject {
    Q_OBJECT

public:
    explicit TestCredentialStoreFallback(QString home) : m_home(std::move(home)) {}

private slots:
    void keepsSecretsInMemoryForTheRunOnly() {
        OutputCapture output;
        KeychainCredentialStore store(u"MivoraTest"_s);
        testing::waitFor(store.write(u"brelka_jwt_v1"_s, u"h.secret-payload.s"_s));
        QVERIFY(store.keepsSecretsInMemory());
        QCOMPARE(testing::waitFor(store.read(u"brelka_jwt_v1"_s)), u"h.secret-payload.s"_s);

        // Another run (a fresh store) finds nothing.
        KeychainCredentialStore nextRun(u"MivoraTest"_s);
        QCOMPARE(testing::waitFor(nextRun.read(u"brelka_jwt_v1"_s)), std::nullopt);

        // The unreachable service may still hold the item from an earlier run, so the removal says it failed;
        // the copy of this run is gone all the same.
        bool refused = false;
        try {
            testing::waitFor(store.remove(u"brelka_jwt_v1"_s));
        } catch (const CredentialStoreException&) {
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(testing::waitFor(store.read(u"brelka_jwt_v1"_s)), std::nullopt);
        QVERIFY(!output.text().contains(u"secret-payload"_s));
    }

    void aFailedReadAlsoSwitchesToMemory() {
        KeychainCredentialStore store(u"MivoraTest"_s);
        QCOMPARE(testing::waitFor(store.read(u"brelka_jwt_v1"_s)), std::nullopt);
        QVERIFY(store.keepsSecretsInMemory());
        testing::waitFor(store.write(u"brelka_jwt_v1"_s, u"kept"_s));
        QCOMPARE(testing::waitFor(store.read(u"brelka_jwt_v1"_s)), u"kept"_s);
    }

    void writesNoFileAnywhereUnderHome() {
        KeychainCredentialStore store(u"MivoraTest"_s);
        testing::waitFor(store.write(u"brelka_jwt_v1"_s, u"h.p.s"_s));
        QDirIterator files(m_home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), files.hasNext() ? qPrintable(files.next()) : "");
    }

private:
    QString m_home;
};

int main(int argc, char** argv) {
    // No session bus and no display to start one from: the credential service cannot be reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mivora-test-bus");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    QCoreApplication app(argc, argv);
    TestCredentialStoreFallback test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CredentialStoreFallback.moc"
