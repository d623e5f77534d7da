/*
 * Asks the speech engine for its voices and checks that each has a name and speaks Japanese or
 * Chinese. A missing plug-in, a service that does not start, an error while waiting or an empty
 * list skips the test instead of failing it, since these depend on the machine. The chosen voices
 * and the time taken are only logged.
 */
#include "application/SpeechVoices.h"
#include "platform/QtTextToSpeech.h"
#include "support/TestAsync.h"
#ifdef Q_OS_LINUX
#include "support/PrivateSpeechService.h"
#endif

#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QTextToSpeech>

using namespace Qt::StringLiterals;

// Against the machine's real speech engine (on Linux a speech-dispatcher of the test's own); skipped where it cannot
// start.
class TestQtTextToSpeech : public QObject {
    Q_OBJECT

private slots:
    void theEngineListsTheVoicesOfTheWantedLocales() {
        if (QTextToSpeech::availableEngines().isEmpty()) QSKIP("no Qt TextToSpeech engine plug-in is installed");
#ifdef Q_OS_LINUX
        // Started before the engine is built and declared ahead of it, so it is also destroyed
        // after the engine.
        PrivateSpeechService service;
        if (!service.start()) QSKIP(qPrintable(service.why()));
#endif
        // What the app lists: the Japanese and Chinese locales only.
        QtTextToSpeech engine([](const QString& locale) {
            // The filter is handed a locale alone, so the voice is made up with an empty name just
            // to ask voiceSpeaks.
            const SpeechVoice voice{QString(), locale};
            return voiceSpeaks(voice, SpeechLanguage::japanese) || voiceSpeaks(voice, SpeechLanguage::chinese);
        });
        QElapsedTimer clock;
        clock.start();
        QList<SpeechVoice> voices;
        try {
            voices = testing::waitFor(engine.voices(), 30000);
        } catch (const std::exception& e) {
            QSKIP(qPrintable(u"the speech engine did not answer: "_s + QString::fromUtf8(e.what())));
        }
        // Taken right after the wait, so the checks below do not count.
        const qint64 elapsed = clock.elapsed();
        if (voices.isEmpty()) QSKIP(qPrintable(u"the speech engine has no voice: "_s + engine.failure()));
        QSet<QString> locales;
        for (const SpeechVoice& voice : voices) {
            QVERIFY2(!voice.name.isEmpty(), qPrintable(voice.locale));
            QVERIFY2(voiceSpeaks(voice, SpeechLanguage::japanese) || voiceSpeaks(voice, SpeechLanguage::chinese),
                     qPrintable(voice.locale));
            locales.insert(voice.locale);
        }
        QStringList sorted = locales.values();
        // A QSet has no fixed order; sorting keeps the logged line comparable between runs.
        sorted.sort();
        qInfo("%lld voices in %lld ms, locales: %s", qlonglong(voices.size()), qlonglong(elapsed),
              qPrintable(sorted.join(u", "_s)));
        // Gives "name (locale)", or "none" where no voice fits. A machine with voices for just one
        // of the two languages still passes.
        const auto named = [&](SpeechLanguage language) {
            const std::optional<SpeechVoice> voice = chooseVoice(voices, language, {});
            return voice ? voice->name + u" ("_s + voice->locale + u')' : u"none"_s;
        };
        qInfo("Japanese: %s; Mandarin: %s", qPrintable(named(SpeechLanguage::japanese)),
              qPrintable(named(SpeechLanguage::chinese)));
    }
};

QTEST_GUILESS_MAIN(TestQtTextToSpeech)
#include "tst_QtTextToSpeech.moc"
