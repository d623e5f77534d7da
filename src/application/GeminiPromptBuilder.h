#pragma once

#include <QString>

// The Japanese prompts sent to the AI service; the word is inserted as given, without escaping.
class GeminiPromptBuilder final {
public:
    GeminiPromptBuilder() = delete;

    // A short explanation with one Japanese and one Chinese example sentence.
    static QString forDictionaryWord(const QString& word);
    // The detailed four-point analysis of the inline search.
    static QString forSuperSearch(const QString& word);
};
