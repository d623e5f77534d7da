/*
 * Tests the store of review cards and of the rating log, both as a table in memory and as the JSON
 * text it is saved in. A card is found by word id and direction together, while a log entry refers
 * to its word by a position in logWords. The text tests check that encoding and decoding lose
 * nothing and that malformed input gives no states at all, never a part of them. The others change
 * a store through setCard, removeCard and keepOnlyWords and then look the cards up again, also in
 * a copy made earlier.
 */
#include "application/ReviewStates.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The last review is one day before the due time. Tests that use tiny due times such as 1 get a
// negative last review, which must pass through the table and the text like other numbers.
FsrsCard reviewed(qint64 due, double stability) {
    FsrsCard c;
    c.due = due;
    c.stability = stability;
    c.difficulty = 5.25;
    c.state = ReviewState::review;
    c.reps = 3;
    c.lapses = 1;
    c.lastReview = due - 86400000;
    return c;
}

// The view points into the bytes of text without copying them and carries their length, so the
// text must stay alive until decode returns.
std::optional<ReviewStates> decoded(const QByteArray& text) {
    return ReviewStates::decode(std::string_view(text.constData(), size_t(text.size())));
}

}  // namespace

class TestReviewStates : public QObject {
    Q_OBJECT

private slots:
    void encodedStatesReadBackAsTheyWere() {
        ReviewStates states;
        // Ids with quotes, a backslash, a line break and characters beyond the BMP are written escaped.
        const QString odd = u"sheet2-1a\"b\\c\n-表-𠮷-3"_s;
        // 0.1 + 0.2 is 0.30000000000000004 as a double, so a stability written with fewer than 17
        // significant digits would not read back equal.
        states.setCard(u"user-1"_s, ReviewDirection::sourceFirst, reviewed(1798761600123, 0.1 + 0.2));
        states.setCard(odd, ReviewDirection::targetFirst, reviewed(1798761600999, 36500));
        FsrsCard fresh;
        fresh.due = 5;
        states.setCard(u"user-2"_s, ReviewDirection::sourceFirst, fresh);
        states.appendLog(u"user-1"_s, {1798761600000, 0, 3, 2100, ReviewRating::hard, ReviewState::review,
                                       ReviewDirection::sourceFirst});
        states.appendLog(
            odd, {1798761600500, 0, 0, 900, ReviewRating::again, ReviewState::newCard, ReviewDirection::targetFirst});
        const std::string text = states.encode();
        const std::optional<ReviewStates> back = ReviewStates::decode(text);
        QVERIFY(back);
        QCOMPARE(back->cardCount(), 3);
        QCOMPARE(back->card(u"user-1"_s, ReviewDirection::sourceFirst),
                 states.card(u"user-1"_s, ReviewDirection::sourceFirst));
        QCOMPARE(back->card(u"user-1"_s, ReviewDirection::sourceFirst)->stability, 0.1 + 0.2);
        QCOMPARE(back->card(odd, ReviewDirection::targetFirst), states.card(odd, ReviewDirection::targetFirst));
        // The two directions of a word are separate cards, and storing one must not make the other
        // appear.
        QVERIFY(!back->card(odd, ReviewDirection::sourceFirst));
        QCOMPARE(back->card(u"user-2"_s, ReviewDirection::sourceFirst)->lastReview, std::nullopt);
        QCOMPARE(back->log().size(), size_t(2));
        // The word of a log entry is an index, so it has to be resolved through the logWords of
        // the same store.
        QCOMPARE(back->logWords().at(back->log()[1].word), odd);
        QCOMPARE(back->log()[0].answerMs, 2100);
        QCOMPARE(back->log()[1].direction, ReviewDirection::targetFirst);
        // Encoding the decoded states again must give the same text, which also covers the fields
        // and the order not compared above.
        QCOMPARE(back->encode(), text);
    }

