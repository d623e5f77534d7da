/*
 * Compares a substring search over UTF-16 code units with known positions and with Qt's own
 * search. Hand-written cases place the needle around the edges of wide blocks and at the ends of
 * the text; generated texts then look for disagreements nobody thought of. A finder is built once
 * for a needle and can be asked about many texts and start positions.
 */
#include "application/SubstringFinder.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 40 code units: long enough that a find runs through wide blocks before the last few positions.
const QString filler = u"0123456789012345678901234567890123456789"_s;

}  // namespace

class TestSubstringFinder : public QObject {
    Q_OBJECT

private slots:
    void findsTheFirstOccurrenceFromAPosition_data();
    void findsTheFirstOccurrenceFromAPosition();
    void agreesWithQtOnGeneratedTexts();
};

// A start before the text counts as 0, a missing needle gives -1, and an empty needle is found at
// the start position itself. Positions are code units, not characters. Since the filler holds
// digits only, a needle of letters can match only where a row puts it.
void TestSubstringFinder::findsTheFirstOccurrenceFromAPosition_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("expected");

    QTest::newRow("one code unit at the start") << u"a"_s + filler << u"a"_s << 0 << 0;
    QTest::newRow("one code unit at the very end") << filler + u"a"_s << u"a"_s << 0 << 40;
    QTest::newRow("last position of the first wide block") << filler.left(15) + u"ab"_s + filler << u"ab"_s << 0 << 15;
    QTest::newRow("first position of the second wide block")
        << filler.left(16) + u"ab"_s + filler << u"ab"_s << 0 << 16;
    // The needle covers units 30 to 35 and so crosses the boundary at 32.
    QTest::newRow("spanning two wide blocks") << filler.left(30) + u"abcdef"_s + filler << u"abcdef"_s << 0 << 30;
    QTest::newRow("needle ending on the last code unit") << filler + u"xyz"_s << u"xyz"_s << 0 << 40;
    QTest::newRow("needle longer than a wide block")
        << filler + u"abcdefghijklmnopqrstuvwxyz"_s << u"abcdefghijklmnopqrstuvwxyz"_s << 0 << 40;
    // `axxb` at 0 has the right first and last unit but the wrong middle, so a search that checks
    // only the ends would answer 0. The real match follows 4 + 40 units, at 44.
    QTest::newRow("first and last agree, the middle does not")
        << u"axxb"_s + filler + u"ayyb"_s << u"ayyb"_s << 0 << 44;
    // `acb` at 0 is a false candidate of the same kind; after rejecting it, the search must go on
    // within the block to reach 4.
    QTest::newRow("two candidates in one block, the second matches") << u"acb-abb"_s + filler << u"abb"_s << 0 << 4;
    QTest::newRow("overlapping occurrences from inside the first") << u"aaaa"_s + filler << u"aaa"_s << 1 << 1;
    QTest::newRow("from beyond the only occurrence") << u"ab"_s + filler << u"ab"_s << 1 << -1;
    QTest::newRow("from before the start counts from the start") << u"ab"_s + filler << u"ab"_s << -5 << 0;
    QTest::newRow("needle longer than the text") << u"ab"_s << u"abc"_s << 0 << -1;
    QTest::newRow("no occurrence") << filler + filler << u"ab"_s << 0 << -1;
    QTest::newRow("code units compared exactly, not by case") << u"AB"_s + filler + u"ab"_s << u"ab"_s << 0 << 42;
    // The emoji takes units 40 and 41, and the needle is its low surrogate alone.
    QTest::newRow("half of a surrogate pair matches on its own")
        << filler + u"\U0001F600"_s << QString(QChar(0xDE00)) << 0 << 41;
    QTest::newRow("empty needle at the start position") << u"abc"_s << QString() << 2 << 2;
}

void TestSubstringFinder::findsTheFirstOccurrenceFromAPosition() {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, from);
    QFETCH(int, expected);

    QCOMPARE(SubstringFinder(needle).indexIn(text, from), qsizetype(expected));
}

void TestSubstringFinder::agreesWithQtOnGeneratedTexts() {
    // Few distinct code units, so that first and last code units often agree where the needle does not.
    const QString alphabet = u"ab\u3042\u3043\u00E9\u0130"_s;
    // The fixed seed makes a failure repeatable. Texts have 0 to 119 units; needles have 1 to 4,
    // except in every third round, where they may reach 24 and so outgrow a 16-unit block.
    QRandomGenerator random(7);
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random.bounded(120));
        for (int i = 0; i < length; ++i) text += alphabet.at(random.bounded(alphabet.size()));
        QString needle;
        const int needleLength = 1 + int(random.bounded(round % 3 == 0 ? 24 : 4));
        for (int i = 0; i < needleLength; ++i) needle += alphabet.at(random.bounded(alphabet.size()));
        const SubstringFinder finder(needle);
        // A buffer of exactly the text's size, so that a sanitiser sees any read past its end.
        const auto exact = std::make_unique<char16_t[]>(size_t(text.size()));
        std::copy(text.utf16(), text.utf16() + text.size(), exact.get());
        const QStringView view(exact.get(), text.size());

        // Steps of 1 to 8 vary the alignment of the start, and the text's end is allowed as a
        // start too. The same finder serves every start, so a search must leave nothing behind in
        // it.
        for (qsizetype from = 0; from <= text.size(); from += 1 + random.bounded(8)) {
            const qsizetype expected = QStringView(text).indexOf(needle, from);
            QCOMPARE(finder.indexIn(view, from), expected);
            if (expected >= 0) ++found;
        }
    }
    // Without enough real matches, agreeing on -1 would prove little.
    QVERIFY(found > 1000);
}

QTEST_GUILESS_MAIN(TestSubstringFinder)
#include "tst_SubstringFinder.moc"
