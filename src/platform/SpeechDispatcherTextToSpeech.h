#pragma once

#include "platform/TextToSpeech.h"

#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

class SpeechDispatcherSession;

// A language tag as speech-dispatcher writes it ("cmn-LATN-PINYIN", "en-gb") in the usual BCP 47 case
// ("cmn-Latn-pinyin", "en-GB").
QString speechDispatcherLocale(const QString& language);

// Linux's speech engine, speech-dispatcher, through its own library. Qt's speech-dispatcher plug-in drops every
// voice whose language QLocale does not know, Mandarin ("cmn") among them; this lists the voices as the
// service has them. The connection lives on a thread of its own and opens there on first use: starting the
// service and listing its voices takes seconds, which the UI thread never waits for.
//
// A service that hangs (speech-dispatcher can, on its way out) must not leave the app waiting: connecting and
// listing the voices fail after `timeLimit`, and every later request on the connection fails after it too. A
// connection that did not open in time is given up together with its thread; the next request opens another.
class SpeechDispatcherTextToSpeech final : public TextToSpeech {
public:
    // Which languages to list voices of (BCP 47 names); without a filter every voice is listed.
    using LocaleFilter = std::function<bool(const QString& locale)>;

    explicit SpeechDispatcherTextToSpeech(LocaleFilter wanted = {},
                                          std::chrono::milliseconds timeLimit = std::chrono::seconds(4));
    ~SpeechDispatcherTextToSpeech() override;
    Q_DISABLE_COPY_MOVE(SpeechDispatcherTextToSpeech)

    QCoro::Task<QList<SpeechVoice>> voices() override;
    void say(const QString& text, const SpeechVoice& voice, double rate) override;
    // speech-dispatcher's Japanese voices are espeak-ng's, which reads each kanji as the words "Chinese letter".
    bool readsKanjiPoorly(const SpeechVoice& voice) const override;

    // Why the service has no voices or did not take the last text; empty while it works or has not been started.
    QString failure() const;

private:
    struct Worker {
        QThread* thread = nullptr;
        QObject* context = nullptr;  // lives on thread
        std::shared_ptr<SpeechDispatcherSession> session;
    };

    void startWorker();
    // Leaves the worker's thread to finish on its own: it may be stuck in the service for good.
    void abandonWorker();

    LocaleFilter m_wanted;
    std::chrono::milliseconds m_timeLimit;
    QObject m_timers;  // for the time limits, on this thread
    Worker m_worker;
    bool m_workerStuck = false;
};
