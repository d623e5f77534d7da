/*
 * Checks how a link choice and a typed word become a web address, which texts stand for the
 * choice, and how a row of the link order moves to a drop gap. A slot with a _data partner runs
 * once for each row that partner adds, and fetches the row's columns by name and type. The tests
 * share a set of hosts and a nine-name order, and change neither. Expected addresses hold escapes
 * written by hand, so an encoding error can't hide by appearing on both sides of a comparison.
 */
#include "application/DictLinkOrder.h"
#include "application/DictLinkUrls.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const DictLinkHosts hosts{.google = u"www.google.com"_s,
                          .weblioJp = u"www.weblio.jp"_s,
                          .weblioEj = u"ejje.weblio.jp"_s,
                          .weblioCj = u"cjjc.weblio.jp"_s,
                          .kotobank = u"kotobank.jp"_s,
                          .wikipedia = u"ja.wikipedia.org"_s,
                          .hokujiro = u"www.ctrans.org"_s};

// Already percent-encoded, because it is compared with the fully encoded form of the address. The
// leading & separates it from the word parameter.
const QString hokujiroTail = u"&opts=fw&optext=%E4%B8%AD%E5%9B%BD%E8%AA%9E%E5%89%8D%E6%96%B9%E4%B8%80%E8%87%B4"_s;

// Nine names, so rows run from 0 to 8 and gaps from 0 to 9. The out-of-range rows of the move test
// depend on this count.
const QStringList defaultOrder{u"aiAssist"_s, u"super"_s,    u"google"_s,    u"weblioJp"_s, u"weblioEj"_s,
                               u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s};

}  // namespace

