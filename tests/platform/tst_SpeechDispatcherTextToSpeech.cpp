/*
 * Tests the speech engine in three settings: the rewriting of language tags, a conversation with a
 * real speech-dispatcher, and a service that breaks, either by accepting connections without
 * answering or by being stopped midway. With a real service, the voices are listed first, one is
 * chosen from the list, and texts are spoken with it. The outcome of that speaking is read from
 * failure() after one more listing, which queues behind the texts. These tests skip themselves
 * where the service cannot start or lists no voices.
 */
#include "application/SpeechVoices.h"
#include "platform/SpeechDispatcherTextToSpeech.h"
#include "support/PrivateSpeechService.h"
#include "support/TestAsync.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the filter handed to the engine and as the check on what it lists, so the two
// cannot disagree. The voice built here has no name, so the answer rests on the locale alone.
bool wanted(const QString& locale) {
    const SpeechVoice voice{QString(), locale};
    return voiceSpeaks(voice, SpeechLanguage::japanese) || voiceSpeaks(voice, SpeechLanguage::chinese);
}

// A speech service that takes connections and never answers, as speech-dispatcher does while it hangs on its way
// out. SPEECHD_ADDRESS points at it while it lives.
class HungSpeechService {
public:
    // The old address is saved in the initialiser list, before the body overwrites it. The
    // environment is shared by the whole process, so an engine meant to meet this service has to
    // be created after it.
    HungSpeechService() : m_previous(qgetenv("SPEECHD_ADDRESS")) {
        const QString socket = m_dir.filePath(u"speechd.sock"_s);
        m_server.listen(socket);
        // One signal may stand for several waiting clients, hence the loop. The sockets are kept
        // because deleting one would close its connection, and the engine would then see a
        // disconnect instead of silence.
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket* client = m_server.nextPendingConnection()) m_clients.emplace_back(client);
        });
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));
    }
    ~HungSpeechService() { qputenv("SPEECHD_ADDRESS", m_previous); }
    Q_DISABLE_COPY_MOVE(HungSpeechService)

    bool isListening() const { return m_server.isListening(); }
    // Nothing is taken out of the list, so this counts every connection accepted so far, including
    // those the engine has since given up.
    qsizetype connections() const { return qsizetype(m_clients.size()); }

private:
    // Declared before the server, so the folder is removed after the server has closed its socket
    // in it.
    QTemporaryDir m_dir;
    QLocalServer m_server;
    // The sockets are children of the server. Declared after it, this list is destroyed first and
    // each socket leaves its parent; in the other order the server would delete them and the
    // pointers would delete them again.
    std::vector<std::unique_ptr<QLocalSocket>> m_clients;
    QByteArray m_previous;
};

}  // namespace

