#pragma once

#include "platform/TextToSpeech.h"

#include <QThread>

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
class SpeechDispatcherTextToSpeech final : public TextToSpeech {
public:
    // Which languages to list voices of (BCP 47 names); without a filter every voice is listed.
    using LocaleFilter = std::function<bool(const QString& locale)>;

    explicit SpeechDispatcherTextToSpeech(LocaleFilter wanted = {});
    ~SpeechDispatcherTextToSpeech() override;
    Q_DISABLE_COPY_MOVE(SpeechDispatcherTextToSpeech)

    QCoro::Task<QList<SpeechVoice>> voices() override;
    void say(const QString& text, const SpeechVoice& voice, double rate) override;

    // Why the service has no voices or did not take the last text; empty while it works or has not been started.
    QString failure() const;

private:
    QThread* m_thread;             // left running at exit when the service hangs, rather than hanging the app
    QObject* m_context = nullptr;  // lives on m_thread
    std::shared_ptr<SpeechDispatcherSession> m_session;
};
