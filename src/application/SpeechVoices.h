#pragma once

#include "domain/SpeechSettings.h"

#include <QList>

#include <optional>

// Whether a voice's locale is of that language: Japanese ("ja", "ja-JP"), or Mandarin Chinese ("zh", "zh-CN",
// "zh-TW", "cmn", "cmn-Latn-pinyin"); Cantonese and other Chinese languages are not Mandarin.
bool voiceSpeaks(const SpeechVoice& voice, SpeechLanguage language);

// The engine's voices of that language, in the engine's order.
QList<SpeechVoice> voicesFor(const QList<SpeechVoice>& voices, SpeechLanguage language);

// The voice named `preferredName` when the engine has it for that language, otherwise the engine's first voice
// of the language; none when it has none.
std::optional<SpeechVoice> chooseVoice(const QList<SpeechVoice>& voices, SpeechLanguage language,
                                       const QString& preferredName);

// The language a free-standing word is spoken in: Japanese when it has kana or no Chinese character at all,
// Mandarin when it is written in Chinese characters only.
SpeechLanguage guessSpeechLanguage(const QString& text);
