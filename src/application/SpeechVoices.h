#pragma once

#include "domain/SpeechSettings.h"

#include <QList>

#include <optional>

// Whether a voice's locale is of that language: Japanese ("ja", "ja-JP"), or Mandarin Chinese ("zh", "zh-CN",
// "zh-TW", "cmn", "cmn-Latn-pinyin"); Cantonese and other Chinese languages are not Mandarin.
bool voiceSpeaks(const SpeechVoice& voice, SpeechLanguage language);

// The engine's voices of that language, in the engine's order.
QList<SpeechVoice> voicesFor(const QList<SpeechVoice>& voices, SpeechLanguage language);

// The voices of that language a person picks from: its base voices in the engine's order, without the engine's
// variants of them (espeak-ng has about a hundred a language), but for the one named `chosenName`, which follows.
// An engine that lists only variants has them all listed.
QList<SpeechVoice> listedVoicesFor(const QList<SpeechVoice>& voices, SpeechLanguage language,
                                   const QString& chosenName);

// The voice named `preferredName` when the engine has it for that language, otherwise the engine's best voice of
// the language: for Mandarin, one that reads pinyin as pinyin ("cmn-Latn-pinyin") rather than as English; then
// the first base voice, then the first voice. None when it has none.
std::optional<SpeechVoice> chooseVoice(const QList<SpeechVoice>& voices, SpeechLanguage language,
                                       const QString& preferredName);

// The language a free-standing word is spoken in: Japanese when it has kana or no Chinese character at all,
// Mandarin when it is written in Chinese characters only.
SpeechLanguage guessSpeechLanguage(const QString& text);
