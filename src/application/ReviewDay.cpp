/*
 * Assigns times to review days by their wall-clock hour in the zone, and measures distances in
 * those days.
 */
#include "application/ReviewDay.h"

#include <QDateTime>

#include <algorithm>

ReviewDay::ReviewDay(QTimeZone zone, int startHour)
    : m_zone(std::move(zone)), m_startHour(std::clamp(startHour, 0, 23)) {}

ReviewDay ReviewDay::local(int startHour) {
    return ReviewDay(QTimeZone::systemTimeZone(), startHour);
}

ReviewDay ReviewDay::utcMidnight() {
    return ReviewDay(QTimeZone::utc(), 0);
}

QDate ReviewDay::dayOf(qint64 ms) const {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, m_zone);
    const QDate date = at.date();
    // With start hour 4, 03:59 on the 10th belongs to the 9th and 04:00 to the 10th.
    return at.time().hour() < m_startHour ? date.addDays(-1) : date;
}

qint64 ReviewDay::startOf(QDate date) const {
    return QDateTime(date, QTime(m_startHour, 0), m_zone).toMSecsSinceEpoch();
}

int ReviewDay::elapsedDays(qint64 from, qint64 to) const {
    return int(dayOf(from).daysTo(dayOf(to)));
}