// The language tags of speech-dispatcher's voices, and the real service: one of the test's own, never the user's
// (skipped where it cannot start).
class TestSpeechDispatcherTextToSpeech : public QObject {
    Q_OBJECT

private slots:
    // The rows show how the parts differ: in cmn-LATN-PINYIN the four-letter part becomes Latn and
    // the longer one pinyin, while the two-letter part of en-gb becomes GB.
    void languageTagsAreWrittenInTheUsualCase_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a bare language stays as it is") << u"cmn"_s << u"cmn"_s;
        QTest::newRow("an upper-case script is title-cased and a variant lower-cased")
            << u"cmn-LATN-PINYIN"_s << u"cmn-Latn-pinyin"_s;
        QTest::newRow("a lower-case region is upper-cased") << u"en-gb"_s << u"en-GB"_s;
        QTest::newRow("an underscore becomes a hyphen") << u"ja_JP"_s << u"ja-JP"_s;
        QTest::newRow("an upper-case language is lower-cased") << u"JA"_s << u"ja"_s;
        QTest::newRow("a numeric region stays as it is") << u"es-419"_s << u"es-419"_s;
        QTest::newRow("nothing stays nothing") << QString() << QString();
    }
    void languageTagsAreWrittenInTheUsualCase() {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(speechDispatcherLocale(language), expected);
    }

    void theServiceOffersAJapaneseAndAMandarinVoiceAndSpeaksChinese() {
        // Declared before the engine, so the engine is destroyed first and can still reach its
        // service while it closes.
        PrivateSpeechService service;
        if (!service.start()) QSKIP(qPrintable(service.why()));
        SpeechDispatcherTextToSpeech engine(wanted);
        QElapsedTimer clock;
        clock.start();
        QList<SpeechVoice> voices;
        try {
            voices = testing::waitFor(engine.voices(), 30000);
        } catch (const std::exception& e) {
            QSKIP(qPrintable(u"speech-dispatcher did not answer: "_s + QString::fromUtf8(e.what())));
        }
        const qint64 elapsed = clock.elapsed();
        // An empty list counts as a service that could not start, so the test is skipped with the
        // engine's own reason. Once there is a list, a missing Japanese or Mandarin voice is a
        // failure, as checked below.
        if (voices.isEmpty()) QSKIP(qPrintable(u"speech-dispatcher cannot start: "_s + engine.failure()));
        qsizetype variants = 0;
        for (const SpeechVoice& voice : std::as_const(voices)) {
            QVERIFY2(!voice.name.isEmpty(), qPrintable(voice.locale));
            QVERIFY2(wanted(voice.locale), qPrintable(voice.name + u' ' + voice.locale));
            // espeak-ng's "none" is a base voice, not a variant of that name.
            QVERIFY2(voice.variant.compare(u"none"_s, Qt::CaseInsensitive) != 0, qPrintable(voice.name));
            if (!voice.variant.isEmpty()) ++variants;
        }
        // espeak-ng names its variants "Japanese+Edward" and lists them beside the base voice.
        const auto base =
            std::find_if(voices.cbegin(), voices.cend(), [](const SpeechVoice& v) { return v.name == u"Japanese"_s; });
        // Checked only where this voice is installed. The base voice must not pick up a variant
        // from an entry such as "Japanese+Edward".
        if (base != voices.cend()) QCOMPARE(base->variant, QString());
        qInfo("%lld of them variants", qlonglong(variants));
        const std::optional<SpeechVoice> japanese = chooseVoice(voices, SpeechLanguage::japanese, {});
        const std::optional<SpeechVoice> mandarin = chooseVoice(voices, SpeechLanguage::chinese, {});
        qInfo("%lld voices in %lld ms; Japanese: %s (%s); Mandarin: %s (%s)", qlonglong(voices.size()),
              qlonglong(elapsed), qPrintable(japanese ? japanese->name : u"none"_s),
              qPrintable(japanese ? japanese->locale : QString()), qPrintable(mandarin ? mandarin->name : u"none"_s),
              qPrintable(mandarin ? mandarin->locale : QString()));
        QVERIFY(japanese);
        QVERIFY(mandarin);

        // Speaking runs on the service's thread in order, so a later listing returns once the text was handed over.
        engine.say(u"你好，世界"_s, *mandarin, 0.5);
        engine.say(u"こんにちは"_s, *japanese, -0.5);
        // The wait also makes the next check meaningful: failure() read right after say() could be
        // empty merely because the texts had not been handled yet.
        QCOMPARE(testing::waitFor(engine.voices(), 30000), voices);
        QCOMPARE(engine.failure(), QString());
    }

    void aServiceThatDoesNotAnswerFailsInTimeAndIsTriedAgain() {
        HungSpeechService service;
        QVERIFY(service.isListening());
        QElapsedTimer clock;
        clock.start();
        {
            // The engine gets 300 ms, while each attempt may take up to 3000 ms, which leaves room
            // for a slow machine. The inner block ends the engine's life while the hung service
            // still exists, so that closing can be timed.
            SpeechDispatcherTextToSpeech engine(wanted, std::chrono::milliseconds(300));
            for (int attempt = 1; attempt <= 2; ++attempt) {
                clock.restart();
                bool unreachable = false;
                try {
                    testing::waitFor(engine.voices(), 10000);
                } catch (const SpeechServiceUnreachable&) {
                    unreachable = true;
                }
                QVERIFY2(unreachable, qPrintable(u"attempt %1"_s.arg(attempt)));
                QVERIFY2(clock.elapsed() < 3000,
                         qPrintable(u"attempt %1 took %2 ms"_s.arg(attempt).arg(clock.elapsed())));
                // Each attempt opens a connection of its own rather than queueing behind the stuck one.
                QTRY_COMPARE(service.connections(), qsizetype(attempt));
            }
            // Speaking while the service hangs returns at once.
            clock.restart();
            // The voice is made by hand, since no listing succeeded from which one could be
            // chosen.
            engine.say(u"こんにちは"_s, SpeechVoice{u"Japanese"_s, u"ja"_s}, 0);
            QVERIFY(clock.elapsed() < 100);
            // Restarted as the last statement of the block, so that the time read after it is that
            // of the engine's destructor.
            clock.restart();
        }
        // Nor does the app wait for it at exit.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(u"closing took %1 ms"_s.arg(clock.elapsed())));
    }

    void aServiceThatWentAwayDoesNotEndTheApp() {
        PrivateSpeechService service;
        if (!service.start()) QSKIP(qPrintable(service.why()));
        SpeechDispatcherTextToSpeech engine(wanted);
        QList<SpeechVoice> voices;
        try {
            voices = testing::waitFor(engine.voices(), 30000);
        } catch (const std::exception&) {
        }
        // If the listing threw, the list is still empty, no voice is found and the test is skipped
        // on the next line.
        const std::optional<SpeechVoice> mandarin = chooseVoice(voices, SpeechLanguage::chinese, {});
        if (!mandarin) QSKIP(qPrintable(u"the test's speech-dispatcher has no Mandarin voice: "_s + engine.failure()));

        QVERIFY(service.stop());
        // Writing to the closed connection must neither end the process nor hang the engine.
        engine.say(u"你好"_s, *mandarin, 0);
        engine.say(u"再见"_s, *mandarin, 0);
        // The listing queues behind both texts, so their failure is known once it returns. It must
        // give the same voices as before the stop, and its success must not wipe out the failure
        // checked next.
        QCOMPARE(testing::waitFor(engine.voices(), 30000), voices);
        QCOMPARE(engine.failure(), u"読み上げに失敗しました"_s);
    }
};

QTEST_GUILESS_MAIN(TestSpeechDispatcherTextToSpeech)
#include "tst_SpeechDispatcherTextToSpeech.moc"
