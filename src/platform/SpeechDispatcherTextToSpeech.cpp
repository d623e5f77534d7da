/*
 * Speaks through speech-dispatcher's C library on a thread of its own. Public calls are queued to
 * that thread in order and work on one session, which holds the connection and the voices listed
 * when it was first used. A failed utterance closes the connection, opens a new one and tries once
 * more, so a restarted service is picked up without listing the voices again. The failure text is
 * the one piece of session state read from other threads, under a mutex.
 */
#include "platform/SpeechDispatcherTextToSpeech.h"

#include <QCoroFuture>
#include <QMutex>
#include <QPromise>
#include <QStringList>

#include <libspeechd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include <pthread.h>

using namespace Qt::StringLiterals;

// Brings a language name into the usual BCP 47 form: "en_gb" becomes "en-GB" and "zh-latn-cn"
// becomes "zh-Latn-CN". The first part stays lower case even with two letters; parts of other
// lengths are lower case too. Blank input gives an empty string.
QString speechDispatcherLocale(const QString& language) {
    QStringList tags = language.trimmed().replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < tags.size(); ++i) {
        QString& tag = tags[i];
        tag = tag.toLower();
        if (i == 0) continue;
        if (tag.size() == 4 && tag.front().isLetter()) {
            tag[0] = tag[0].toUpper();  // script, "Latn"
        } else if (tag.size() == 2) {
            tag = tag.toUpper();  // region, "GB"
        }
    }
    return tags.join(u'-');
}

// Used only on the speech thread, apart from failure().
class SpeechDispatcherSession {
public:
    explicit SpeechDispatcherSession(SpeechDispatcherTextToSpeech::LocaleFilter wanted) : m_wanted(std::move(wanted)) {}
    ~SpeechDispatcherSession() { close(); }
    Q_DISABLE_COPY_MOVE(SpeechDispatcherSession)

    QList<SpeechVoice> voices() {
        start();
        QList<SpeechVoice> out;
        out.reserve(m_voices.size());
        for (const KnownVoice& known : std::as_const(m_voices)) out.append(known.voice);
        return out;
    }

    void say(const QString& text, const SpeechVoice& voice, double rate) {
        start();
        const KnownVoice* known = nullptr;
        for (const KnownVoice& candidate : std::as_const(m_voices)) {
            // The loop runs on, so of several equal voices the last one listed is used.
            if (candidate.voice == voice) known = &candidate;
        }
        if (!known) return;
        // The service may have been restarted since; then the connection is opened again once.
        if (sayWith(text, *known, rate)) return;
        // The old connection is closed before open() overwrites the pointer, or it would leak.
        close();
        if (open() && sayWith(text, *known, rate)) return;
        // Replaces the more specific message that open() may just have stored.
        fail(u"読み上げに失敗しました"_s);
    }

    // May be called repeatedly, as the pointer is cleared. The voice list and `m_started` are
    // kept, so say() can open a new connection and go on with the same voices.
    void close() {
        if (m_connection) spd_close(m_connection);
        m_connection = nullptr;
    }

    QString failure() const {
        QMutexLocker lock(&m_failureLock);
        return m_failure;
    }

private:
    struct KnownVoice {
        SpeechVoice voice;
        QByteArray name;      // as the service names it
        QByteArray language;  // as the service writes it
    };

    void fail(const QString& why) {
        qWarning("SpeechDispatcherTextToSpeech: %s", qUtf8Printable(why));
        QMutexLocker lock(&m_failureLock);
        m_failure = why;
    }

    // Called after an utterance was accepted, so that an earlier failure is no longer shown once
    // the service answers again.
    void succeed() {
        QMutexLocker lock(&m_failureLock);
        m_failure.clear();
    }