    // A card row begins with id, direction, due time, stability, difficulty and state, and ends
    // with the last review or null. A log row begins with the index of its word and has the rating
    // in fourth place. The rows are raw strings, so a backslash reaches the decoder as it is
    // typed.
    void unreadableTextsGiveNone_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("an empty object") << QByteArray("{}");
        QTest::newRow("a text cut off in the log")
            << QByteArray(R"({"cards":[],"logWords":["a"],"log":[[0,0,1,3,2,0,)");
        QTest::newRow("a rating of five") << QByteArray(R"({"cards":[],"logWords":["a"],"log":[[0,0,1,5,2,0,0]]})");
        QTest::newRow("a state of four") << QByteArray(
            R"({"cards":[["a",0,1,2.5,5,4,0,1,0,null]],"logWords":[],"log":[]})");
        // Stability and difficulty are both 0 here although the state says the card has been
        // reviewed; a card in that state needs values there.
        QTest::newRow("a reviewed card without a memory")
            << QByteArray(R"({"cards":[["a",0,1,0,0,2,0,1,0,1]],"logWords":[],"log":[]})");
        QTest::newRow("a due time with a fraction")
            << QByteArray(R"({"cards":[["a",0,1.5,2.5,5,2,0,1,0,1]],"logWords":[],"log":[]})");
        QTest::newRow("the same card twice")
            << QByteArray(R"({"cards":[["a",0,1,2.5,5,2,0,1,0,1],["a",0,2,2.5,5,2,0,1,0,1]],"logWords":[],"log":[]})");
        // With one name in logWords, 0 is the only valid index, and the row uses 1.
        QTest::newRow("a rating of a word the log does not name")
            << QByteArray(R"({"cards":[],"logWords":["a"],"log":[[1,0,1,3,2,0,0]]})");
        QTest::newRow("a word named twice in the log's words")
            << QByteArray(R"({"cards":[],"logWords":["a","a"],"log":[]})");
        QTest::newRow("the old form without the log's words") << QByteArray(R"({"cards":[],"log":[]})");
        QTest::newRow("text after the value") << QByteArray(R"({"cards":[],"logWords":[],"log":[]}x)");
        // The low half of a surrogate pair without a high half before it is not a character, so no
        // id can be made from it.
        QTest::newRow("a lone low surrogate in an id")
            << QByteArray(R"({"cards":[["\udc00",0,1,2.5,5,2,0,1,0,1]],"logWords":[],"log":[]})");
    }
    void unreadableTextsGiveNone() {
        QFETCH(QByteArray, text);
        QVERIFY(!decoded(text));
    }

    void spacesBetweenTokensAreRead() {
        const auto states = decoded(
            " { \"cards\" : [ [ \"a\" , 1 , 10 , 2.5 , 5 , 2 , 0 , 1 , 0 , 7 ] ] ,\n\"logWords\" : [ \"a\" ] , \"log\" "
            ": [ [ 0 , 1 , 5 , 3 , 2 , 0 , 0 ] ] } ");
        QVERIFY(states);
        QCOMPARE(states->card(u"a"_s, ReviewDirection::targetFirst)->lastReview, std::optional<qint64>(7));
        QCOMPARE(states->logWords().at(states->log().at(0).word), u"a"_s);
    }

    // Many removals make the table compact itself; every card left must still be found, none removed may be.
    void cardsSurviveRemovalsAndRegrowth() {
        ReviewStates states;
        for (int i = 0; i < 3000; ++i)
            states.setCard(u"user-%1"_s.arg(i), ReviewDirection(i % 2), reviewed(i + 1, 1.5));
        // Removes 1000 of the 3000 cards. The direction is part of the key, so it has to be worked
        // out from i just as it was on insertion.
        for (int i = 0; i < 3000; i += 3) QVERIFY(states.removeCard(u"user-%1"_s.arg(i), ReviewDirection(i % 2)));
        // The card of user-0 went in the first round above; removing it again must report that
        // nothing was there.
        QVERIFY(!states.removeCard(u"user-0"_s, ReviewDirection::sourceFirst));
        for (int i = 3000; i < 4000; ++i)
            states.setCard(u"user-%1"_s.arg(i), ReviewDirection(i % 2), reviewed(i + 1, 1.5));
        QCOMPARE(states.cardCount(), 3000 - 1000 + 1000);
        for (int i = 0; i < 4000; ++i) {
            const std::optional<FsrsCard> c = states.card(u"user-%1"_s.arg(i), ReviewDirection(i % 2));
            if (i < 3000 && i % 3 == 0) {
                QVERIFY2(!c, qPrintable(QString::number(i)));
            } else {
                // Each card has the due time i + 1, so a lookup that ends at the wrong card is
                // noticed and not just one that finds nothing.
                QVERIFY2(c && c->due == i + 1, qPrintable(QString::number(i)));
            }
        }
    }

    void keepingOnlyListedWordsDropsTheirCardsButNotTheirLog() {
        ReviewStates states;
        states.setCard(u"kept"_s, ReviewDirection::sourceFirst, reviewed(1, 1));
        states.setCard(u"gone"_s, ReviewDirection::sourceFirst, reviewed(2, 1));
        states.setCard(u"gone"_s, ReviewDirection::targetFirst, reviewed(3, 1));
        states.appendLog(u"gone"_s, {});
        // The return value counts cards, not words: gone loses one in each direction, which makes
        // 2.
        QCOMPARE(states.keepOnlyWords({u"kept"_s}), 2);
        QCOMPARE(states.cardCount(), 1);
        QVERIFY(states.card(u"kept"_s, ReviewDirection::sourceFirst));
        QVERIFY(!states.card(u"gone"_s, ReviewDirection::targetFirst));
        QCOMPARE(states.log().size(), size_t(1));
    }

    // The encoding worker gets a copy while the screen goes on rating: neither may see the other's changes.
    void aCopyKeepsItsCardsWhileTheOriginalChanges() {
        ReviewStates original;
        for (int i = 0; i < 2500; ++i) original.setCard(u"w%1"_s.arg(i), ReviewDirection::sourceFirst, reviewed(i, 1));
        original.appendLog(u"w0"_s, {});
        const ReviewStates copy = original;
        original.setCard(u"w5"_s, ReviewDirection::sourceFirst, reviewed(99999, 1));
        original.setCard(u"new"_s, ReviewDirection::sourceFirst, reviewed(7, 1));
        original.removeCard(u"w6"_s, ReviewDirection::sourceFirst);
        original.appendLog(u"w1"_s, {});
        // Reading the copy after the changes shows that a replaced, an added and a removed card
        // each leave it untouched. w5 was stored with its number as due time, hence 5.
        QCOMPARE(copy.card(u"w5"_s, ReviewDirection::sourceFirst)->due, 5);
        QVERIFY(!copy.card(u"new"_s, ReviewDirection::sourceFirst));
        QVERIFY(copy.card(u"w6"_s, ReviewDirection::sourceFirst));
        QCOMPARE(copy.log().size(), size_t(1));
        QCOMPARE(original.card(u"w5"_s, ReviewDirection::sourceFirst)->due, 99999);
        // One card was added and one removed, and w5 was replaced in place, so the count is again
        // 2500.
        QCOMPARE(original.cardCount(), 2500);
        QCOMPARE(original.log().size(), size_t(2));
    }

    void aBackupSummaryCountsCardsAndReviews() {
        ReviewStates states;
        states.setCard(u"a"_s, ReviewDirection::sourceFirst, reviewed(1, 1));
        states.appendLog(u"a"_s, {});
        states.appendLog(u"a"_s, {});
        const auto count = decodeReviewStates(QString::fromStdString(states.encode()));
        QVERIFY(count);
        QCOMPARE(count->cards, 1);
        QCOMPARE(count->reviews, 2);
        // An empty array is valid JSON but not the object that is expected, so the answer is none
        // and not a summary with zero cards.
        QVERIFY(!decodeReviewStates(u"[]"_s));
    }
};

QTEST_GUILESS_MAIN(TestReviewStates)
#include "tst_ReviewStates.moc"
