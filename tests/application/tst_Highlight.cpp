/*
 * Checks which spans of a text highlightRanges reports for a query, comparing without regard to
 * letter case. The marked helper turns the spans back into bracketed text, so expected values read
 * as strings instead of offsets. One group of rows covers plain matching, the other characters
 * whose lower case has a different length from the original.
 */
#include "application/Highlight.h"

#include <QString>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The text with each highlighted span in brackets, so a row reads like what the screen shows.
QString marked(const QString& text, const HighlightRanges& ranges) {
    QString out;
    qsizetype at = 0;
    for (const HighlightRange& range : ranges) {
        // Copies the gap since the previous span, then the span in brackets. For Tokyo with a span
        // at 0 of length 3 the gap is empty, [Tok] is added, and the return adds yo. This relies
        // on spans that are sorted and do not overlap.
        out += text.mid(at, range.start - at) + u'[' + text.mid(range.start, range.length) + u']';
        at = range.start + range.length;
    }
    return out + text.mid(at);
}

}  // namespace

class TestHighlight : public QObject {
    Q_OBJECT

private slots:
    void occurrencesAreFoundIgnoringCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the start of a Latin word keeps its own letter case") << u"Tokyo"_s << u"tok"_s << u"[Tok]yo"_s;
        QTest::newRow("an upper-case query finds lower-case text") << u"tokyo"_s << u"OKY"_s << u"t[oky]o"_s;
        QTest::newRow("every occurrence is marked") << u"banana bread"_s << u"an"_s << u"b[an][an]a bread"_s;
        // The search goes on after the end of a match: spans start at 0 and 2, and the single
        // letter left at 4 is too short for a third.
        QTest::newRow("occurrences do not overlap") << u"aaaaa"_s << u"aa"_s << u"[aa][aa]a"_s;
        QTest::newRow("kanji match exactly") << u"電気炊飯器"_s << u"炊飯"_s << u"電気[炊飯]器"_s;
        QTest::newRow("a text without the query is plain") << u"湯たんぽ"_s << u"鍋"_s << u"湯たんぽ"_s;
        // An empty string can be found at any position, so this case must yield no spans instead
        // of spans of length zero.
        QTest::newRow("an empty query marks nothing") << u"Tokyo"_s << QString() << u"Tokyo"_s;
        QTest::newRow("an empty text has nothing to mark") << QString() << u"a"_s << QString();
        QTest::newRow("a query longer than the text finds nothing") << u"ab"_s << u"abc"_s << u"ab"_s;
        QTest::newRow("the query's spaces are part of it") << u"a b ab"_s << u"a b"_s << u"[a b] ab"_s;
        QTest::newRow("full-width Latin letters fold to their own lower case")
            << u"ＴＯＫＹＯ"_s << u"ｔｏｋ"_s << u"[ＴＯＫ]ＹＯ"_s;
        QTest::newRow("Greek and Cyrillic fold too") << u"ΑΘΗΝΑ Москва"_s << u"θηνα мос"_s << u"Α[ΘΗΝΑ Мос]ква"_s;
    }

    void occurrencesAreFoundIgnoringCase() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QCOMPARE(marked(text, highlightRanges(text, query)), expected);
    }

    // İ lower-cases to two code units, so positions found in the lower-case copy lie one further on than in
    // the text itself; the spans must still cover the matching characters of the text.
    void positionsStayInTheTextWhereLowerCasingGrowsIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a match after a growing character") << u"İstanbul"_s << u"stan"_s << u"İ[stan]bul"_s;
        // In the lower-case copy tok starts at 7, because each of the three İ takes two units
        // there; in the text it starts at 4.
        QTest::newRow("a match after several growing characters") << u"İİİ tokyo"_s << u"tok"_s << u"İİİ [tok]yo"_s;
        QTest::newRow("the growing character itself matches its full lower case")
            << u"xİx"_s << u"i\u0307"_s << u"x[İ]x"_s;
        QTest::newRow("a match of part of a growing character covers the whole character")
            << u"İz"_s << u"\u0307z"_s << u"[İz]"_s;
        // The copy is i and U+0307 three times over, six units. The match at 1 to 2 touches the
        // first two characters and the match at 3 to 4 the last two. The middle character already
        // belongs to the first span, so the second shrinks to the third character.
        QTest::newRow("occurrences that share a growing character do not overlap")
            << u"İİİ"_s << u"\u0307i"_s << u"[İİ][İ]"_s;
        QTest::newRow("a query that grows finds each character") << u"İİ"_s << u"İ"_s << u"[İ][İ]"_s;
        // Each of these letters is a surrogate pair, so the spans are 0 to 1 and 3 to 4; a span of
        // length 1 would cut a pair in half.
        QTest::newRow("characters outside the basic plane keep their pairs")
            << u"\U00010400a\U00010400"_s << u"\U00010428"_s << u"[\U00010400]a[\U00010400]"_s;
    }

    void positionsStayInTheTextWhereLowerCasingGrowsIt() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        const HighlightRanges ranges = highlightRanges(text, query);
        // The bounds need their own check because mid clips at the end of the text: a span of
        // length 3 on the two units of İz would still print as [İz].
        for (const HighlightRange& range : ranges) {
            QVERIFY(range.start >= 0);
            QVERIFY(range.length > 0);
            QVERIFY(range.start + range.length <= text.size());
        }
        QCOMPARE(marked(text, ranges), expected);
    }
};

QTEST_GUILESS_MAIN(TestHighlight)
#include "tst_Highlight.moc"