class TestDictLinks : public QObject {
    Q_OBJECT

private slots:
    void encodesAsAUriComponent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // QUrl::toPercentEncoding escapes ! * ' ( ) unless told to exclude them, so this row fails
        // if those marks lose their exemption.
        QTest::newRow("letters, digits and the marks - _ . ! ~ * ' ( ) are kept")
            << u"aZ09-_.!~*'()"_s << u"aZ09-_.!~*'()"_s;
        QTest::newRow("a space becomes %20, not a plus") << u"hot pot"_s << u"hot%20pot"_s;
        QTest::newRow("kanji become their UTF-8 bytes") << u"漢字"_s << u"%E6%BC%A2%E5%AD%97"_s;
        QTest::newRow("reserved characters of a URL are encoded")
            << u"a&b=c?d/e#f+g%h:i;j,k@l$m"_s << u"a%26b%3Dc%3Fd%2Fe%23f%2Bg%25h%3Ai%3Bj%2Ck%40l%24m"_s;
        QTest::newRow("an ideographic space and a tab are encoded") << u"\u3000\t"_s << u"%E3%80%80%09"_s;
        // This character is a surrogate pair of two QChars. Escaping each half alone would not
        // give valid UTF-8, so the pair must be converted as a whole.
        QTest::newRow("a character beyond the basic plane takes four bytes") << u"𠀋"_s << u"%F0%A0%80%8B"_s;
        QTest::newRow("the empty text stays empty") << QString() << QString();
    }
    void encodesAsAUriComponent() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(encodeUriComponent(text), expected);
    }

    void buildsEachLinksUrlFromTheUntrimmedWord_data() {
        QTest::addColumn<DictLink>("link");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        // The outer spaces must survive as %20 at both ends, and the & must not act as a
        // separator.
        const QString word = u" 火锅 a&b "_s;
        const QString w = u"%20%E7%81%AB%E9%94%85%20a%26b%20"_s;
        QTest::newRow("Google searches with the query q")
            << DictLink::google << word << u"https://www.google.com/search?q="_s + w;
        QTest::newRow("Weblio's Japanese dictionary")
            << DictLink::weblioJp << word << u"https://www.weblio.jp/content/"_s + w;
        QTest::newRow("Weblio's English dictionary over plain http")
            << DictLink::weblioEj << word << u"http://ejje.weblio.jp/content/"_s + w;
        QTest::newRow("Weblio's Chinese dictionary")
            << DictLink::weblioCj << word << u"https://cjjc.weblio.jp/content/"_s + w;
        QTest::newRow("Kotobank") << DictLink::kotobank << word << u"https://kotobank.jp/word/"_s + w;
        QTest::newRow("Wikipedia") << DictLink::wikipedia << word << u"https://ja.wikipedia.org/wiki/"_s + w;
        // The word sits in the middle of the query here, so a bare & in it would end the word
        // before the tail's own parameters.
        QTest::newRow("Hokujiro with its fixed tail after the word")
            << DictLink::ctrans << word << u"https://www.ctrans.org/search.php?word="_s + w + hokujiroTail;
        QTest::newRow("marks that a URI component keeps stay as typed")
            << DictLink::wikipedia << u"C++ (言語)'s!~*"_s
            << u"https://ja.wikipedia.org/wiki/C%2B%2B%20(%E8%A8%80%E8%AA%9E)'s!~*"_s;
        // The text is escaped exactly once: % becomes %25 and # becomes %23, giving 100%25%231. A
        // bare # would start the fragment and cut the query to 100%.
        QTest::newRow("a percent sign and a hash are encoded, not taken as URL syntax")
            << DictLink::google << u"100%#1"_s << u"https://www.google.com/search?q=100%25%231"_s;
    }
    void buildsEachLinksUrlFromTheUntrimmedWord() {
        QFETCH(DictLink, link);
        QFETCH(QString, word);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = dictLinkUrl(link, word, hosts);
        // QVERIFY leaves the test function on failure, so the lines below never dereference an
        // empty optional.
        QVERIFY(url.has_value());
        QVERIFY(url->isValid());
        // FullyEncoded keeps the escapes in the text. The default form of toString would turn the
        // kanji back into characters and no longer match.
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
    }

    // Both choices give nullopt, not an empty QUrl, so a caller can tell "no address" from a bad
    // one and must check before using the result.
    void theAiLinksHaveNoUrl() {
        QCOMPARE(dictLinkUrl(DictLink::aiAssist, u"鍋"_s, hosts), std::nullopt);
        QCOMPARE(dictLinkUrl(DictLink::super, u"鍋"_s, hosts), std::nullopt);
    }

    void labelsAndDescriptions_data() {
        QTest::addColumn<DictLink>("link");
        QTest::addColumn<QString>("chipLabel");
        QTest::addColumn<QString>("settingsLabel");
        QTest::addColumn<QString>("description");
        QTest::newRow("AI explanation") << DictLink::aiAssist << u"AI"_s << u"AI"_s
                                        << u"Gemini AI による例文・解説をボトムシートに表示"_s;
        QTest::newRow("inline detailed search") << DictLink::super << u"リア検索"_s << u"リア検索"_s
                                                << u"Gemini AI による詳細分析を検索バー直下にインライン表示"_s;
        QTest::newRow("Google drops the www label")
            << DictLink::google << u"Google"_s << u"Google 検索"_s << u"google.com/search?q=…"_s;
        QTest::newRow("Weblio Japanese") << DictLink::weblioJp << u"Weblio"_s << u"Weblio 国語"_s
                                         << u"weblio.jp/content/…"_s;
        QTest::newRow("Weblio English keeps its subdomain")
            << DictLink::weblioEj << u"Weblio 英和"_s << u"Weblio 英和・和英"_s << u"ejje.weblio.jp/content/…"_s;
        QTest::newRow("Weblio Chinese") << DictLink::weblioCj << u"Weblio 日中・中日"_s << u"Weblio 日中・中日"_s
                                        << u"cjjc.weblio.jp/content/…"_s;
        QTest::newRow("Kotobank") << DictLink::kotobank << u"コトバンク"_s << u"コトバンク"_s
                                  << u"kotobank.jp/word/…"_s;
        QTest::newRow("Wikipedia") << DictLink::wikipedia << u"Wikipedia"_s << u"Wikipedia"_s
                                   << u"ja.wikipedia.org/wiki/…"_s;
        QTest::newRow("Hokujiro names its host in full-width parentheses")
            << DictLink::ctrans << u"ctrans"_s << u"北辞郎（www.ctrans.org）"_s
            << u"ctrans.org/search.php?word=…&optext=中国語前方一致"_s;
    }
    void labelsAndDescriptions() {
        QFETCH(DictLink, link);
        QFETCH(QString, chipLabel);
        QFETCH(QString, settingsLabel);
        QFETCH(QString, description);
        QCOMPARE(dictLinkChipLabel(link), chipLabel);
        QCOMPARE(dictLinkSettingsLabel(link, hosts), settingsLabel);
        QCOMPARE(dictLinkDescription(link, hosts), description);
    }

    void shortHostDropsSchemeAndLeadingWww_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a leading www label goes") << u"www.weblio.jp"_s << u"weblio.jp"_s;
        QTest::newRow("a scheme goes too") << u"https://www.google.com"_s << u"google.com"_s;
        QTest::newRow("another first label stays") << u"ja.wikipedia.org"_s << u"ja.wikipedia.org"_s;
        // The match has to cover the whole label with its dot. Testing for the letters www alone
        // would cut into wwwx.
        QTest::newRow("www inside the name stays") << u"wwwx.example.org"_s << u"wwwx.example.org"_s;
        QTest::newRow("only the first www label goes") << u"www.www.example.org"_s << u"www.example.org"_s;
    }
    void shortHostDropsSchemeAndLeadingWww() {
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(shortDictLinkHost(host), expected);
    }

    // Both numbers refer to the list before the move: gap n lies just above row n, and gap 9 lies
    // after the last row. Taking a row out shifts the later gaps up by one, which a downward move
    // has to allow for.
    void movesARowToTheDropGap_data() {
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("dropAt");
        QTest::addColumn<QStringList>("expected");
        // Gap 3 lies between google and weblioJp. With row 0 taken out that gap is at index 2, so
        // aiAssist lands third.
        QTest::newRow("the first row dropped below the third")
            << qsizetype(0) << qsizetype(3)
            << QStringList{u"super"_s,    u"google"_s,   u"aiAssist"_s,  u"weblioJp"_s, u"weblioEj"_s,
                           u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s};
        // Gaps 4 and 5 are the two edges of row 4, so this row and the next expect the same
        // unchanged order.
        QTest::newRow("a row dropped just above itself stays") << qsizetype(4) << qsizetype(4) << defaultOrder;
        QTest::newRow("a row dropped just below itself stays") << qsizetype(4) << qsizetype(5) << defaultOrder;
        QTest::newRow("the last row dropped at the top")
            << qsizetype(8) << qsizetype(0)
            << QStringList{u"ctrans"_s,   u"aiAssist"_s, u"super"_s,    u"google"_s,   u"weblioJp"_s,
                           u"weblioEj"_s, u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s};
        QTest::newRow("the first row dropped after the last")
            << qsizetype(0) << qsizetype(9)
            << QStringList{u"super"_s,    u"google"_s,    u"weblioJp"_s, u"weblioEj"_s, u"weblioCj"_s,
                           u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s,   u"aiAssist"_s};
        QTest::newRow("a row moved up by one")
            << qsizetype(3) << qsizetype(2)
            << QStringList{u"aiAssist"_s, u"super"_s,    u"weblioJp"_s,  u"google"_s, u"weblioEj"_s,
                           u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s};
        // 9 is a valid gap but not a valid row, so the two limits need separate checks.
        QTest::newRow("a position outside the list changes nothing") << qsizetype(9) << qsizetype(0) << defaultOrder;
        QTest::newRow("a gap outside the list changes nothing") << qsizetype(0) << qsizetype(10) << defaultOrder;
        QTest::newRow("a negative position changes nothing") << qsizetype(-1) << qsizetype(3) << defaultOrder;
    }
    void movesARowToTheDropGap() {
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, dropAt);
        QFETCH(QStringList, expected);
        QCOMPARE(movedDictLink(defaultOrder, from, dropAt), expected);
    }
};

// No test here needs a GUI, so a QCoreApplication is enough. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDictLinks)
#include "tst_DictLinks.moc"
