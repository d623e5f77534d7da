#pragma once

#include "domain/SpeechSettings.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// Speaking a text aloud. An engine that cannot start has no voices, and then says nothing.
class TextToSpeech {
public:
    virtual ~TextToSpeech() = default;

    // The engine's voices, in its order; empty when it cannot start. Starting an engine can take seconds, so it
    // never happens on the calling thread.
    virtual QCoro::Task<QList<SpeechVoice>> voices() = 0;
    // Stops what is being spoken and speaks `text` with `voice` (one of voices()) at `rate` (-1 to 1). Returns at
    // once.
    virtual void say(const QString& text, const SpeechVoice& voice, double rate) = 0;
};

// For platforms without a speech engine.
class SilentTextToSpeech final : public TextToSpeech {
public:
    QCoro::Task<QList<SpeechVoice>> voices() override { co_return QList<SpeechVoice>(); }
    void say(const QString&, const SpeechVoice&, double) override {}
};
