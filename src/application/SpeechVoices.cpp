/*
 * Decides which of the engine's voices suit Japanese or Mandarin and which one to use. Each locale
 * is split into lower-case subtags, which voiceSpeaks() tests; both list functions and
 * chooseVoice() filter through it, so they agree on what counts as a voice of the language.
 * guessSpeechLanguage() stands apart and looks only at the scripts in a text. No state is kept
 * between calls.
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
    if (tags.first() == u"cmn"_s) return true;
    if (tags.first() != u"zh"_s) return false;
    // "zh-yue" and "zh-HK" name Cantonese; "zh-cmn" and plain "zh" are Mandarin.
    for (qsizetype i = 1; i < tags.size(); ++i) {
        // The region can follow a script subtag, as in "zh-Hant-HK", so every subtag after the
        // first is checked.
        const QString& tag = tags[i];
        if (tag == u"yue"_s || tag == u"hk"_s || tag == u"mo"_s || tag == u"hak"_s || tag == u"nan"_s ||
            tag == u"wuu"_s) {
            return false;
        }
    }
    return true;
}

// espeak-ng's plain "cmn" reads Latin letters, pinyin among them, as English.
bool readsPinyin(const SpeechVoice& voice) {
    const QStringList tags = subtags(voice.locale);
    return tags.contains(u"pinyin"_s);
}

// Ranks run from 0 to 3, and pinyin outweighs being a base voice: for Chinese, a variant that
// reads pinyin gets 2 and a base voice that does not gets 1.
int preference(const SpeechVoice& voice, SpeechLanguage language) {
    int rank = 0;
    if (voice.variant.isEmpty()) rank += 1;
    if (language == SpeechLanguage::chinese && readsPinyin(voice)) rank += 2;
    return rank;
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

QList<SpeechVoice> listedVoicesFor(const QList<SpeechVoice>& voices, SpeechLanguage language,
                                   const QString& chosenName) {
    const QList<SpeechVoice> all = voicesFor(voices, language);
    QList<SpeechVoice> out;
    std::optional<SpeechVoice> chosenVariant;
    for (const SpeechVoice& voice : all) {
        if (voice.variant.isEmpty()) {
            out.append(voice);
        } else if (!chosenName.isEmpty() && voice.name == chosenName && !chosenVariant) {
            chosenVariant = voice;
        }
    }
    // With variants only, the chosen one is already in `all` and must not be appended again.
    if (out.isEmpty()) return all;
    if (chosenVariant) out.append(*chosenVariant);
    return out;
}

std::optional<SpeechVoice> chooseVoice(const QList<SpeechVoice>& voices, SpeechLanguage language,
                                       const QString& preferredName) {
    std::optional<SpeechVoice> best;
    // Below the lowest rank, so that a voice of rank 0 is still taken when nothing better comes.
    int bestRank = -1;
    for (const SpeechVoice& voice : voices) {
        if (!voiceSpeaks(voice, language)) continue;
        if (!preferredName.isEmpty() && voice.name == preferredName) return voice;
        const int rank = preference(voice, language);
        // Strictly greater, so the earlier voice wins a tie.
        if (rank > bestRank) {
            best = voice;
            bestRank = rank;
        }
    }
    return best;
}

SpeechLanguage guessSpeechLanguage(const QString& text) {
    bool han = false;
    // Whole code points, since rarer Chinese characters take two UTF-16 units. Kana anywhere
    // settles it: "食べる" sets `han` first, then returns Japanese at "べ".
    for (const char32_t c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Hiragana || script == QChar::Script_Katakana) return SpeechLanguage::japanese;
        if (script == QChar::Script_Han) han = true;
    }
    return han ? SpeechLanguage::chinese : SpeechLanguage::japanese;
}
