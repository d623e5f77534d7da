/*
 * Pins down how instants in milliseconds since the epoch map to review days, which begin at a
 * chosen hour of a time zone and not at midnight. The tests build instants from wall-clock times
 * with at(), then check dayOf, elapsedDays and startOf on a ReviewDay of a fixed zone. The last
 * test goes through ReviewDay::local and changes the TZ variable of the whole process, so it has
 * to put the old value back before it compares anything.
 */
#include "application/ReviewDay.h"

#include <QDateTime>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace {

// The zone must be an id known to the machine's time zone data; otherwise the QDateTime is invalid
// and the number returned means nothing.
qint64 at(const char* zone, int y, int mo, int d, int h, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zone)).toMSecsSinceEpoch();
}

}  // namespace

class TestReviewDay : public QObject {
    Q_OBJECT

private slots:
    void dayStartsAtTheHour_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("startHour");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("a minute before four in Tokyo belongs to the evening before")
            << QByteArray("Asia/Tokyo") << 4 << at("Asia/Tokyo", 2027, 1, 1, 3, 59) << QDate(2026, 12, 31);
        QTest::newRow("four in Tokyo starts the new day")
            << QByteArray("Asia/Tokyo") << 4 << at("Asia/Tokyo", 2027, 1, 1, 4, 0) << QDate(2027, 1, 1);
        QTest::newRow("with midnight as start the calendar date counts")
            << QByteArray("Asia/Tokyo") << 0 << at("Asia/Tokyo", 2027, 1, 1, 0, 30) << QDate(2027, 1, 1);
        // 8:59 in Tokyo is 23:59 UTC on 31 December, so the zone given to ReviewDay decides and
        // not the one the instant was built in.
        QTest::newRow("UTC midnight is the reference's day, not Tokyo's")
            << QByteArray("UTC") << 0 << at("Asia/Tokyo", 2027, 1, 1, 8, 59) << QDate(2026, 12, 31);
        QTest::newRow("on the night clocks go forward the day still starts at its hour")
            << QByteArray("Europe/Berlin") << 4 << at("Europe/Berlin", 2027, 3, 28, 3, 30) << QDate(2027, 3, 27);
    }
    void dayStartsAtTheHour() {
        QFETCH(QByteArray, zone);
        QFETCH(int, startHour);
        QFETCH(qint64, time);
        QFETCH(QDate, expected);
        QCOMPARE(ReviewDay(QTimeZone(zone), startHour).dayOf(time), expected);
    }

    // Day starts are counted, not spans of 24 hours: two hours from 3:00 to 5:00 give 1, while
    // four hours from 23:00 to 3:00 give 0.
    void elapsedDaysCountDayStarts_data() {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("expected");
        QTest::newRow("eleven at night to three in the morning is the same review day")
            << at("Asia/Tokyo", 2027, 1, 1, 23) << at("Asia/Tokyo", 2027, 1, 2, 3) << 0;
        QTest::newRow("three to five in the morning crosses the start")
            << at("Asia/Tokyo", 2027, 1, 2, 3) << at("Asia/Tokyo", 2027, 1, 2, 5) << 1;
        QTest::newRow("a week later at the same hour")
            << at("Asia/Tokyo", 2027, 1, 2, 12) << at("Asia/Tokyo", 2027, 1, 9, 12) << 7;
    }
    void elapsedDaysCountDayStarts() {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, expected);
        QCOMPARE(ReviewDay(QTimeZone("Asia/Tokyo"), 4).elapsedDays(from, to), expected);
    }

    void startOfSkipsTheMissingHour() {
        // 2:00 does not exist in Berlin on 2027-03-28.
        const ReviewDay day(QTimeZone("Europe/Berlin"), 2);
        // The clock jumps from 2:00 to 3:00, so the day starts at 3:00, and dayOf must place that
        // instant in the same day.
        QCOMPARE(day.startOf(QDate(2027, 3, 28)), at("Europe/Berlin", 2027, 3, 28, 3));
        QCOMPARE(day.dayOf(day.startOf(QDate(2027, 3, 28))), QDate(2027, 3, 28));
    }

    void localFollowsAChangeOfTheSystemZone() {
        const QByteArray saved = qgetenv("TZ");
        const qint64 time = at("UTC", 2027, 1, 1, 20);  // 5:00 on 2 January in Tokyo, 21:00 on 1 January in Berlin
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        const QDate inTokyo = ReviewDay::local(4).dayOf(time);
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const QDate inBerlin = ReviewDay::local(4).dayOf(time);
        qputenv("TZ", saved);
        tzset();
        // QCOMPARE leaves the function when it fails, so both dates are taken first and compared
        // after TZ is restored.
        QCOMPARE(inTokyo, QDate(2027, 1, 2));
        QCOMPARE(inBerlin, QDate(2027, 1, 1));
    }
};

QTEST_GUILESS_MAIN(TestReviewDay)
#include "tst_ReviewDay.moc"
