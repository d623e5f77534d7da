/*
 * Wraps the word in Japanese corner brackets and joins it to a fixed request, either one short
 * paragraph or four numbered points.
 */
#include "application/GeminiPromptBuilder.h"

using namespace Qt::StringLiterals;

QString GeminiPromptBuilder::forDictionaryWord(const QString& word) {
    return u"「"_s + word +
           u"」について、日本語と中国語の例文を1つずつ示してください。また、この単語/フレーズの意味とニュアンスを簡潔に説明してください。"_s;
}

QString GeminiPromptBuilder::forSuperSearch(const QString& word) {
    return u"「"_s + word + u"」について以下を簡潔に教えてください："_s + u"\n1. 意味・ニュアンス"_s +
           u"\n2. 日本語例文（2つ）"_s + u"\n3. 中国語例文（2つ）"_s + u"\n4. 類義語・反義語や関連表現"_s;
}
