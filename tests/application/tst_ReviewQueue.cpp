/*
 * Checks what is built from the stored cards and the rating log: today's queue, the forecast, the
 * history, the retention and the interval texts. Most tests fill a ReviewStates by hand, take noon
 * on 10 January 2027 in Tokyo as now and let the day start at four, so today runs from 4:00 on the
 * 10th to 4:00 on the 11th. The queue tests turn the items returned into short id strings, which
 * lets one comparison cover both choice and order.
 */
#include "application/ReviewQueue.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QTimeZone tokyo("Asia/Tokyo");
constexpr qint64 minute = 60 * 1000;
// Tokyo has no daylight saving time, so adding whole days keeps the clock hour: at(10, 12) + 29 *
// day is noon on 8 February.
constexpr qint64 day = 24 * 60 * minute;

qint64 at(int d, int h, int mi = 0) {
    return QDateTime(QDate(2027, 1, d), QTime(h, mi), tokyo).toMSecsSinceEpoch();
}

// The ids are w0, w1 and so on in list order, and the terms are the same for each word, so only
// the id tells two entries apart.
DictionaryEntryList words(int count) {
    DictionaryEntryList list;
    for (int i = 0; i < count; ++i)
        list.append(DictionaryEntry(DictionaryEntryFields{.id = u"w%1"_s.arg(i), .lang1 = u"語"_s, .lang2 = u"词"_s}));
    return list;
}

// A card past its learning steps whose last review lies three days before it is due. One due on
// the 10th was thus last rated on the 7th, and a test that needs a rating of today has to set
// lastReview itself.
FsrsCard dueAt(qint64 due) {
    FsrsCard c;
    c.due = due;
    c.stability = 3;
    c.difficulty = 5;
    c.state = ReviewState::review;
    c.reps = 2;
    c.lastReview = due - 3 * day;
    return c;
}

// The entry carries no word id; appendLog gets that separately. The state before the rating
// matters most here, since it tells an introduced card from a reviewed one.
ReviewLogEntry ratedAt(qint64 time, ReviewState before, ReviewDirection direction = ReviewDirection::sourceFirst,
                       ReviewRating rating = ReviewRating::good) {
    ReviewLogEntry e;
    e.time = time;
    e.stateBefore = before;
    e.direction = direction;
    e.rating = rating;
    return e;
}

// An apostrophe marks the targetFirst card, so w0' and w0 are the two cards of one word. The list
// must be the one the items were made from, because wordIndex is a position in it.
QStringList ids(const std::vector<ReviewItem>& items, const DictionaryEntryList& list) {
    QStringList out;
    for (const ReviewItem& item : items)
        out << list.at(item.wordIndex).id() + (item.direction == ReviewDirection::targetFirst ? u"'"_s : u""_s);
    return out;
}

}  // namespace

class TestReviewQueue : public QObject {
    Q_OBJECT

private slots:
    void dueCardsComeOldestFirstThenNewUpToTheLimit() {
        const DictionaryEntryList list = words(8);
        ReviewStates states;
        states.setCard(u"w1"_s, ReviewDirection::sourceFirst, dueAt(at(10, 9)));
        states.setCard(u"w3"_s, ReviewDirection::sourceFirst, dueAt(at(8, 9)));
        // Due at three in the morning of the next calendar date: still today's, as the day starts at four.
        states.setCard(u"w4"_s, ReviewDirection::sourceFirst, dueAt(at(11, 3, 59)));
        states.setCard(u"w5"_s, ReviewDirection::sourceFirst, dueAt(at(11, 4, 0)));
        // A card of a word no longer in the list.
        states.setCard(u"gone"_s, ReviewDirection::sourceFirst, dueAt(at(1, 9)));
        // One new card was introduced today already.
        states.appendLog(u"w3"_s, ratedAt(at(10, 8), ReviewState::newCard));
        // Of the limit of three, one is used up by the log entry at 8:00 whose state before was
        // newCard. Two places are left for the words without a card (w0, w2, w6, w7), and list
        // order gives them to w0 and w2.
        ReviewSettings settings;
        settings.newPerDay = 3;
        const ReviewToday today = reviewToday(list, states, settings, at(10, 12), ReviewDay(tokyo, 4));
        QCOMPARE(ids(today.due, list), (QStringList{u"w3"_s, u"w1"_s, u"w4"_s}));
        QCOMPARE(ids(today.fresh, list), (QStringList{u"w0"_s, u"w2"_s}));
        QCOMPARE(today.newIntroducedToday, 1);
    }

