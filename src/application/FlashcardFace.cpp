/*
 * Builds one side of a card from an entry and the display switches; the second overload takes the
 * first one's result and adds the reading.
 */
#include "application/FlashcardFace.h"

using namespace Qt::StringLiterals;

FlashcardFace flashcardFace(const DictionaryEntry& entry, bool back, bool sourceOnFront, bool memoOnBack) {
    FlashcardFace face;
    // Flipping the card flips the language: with sourceOnFront true, back false gives lang1 and
    // back true gives lang2.
    const bool showsSource = sourceOnFront != back;
    face.text = showsSource ? entry.lang1() : entry.lang2();
    face.textIsTarget = !showsSource;
    face.hint = back ? u"タップで表面へ"_s : u"タップで裏面へ"_s;
    face.score = u"習熟度: "_s + QString::number(entry.reviewScore());
    // The memo's side is the one where both flags agree, so it never shows on both.
    if (!entry.memo().isEmpty() && memoOnBack == back) face.memo = u"メモ: "_s + entry.memo();
    return face;
}

FlashcardFace flashcardFace(const DictionaryEntry& entry, bool back, bool sourceOnFront, bool memoOnBack,
                            const WordReadings* readings, bool readingOnFront) {
    FlashcardFace face = flashcardFace(entry, back, sourceOnFront, memoOnBack);
    if (readings && (back || readingOnFront)) {
        face.reading = face.textIsTarget ? shownPinyin(*readings) : shownJapaneseReading(*readings);
        // A term written in kana is its own reading.
        if (face.reading == face.text) face.reading.clear();
    }
    return face;
}
