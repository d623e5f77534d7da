/*
 * Checks which string a voice is handed for a word: the typed reading, the stored kana, the stored
 * pinyin or the term itself. Each table row gives the language, the term and the kind of voice to
 * one shared test body, which builds the readings and compares the answer. A separate test checks
 * how a pinyin voice is told from other voices.
 */
#include "application/SpokenReading.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSpokenReading : public QObject {
    Q_OBJECT

private slots:
    void eachVoiceGetsWhatItReadsRight_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("hasReadings");
        QTest::addColumn<QString>("userReading");
        QTest::addColumn<bool>("pinyinVoice");
        QTest::addColumn<QString>("spoken");
        const int ja = int(SpeechLanguage::japanese);
        const int zh = int(SpeechLanguage::chinese);
        QTest::newRow("the Japanese voice reads the kana")
            << ja << u"銀行"_s << true << QString() << false << u"ぎんこう"_s;
        QTest::newRow("a typed reading wins") << ja << u"銀行"_s << true << u"ぎんこー"_s << false << u"ぎんこー"_s;
        // The test passes a null pointer for this row, so the kana in its fixture is out of reach.
        QTest::newRow("without readings the term") << ja << u"銀行"_s << false << QString() << false << u"銀行"_s;
        QTest::newRow("a pinyin voice reads the pinyin")
            << zh << u"银行"_s << true << QString() << true << u"yín háng"_s;
        QTest::newRow("another Mandarin voice reads the characters")
            << zh << u"银行"_s << true << QString() << false << u"银行"_s;
        // The typed text holds kana and pinyin on either side of a slash; the pinyin voice is
        // handed just the part behind it, yin2 hang2.
        QTest::newRow("a typed pinyin wins for a pinyin voice")
            << zh << u"银行"_s << true << u"ぎんこう / yin2 hang2"_s << true << u"yin2 hang2"_s;
    }

    void eachVoiceGetsWhatItReadsRight() {
        QFETCH(int, language);
        QFETCH(QString, term);
        QFETCH(bool, hasReadings);
        QFETCH(QString, userReading);
        QFETCH(bool, pinyinVoice);
        QFETCH(QString, spoken);
        const WordReadings readings{u"h"_s, {u"ぎんこう"_s}, {u"yín háng"_s}, userReading};
        QCOMPARE(spokenReading(SpeechLanguage(language), term, hasReadings ? &readings : nullptr, pinyinVoice), spoken);
    }

    void pinyinVoicesAreToldByName() {
        QVERIFY(voiceReadsPinyin(SpeechVoice{u"cmn-latn-pinyin"_s, u"cmn"_s}));
        QVERIFY(!voiceReadsPinyin(SpeechVoice{u"cmn"_s, u"cmn"_s}));
        // With no voice at all the answer has to be false.
        QVERIFY(!voiceReadsPinyin(std::nullopt));
    }
};

QTEST_GUILESS_MAIN(TestSpokenReading)
#include "tst_SpokenReading.moc"
