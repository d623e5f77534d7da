/*
 * Checks the plain functions around WordReadings: the JSON form that is stored, the hash that ties
 * readings to their terms, the splitting of a typed reading, and the choice of the reading to
 * show. The functions need no service or store, so values go in and results are compared directly.
 */
#include "domain/WordReadings.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestWordReadings : public QObject {
    Q_OBJECT

private slots:
    void storedFormReadsBack() {
        WordReadingsMap readings;
        // The fields are given in order: term hash, Japanese readings, pinyin, user reading. This
        // first word has no user reading, which the check on the stored text below relies on.
        readings.insert(u"user-1"_s, WordReadings{termHashOf(u"銀行", u"银行"), {u"ぎんこう"_s}, {u"yín háng"_s}, {}});
        readings.insert(u"user-2"_s,
                        WordReadings{termHashOf(u"今日", u"今天"), {u"きょう"_s, u"こんにち"_s}, {}, u"けふ"_s});
        const QString stored = encodeWordReadings(readings);
        // An empty user reading is left out of the JSON altogether, and decoding must still give
        // an equal map.
        QVERIFY(!stored.contains(u"userReading\":\"\""_s));
        const auto decoded = decodeWordReadings(stored);
        QVERIFY(decoded);
        QCOMPARE(*decoded, readings);
    }

    // One bad word is enough to refuse the whole value: the result is nullopt, not a map with the
    // readable rest.
    void unreadableValuesGiveNone_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << u"ぎんこう"_s;
        QTest::newRow("an array") << u"[]"_s;
        QTest::newRow("a word that is no object") << uR"({"user-1":"ぎんこう"})"_s;
        QTest::newRow("a word without its hash") << uR"({"user-1":{"japanese":[],"pinyin":[]}})"_s;
        QTest::newRow("readings that are no list of texts")
            << uR"({"user-1":{"termHash":"1","japanese":[1],"pinyin":[]}})"_s;
        QTest::newRow("a user reading that is no text")
            << uR"({"user-1":{"termHash":"1","japanese":[],"pinyin":[],"userReading":true}})"_s;
    }

    void unreadableValuesGiveNone() {
        QFETCH(QString, stored);
        QCOMPARE(decodeWordReadings(stored), std::nullopt);
    }

    void termHashFollowsBothTermsOnly() {
        // Both pairs join to "abc", so the hash has to take in where the first term ends.
        QVERIFY(termHashOf(u"ab", u"c") != termHashOf(u"a", u"bc"));
        QVERIFY(termHashOf(u"銀行", u"银行") != termHashOf(u"銀行", u"銀行"));
    }

    void userReadingSplitsIntoKanaAndPinyin_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("pinyin");
        QTest::newRow("both, split at a slash") << u"ぎんこう / yín háng"_s << u"ぎんこう"_s << u"yín háng"_s;
        QTest::newRow("pinyin alone") << u"yinhang"_s << QString() << u"yinhang"_s;
        QTest::newRow("katakana count as kana") << u"ギンコウ"_s << u"ギンコウ"_s << QString();
        // The part before the slash is blank, and must not become an empty reading or shift the
        // kana into the pinyin.
        QTest::newRow("empty parts are skipped") << u" / ぎんこう"_s << u"ぎんこう"_s << QString();
    }

    void userReadingSplitsIntoKanaAndPinyin() {
        QFETCH(QString, typed);
        QFETCH(QString, japanese);
        QFETCH(QString, pinyin);
        const UserReadingParts parts = splitUserReading(typed);
        QCOMPARE(parts.japanese, japanese);
        QCOMPARE(parts.pinyin, pinyin);
    }

    void theUsersReadingWinsWhereTheyGaveOne() {
        // The user's reading is kana only, so it replaces the Japanese reading, while the pinyin
        // still comes from the computed list.
        WordReadings r{u"h"_s, {u"いちにち"_s, u"ついたち"_s}, {u"yī rì"_s}, u"ついたち"_s};
        QCOMPARE(shownJapaneseReading(r), u"ついたち"_s);
        QCOMPARE(shownPinyin(r), u"yī rì"_s);
        r.userReading.clear();
        // Without a user reading the first computed one is shown, here いちにち and not ついたち.
        QCOMPARE(shownJapaneseReading(r), u"いちにち"_s);
    }
};

QTEST_GUILESS_MAIN(TestWordReadings)
#include "tst_WordReadings.moc"
