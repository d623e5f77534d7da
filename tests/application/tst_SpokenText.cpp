/*
 * Checks what text a word is spoken as and whether that text counts as a reading. Each row feeds a
 * language, a term and its memo to spokenText(), and the test compares both fields of the answer.
 * For Japanese the rows settle the order of choice: a kana term itself, then a reading line of the
 * memo, then the term as written.
 */
#include "application/SpokenText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Makes the enum known to Qt's meta-type system, which addColumn and QFETCH go by.
Q_DECLARE_METATYPE(SpeechLanguage)

class TestSpokenText : public QObject {
    Q_OBJECT

private slots:
    void theTextAWordIsSpokenAs_data() {
        QTest::addColumn<SpeechLanguage>("language");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<bool>("isReading");
        QTest::newRow("a kanji term with a reading line speaks the reading")
            << SpeechLanguage::japanese << u"漢字"_s << u"読み: かんじ"_s << u"かんじ"_s << true;
        // The reading line has a space before it and one behind the reading; both are dropped, so
        // たべる comes out bare.
        QTest::newRow("the reading line may follow other lines and use a full-width colon")
            << SpeechLanguage::japanese << u"食べる"_s << u"よく使う\n 読み：たべる \n例: ご飯を食べる"_s << u"たべる"_s
            << true;
        QTest::newRow("the first reading line counts")
            << SpeechLanguage::japanese << u"今日"_s << u"読み: きょう\n読み: こんにち"_s << u"きょう"_s << true;
        QTest::newRow("a reading line without a reading is no reading")
            << SpeechLanguage::japanese << u"東京"_s << u"読み:  "_s << u"東京"_s << false;
        QTest::newRow("a line that merely mentions a reading is no reading line")
            << SpeechLanguage::japanese << u"東京"_s << u"この読み方は: とうきょう"_s << u"東京"_s << false;
        // The long vowel mark ー has to pass as kana here, or isReading would be false.
        QTest::newRow("a term in kana only is its own reading")
            << SpeechLanguage::japanese << u"コーヒー"_s << QString() << u"コーヒー"_s << true;
        QTest::newRow("a kana term keeps its spelling over the memo's reading")
            << SpeechLanguage::japanese << u"すし"_s << u"読み: スシ"_s << u"すし"_s << true;
        // The spaces around the term are trimmed before it is spoken.
        QTest::newRow("a kanji term without a reading is spoken as written")
            << SpeechLanguage::japanese << u" 学生 "_s << u"大学の"_s << u"学生"_s << false;
        QTest::newRow("a Latin term is no kana")
            << SpeechLanguage::japanese << u"Wi-Fi"_s << QString() << u"Wi-Fi"_s << false;
        QTest::newRow("Mandarin speaks the term whatever the memo holds")
            << SpeechLanguage::chinese << u"学生"_s << u"読み: がくせい"_s << u"学生"_s << false;
    }
    void theTextAWordIsSpokenAs() {
        QFETCH(SpeechLanguage, language);
        QFETCH(QString, term);
        QFETCH(QString, memo);
        QFETCH(QString, spoken);
        QFETCH(bool, isReading);
        const SpokenText text = spokenText(language, term, memo);
        QCOMPARE(text.text, spoken);
        QCOMPARE(text.isReading, isReading);
    }
};

QTEST_GUILESS_MAIN(TestSpokenText)
#include "tst_SpokenText.moc"
