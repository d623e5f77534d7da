/*
 * Checks the parts that join the app to its platform: placing and restoring the window, filling in
 * the platform services, and opening on the first screen. Placement is stored under
 * window_placement_v1 in a key-value store, so the tests hand an in-memory store from one window
 * to the next or plant an unusable value in it.
 */
#include "app/AppContainer.h"
#include "app/DictionaryApp.h"
#include "app/Navigator.h"
#include "host/RegisterGeneratedPlugins.h"
#include "host/WindowPlacement.h"
#include "platform/SqliteKeyValueStore.h"
#include "presentation/SearchPage.h"
#include "support/FakePlatform.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

class TestHost : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other tests and redirects standard paths to test locations, away from the
    // user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theWindowOpensCentredFirstAndWhereItWasClosedLater() {
        InMemoryKeyValueStore preferences;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        {
            QWidget window;
            testing::waitFor(restoreAndShow(window, preferences));
            QVERIFY(window.isVisible());
            QVERIFY(window.width() > 600 && window.height() > 400);
            // Centres of even and odd sizes round differently, hence the tolerance of two pixels.
            QVERIFY((window.geometry().center() - available.center()).manhattanLength() <= 2);
            window.setGeometry(40, 50, 700, 500);
            rememberPlacement(window, preferences);
            // QTRY_VERIFY keeps the event loop running while it polls, so the value may also
            // arrive after rememberPlacement returns.
            QTRY_VERIFY(preferences.value(u"window_placement_v1"_s).has_value());
        }
        // The first window is gone by now; the stored value is what links the two.
        QWidget reopened;
        testing::waitFor(restoreAndShow(reopened, preferences));
        QCOMPARE(reopened.geometry(), QRect(40, 50, 700, 500));
    }

    void anUnreadablePlacementFallsBackToTheDefault() {
        InMemoryKeyValueStore preferences;
        preferences.setValue(u"window_placement_v1"_s, u"not geometry"_s);
        QWidget window;
        testing::waitFor(restoreAndShow(window, preferences));
        QVERIFY(window.isVisible());
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY((window.geometry().center() - centre).manhattanLength() <= 2);
    }

    void registersEveryPlatformServiceTheAppReaches() {
        Platform platform;
        RegisterGeneratedPlugins(platform);
        // Checked before use, as the calls below dereference two of these.
        QVERIFY(platform.googleSignIn && platform.preferences && platform.speechRecognizer && platform.urlOpener &&
                platform.clipboard && platform.clock);
        // This platform has no recogniser, so the search screen offers no microphone.
        QVERIFY(!testing::waitFor(platform.speechRecognizer->initialize()));
        // Until a sign-in client is configured, a sign-in fails with a reason instead of hanging.
        QVERIFY_THROWS_EXCEPTION(GoogleSignInException,
                                 testing::waitFor(platform.googleSignIn->authenticate({u"scope"_s})));
    }

    void theAppWindowIsTitledAndOpensOnTheSearchScreen() {
        FakePlatform fake;
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        DictionaryApp window(container);
        QCOMPARE(window.windowTitle(), u"Mivora"_s);
        // qobject_cast gives null unless the top screen is a SearchPage; a depth of 1 means
        // nothing lies beneath it.
        QVERIFY(qobject_cast<SearchPage*>(window.navigator().top()));
        QCOMPARE(window.navigator().depth(), 1);
    }
};

// Widgets need a QApplication, which QTEST_GUILESS_MAIN would not create.
QTEST_MAIN(TestHost)
#include "tst_Host.moc"
