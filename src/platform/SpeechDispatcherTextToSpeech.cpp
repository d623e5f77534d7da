#include "platform/SpeechDispatcherTextToSpeech.h"

#include <QCoroFuture>
#include <QMutex>
#include <QPromise>
#include <QStringList>
#include <QTimer>

#include <libspeechd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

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
    SpeechDispatcherSession(SpeechDispatcherTextToSpeech::LocaleFilter wanted, std::chrono::milliseconds timeLimit)
        : m_wanted(std::move(wanted)), m_timeLimit(timeLimit) {}
    ~SpeechDispatcherSession() { close(); }
    Q_DISABLE_COPY_MOVE(SpeechDispatcherSession)

    // Throws SpeechServiceUnreachable when the service cannot be reached.
    QList<SpeechVoice> voices() {
        if (!start()) throw SpeechServiceUnreachable(failure());
        QList<SpeechVoice> out;
        out.reserve(m_voices.size());
        for (const KnownVoice& known : std::as_const(m_voices)) out.append(known.voice);
        return out;
    }

    void say(const QString& text, const SpeechVoice& voice, double rate) {
        if (!start()) return;
        const KnownVoice* known = nullptr;
        for (const KnownVoice& candidate : std::as_const(m_voices)) {
            if (candidate.voice == voice) known = &candidate;
        }
        if (!known) return;
        // The service may have been restarted since; then the connection is opened again once.
        if (sayWith(text, *known, rate)) return;
        close();
        if (open() && sayWith(text, *known, rate)) return;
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
            std::free(error);
            return false;
        }
        std::free(error);
        // Every later request waits at most this long for the service, so a hung service fails it instead.
        timeval limit{};
        limit.tv_sec = time_t(m_timeLimit.count() / 1000);
        limit.tv_usec = suseconds_t((m_timeLimit.count() % 1000) * 1000);
        ::setsockopt(m_connection->socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_connection->socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return true;
    }

    // Whether the voices are listed; a service that could not be reached is tried again on the next call.
    bool start() {
        if (m_listed) return true;
        if (!m_connection && !open()) return false;
        SPDVoice** listed = spd_list_synthesis_voices(m_connection);
        if (!listed) {
            close();
            fail(u"音声エンジンが音声の一覧に答えません"_s);
            return false;
        }
        for (SPDVoice** each = listed; *each; ++each) {
            const SPDVoice& voice = **each;
            if (!voice.name || !voice.language) continue;
            const QString locale = speechDispatcherLocale(QString::fromUtf8(voice.language));
            if (m_wanted && !m_wanted(locale)) continue;
            // espeak-ng writes "none" for a base voice.
            const QString variant = voice.variant ? QString::fromUtf8(voice.variant) : QString();
            m_voices.append({SpeechVoice{QString::fromUtf8(voice.name), locale,
                                         variant.compare(u"none"_s, Qt::CaseInsensitive) == 0 ? QString() : variant},
                             voice.name, voice.language});
        }
        free_spd_voices(listed);
        m_listed = true;
        if (m_voices.isEmpty()) fail(u"音声エンジンに使える音声がありません"_s);
        return true;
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
    std::chrono::milliseconds m_timeLimit;
    SPDConnection* m_connection = nullptr;
    bool m_listed = false;
    QList<KnownVoice> m_voices;
    mutable QMutex m_failureLock;
    QString m_failure;
};

SpeechDispatcherTextToSpeech::SpeechDispatcherTextToSpeech(LocaleFilter wanted, std::chrono::milliseconds timeLimit)
    : m_wanted(std::move(wanted)), m_timeLimit(timeLimit) {
    startWorker();
}

void SpeechDispatcherTextToSpeech::startWorker() {
    m_worker.thread = new QThread;
    m_worker.context = new QObject;
    m_worker.session = std::make_shared<SpeechDispatcherSession>(m_wanted, m_timeLimit);
    m_workerStuck = false;
    m_worker.thread->setObjectName(u"speech"_s);
    m_worker.context->moveToThread(m_worker.thread);
    QObject::connect(m_worker.thread, &QThread::finished, m_worker.context, &QObject::deleteLater);
    m_worker.thread->start();
    // The library writes to its socket with write(): once the service is gone, that raises SIGPIPE, which would
    // end the app. Blocked on this thread, the write fails instead and the connection is opened again.
    QMetaObject::invokeMethod(
        m_worker.context,
        [] {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        },
        Qt::QueuedConnection);
}

void SpeechDispatcherTextToSpeech::abandonWorker() {
    QThread* const thread = m_worker.thread;
    QMetaObject::invokeMethod(
        m_worker.context,
        [session = m_worker.session] {
            session->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // Freed if it ever gets there; a thread that never returns from the service is left behind.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        thread->wait();
        thread->deleteLater();
    });
    m_worker = {};
}

SpeechDispatcherTextToSpeech::~SpeechDispatcherTextToSpeech() {
    if (m_workerStuck) {
        qWarning("SpeechDispatcherTextToSpeech: the speech service did not answer; its connection is left behind");
        return;
    }
    QMetaObject::invokeMethod(
        m_worker.context,
        [session = m_worker.session] {
            session->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // A speech service that stopped answering must not keep the app from closing.
    if (m_worker.thread->wait(QDeadlineTimer(m_timeLimit.count()))) {
        delete m_worker.thread;
    } else {
        qWarning("SpeechDispatcherTextToSpeech: the speech service did not answer; its connection is left behind");
    }
}

QCoro::Task<QList<SpeechVoice>> SpeechDispatcherTextToSpeech::voices() {
    if (m_workerStuck) {
        abandonWorker();
        startWorker();
    }
    auto promise = std::make_shared<QPromise<QList<SpeechVoice>>>();
    // Whoever comes first, the worker or the time limit, settles the promise; the other leaves it alone.
    auto settled = std::make_shared<std::atomic_bool>(false);
    QFuture<QList<SpeechVoice>> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_worker.context,
        [promise, settled, session = m_worker.session] {
            try {
                QList<SpeechVoice> listed = session->voices();
                if (settled->exchange(true)) return;
                promise->addResult(std::move(listed));
            } catch (...) {
                if (settled->exchange(true)) return;
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(m_timeLimit, &m_timers, [this, promise, settled] {
        if (settled->exchange(true)) return;
        m_workerStuck = true;
        promise->setException(std::make_exception_ptr(SpeechServiceUnreachable(u"音声エンジンが応答しません"_s)));
        promise->finish();
    });
    co_return co_await future;
}

void SpeechDispatcherTextToSpeech::say(const QString& text, const SpeechVoice& voice, double rate) {
    if (text.trimmed().isEmpty()) return;
    if (m_workerStuck) {
        abandonWorker();
        startWorker();
    }
    QMetaObject::invokeMethod(
        m_worker.context, [session = m_worker.session, text, voice, rate] { session->say(text, voice, rate); },
        Qt::QueuedConnection);
}

bool SpeechDispatcherTextToSpeech::readsKanjiPoorly(const SpeechVoice& voice) const {
    const QString language = voice.locale.section(u'-', 0, 0).toLower();
    return language == u"ja"_s || language == u"jpn"_s;
}

QString SpeechDispatcherTextToSpeech::failure() const {
    return m_worker.session->failure();
}
