#pragma once

#include "domain/DictionaryEntry.h"

#include <QString>

// What one side of a flashcard shows, top to bottom.
struct FlashcardFace {
    QString text;               // the term of this side
    bool textIsTarget = false;  // the term is `lang2`, drawn in the target language's face
    QString hint;
    QString score;
    QString memo;  // empty when this side shows no memo
};

// The front shows `lang1` when the source language is on the front, else `lang2`; the back the other one. A memo
// that is not empty is shown on the back when `memoOnBack`, otherwise on the front.
FlashcardFace flashcardFace(const DictionaryEntry& entry, bool back, bool sourceOnFront, bool memoOnBack);
