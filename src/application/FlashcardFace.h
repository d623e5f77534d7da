#pragma once

#include "domain/DictionaryEntry.h"
#include "domain/WordReadings.h"

#include <QString>

// What one side of a flashcard shows, top to bottom.
struct FlashcardFace {
    QString text;               // the term of this side
    bool textIsTarget = false;  // the term is `lang2`, drawn in the target language's face
    QString hint;
    QString score;
    QString memo;     // empty when this side shows no memo
    QString reading;  // of `text`, shown under it; empty when this side shows none
};

// The front shows `lang1` when the source language is on the front, else `lang2`; the back the other one. A memo
// that is not empty is shown on the back when `memoOnBack`, otherwise on the front.
FlashcardFace flashcardFace(const DictionaryEntry& entry, bool back, bool sourceOnFront, bool memoOnBack);

// As above, with the reading of the side's term under it (hiragana for `lang1`, pinyin for `lang2`, the user's
// where they typed one): on the back always, on the front only when `readingOnFront`.
FlashcardFace flashcardFace(const DictionaryEntry& entry, bool back, bool sourceOnFront, bool memoOnBack,
                            const WordReadings* readings, bool readingOnFront);
