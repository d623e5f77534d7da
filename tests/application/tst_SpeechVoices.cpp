/*
 * Checks how a voice for Japanese or Mandarin is picked from the list a speech engine offers. The
 * tests build on each other: first whether a locale belongs to a language, then filtering the
 * list, then choosing one voice by a preferred name with fallbacks, then the list shown to the
 * user when an engine offers variants. The last test covers the step before all this, guessing the
 * language of a word from its script. Voice lists are plain data, so no speech engine is needed.
 */
#include "application/SpeechVoices.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Makes the enum known to Qt's meta-type system, through which the test table stores and fetches
// its values.
Q_DECLARE_METATYPE(SpeechLanguage)

namespace {

// Voices as speech-dispatcher with espeak-ng lists some of them, and as other engines name theirs.
const QList<SpeechVoice> engineVoices{
    {u"English (America)"_s, u"en-US"_s},
    {u"Chinese (Cantonese)"_s, u"yue"_s},
    {u"Kyoko"_s, u"ja-JP"_s},
    {u"Chinese (Mandarin)"_s, u"cmn"_s},
    {u"Japanese"_s, u"ja"_s},
    {u"Tingting"_s, u"zh_CN"_s},
};

}  // namespace

class TestSpeechVoices : public QObject {
    Q_OBJECT

private slots:
    void aLocaleSpeaksItsLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("japanese");
        QTest::addColumn<bool>("mandarin");
        QTest::newRow("Japanese without a region is Japanese") << u"ja"_s << true << false;
        // Engines write locales with a dash or an underscore; both have to separate language and
        // region.
        QTest::newRow("Japanese of Japan, with an underscore") << u"ja_JP"_s << true << false;
        QTest::newRow("Chinese of mainland China is Mandarin") << u"zh-CN"_s << false << true;
        QTest::newRow("Chinese of Taiwan is Mandarin") << u"zh-TW"_s << false << true;
        QTest::newRow("the Mandarin language code") << u"cmn"_s << false << true;
        QTest::newRow("Mandarin in pinyin") << u"cmn-latn-pinyin"_s << false << true;
        // The language code alone is not enough for Chinese: "zh" counts as Mandarin with CN or
        // TW, but not with HK.
        QTest::newRow("Chinese of Hong Kong is Cantonese") << u"zh-HK"_s << false << false;
        QTest::newRow("the Cantonese language code") << u"yue"_s << false << false;
        // Here the part after "zh" names Cantonese itself, so it rules out Mandarin just as a
        // region can.
        QTest::newRow("Cantonese written under zh") << u"zh-yue"_s << false << false;
        // The whole language part has to match. A test for the first two letters would take "jam"
        // for Japanese.
        QTest::newRow("a word beginning like ja is no Japanese") << u"jam"_s << false << false;
        QTest::newRow("English is neither") << u"en-US"_s << false << false;
        QTest::newRow("an empty locale is neither") << QString() << false << false;
    }
    void aLocaleSpeaksItsLanguage() {
        QFETCH(QString, locale);
        QFETCH(bool, japanese);
        QFETCH(bool, mandarin);
        const SpeechVoice voice{u"v"_s, locale};
        QCOMPARE(voiceSpeaks(voice, SpeechLanguage::japanese), japanese);
        QCOMPARE(voiceSpeaks(voice, SpeechLanguage::chinese), mandarin);
    }

    // The order matters because the first match is the default choice. Kyoko stays before Japanese
    // as in the engine's list, and the Cantonese voice between the others drops out.
    void theVoicesOfALanguageKeepTheEnginesOrder() {
        QCOMPARE(voicesFor(engineVoices, SpeechLanguage::japanese),
                 (QList<SpeechVoice>{{u"Kyoko"_s, u"ja-JP"_s}, {u"Japanese"_s, u"ja"_s}}));
        QCOMPARE(voicesFor(engineVoices, SpeechLanguage::chinese),
                 (QList<SpeechVoice>{{u"Chinese (Mandarin)"_s, u"cmn"_s}, {u"Tingting"_s, u"zh_CN"_s}}));
    }

    void theChosenVoice_data() {
        QTest::addColumn<SpeechLanguage>("language");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("no choice takes the first Japanese voice")
            << SpeechLanguage::japanese << QString() << u"Kyoko"_s;
        // The Cantonese voice comes earlier in the list, so taking the first Chinese voice without
        // a look at its locale would pick it.
        QTest::newRow("no choice takes the first Mandarin voice, not Cantonese")
            << SpeechLanguage::chinese << QString() << u"Chinese (Mandarin)"_s;
        QTest::newRow("a chosen voice of the language is kept")
            << SpeechLanguage::japanese << u"Japanese"_s << u"Japanese"_s;
        // A stored name may belong to a voice that is not in the list, so an unknown name leads to
        // the default instead of to silence.
        QTest::newRow("a chosen voice the engine no longer has falls back to the first")
            << SpeechLanguage::chinese << u"Meijia"_s << u"Chinese (Mandarin)"_s;
        // Tingting exists in the list but speaks Mandarin. The language is checked before the
        // name, so Japanese text does not get a Chinese voice.
        QTest::newRow("a chosen voice of another language is not used")
            << SpeechLanguage::japanese << u"Tingting"_s << u"Kyoko"_s;
    }
    void theChosenVoice() {
        QFETCH(SpeechLanguage, language);
        QFETCH(QString, preferred);
        QFETCH(QString, chosen);
        const std::optional<SpeechVoice> voice = chooseVoice(engineVoices, language, preferred);
        // Ends the test when no voice was found, before the next line dereferences the result.
        QVERIFY(voice);
        QCOMPARE(voice->name, chosen);
    }

    void espeakNgsVoices_data() {
        QTest::addColumn<SpeechLanguage>("language");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("listed");
        // The default is the pinyin voice although the English one comes first in the engine's
        // list. The preference affects the choice alone: the listed names keep the engine's order.
        QTest::newRow("Mandarin prefers the voice that reads pinyin as pinyin")
            << SpeechLanguage::chinese << QString() << u"Chinese (Mandarin, latin as Pinyin)"_s
            << QStringList{u"Chinese (Mandarin, latin as English)"_s, u"Chinese (Mandarin, latin as Pinyin)"_s};
        // The pinyin preference is a default and gives way to a name the user chose.
        QTest::newRow("a Mandarin voice chosen by name is kept")
            << SpeechLanguage::chinese << u"Chinese (Mandarin, latin as English)"_s
            << u"Chinese (Mandarin, latin as English)"_s
            << QStringList{u"Chinese (Mandarin, latin as English)"_s, u"Chinese (Mandarin, latin as Pinyin)"_s};
        // "Japanese+Adam" is the first Japanese voice of the list, yet the base voice wins as
        // default and the variants are not listed.
        QTest::newRow("Japanese lists its base voice, not the variants")
            << SpeechLanguage::japanese << QString() << u"Japanese"_s << QStringList{u"Japanese"_s};
        // Without this addition the voice in use would be missing from the list. Just the chosen
        // variant is added; "Japanese+Adam" stays out.
        QTest::newRow("a chosen variant is listed after the base voices")
            << SpeechLanguage::japanese << u"Japanese+Edward"_s << u"Japanese+Edward"_s
            << QStringList{u"Japanese"_s, u"Japanese+Edward"_s};
    }
    void espeakNgsVoices() {
        QFETCH(SpeechLanguage, language);
        QFETCH(QString, preferred);
        QFETCH(QString, chosen);
        QFETCH(QStringList, listed);
        // As speech-dispatcher lists them: the variants come first in its order, with "none" read as no variant.
        const QList<SpeechVoice> espeak{
            {u"Japanese+Adam"_s, u"ja"_s, u"Adam"_s},
            {u"Chinese (Mandarin, latin as English)+Adam"_s, u"cmn"_s, u"Adam"_s},
            {u"Chinese (Mandarin, latin as English)"_s, u"cmn"_s},
            {u"Japanese"_s, u"ja"_s},
            {u"Japanese+Edward"_s, u"ja"_s, u"Edward"_s},
            {u"Chinese (Mandarin, latin as Pinyin)+Adam"_s, u"cmn-Latn-pinyin"_s, u"Adam"_s},
            {u"Chinese (Mandarin, latin as Pinyin)"_s, u"cmn-Latn-pinyin"_s},
            {u"Chinese (Cantonese)"_s, u"yue"_s},
        };
        const std::optional<SpeechVoice> voice = chooseVoice(espeak, language, preferred);
        QVERIFY(voice);
        QCOMPARE(voice->name, chosen);
        QStringList names;
        // The list is compared by name and in order, so an extra variant or a changed order fails.
        for (const SpeechVoice& v : listedVoicesFor(espeak, language, preferred)) names.append(v.name);
        QCOMPARE(names, listed);
    }

    void anEngineOfVariantsOnlyListsThemAll() {
        const QList<SpeechVoice> variants{{u"Japanese+Adam"_s, u"ja"_s, u"Adam"_s},
                                          {u"Japanese+Bob"_s, u"ja"_s, u"Bob"_s}};
        // With no base voice to show, hiding the variants would leave the list empty, so all are
        // listed and the first becomes the default.
        QCOMPARE(listedVoicesFor(variants, SpeechLanguage::japanese, QString()), variants);
        QCOMPARE(chooseVoice(variants, SpeechLanguage::japanese, QString())->name, u"Japanese+Adam"_s);
    }

    void anEngineWithoutTheLanguageHasNoVoiceForIt() {
        const QList<SpeechVoice> englishOnly{{u"English (America)"_s, u"en-US"_s}, {u"Cantonese"_s, u"zh-HK"_s}};
        // The result is no voice at all, not an English one as a substitute.
        QCOMPARE(chooseVoice(englishOnly, SpeechLanguage::japanese, QString()), std::nullopt);
        // Naming the voice does not help: its locale zh-HK marks it as Cantonese, so it is not
        // offered for Mandarin.
        QCOMPARE(chooseVoice(englishOnly, SpeechLanguage::chinese, u"Cantonese"_s), std::nullopt);
        QCOMPARE(chooseVoice({}, SpeechLanguage::chinese, QString()), std::nullopt);
    }

    void aLoneWordIsSpokenInTheLanguageOfItsScript_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<SpeechLanguage>("language");
        // The word mixes a Chinese character with kana, and the kana decide.
        QTest::newRow("kana make it Japanese") << u"食べる"_s << SpeechLanguage::japanese;
        QTest::newRow("katakana make it Japanese") << u"コンピューター"_s << SpeechLanguage::japanese;
        QTest::newRow("Chinese characters only are Mandarin") << u"电饭锅"_s << SpeechLanguage::chinese;
        // A word with neither kana nor Chinese characters gives no hint, so Japanese is the
        // default.
        QTest::newRow("Latin letters fall back to Japanese") << u"Wi-Fi"_s << SpeechLanguage::japanese;
    }
    void aLoneWordIsSpokenInTheLanguageOfItsScript() {
        QFETCH(QString, word);
        QFETCH(SpeechLanguage, language);
        QCOMPARE(guessSpeechLanguage(word), language);
    }
};

// The slots work on plain data, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestSpeechVoices)
#include "tst_SpeechVoices.moc"
