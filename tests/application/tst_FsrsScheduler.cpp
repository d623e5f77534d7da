/*
 * Checks the scheduling rules that hold whatever the exact numbers: learning steps for a new card,
 * intervals that grow with the rating, the effect of the desired retention and the limit on long
 * intervals. Tests build a card, pass it with a fixed time to next() for one rating or preview()
 * for all four, and compare due times or days.
 */
#include "application/FsrsScheduler.h"

#include <QTest>

// The replay against the reference (tst_FsrsOracle) checks the numbers; these check what the app relies on.
namespace {

// Times are in milliseconds. They need 64 bits, since 3000 days are already 259200000000.
constexpr qint64 minute = 60 * 1000;
constexpr qint64 day = 24 * 60 * minute;
constexpr qint64 now = 1798761600000;  // 2027-01-01 00:00 UTC

// The card falls due after as many whole days as its stability. With stability 12 and a last
// review 12 days ago, it is due exactly now.
FsrsCard reviewCard(double stability, double difficulty, qint64 lastReview) {
    FsrsCard c;
    c.state = ReviewState::review;
    c.stability = stability;
    c.difficulty = difficulty;
    c.lastReview = lastReview;
    c.due = lastReview + qint64(stability) * day;
    c.reps = 5;
    return c;
}

}  // namespace

class TestFsrsScheduler : public QObject {
    Q_OBJECT

private slots:
    void newCardFollowsTheLearningSteps_data() {
        QTest::addColumn<int>("rating");
        QTest::addColumn<qint64>("due");
        QTest::addColumn<int>("state");
        QTest::newRow("again comes back after the first step") << 1 << now + minute << int(ReviewState::learning);
        // The steps are 1 and 10 minutes; their middle, 5.5, is rounded to 6.
        QTest::newRow("hard comes back halfway between the steps")
            << 2 << now + 6 * minute << int(ReviewState::learning);
        QTest::newRow("good moves to the second step") << 3 << now + 10 * minute << int(ReviewState::learning);
        QTest::newRow("easy graduates to days") << 4 << now + 8 * day << int(ReviewState::review);
    }
    void newCardFollowsTheLearningSteps() {
        QFETCH(int, rating);
        QFETCH(qint64, due);
        QFETCH(int, state);
        const FsrsOutcome o = FsrsScheduler().next(FsrsCard{}, now, ReviewRating(rating), 0);
        QCOMPARE(o.card.due, due);
        QCOMPARE(int(o.card.state), state);
        QCOMPARE(o.card.reps, 1);
    }

    void reviewIntervalsGrowWithTheRating_data() {
        QTest::addColumn<bool>("fuzz");
        QTest::addColumn<bool>("shortTerm");
        QTest::newRow("plain") << false << true;
        QTest::newRow("fuzzed") << true << true;
        QTest::newRow("without short-term steps") << false << false;
        QTest::newRow("fuzzed, without short-term steps") << true << false;
    }
    void reviewIntervalsGrowWithTheRating() {
        QFETCH(bool, fuzz);
        QFETCH(bool, shortTerm);
        FsrsParameters p;
        p.fuzz = fuzz;
        p.shortTerm = shortTerm;
        const FsrsCard card = reviewCard(12, 5, now - 12 * day);
        // The outcomes are in rating order from index 0: again, hard, good, easy.
        const auto o = FsrsScheduler(p).preview(card, now, 12);
        QVERIFY(o[1].scheduledDays < o[2].scheduledDays);
        // The order is strict, so even fuzz may not give two of these ratings the same number of
        // days.
        QVERIFY(o[2].scheduledDays < o[3].scheduledDays);
        QCOMPARE(o[0].card.lapses, 1);
        // A forgotten card goes through relearning only with short-term steps; without them it
        // stays in review.
        QCOMPARE(o[0].card.state, shortTerm ? ReviewState::relearning : ReviewState::review);
        for (int i = 1; i < 4; ++i) QCOMPARE(o[size_t(i)].card.lapses, 0);
    }

    void higherRetentionShortensTheInterval() {
        FsrsParameters strict;
        strict.desiredRetention = 0.97;
        FsrsParameters loose;
        loose.desiredRetention = 0.7;
        const FsrsCard card = reviewCard(30, 5, now - 30 * day);
        // The default retention has to lie between 0.7 and 0.97 for both comparisons to hold.
        const int atDefault = FsrsScheduler().next(card, now, ReviewRating::good, 30).scheduledDays;
        QVERIFY(FsrsScheduler(strict).next(card, now, ReviewRating::good, 30).scheduledDays < atDefault);
        QVERIFY(FsrsScheduler(loose).next(card, now, ReviewRating::good, 30).scheduledDays > atDefault);
    }

    void intervalNeverPassesTheMaximum() {
        FsrsParameters p;
        p.maximumInterval = 100;
        const FsrsCard card = reviewCard(3000, 1, now - 3000 * day);
        const auto o = FsrsScheduler(p).preview(card, now, 3000);
        // The bound is 101, 102 and 103 days for hard, good and easy, which leaves room to keep
        // them apart at the limit. Hard itself must then be exactly 100.
        for (int i = 1; i < 4; ++i) QVERIFY(o[size_t(i)].scheduledDays <= 100 + i);
        QCOMPARE(o[1].scheduledDays, 100);
    }
};

QTEST_GUILESS_MAIN(TestFsrsScheduler)
#include "tst_FsrsScheduler.moc"
