/*
 * Runs a QTextToSpeech engine on a thread of its own and hands it work as calls queued on an
 * object living there, so they run in the order they were made. The first voices() or say() starts
 * the engine and lists its voices once. voices() gets its answer back through a future, while
 * say() reports nothing to its caller. Each queued call shares ownership of the engine, which
 * therefore outlives the public object if a call is still stuck. Only the failure text crosses
 * threads directly, under a mutex.
 */
#include "platform/QtTextToSpeech.h"

#include <QCoroFuture>
#include <QLocale>
#include <QMutex>
#include <QPromise>
#include <QTextToSpeech>
#include <QVoice>

using namespace Qt::StringLiterals;

// Used only on the speech thread, apart from failure().
class SpeechEngine {
public:
    SpeechEngine(QtTextToSpeech::LocaleFilter wanted, QString engineName)
        : m_wanted(std::move(wanted)), m_engineName(std::move(engineName)) {}

    QList<SpeechVoice> voices() {
        start();
        QList<SpeechVoice> out;
        out.reserve(m_voices.size());
        for (const KnownVoice& known : std::as_const(m_voices)) out.append(known.voice);
        return out;
    }

    void say(const QString& text, const SpeechVoice& voice, double rate) {
        start();
        // Null when the start failed or the engine was closed; the text is then dropped.
        if (!m_engine) return;
        for (const KnownVoice& known : std::as_const(m_voices)) {
            // Voices are matched by value against the list made at the start; a voice not in it
            // says nothing and leaves current speech running.
            if (known.voice != voice) continue;
            m_engine->stop();
            // The locale goes first, since changing it can make the engine pick another voice and
            // undo setVoice().
            if (m_engine->locale() != known.locale) m_engine->setLocale(known.locale);
            m_engine->setVoice(known.engineVoice);
            m_engine->setRate(rate);
            m_engine->say(text);
            return;
        }
    }

    // Has to run on the speech thread, where the engine was created. `m_started` stays set, so a
    // later call does not start a new engine.
    void close() { m_engine.reset(); }

    QString failure() const {
        QMutexLocker lock(&m_failureLock);
        return m_failure;
    }

private:
    struct KnownVoice {
        SpeechVoice voice;
        QLocale locale;
        QVoice engineVoice;
    };

    void fail(const QString& why) {
        qWarning("QtTextToSpeech: %s", qUtf8Printable(why));
        QMutexLocker lock(&m_failureLock);
        m_failure = why;
    }

    void start() {
        if (m_started) return;
        // Set before the attempt, so a failed start is not tried again with each call.
        m_started = true;
        auto engine =
            m_engineName.isEmpty() ? std::make_unique<QTextToSpeech>() : std::make_unique<QTextToSpeech>(m_engineName);
        // Returning here destroys the local engine and leaves `m_engine` null and the voice list
        // empty.
        if (engine->state() == QTextToSpeech::Error) {
            fail(u"音声エンジンを開始できません: "_s + engine->errorString());
            return;
        }
        // Voices are listed per locale; the engine's own locale is put back afterwards.
        const QLocale original = engine->locale();
        for (const QLocale& locale : engine->availableLocales()) {
            if (m_wanted && !m_wanted(locale.bcp47Name())) continue;
            engine->setLocale(locale);
            for (const QVoice& voice : engine->availableVoices()) {
                // A voice that names no locale of its own reports the C locale; it is filed under
                // the locale being listed.
                const QLocale voiceLocale = voice.locale() == QLocale::c() ? locale : voice.locale();
                m_voices.append({SpeechVoice{voice.name(), voiceLocale.bcp47Name()}, voiceLocale, voice});
            }
        }
        engine->setLocale(original);
        if (m_voices.isEmpty()) fail(u"音声エンジンに使える音声がありません"_s);
        m_engine = std::move(engine);
    }

    QtTextToSpeech::LocaleFilter m_wanted;
    QString m_engineName;
    std::unique_ptr<QTextToSpeech> m_engine;
    bool m_started = false;
    QList<KnownVoice> m_voices;
    mutable QMutex m_failureLock;
    QString m_failure;
};

QtTextToSpeech::QtTextToSpeech(LocaleFilter wanted, QString engine)
    : m_thread(new QThread),
      m_context(new QObject),
      m_engine(std::make_shared<SpeechEngine>(std::move(wanted), std::move(engine))) {
    m_thread->setObjectName(u"speech"_s);
    // An object without a parent can be moved. Once it lives on the thread, calls queued on it run
    // there, and it is deleted when the thread finishes.
    m_context->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

// The closing call queues behind work already posted, so the engine is deleted on its own thread
// before the event loop is told to quit.
QtTextToSpeech::~QtTextToSpeech() {
    QMetaObject::invokeMethod(
        m_context,
        [engine = m_engine] {
            engine->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // A speech service that stopped answering must not keep the app from closing.
    if (m_thread->wait(QDeadlineTimer(3000))) {
        // Destroying a QThread that is still running aborts the process, so it is deleted only
        // after the wait has succeeded.
        delete m_thread;
    } else {
        qWarning("QtTextToSpeech: the speech engine did not stop; it is left behind");
    }
}

QCoro::Task<QList<SpeechVoice>> QtTextToSpeech::voices() {
    // Held by a shared pointer because the queued lambda and this coroutine both need the promise,
    // and a QPromise cannot be copied.
    auto promise = std::make_shared<QPromise<QList<SpeechVoice>>>();
    QFuture<QList<SpeechVoice>> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_context,
        [promise, engine = m_engine] {
            promise->addResult(engine->voices());
            promise->finish();
        },
        Qt::QueuedConnection);
    co_return co_await future;
}

void QtTextToSpeech::say(const QString& text, const SpeechVoice& voice, double rate) {
    // Blank text returns before anything is queued, so it does not cut off what is being spoken.
    if (text.trimmed().isEmpty()) return;
    QMetaObject::invokeMethod(
        m_context, [engine = m_engine, text, voice, rate] { engine->say(text, voice, rate); }, Qt::QueuedConnection);
}

QString QtTextToSpeech::failure() const {
    return m_engine->failure();
}
