/*
 * Checks the text shown for a date and time and the label shown for each kind of entry source.
 * Stored text is first parsed into a LocalDateTime and then formatted, so the date rows cover both
 * steps; another test builds the value from microseconds to separate local time from UTC.
 */
#include "application/DisplayFormats.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Lets the enum travel through QVariant, which is how Qt Test passes column values to a slot.
Q_DECLARE_METATYPE(EntrySourceType)

class TestDisplayFormats : public QObject {
    Q_OBJECT

private slots:
    void formatsDateTimes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");

        QTest::newRow("single-digit fields are padded to two digits")
            << u"2025-03-07T09:05:00.000"_s << u"2025/03/07 09:05"_s;
        QTest::newRow("two-digit fields are kept as they are") << u"2024-12-31T23:59:59.999"_s << u"2024/12/31 23:59"_s;
        QTest::newRow("midnight shows hour zero") << u"2024-01-01T00:00:00.000"_s << u"2024/01/01 00:00"_s;
        QTest::newRow("seconds and fractions are left out") << u"2025-03-07T09:05:59.999999"_s << u"2025/03/07 09:05"_s;
        QTest::newRow("a UTC value is shown in UTC, not moved to local time")
            << u"2024-06-30T22:10:00Z"_s << u"2024/06/30 22:10"_s;
        // The offset is applied while parsing: 03:04 at +09:00 is 18:04 UTC on the day before, so
        // the date changes too.
        QTest::newRow("a value with an offset shows the UTC time it carries")
            << u"2024-01-02T03:04:05+09:00"_s << u"2024/01/01 18:04"_s;
        // Month, day, hour and minute are padded to two digits, but the year is not padded to
        // four: 0987 shows as 987.
        QTest::newRow("a year before 1000 is a plain number") << u"0987-02-03T04:05:00"_s << u"987/02/03 04:05"_s;
        QTest::newRow("a year past 9999 is a plain number") << u"+012345-11-12T13:14:00"_s << u"12345/11/12 13:14"_s;
    }

    void formatsDateTimes() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const std::optional<LocalDateTime> t = LocalDateTime::parse(stored);
        // Stops the row when parsing fails, before the optional is dereferenced.
        QVERIFY(t);
        QCOMPARE(formatDateTime(*t), shown);
    }

    void localTimeIsShownAsItIsHeld() {
        // TZ is Asia/Tokyo here: 2024-01-02 03:04 UTC is 12:04 on the local clock.
        QCOMPARE(formatDateTime(LocalDateTime::fromMicrosecondsSinceEpoch(1'704'164'645'000'000)),
                 u"2024/01/02 12:04"_s);
        // The same instant with the UTC flag set reads nine hours earlier, so the formatter has to
        // use the fields the value holds and not convert them.
        QCOMPARE(formatDateTime(LocalDateTime::fromMicrosecondsSinceEpoch(1'704'164'645'000'000, true)),
                 u"2024/01/02 03:04"_s);
    }

    void namesEachSource_data() {
        QTest::addColumn<EntrySourceType>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("the dictionary candidate") << EntrySourceType::hokujiro << u"辞書データ"_s;
        QTest::newRow("an imported word") << EntrySourceType::userSheet << u"スプレッドシート取込"_s;
        QTest::newRow("a word registered by hand") << EntrySourceType::manual << u"手動登録"_s;
    }

    void namesEachSource() {
        QFETCH(EntrySourceType, type);
        QFETCH(QString, label);
        QCOMPARE(entrySourceLabel(type), label);
    }
};

QTEST_GUILESS_MAIN(TestDisplayFormats)
#include "tst_DisplayFormats.moc"
