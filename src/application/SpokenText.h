#pragma once

#include "domain/SpeechSettings.h"
#include "domain/WordReadings.h"

#include <QString>

// What is spoken for a word's term in `language`. A Japanese voice that reads kanji poorly reads kana well, so
// Japanese speaks the word's reading when it has one: a memo line "読み: かんじ", or the term itself when it is
// written in kana only. Otherwise, and for Mandarin, the term as written.
struct SpokenText {
    QString text;
    bool isReading = false;  // the text is a reading rather than the term as written
};

// With `readings`, the reading the user typed comes first, then the memo's, then the computed one; the Mandarin
// voice gets the word's pinyin when it reads pinyin.
SpokenText spokenText(SpeechLanguage language, const QString& term, const QString& memo,
                      const WordReadings* readings = nullptr, bool voiceReadsPinyin = false);

// The reading of a memo's first "読み:" line (a full-width colon too), trimmed; empty without one.
QString readingInMemo(const QString& memo);
