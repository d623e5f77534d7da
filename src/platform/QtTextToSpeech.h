#pragma once

#include "platform/TextToSpeech.h"

#include <QThread>

#include <functional>
#include <memory>

class SpeechEngine;

// The platform's speech engine through Qt TextToSpeech (speech-dispatcher on Linux). The engine lives on a
// thread of its own and starts there on first use: starting it and listing its voices takes seconds, which the
// UI thread never waits for.
class QtTextToSpeech final : public TextToSpeech {
public:
    // Which of the engine's locales to list voices of (BCP 47 names); without a filter every locale is listed.
    using LocaleFilter = std::function<bool(const QString& locale)>;

    // `engine` empty: the platform's default engine.
    explicit QtTextToSpeech(LocaleFilter wanted = {}, QString engine = {});
    ~QtTextToSpeech() override;
    Q_DISABLE_COPY_MOVE(QtTextToSpeech)

    QCoro::Task<QList<SpeechVoice>> voices() override;
    void say(const QString& text, const SpeechVoice& voice, double rate) override;

    // Why the engine has no voices; empty while it works or has not been started.
    QString failure() const;

private:
    QThread* m_thread;             // left running at exit when the engine hangs, rather than hanging the app
    QObject* m_context = nullptr;  // lives on m_thread
    std::shared_ptr<SpeechEngine> m_engine;
};