    bool open() {
        char* error = nullptr;
        // Starts the service when it is not running yet.
        m_connection = spd_open2("mivora", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        if (!m_connection) {
            fail(u"音声エンジンを開始できません: "_s +
                 QString::fromUtf8(error ? error : "speech-dispatcher").trimmed());
            // The message above holds its own copy of the text by now, so the library's buffer can
            // go. It may be null, which free() accepts.
            std::free(error);
            return false;
        }
        std::free(error);
        return true;
    }

    // Lists the voices once. The flag is set before connecting, so when the first connection fails
    // the list stays empty and say() finds no voice to speak with.
    void start() {
        if (m_started) return;
        m_started = true;
        if (!open()) return;
        SPDVoice** listed = spd_list_synthesis_voices(m_connection);
        // The list ends with a null entry, and the list itself may be null.
        for (SPDVoice** each = listed; each && *each; ++each) {
            const SPDVoice& voice = **each;
            // Both values are sent back to the service by sayWith(), so an entry lacking either is
            // of no use.
            if (!voice.name || !voice.language) continue;
            const QString locale = speechDispatcherLocale(QString::fromUtf8(voice.language));
            if (m_wanted && !m_wanted(locale)) continue;
            // The caller sees the normalised locale, while the service's own spelling is kept for
            // the requests. The byte arrays copy the strings, which free_spd_voices() releases
            // below.
            m_voices.append({SpeechVoice{QString::fromUtf8(voice.name), locale}, voice.name, voice.language});
        }
        if (listed) free_spd_voices(listed);
        if (m_voices.isEmpty()) fail(u"音声エンジンに使える音声がありません"_s);
    }

    // One attempt at speaking; false at the first refused step tells say() to reconnect. The voice
    // settings belong to the connection, so they are sent for each utterance and a fresh
    // connection needs no extra setup.
    bool sayWith(const QString& text, const KnownVoice& voice, double rate) {
        if (!m_connection) return false;
        // Stops what is being spoken, so a new text replaces the old one instead of queueing
        // behind it. Its result is ignored, as a dead connection shows in the next request.
        spd_cancel(m_connection);
        // The language too: the service reads punctuation and symbols by it.
        if (spd_set_language(m_connection, voice.language.constData()) != 0) return false;
        if (spd_set_synthesis_voice(m_connection, voice.name.constData()) != 0) return false;
        // The service takes whole numbers: a rate of 0.5 becomes 50. Clamping comes first, so an
        // extreme rate cannot leave the allowed range. Rounding matters because 0.29 * 100 is
        // slightly below 29 in floating point and a plain cast would give 28.
        const int serviceRate =
            int(std::lround(std::clamp(rate, SpeechSettings::minRate, SpeechSettings::maxRate) * 100));
        if (spd_set_voice_rate(m_connection, serviceRate) != 0) return false;
        // Unlike the setters, which return 0 for success, this returns a message number, so only a
        // negative value is a failure.
        if (spd_say(m_connection, SPD_TEXT, text.toUtf8().constData()) < 0) return false;
        succeed();
        return true;
    }

    SpeechDispatcherTextToSpeech::LocaleFilter m_wanted;
    SPDConnection* m_connection = nullptr;
    bool m_started = false;
    QList<KnownVoice> m_voices;
    mutable QMutex m_failureLock;
    QString m_failure;
};

SpeechDispatcherTextToSpeech::SpeechDispatcherTextToSpeech(LocaleFilter wanted)
    : m_thread(new QThread),
      m_context(new QObject),
      m_session(std::make_shared<SpeechDispatcherSession>(std::move(wanted))) {
    m_thread->setObjectName(u"speech"_s);
    m_context->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    // The library writes to its socket with write(): once the service is gone, that raises SIGPIPE, which would
    // end the app. Blocked on this thread, the write fails instead and the connection is opened again.
    QMetaObject::invokeMethod(
        m_context,
        [] {
            // Queued by the constructor, so the mask is in place before any call can open a
            // connection. It covers this thread and threads started from it, not the rest of the
            // app.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        },
        Qt::QueuedConnection);
}

// The session is closed on the speech thread, after the calls already queued. If one of them
// hangs, the lambdas still share the session, so it stays valid after this object is gone.
SpeechDispatcherTextToSpeech::~SpeechDispatcherTextToSpeech() {
    QMetaObject::invokeMethod(
        m_context,
        [session = m_session] {
            session->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // A speech service that stopped answering must not keep the app from closing.
    if (m_thread->wait(QDeadlineTimer(3000))) {
        // Reached only once the thread has ended; deleting a running QThread would abort the app.
        delete m_thread;
    } else {
        qWarning("SpeechDispatcherTextToSpeech: the speech service did not answer; its connection is left behind");
    }
}

QCoro::Task<QList<SpeechVoice>> SpeechDispatcherTextToSpeech::voices() {
    auto promise = std::make_shared<QPromise<QList<SpeechVoice>>>();
    QFuture<QList<SpeechVoice>> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_context,
        [promise, session = m_session] {
            promise->addResult(session->voices());
            promise->finish();
        },
        Qt::QueuedConnection);
    // The caller is suspended, not blocked, while the speech thread connects and lists the voices.
    co_return co_await future;
}

void SpeechDispatcherTextToSpeech::say(const QString& text, const SpeechVoice& voice, double rate) {
    // Nothing is queued for blank text, so current speech is not cancelled by it.
    if (text.trimmed().isEmpty()) return;
    QMetaObject::invokeMethod(
        m_context, [session = m_session, text, voice, rate] { session->say(text, voice, rate); }, Qt::QueuedConnection);
}

// Does not wait for queued calls: right after say() it can still tell how an earlier one ended.
QString SpeechDispatcherTextToSpeech::failure() const {
    return m_session->failure();
}
