/*
 * Checks the reading of ISO 8601 texts, the writing of one canonical form and the conversion to
 * and from microseconds since the epoch. Each row of the table gives a text, whether it parses and
 * the form it is written in; accepted rows are then parsed again from that form, which must give
 * an equal value. Values are either local or UTC, which shows as a final Z and survives the round
 * trip.
 */
#include "domain/LocalDateTime.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestLocalDateTime : public QObject {
    Q_OBJECT

private slots:
    void parsesIsoTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("written");

        QTest::newRow("milliseconds are kept") << u"2024-01-02T03:04:05.123"_s << true << u"2024-01-02T03:04:05.123"_s;
        QTest::newRow("microseconds are kept")
            << u"2024-01-02T03:04:05.123456"_s << true << u"2024-01-02T03:04:05.123456"_s;
        // The .5 is half a second, so it is written as 500 and not 005; the fraction is filled up
        // to three digits.
        QTest::newRow("a space stands for T") << u"2024-01-02 03:04:05.5"_s << true << u"2024-01-02T03:04:05.500"_s;
        // Rounding would give .123457; the seventh digit is cut off instead.
        QTest::newRow("digits past the microsecond are dropped")
            << u"2024-01-02T03:04:05.1234567"_s << true << u"2024-01-02T03:04:05.123456"_s;
        QTest::newRow("a date alone is midnight") << u"2024-01-02"_s << true << u"2024-01-02T00:00:00.000"_s;
        QTest::newRow("minutes without seconds") << u"2024-01-02T03:04"_s << true << u"2024-01-02T03:04:00.000"_s;
        QTest::newRow("compact form") << u"20240102T030405"_s << true << u"2024-01-02T03:04:05.000"_s;
        QTest::newRow("Z makes a UTC value") << u"2024-01-02T03:04:05Z"_s << true << u"2024-01-02T03:04:05.000Z"_s;
        // 03:04 less nine hours is 18:04 on the day before. The offset itself is not kept.
        QTest::newRow("an offset is carried into UTC")
            << u"2024-01-02T03:04:05.250+09:00"_s << true << u"2024-01-01T18:04:05.250Z"_s;
        // A negative offset is added: 23:30 plus 1:30 is 01:00 on the next day, January 3.
        QTest::newRow("a negative offset without colon")
            << u"2024-01-02T23:30:00-0130"_s << true << u"2024-01-03T01:00:00.000Z"_s;
        QTest::newRow("empty text") << QString() << false << QString();
        QTest::newRow("words") << u"yesterday"_s << false << QString();
        QTest::newRow("month thirteen") << u"2024-13-01T00:00:00"_s << false << QString();
        QTest::newRow("February 30") << u"2023-02-30"_s << false << QString();
        QTest::newRow("hour 25") << u"2024-01-02T25:00:00"_s << false << QString();
        QTest::newRow("trailing garbage") << u"2024-01-02T03:04:05.123abc"_s << false << QString();
        QTest::newRow("a dot without digits") << u"2024-01-02T03:04:05."_s << false << QString();
        QTest::newRow("a short year") << u"24-01-02"_s << false << QString();
        QTest::newRow("a far year with an offset is out of range")
            << u"534560-02-15T10:00+05:00"_s << false << QString();
        QTest::newRow("a far year without an offset is out of range") << u"534560-02-15T10:00"_s << false << QString();
        QTest::newRow("a far negative year is out of range") << u"-999999-12-31T23:59Z"_s << false << QString();
        QTest::newRow("a far year alone is out of range") << u"-999999-01-02"_s << false << QString();
        QTest::newRow("a far signed year without an offset is out of range")
            << u"+320145-11-12T13:14:00"_s << false << QString();
        // The limit applies to the UTC result: 14:00 plus nine hours is 23:00, still on the last
        // day of the year 290000.
        QTest::newRow("the last year in range with an offset")
            << u"+290000-12-31T14:00-09:00"_s << true << u"+290000-12-31T23:00:00.000Z"_s;
        QTest::newRow("the first year in range with an offset")
            << u"-290000-01-01T01:30+01:00"_s << true << u"-290000-01-01T00:30:00.000Z"_s;
        // 23:00 plus nine hours falls on January 1 of 290001, so a text whose own fields are in
        // range is still refused.
        QTest::newRow("an offset carrying the last year out of range")
            << u"+290000-12-31T23:00-09:00"_s << false << QString();
        // 00:30 less one hour falls in the year -290001.
        QTest::newRow("an offset carrying the first year out of range")
            << u"-290000-01-01T00:30+01:00"_s << false << QString();
    }

    void parsesIsoTexts() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(QString, written);
        const auto parsed = LocalDateTime::parse(text);
        QCOMPARE(parsed.has_value(), parses);
        if (!parsed) return;
        QCOMPARE(parsed->toIso8601(), written);
        QCOMPARE(LocalDateTime::parse(written), parsed);
    }

    void writesYearsOutsideFourDigitsWithASign() {
        // Five digits are padded to six and signed, and the next line reads that form back.
        QCOMPARE(LocalDateTime::fromFields(12345, 1, 1)->toIso8601(), u"+012345-01-01T00:00:00.000"_s);
        QCOMPARE(LocalDateTime::parse(u"+012345-01-01T00:00:00.000"_s)->year(), 12345);
    }

    void convertsToAndFromTheEpochToTheMicrosecond() {
        // TZ is Asia/Tokyo in the test environment: nine hours ahead of UTC, no daylight saving time.
        const auto local = LocalDateTime::fromMicrosecondsSinceEpoch(1'704'164'645'123'456);
        // The count stands for 03:04:05 UTC; nine hours more make it 12:04:05, and a local value
        // carries no Z.
        QCOMPARE(local.toIso8601(), u"2024-01-02T12:04:05.123456"_s);
        QCOMPARE(local.toMicrosecondsSinceEpoch(), 1'704'164'645'123'456);
        // Passing true asks for a UTC value. The instant is the same either way, as the comparison
        // of both counts shows.
        const auto utc = LocalDateTime::fromMicrosecondsSinceEpoch(1'704'164'645'123'456, true);
        QCOMPARE(utc.toIso8601(), u"2024-01-02T03:04:05.123456Z"_s);
        QCOMPARE(utc.toMicrosecondsSinceEpoch(), local.toMicrosecondsSinceEpoch());
        // Before the epoch the remainder must not go negative.
        QCOMPARE(LocalDateTime::fromMicrosecondsSinceEpoch(-1, true).toIso8601(), u"1969-12-31T23:59:59.999999Z"_s);
    }
};

QTEST_GUILESS_MAIN(TestLocalDateTime)
#include "tst_LocalDateTime.moc"
