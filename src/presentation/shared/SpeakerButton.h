#pragma once

#include "domain/SpeechSettings.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppContainer;
class QWidget;

namespace kit {
class IconButton;
}

// The engine's voices once listed; empty while the engine is starting. Starts listing them on first use.
QList<SpeechVoice> knownSpeechVoices(AppContainer& container);
// The voice the speech settings choose for the language, or none when the engine has no voice for it.
std::optional<SpeechVoice> speechVoiceFor(AppContainer& container, SpeechLanguage language);
// Speaks `text` with that voice at the chosen rate; false, saying nothing, without a voice or text.
bool speakTerm(AppContainer& container, SpeechLanguage language, const QString& text);

// A speaker button ("読み上げ") that speaks what `text` gives at the moment of the click. Without a voice for the
// language it is disabled and says why; it follows changes of the speech settings.
kit::IconButton* makeSpeakerButton(AppContainer& container, SpeechLanguage language, std::function<QString()> text,
                                   const QString& objectName, QWidget* parent = nullptr);
