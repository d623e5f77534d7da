#pragma once

#include <QString>

#include <vector>

// Hand-labelled words for measuring the readings: Japanese terms with their hiragana, Chinese words with their
// pinyin (tone marks, neutral tones unmarked) and a traditional or Japanese form.
struct JapaneseWord {
    QString term;
    QString reading;
};

struct ChineseWord {
    QString simplified;
    QString pinyin;
    QString otherForm;
    bool polyphone;
};

const std::vector<JapaneseWord>& japaneseWords();
const std::vector<ChineseWord>& chineseWords();
