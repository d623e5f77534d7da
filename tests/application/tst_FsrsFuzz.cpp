/*
 * Checks the number text, the rounding and the seeded random draw that have to agree with a
 * JavaScript scheduler. The seeds are numbers joined by underscores, so one differing digit in the
 * number text would already make another seed.
 */
#include "application/FsrsFuzz.h"

#include <QTest>

#include <limits>

// Expected texts and draws were taken from Node (String(x), and the reference scheduler's Alea).
class TestFsrsFuzz : public QObject {
    Q_OBJECT

private slots:
    void numberTextIsJavascripts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // In doubles 0.1 * 3 is not 0.3, and the shortest text that reads back as the same value
        // needs 17 digits.
        QTest::newRow("a sum that is not a short decimal keeps all its digits") << 0.1 * 3 << "0.30000000000000004";
        QTest::newRow("a product of two weights keeps its shortest digits") << 6.4133 * 0.212 << "1.3596195999999998";
        QTest::newRow("a whole number has no point") << 100.0 << "100";
        QTest::newRow("zero and minus zero are both 0") << -0.0 << "0";
        QTest::newRow("a negative number starts with a minus") << -2.5 << "-2.5";
        QTest::newRow("up to 1e21 a large number is written out with zeros")
            << 123456789012345680000.0 << "123456789012345680000";
        // Plain notation ends just below 1e21, and the exponent then carries an explicit plus.
        QTest::newRow("1e21 switches to exponent form with a plus") << 1e21 << "1e+21";
        QTest::newRow("a millionth is still plain decimal") << 0.000001 << "0.000001";
        // Plain notation reaches down to 1e-6. The exponent is not padded, unlike the 1e-07 that
        // printf writes.
        QTest::newRow("a ten-millionth is in exponent form") << 1e-7 << "1e-7";
        QTest::newRow("exponent form with a fraction") << 1.5e-7 << "1.5e-7";
        QTest::newRow("above 2^53 the shortest digits are written") << 9007199254740994.0 << "9007199254740994";
        QTest::newRow("the smallest subnormal") << 5e-324 << "5e-324";
        QTest::newRow("the largest double") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    }
    void numberTextIsJavascripts() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(fsrsFuzz::jsNumberToString(value)), expected);
    }

    void roundingHalvesGoUp_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("a positive half goes up") << 2.5 << 3.0;
        // Halves go towards positive infinity, while std::round would give -3.
        QTest::newRow("a negative half goes up too") << -2.5 << -2.0;
        // Adding 0.5 to this value gives exactly 1.0 in doubles, so taking the floor of the sum
        // would return 1.
        QTest::newRow("the double just below a half goes down") << 0.49999999999999994 << 0.0;
        // This is 2^52 + 1, where doubles are 1 apart, so a sum with 0.5 cannot be held exactly.
        QTest::newRow("a large odd integer stays") << 4503599627370497.0 << 4503599627370497.0;
    }
    void roundingHalvesGoUp() {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(fsrsFuzz::jsRound(value), expected);
    }

    void aleaDrawsAsTheReference_data() {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<double>("expected");
        QTest::newRow("the seed of a new card") << "1704067200000_1_0" << 0.8776656766422093;
        QTest::newRow("the seed of a reviewed card") << "1856087618757_2_1.5818059600000002" << 0.37363588786683977;
        QTest::newRow("a one-character seed") << "0" << 0.5945264333859086;
        // Exponent form and long fractions go into the seed as the text they are written as, plus
        // sign included.
        QTest::newRow("a seed with an exponent") << "1e+21_3_0.30000000000000004" << 0.9358902680687606;
    }
    void aleaDrawsAsTheReference() {
        QFETCH(QString, seed);
        QFETCH(double, expected);
        QCOMPARE(fsrsFuzz::aleaFirst(seed.toStdString()), expected);
    }
};

QTEST_GUILESS_MAIN(TestFsrsFuzz)
#include "tst_FsrsFuzz.moc"
