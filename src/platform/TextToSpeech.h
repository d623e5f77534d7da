#pragma once

#include "domain/AppException.h"
#include "domain/SpeechSettings.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The speech service did not answer in time or refused the connection.
class SpeechServiceUnreachable : public AppException {
public:
    using AppException::AppException;
};

// Speaking a text aloud. An engine that cannot start has no voices, and then says nothing.
class TextToSpeech {
public:
    virtual ~TextToSpeech() = default;

    // The engine's voices, in its order; empty when it has none. Starting an engine can take seconds, so it
    // never happens on the calling thread. An engine behind a service throws SpeechServiceUnreachable when the
    // service cannot be reached within a few seconds; a later call tries again.
    virtual QCoro::Task<QList<SpeechVoice>> voices() = 0;
    // Stops what is being spoken and speaks `text` with `voice` (one of voices()) at `rate` (-1 to 1). Returns at
    // once.
    virtual void say(const QString& text, const SpeechVoice& voice, double rate) = 0;
    // Whether the voice reads Japanese kanji poorly, so that the settings can say so.
    virtual bool readsKanjiPoorly(const SpeechVoice& voice) const {
        Q_UNUSED(voice);
        return false;
    }
};

// For platforms without a speech engine.
class SilentTextToSpeech final : public TextToSpeech {
public:
    QCoro::Task<QList<SpeechVoice>> voices() override { co_return QList<SpeechVoice>(); }
    void say(const QString&, const SpeechVoice&, double) override {}
};
