#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// A calendar date-time to the microsecond, as the app stores it: local wall-clock time,
// or UTC when it was read from a text that carried a zone designator or offset.
class LocalDateTime {
public:
    LocalDateTime() = default;

    // Out-of-range fields give none, and so does a year beyond 290,000 either side of year zero, whose
    // microseconds since the epoch would not fit in 64 bits.
    static std::optional<LocalDateTime> fromFields(int year, int month, int day, int hour = 0, int minute = 0,
                                                   int second = 0, int microsecond = 0, bool isUtc = false);
    static LocalDateTime fromMicrosecondsSinceEpoch(qint64 microseconds, bool isUtc = false);

    // ISO 8601 date-time; a space may stand for "T", "Z" or an offset makes a UTC value. None when the text
    // does not parse or lies out of range.
    static std::optional<LocalDateTime> parse(QStringView text);

    // Four-digit year, milliseconds always, microseconds only when not zero, "Z" for a UTC value.
    QString toIso8601() const;
    QDateTime toQDateTime() const;  // loses the microseconds below the millisecond
    qint64 toMicrosecondsSinceEpoch() const;

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int second() const { return m_second; }
    int microsecond() const { return m_microsecond; }
    bool isUtc() const { return m_utc; }

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;

private:
    int m_year = 1970;
    int m_month = 1;
    int m_day = 1;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    int m_microsecond = 0;
    bool m_utc = false;
};
