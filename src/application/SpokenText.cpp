#include "application/SpokenText.h"

#include "application/SpokenReading.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

bool isKanaOnly(const QString& text) {
    bool kana = false;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Hiragana || script == QChar::Script_Katakana) {
            kana = true;
        } else if (script != QChar::Script_Common && script != QChar::Script_Inherited) {
            // The long-vowel mark and punctuation are Common; kanji and Latin letters are not kana.
            return false;
        }
    }
    return kana;
}

}  // namespace

QString readingInMemo(const QString& memo) {
    for (const QStringView line : QStringView(memo).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.startsWith(u"読み")) continue;
        const QStringView rest = trimmed.sliced(2).trimmed();
        if (!rest.startsWith(u':') && !rest.startsWith(u'：')) continue;
        const QString reading = rest.sliced(1).trimmed().toString();
        if (!reading.isEmpty()) return reading;
    }
    return {};
}

SpokenText spokenText(SpeechLanguage language, const QString& term, const QString& memo, const WordReadings* readings,
                      bool voiceReadsPinyin) {
    const QString written = term.trimmed();
    // A reading the user typed wins; an imported one ("読み:" in the memo) counts as theirs and wins over a
    // computed one, which may have picked another reading of the same kanji.
    const bool typed = readings && !readings->userReading.isEmpty();
    if (language == SpeechLanguage::japanese && !typed && !isKanaOnly(written)) {
        const QString imported = readingInMemo(memo);
        if (!imported.isEmpty()) return {imported, true};
    }
    const QString reading = spokenReading(language, written, readings, voiceReadsPinyin);
    if (reading != written) return {reading, true};
    if (language != SpeechLanguage::japanese) return {written, false};
    if (isKanaOnly(written)) return {written, true};
    return {written, false};
}
