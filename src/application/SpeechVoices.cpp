/*
 * Picks speech voices by language and guesses which language a text is spoken in. The voice
 * functions rest on one test: voiceSpeaks cuts the locale into lower-case subtags and judges them,
 * and voicesFor and chooseVoice apply it in list order. No state is kept between calls.
 */
#include "application/SpeechVoices.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The locale's subtags, lower-cased, whether written with "-" or "_".
QStringList subtags(const QString& locale) {
    return locale.toLower().replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
}

bool isMandarin(const QStringList& tags) {
    if (tags.isEmpty()) return false;
    // Later subtags are not looked at here, so a region such as the one in "cmn-HK" changes
    // nothing.
    if (tags.first() == u"cmn"_s) return true;
    if (tags.first() != u"zh"_s) return false;
    // "zh-yue" and "zh-HK" name Cantonese; "zh-cmn" and plain "zh" are Mandarin.
    for (qsizetype i = 1; i < tags.size(); ++i) {
        // A script may precede the region: "zh_Hant_HK" becomes zh, hant, hk and is rejected at
        // the third subtag.
        const QString& tag = tags[i];
        if (tag == u"yue"_s || tag == u"hk"_s || tag == u"mo"_s || tag == u"hak"_s || tag == u"nan"_s ||
            tag == u"wuu"_s) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool voiceSpeaks(const SpeechVoice& voice, SpeechLanguage language) {
    const QStringList tags = subtags(voice.locale);
    if (language == SpeechLanguage::japanese)
        return !tags.isEmpty() && (tags.first() == u"ja"_s || tags.first() == u"jpn"_s);
    return isMandarin(tags);
}

QList<SpeechVoice> voicesFor(const QList<SpeechVoice>& voices, SpeechLanguage language) {
    QList<SpeechVoice> out;
    for (const SpeechVoice& voice : voices) {
        if (voiceSpeaks(voice, language)) out.append(voice);
    }
    return out;
}

std::optional<SpeechVoice> chooseVoice(const QList<SpeechVoice>& voices, SpeechLanguage language,
                                       const QString& preferredName) {
    std::optional<SpeechVoice> first;
    for (const SpeechVoice& voice : voices) {
        // Tested before the name, so a preferred voice of another language is passed over.
        if (!voiceSpeaks(voice, language)) continue;
        if (!preferredName.isEmpty() && voice.name == preferredName) return voice;
        if (!first) first = voice;
    }
    return first;
}

SpeechLanguage guessSpeechLanguage(const QString& text) {
    bool han = false;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Hiragana || script == QChar::Script_Katakana) return SpeechLanguage::japanese;
        // Not decided yet: in "食べる" the kana come after the Chinese character and still make it
        // Japanese.
        if (script == QChar::Script_Han) han = true;
    }
    return han ? SpeechLanguage::chinese : SpeechLanguage::japanese;
}