    void aLongListFindsTheCardsOfWordsOnEitherSideOfItsParts() {
        // Long lists are read in several parts side by side; the words at their seams must keep their cards.
        const DictionaryEntryList list = words(40'003);
        ReviewStates states;
        const QStringList seams{u"w0"_s,     u"w10000"_s, u"w10001"_s, u"w20000"_s, u"w20001"_s,
                                u"w30000"_s, u"w30001"_s, u"w30002"_s, u"w40002"_s};
        qint64 due = at(1, 9);
        // The due time rises by a minute per id, from 9:01 to 9:09 on 1 January. Oldest first is
        // therefore the order of the seams themselves, and a lost or misplaced card shows in the
        // comparison.
        for (const QString& id : seams) states.setCard(id, ReviewDirection::sourceFirst, dueAt(due += 60'000));
        ReviewSettings settings;
        settings.newPerDay = 0;
        const ReviewToday today = reviewToday(list, states, settings, at(10, 12), ReviewDay(tokyo, 4));
        QCOMPARE(ids(today.due, list), seams);
    }

    void keptIdsFollowAChangedList() {
        ReviewStates states;
        states.setCard(u"b1"_s, ReviewDirection::sourceFirst, dueAt(at(10, 9)));
        ReviewWordIds cache;
        const DictionaryEntryList first = words(2);
        DictionaryEntryList second = first;
        // The same size, another id: the copy detaches and the ids kept for the first list no longer hold.
        second[1] = DictionaryEntry(DictionaryEntryFields{.id = u"b1"_s, .lang1 = u"語"_s, .lang2 = u"词"_s});
        const ReviewDay day(tokyo, 4);
        // The one cache serves three calls in a row. Only the second list holds b1, the id that
        // has a card, so ids wrongly kept from the call before would turn a 0 into a 1 or the
        // reverse.
        QCOMPARE(reviewToday(first, states, ReviewSettings(), at(10, 12), day, &cache).due.size(), size_t(0));
        QCOMPARE(reviewToday(second, states, ReviewSettings(), at(10, 12), day, &cache).due.size(), size_t(1));
        QCOMPARE(reviewToday(first, states, ReviewSettings(), at(10, 12), day, &cache).due.size(), size_t(0));
    }

    // The sourceFirst card is due at 9:00 on the 10th in each row, and the columns describe the
    // targetFirst card of the same word. A rating of today reserves the day for the card that was
    // rated, even if that leaves nothing to show.
    void twoCardsOfAWordAreNeverBothShownOnADay_data() {
        QTest::addColumn<bool>("otherRatedToday");
        QTest::addColumn<qint64>("otherDue");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("both due: the one due earlier") << false << at(9, 9) << QStringList{u"w0'"_s};
        QTest::newRow("both due, the other later: this one") << false << at(10, 10) << QStringList{u"w0"_s};
        QTest::newRow("the other rated today and due tomorrow: none") << true << at(11, 9) << QStringList{};
        QTest::newRow("the other rated today and due again today: only the other")
            << true << at(10, 12) << QStringList{u"w0'"_s};
    }
    void twoCardsOfAWordAreNeverBothShownOnADay() {
        QFETCH(bool, otherRatedToday);
        QFETCH(qint64, otherDue);
        QFETCH(QStringList, expected);
        const DictionaryEntryList list = words(1);
        ReviewStates states;
        states.setCard(u"w0"_s, ReviewDirection::sourceFirst, dueAt(at(10, 9)));
        FsrsCard other = dueAt(otherDue);
        // The rating has to appear both on the card and in the log, as it would after a real
        // review at 5:00, which is already past the start of the day.
        if (otherRatedToday) other.lastReview = at(10, 5);
        states.setCard(u"w0"_s, ReviewDirection::targetFirst, other);
        if (otherRatedToday)
            states.appendLog(u"w0"_s, ratedAt(at(10, 5), ReviewState::review, ReviewDirection::targetFirst));
        ReviewSettings settings;
        settings.cards = ReviewCards::both;
        const ReviewToday today = reviewToday(list, states, settings, at(10, 12), ReviewDay(tokyo, 4));
        QCOMPARE(ids(today.due, list), expected);
        QVERIFY(today.fresh.empty());
    }

    void aNewWordGivesOneNewCardInBothDirections() {
        const DictionaryEntryList list = words(2);
        ReviewSettings settings;
        // With both directions on, a word without cards is offered once, as its sourceFirst card.
        // The limit is left at its default, which has to admit at least two words for these lists
        // to come out.
        settings.cards = ReviewCards::both;
        const ReviewToday today = reviewToday(list, ReviewStates(), settings, at(10, 12), ReviewDay(tokyo, 4));
        QCOMPARE(ids(today.fresh, list), (QStringList{u"w0"_s, u"w1"_s}));
        settings.cards = ReviewCards::targetFirst;
        const ReviewToday reversed = reviewToday(list, ReviewStates(), settings, at(10, 12), ReviewDay(tokyo, 4));
        QCOMPARE(ids(reversed.fresh, list), (QStringList{u"w0'"_s, u"w1'"_s}));
    }

    void forecastPutsOverdueCardsOnToday() {
        ReviewStates states;
        states.setCard(u"a"_s, ReviewDirection::sourceFirst, dueAt(at(1, 9)));
        states.setCard(u"b"_s, ReviewDirection::sourceFirst, dueAt(at(11, 3)));
        states.setCard(u"c"_s, ReviewDirection::sourceFirst, dueAt(at(11, 5)));
        states.setCard(u"d"_s, ReviewDirection::sourceFirst, dueAt(at(10, 12) + 29 * day));
        states.setCard(u"e"_s, ReviewDirection::sourceFirst, dueAt(at(10, 12) + 30 * day));
        FsrsCard fresh;
        states.setCard(u"f"_s, ReviewDirection::sourceFirst, fresh);
        // Index 0 is today. It takes a, overdue since the 1st, and b, due at 3:00 on the 11th and
        // so before the day ends; c at 5:00 falls on index 1. d, 29 days ahead, is the last one
        // inside, e at 30 days is outside, and f is new and not counted, which leaves four of six.
        const std::vector<int> forecast = reviewForecast(states, at(10, 12), ReviewDay(tokyo, 4));
        QCOMPARE(forecast.size(), size_t(30));
        QCOMPARE(forecast[0], 2);
        QCOMPARE(forecast[1], 1);
        QCOMPARE(forecast[29], 1);
        int sum = 0;
        for (int n : forecast) sum += n;
        QCOMPARE(sum, 4);
    }

    void historyCountsRatingsPerReviewDay() {
        ReviewStates states;
        states.appendLog(u"a"_s, ratedAt(at(1, 9) - 400 * day, ReviewState::review));  // before the year
        states.appendLog(u"a"_s, ratedAt(at(9, 3), ReviewState::review));              // the 8th's review day
        states.appendLog(u"a"_s, ratedAt(at(9, 5), ReviewState::review));
        states.appendLog(u"a"_s, ratedAt(at(10, 5), ReviewState::review));
        states.appendLog(u"a"_s, ratedAt(at(10, 6), ReviewState::review));
        // Today is the last element, index 364, with the ratings of 5:00 and 6:00. The one at 5:00
        // on the 9th goes to 363, and the one at 3:00 on the 9th to 362. The rating 400 days
        // before the 1st is left out, so the sum is four of the five logged.
        const std::vector<int> history = reviewHistory(states, at(10, 12), ReviewDay(tokyo, 4));
        QCOMPARE(history.size(), size_t(365));
        QCOMPARE(history[364], 2);
        QCOMPARE(history[363], 1);
        QCOMPARE(history[362], 1);
        int sum = 0;
        for (int n : history) sum += n;
        QCOMPARE(sum, 4);
    }

    void trueRetentionCountsReviewCardsOnly() {
        ReviewStates states;
        const qint64 now = at(10, 12);
        states.appendLog(u"a"_s, ratedAt(now - 40 * day, ReviewState::review, {}, ReviewRating::again));
        states.appendLog(u"a"_s, ratedAt(now - 5 * day, ReviewState::learning, {}, ReviewRating::again));
        states.appendLog(u"a"_s, ratedAt(now - 4 * day, ReviewState::review, {}, ReviewRating::again));
        states.appendLog(u"a"_s, ratedAt(now - 3 * day, ReviewState::review, {}, ReviewRating::hard));
        states.appendLog(u"a"_s, ratedAt(now - 2 * day, ReviewState::review, {}, ReviewRating::good));
        states.appendLog(u"a"_s, ratedAt(now - 1 * day, ReviewState::review, {}, ReviewRating::easy));
        // Four ratings count: again, hard, good and easy of the last four days. Hard is a success,
        // so 3 / 4 = 0.75. Counting the failed one of forty days ago or the failed learning card
        // would each give 0.6. With no rating to judge by, the result is none and not zero.
        QCOMPARE(trueRetention(states, now), std::optional<double>(0.75));
        QCOMPARE(trueRetention(ReviewStates(), now), std::nullopt);
    }

    void intervalsReadAsTheButtonsShowThem_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ten minutes") << 10 * minute << u"10分"_s;
        // The LL suffix makes the value a qint64; QTest refuses a value whose type differs from
        // that of the column.
        QTest::newRow("half a minute is one minute") << 30 * 1000LL << u"1分"_s;
        QTest::newRow("an hour") << 60 * minute << u"1時間"_s;
        QTest::newRow("a day") << day << u"1日"_s;
        QTest::newRow("eight days") << 8 * day << u"8日"_s;
        // 107 days are about 3.5 months of 30.4 days. The next row, 365.25 days, must read as one
        // year without a decimal, and 450 / 365.25 is about 1.23, shown as 1.2.
        QTest::newRow("three and a half months") << 107 * day << u"3.5か月"_s;
        QTest::newRow("a whole year") << 365 * day + day / 4 << u"1年"_s;
        QTest::newRow("years with a fraction") << 450 * day << u"1.2年"_s;
    }
    void intervalsReadAsTheButtonsShowThem() {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(reviewIntervalText(ms), expected);
    }
};

QTEST_GUILESS_MAIN(TestReviewQueue)
#include "tst_ReviewQueue.moc"
