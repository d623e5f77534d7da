#pragma once

#include "domain/SpeechSettings.h"
#include "domain/WordReadings.h"

#include <QString>

#include <optional>

// What a voice speaks for a term. The Japanese voice gets the reading in kana where one is known: espeak-ng
// reads every kanji as "Chinese letter". The Mandarin voice gets the pinyin where one is known and the voice
// reads pinyin (cmn-latn-pinyin reads each character on its own, so 银行 comes out yín xíng); any other voice
// gets the term. Without a reading, the term.
QString spokenReading(SpeechLanguage language, const QString& term, const WordReadings* readings,
                      bool voiceReadsPinyin);

// Whether the voice takes pinyin as Mandarin, as espeak-ng's cmn-latn-pinyin does.
bool voiceReadsPinyin(const std::optional<SpeechVoice>& voice);
