/*
 * Feeds recorded reviews to the scheduler and requires the same card as the reference for each of
 * four settings of fuzz and short-term steps. Each line of the file is one JSON array with the
 * setting, the card before, the time, the rating and the card expected after. Results are counted
 * per setting and reported together at the end, so one mismatch does not stop the replay.
 */
#include "application/FsrsScheduler.h"
#include "application/ReviewDay.h"

#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

// Replays every review that the reference scheduler made (written by fsrs-oracle/generate.cjs) from the same card,
// time and rating, and compares the card that comes out.
class TestFsrsOracle : public QObject {
    Q_OBJECT

private slots:
    void everyReviewEqualsTheReference() {
        QFile file(QStringLiteral(MIVORA_FSRS_ORACLE_FILE));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
        // The first number of a row indexes both arrays and must be 0 to 3: 1 means fuzz with
        // short-term steps, 2 means neither.
        const bool fuzz[] = {false, true, false, true};
        const bool shortTerm[] = {true, true, false, false};
        std::array<int, 4> compared{};
        std::array<int, 4> mismatched{};
        QStringList firstMismatches;
        const ReviewDay utc = ReviewDay::utcMidnight();
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty()) continue;
            const auto row = nlohmann::json::parse(line.toStdString());
            const int config = row[0].get<int>();
            // Reads a card from eight columns starting at the given one. The card before takes
            // columns 1 to 8, the time and rating 9 and 10, and the expected card 11 to 18.
            const auto cardAt = [&](size_t at) {
                FsrsCard c;
                c.due = row[at].get<qint64>();
                c.stability = row[at + 1].get<double>();
                c.difficulty = row[at + 2].get<double>();
                c.state = ReviewState(row[at + 3].get<int>());
                c.learningStep = quint16(row[at + 4].get<int>());
                c.reps = row[at + 5].get<int>();
                c.lapses = row[at + 6].get<int>();
                // Null marks a card that was never reviewed, and lastReview then stays unset.
                if (!row[at + 7].is_null()) c.lastReview = row[at + 7].get<qint64>();
                return c;
            };
            const FsrsCard before = cardAt(1);
            const qint64 now = row[9].get<qint64>();
            const auto rating = ReviewRating(row[10].get<int>());
            const FsrsCard expected = cardAt(11);

            FsrsParameters p;
            p.fuzz = fuzz[config];
            p.shortTerm = shortTerm[config];
            const FsrsScheduler scheduler(p);
            // Days are counted between UTC midnights, so the result does not depend on the time
            // zone of the machine. A card without a last review counts as 0 days.
            const int elapsed = before.lastReview ? utc.elapsedDays(*before.lastReview, now) : 0;
            const FsrsCard got = scheduler.next(before, now, rating, elapsed).card;

            // The tolerance is relative: for an expected value of 10 it is 1e-8. The tiny lower
            // bound keeps it above zero when the expected value is 0.
            const auto close = [](double a, double b) {
                return std::abs(a - b) <= 1e-9 * std::max(std::abs(b), 1e-300);
            };
            // Stability and difficulty may differ in their last digits, but the due time, state
            // and counters must match exactly.
            const bool same = got.due == expected.due && close(got.stability, expected.stability) &&
                              close(got.difficulty, expected.difficulty) && got.state == expected.state &&
                              got.learningStep == expected.learningStep && got.reps == expected.reps &&
                              got.lapses == expected.lapses && got.lastReview == expected.lastReview;
            ++compared[size_t(config)];
            if (!same) {
                ++mismatched[size_t(config)];
                // Five examples are enough to find a cause without flooding the log; 17 digits
                // show a double exactly enough to read it back.
                if (firstMismatches.size() < 5) {
                    firstMismatches << QString::fromUtf8(line) +
                                           QStringLiteral(" -> due %1 s %2 d %3 state %4 step %5 reps %6 lapses %7")
                                               .arg(got.due)
                                               .arg(got.stability, 0, 'g', 17)
                                               .arg(got.difficulty, 0, 'g', 17)
                                               .arg(int(got.state))
                                               .arg(got.learningStep)
                                               .arg(got.reps)
                                               .arg(got.lapses);
                }
            }
        }
        // The report comes before the checks because a failed check leaves the function at once.
        for (size_t c = 0; c < 4; ++c) {
            qInfo("fuzz %s, short-term %s: %d reviews compared, %d mismatches", fuzz[c] ? "on" : "off",
                  shortTerm[c] ? "on" : "off", compared[c], mismatched[c]);
        }
        for (const QString& m : firstMismatches) qInfo("%s", qPrintable(m));
        for (size_t c = 0; c < 4; ++c) {
            // An empty or shortened file would have no mismatches either, so each setting needs a
            // minimum number of reviews.
            QVERIFY2(compared[c] >= 30000, "too few reviews from the reference");
            QCOMPARE(mismatched[c], 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestFsrsOracle)
#include "tst_FsrsOracle.moc"
