/*
 * Puts tone marks on numbered syllables and reduces the spellings of a pinyin text to one
 * comparison key. Marking goes syllable by syllable: the digit is cut off, ü is restored, then the
 * vowel to mark is found and swapped. The key works the other way, stripping marks, digits and
 * separators. No state is kept between calls.
 */
#include "application/PinyinText.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The vowel that carries the mark: a or e when present, the o of ou, else the last vowel.
qsizetype markedVowel(const QString& syllable) {
    const qsizetype a = syllable.indexOf(u'a');
    if (a >= 0) return a;
    const qsizetype e = syllable.indexOf(u'e');
    if (e >= 0) return e;
    const qsizetype ou = syllable.indexOf(u"ou"_s);
    if (ou >= 0) return ou;
    // From the end backwards: "gui4" marks the i and "liu2" the u.
    for (qsizetype i = syllable.size() - 1; i >= 0; --i) {
        if (QStringView(u"iouü").contains(syllable[i])) return i;
    }
    return -1;
}

// `tone` must be 1 to 4, as it picks the character in the row; the caller checks it.
QChar marked(QChar vowel, int tone) {
    static const QString a = u"āáǎà"_s, e = u"ēéěè"_s, i = u"īíǐì"_s, o = u"ōóǒò"_s, u = u"ūúǔù"_s, v = u"ǖǘǚǜ"_s;
    const QString* row = nullptr;
    switch (vowel.unicode()) {
        case u'a':
            row = &a;
            break;
        case u'e':
            row = &e;
            break;
        case u'i':
            row = &i;
            break;
        case u'o':
            row = &o;
            break;
        case u'u':
            row = &u;
            break;
        case u'ü':
            row = &v;
            break;
        default:
            return vowel;
    }
    return row->at(tone - 1);
}

}  // namespace

QString pinyinWithToneMarks(QStringView numbered) {
    QStringList out;
    for (const QStringView piece : numbered.split(u' ', Qt::SkipEmptyParts)) {
        QString syllable = piece.toString();
        int tone = 0;
        if (!syllable.isEmpty() && syllable.back().isDigit()) {
            tone = syllable.back().digitValue();
            syllable.chop(1);
        }
        // Before the vowel is looked for, since markedVowel knows only ü: "lv3" becomes "lü", then
        // "lǚ".
        syllable.replace(u'v', u'ü');
        syllable.replace(u"u:"_s, u"ü"_s);
        if (tone >= 1 && tone <= 4) {
            const qsizetype at = markedVowel(syllable);
            if (at >= 0) syllable[at] = marked(syllable[at], tone);
        }
        out.append(syllable);
    }
    return out.join(u' ');
}

QString pinyinSearchKey(QStringView text) {
    // Decomposing parts ü into u and a mark that the loop drops, so "lǚ" gives "lu".
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D).toLower();
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') {
            key.append(u == u'v' ? u'u' : c);
        } else if (c.isDigit() || c.isSpace() || u == u'\'' || u == u'\u2019' || u == u':' ||
                   c.category() == QChar::Mark_NonSpacing) {
            continue;
        } else {
            // One foreign character rejects the whole text, not just itself.
            return {};
        }
    }
    return key;
}
