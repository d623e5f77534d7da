/*
 * Pins the exact text of the two prompts that GeminiPromptBuilder makes from a word. Each data row
 * supplies one word, and the test writes out both expected prompts around it, so a change to the
 * wording, the punctuation or the numbering of either prompt fails here.
 */
#include "application/GeminiPromptBuilder.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestGeminiPromptBuilder : public QObject {
    Q_OBJECT

private slots:
    void insertsTheWordUnchangedIntoBothPrompts_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("a plain word") << u"火锅"_s;
        // The bracket inside the word is not escaped: the dictionary prompt is expected to open
        // with 「a」b」.
        QTest::newRow("a word holding the closing bracket") << u"a」b"_s;
        QTest::newRow("a word holding a line break and quotes") << u"行\n\"x\""_s;
    }
    void insertsTheWordUnchangedIntoBothPrompts() {
        QFETCH(QString, word);
        QCOMPARE(GeminiPromptBuilder::forDictionaryWord(word),
                 u"「"_s + word +
                     u"」について、日本語と中国語の例文を1つずつ示してください。"
                     u"また、この単語/フレーズの意味とニュアンスを簡潔に説明してください。"_s);
        QCOMPARE(GeminiPromptBuilder::forSuperSearch(word), u"「"_s + word +
                                                                u"」について以下を簡潔に教えてください：\n"
                                                                u"1. 意味・ニュアンス\n"
                                                                u"2. 日本語例文（2つ）\n"
                                                                u"3. 中国語例文（2つ）\n"
                                                                u"4. 類義語・反義語や関連表現"_s);
    }
};

QTEST_GUILESS_MAIN(TestGeminiPromptBuilder)
#include "tst_GeminiPromptBuilder.moc"
