/*
 * Converts a calendar date-time between ISO 8601 text, microseconds since the epoch and separate
 * fields. Parsed text and caller-supplied fields pass through `fromFields`, which checks the
 * ranges before a value is made, while `fromMicrosecondsSinceEpoch` fills the members directly
 * from what QDateTime computes. `parse` walks the text with a single position that small helpers
 * test and advance, then turns an offset into UTC by a round trip through microseconds.
 * `toIso8601` writes a layout that `parse` reads.
 */
#include "domain/LocalDateTime.h"

namespace {

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads exactly `count` digits at `pos`; advances `pos` on success.
bool readDigits(QStringView text, qsizetype& pos, int count, int& value) {
    // On failure neither `pos` nor `value` is touched, because both are assigned only after the
    // last digit has passed.
    if (pos + count > text.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (!isDigit(c)) return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    value = v;
    pos += count;
    return true;
}

// The end of the text counts as no match here and in `peek`, so the parser can test for an
// optional part without checking the length first.
bool peekDigit(QStringView text, qsizetype pos) {
    return pos < text.size() && isDigit(text[pos]);
}

bool peek(QStringView text, qsizetype pos, char16_t c) {
    return pos < text.size() && text[pos] == QChar(c);
}

// Every value must have a count of microseconds since the epoch in 64 bits, which reach about 292,000 years
// either way; a margin keeps any zone's offset inside.
constexpr int maxYear = 290'000;

// Pads with leading zeros but doesn't cut a longer number. A minus sign would end up behind the
// zeros, so callers pass zero or more.
void appendPadded(QString& out, qint64 value, int width) {
    out += QString::number(value).rightJustified(width, u'0');
}

}  // namespace

std::optional<LocalDateTime> LocalDateTime::fromFields(int year, int month, int day, int hour, int minute, int second,
                                                       int microsecond, bool isUtc) {
    // QDate has no year zero, so year 0 is refused along with dates such as 30 February.
    if (year < -maxYear || year > maxYear || !QDate::isValid(year, month, day)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    if (microsecond < 0 || microsecond > 999'999) return std::nullopt;
    LocalDateTime t;
    t.m_year = year;
    t.m_month = month;
    t.m_day = day;
    t.m_hour = hour;
    t.m_minute = minute;
    t.m_second = second;
    t.m_microsecond = microsecond;
    t.m_utc = isUtc;
    return t;
}

LocalDateTime LocalDateTime::fromMicrosecondsSinceEpoch(qint64 microseconds, bool isUtc) {
    // QDateTime counts whole milliseconds, so the rest is split off and added back below. Division
    // truncates toward zero, so a time before 1970 needs a borrow: -1 gives ms 0 and us -1, which
    // become ms -1 and us 999, or 23:59:59.999999 UTC on the day before the epoch.
    qint64 ms = microseconds / 1000;
    qint64 us = microseconds % 1000;
    if (us < 0) {
        us += 1000;
        ms -= 1;
    }
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, isUtc ? Qt::UTC : Qt::LocalTime);
    const QDate d = dt.date();
    const QTime tm = dt.time();
    LocalDateTime t;
    t.m_year = d.year();
    t.m_month = d.month();
    t.m_day = d.day();
    t.m_hour = tm.hour();
    t.m_minute = tm.minute();
    t.m_second = tm.second();
    t.m_microsecond = tm.msec() * 1000 + static_cast<int>(us);
    t.m_utc = isUtc;
    return t;
}

std::optional<LocalDateTime> LocalDateTime::parse(QStringView text) {
    qsizetype pos = 0;
    int sign = 1;
    if (peek(text, pos, u'+') || peek(text, pos, u'-')) {
        sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
    }
    // Four to six digits of year.
    int year = 0;
    int yearDigits = 0;
    while (peekDigit(text, pos) && yearDigits < 6) {
        year = year * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++yearDigits;
    }
    if (yearDigits < 4) return std::nullopt;
    // Without separators the digits after a four-digit year belong to the month.
    if (yearDigits > 4 && !peek(text, pos, u'-')) {
        // For 20240131 the loop took 202401; stepping back two digits and dividing by 10 twice
        // leaves year 2024 with the position at 01.
        const int extra = yearDigits - 4;
        pos -= extra;
        for (int i = 0; i < extra; ++i) year /= 10;
    }
    year *= sign;
    const bool dashes = peek(text, pos, u'-');
    int month = 0;
    int day = 0;
    if (dashes) ++pos;
    if (!readDigits(text, pos, 2, month)) return std::nullopt;
    if (dashes) {
        if (!peek(text, pos, u'-')) return std::nullopt;
        ++pos;
    } else if (peek(text, pos, u'-')) {
        ++pos;
    }
    if (!readDigits(text, pos, 2, day)) return std::nullopt;

    int hour = 0, minute = 0, second = 0, microsecond = 0;
    bool utc = false;
    int offsetMinutes = 0;
    // A date alone is complete and means midnight local time; once a separator follows, at least
    // the hour is required.
    if (pos < text.size()) {
        if (!(peek(text, pos, u'T') || peek(text, pos, u' '))) return std::nullopt;
        ++pos;
        if (!readDigits(text, pos, 2, hour)) return std::nullopt;
        auto optionalColon = [&] {
            if (peek(text, pos, u':')) ++pos;
        };
        if (peek(text, pos, u':') || peekDigit(text, pos)) {
            optionalColon();
            if (!readDigits(text, pos, 2, minute)) return std::nullopt;
            if (peek(text, pos, u':') || peekDigit(text, pos)) {
                optionalColon();
                if (!readDigits(text, pos, 2, second)) return std::nullopt;
                if (peek(text, pos, u'.') || peek(text, pos, u',')) {
                    ++pos;
                    if (!peekDigit(text, pos)) return std::nullopt;
                    int digits = 0;
                    while (peekDigit(text, pos)) {
                        // Digits past the sixth are read but dropped, not rounded, and a short
                        // fraction is scaled up afterwards: .5 becomes 500000 and .1234567 becomes
                        // 123456.
                        if (digits < 6) microsecond = microsecond * 10 + (text[pos].unicode() - u'0');
                        ++digits;
                        ++pos;
                    }
                    for (int i = digits; i < 6; ++i) microsecond *= 10;
                }
            }
        }
        if (pos < text.size()) {
            if (peek(text, pos, u' ')) ++pos;
            if (peek(text, pos, u'Z') || peek(text, pos, u'z')) {
                ++pos;
                utc = true;
            } else if (peek(text, pos, u'+') || peek(text, pos, u'-')) {
                const int offsetSign = text[pos] == u'-' ? -1 : 1;
                ++pos;
                // The minutes of an offset may be missing, so +09, +0900 and +09:00 all give 540.
                int offH = 0, offM = 0;
                if (!readDigits(text, pos, 2, offH)) return std::nullopt;
                if (peek(text, pos, u':')) ++pos;
                if (peekDigit(text, pos) && !readDigits(text, pos, 2, offM)) return std::nullopt;
                if (offH > 23 || offM > 59) return std::nullopt;
                utc = true;
                offsetMinutes = offsetSign * (offH * 60 + offM);
            } else {
                return std::nullopt;
            }
            if (pos != text.size()) return std::nullopt;
        }
    }

    auto fields = fromFields(year, month, day, hour, minute, second, microsecond, utc);
    // A non-zero offset has also set `utc`, so the fields convert below without the machine's time
    // zone. The offset is subtracted: 2024-01-01T08:00+09:00 becomes 2023-12-31T23:00 UTC.
    if (!fields || offsetMinutes == 0) return fields;
    // Carry the offset into a UTC value.
    const qint64 shifted = fields->toMicrosecondsSinceEpoch() - qint64(offsetMinutes) * 60 * 1'000'000;
    const LocalDateTime inUtc = fromMicrosecondsSinceEpoch(shifted, true);
    // The offset may not carry a value out of range, or the text written for it would not read again.
    if (inUtc.year() < -maxYear || inUtc.year() > maxYear) return std::nullopt;
    return inUtc;
}

QString LocalDateTime::toIso8601() const {
    QString out;
    out.reserve(27);
    if (m_year >= 0 && m_year <= 9999) {
        appendPadded(out, m_year, 4);
    } else {
        // Years outside four digits get a sign and six places, the most digits `parse` takes for a
        // year, so 12024 becomes +012024.
        out += m_year < 0 ? u'-' : u'+';
        appendPadded(out, qAbs(m_year), 6);
    }
    out += u'-';
    appendPadded(out, m_month, 2);
    out += u'-';
    appendPadded(out, m_day, 2);
    out += u'T';
    appendPadded(out, m_hour, 2);
    out += u':';
    appendPadded(out, m_minute, 2);
    out += u':';
    appendPadded(out, m_second, 2);
    out += u'.';
    appendPadded(out, m_microsecond / 1000, 3);
    if (m_microsecond % 1000 != 0) appendPadded(out, m_microsecond % 1000, 3);
    if (m_utc) out += u'Z';
    return out;
}

QDateTime LocalDateTime::toQDateTime() const {
    return QDateTime(QDate(m_year, m_month, m_day), QTime(m_hour, m_minute, m_second, m_microsecond / 1000),
                     m_utc ? Qt::UTC : Qt::LocalTime);
}

qint64 LocalDateTime::toMicrosecondsSinceEpoch() const {
    // QDateTime supplies the milliseconds and the part it can't hold is added back. This also
    // works before 1970, where ms -1 and a rest of 999 give -1000 + 999 = -1. For a local value
    // the result depends on the machine's time zone.
    return toQDateTime().toMSecsSinceEpoch() * 1000 + m_microsecond % 1000;
}
