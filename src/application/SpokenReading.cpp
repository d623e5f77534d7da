/*
 * Picks the reading that fits the language and falls back to the term whenever that reading is
 * empty, so the result is empty only for an empty term.
 */
#include "application/SpokenReading.h"

using namespace Qt::StringLiterals;

QString spokenReading(SpeechLanguage language, const QString& term, const WordReadings* readings,
                      bool voiceReadsPinyin) {
    if (!readings) return term;
    if (language == SpeechLanguage::japanese) {
        const QString kana = shownJapaneseReading(*readings);
        return kana.isEmpty() ? term : kana;
    }
    const QString pinyin = voiceReadsPinyin ? shownPinyin(*readings) : QString();
    return pinyin.isEmpty() ? term : pinyin;
}

// No voice gives false; otherwise a match in either the name or the locale is enough.
bool voiceReadsPinyin(const std::optional<SpeechVoice>& voice) {
    return voice && (voice->name.contains(u"pinyin"_s, Qt::CaseInsensitive) ||
                     voice->locale.contains(u"pinyin"_s, Qt::CaseInsensitive));
}
