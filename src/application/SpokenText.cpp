#include "application/SpokenText.h"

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

SpokenText spokenText(SpeechLanguage language, const QString& term, const QString& memo) {
    const QString written = term.trimmed();
    if (language != SpeechLanguage::japanese) return {written, false};
    if (isKanaOnly(written)) return {written, true};
    const QString reading = readingInMemo(memo);
    if (!reading.isEmpty()) return {reading, true};
    return {written, false};
}
