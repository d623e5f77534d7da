#pragma once

#include <QDate>
#include <QTimeZone>

// Review days: a day starts at a whole hour of local wall-clock time (4:00 unless set), so that reviews made after
// midnight still count for the evening before. Times are milliseconds since the epoch.
class ReviewDay {
public:
    static constexpr int defaultStartHour = 4;

    ReviewDay(QTimeZone zone, int startHour);
    // The system's zone as it is now; made anew for each use, so a change of zone takes effect at once.
    static ReviewDay local(int startHour = defaultStartHour);
    // Days as the reference scheduler counts them.
    static ReviewDay utcMidnight();

    // The calendar date whose review day holds `ms`.
    QDate dayOf(qint64 ms) const;
    // When the review day of `date` begins; in a gap of a change to summer time, the first hour after it.
    qint64 startOf(QDate date) const;
    // Day starts passed from `from` to `to`.
    int elapsedDays(qint64 from, qint64 to) const;

    int startHour() const { return m_startHour; }

private:
    QTimeZone m_zone;
    int m_startHour;
};
