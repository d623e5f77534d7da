/*
 * Checks how the texts typed for a new word become a DictionaryEntry. One table of category texts
 * drives both categoriesFromText and registeredWord, so the two must agree on splitting. The other
 * tests fix the trimming, the id and time stamps taken from a microsecond count, and the result
 * for empty fields. The count is passed in as an argument, so the results do not depend on when
 * the tests run.
 */
#include "application/RegisteredWord.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestRegisteredWord : public QObject {
    Q_OBJECT

private slots:
    void categoriesAreSplitAtDoubleSlashes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("spaces around the separators and a trailing separator")
            << u" 生活 // 旅行 // "_s << QStringList{u"生活"_s, u"旅行"_s};
        QTest::newRow("one category without a separator") << u"生活"_s << QStringList{u"生活"_s};
        QTest::newRow("an empty text gives none") << QString() << QStringList{};
        QTest::newRow("separators alone give none") << u"// //  //"_s << QStringList{};
        QTest::newRow("ideographic spaces are trimmed too")
            << u"\u3000料理\u3000//\u3000中華"_s << QStringList{u"料理"_s, u"中華"_s};
        QTest::newRow("a single slash belongs to the category") << u"A/B//C"_s << QStringList{u"A/B"_s, u"C"_s};
        // Slashes are paired from the left: in "A///B" the first two separate and the third stays,
        // giving "A" and "/B".
        QTest::newRow("three slashes leave one with the next piece") << u"A///B"_s << QStringList{u"A"_s, u"/B"_s};
        QTest::newRow("the order and repeats are kept")
            << u"旅行//生活//旅行"_s << QStringList{u"旅行"_s, u"生活"_s, u"旅行"_s};
    }

    void categoriesAreSplitAtDoubleSlashes() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(categoriesFromText(text), expected);
        QCOMPARE(registeredWord({.categories = text}, 0).categories(), expected);
    }

    void aNewWordIsManualTrimmedAndStampedWithNow() {
        // The 123456 microseconds make the createdAt check below fail if the stamp is cut to
        // seconds or milliseconds.
        const qint64 now = LocalDateTime::fromFields(2025, 3, 7, 9, 5, 30, 123456)->toMicrosecondsSinceEpoch();
        const DictionaryEntry entry = registeredWord(
            {.lang1 = u"  炊飯器\u3000"_s, .lang2 = u"\t电饭锅 "_s, .memo = u" 毎朝使う\n "_s, .categories = u"生活"_s},
            now);
        QCOMPARE(entry.id(), u"user-"_s + QString::number(now));
        QCOMPARE(entry.lang1(), u"炊飯器"_s);
        QCOMPARE(entry.lang2(), u"电饭锅"_s);
        QCOMPARE(entry.memo(), u"毎朝使う"_s);
        QCOMPARE(entry.sourceType(), EntrySourceType::manual);
        QCOMPARE(entry.isFavorite(), false);
        QCOMPARE(entry.reviewScore(), 0);
        QCOMPARE(entry.createdAt(), LocalDateTime::fromFields(2025, 3, 7, 9, 5, 30, 123456));
        QCOMPARE(entry.updatedAt(), entry.createdAt());
        QVERIFY(!entry.sourceUrl());
        QVERIFY(!entry.importSessionId());
    }

    void innerLineBreaksOfTheMemoStay() {
        // Trimming touches the ends only: the break after the second line goes, the one between
        // the lines stays.
        QCOMPARE(registeredWord({.memo = u"一行目\n二行目\n"_s}, 1).memo(), u"一行目\n二行目"_s);
    }

    void emptyTextsAreSavedAsTheyAre() {
        // Empty fields are not refused at this step: an entry is still built, with its id made
        // from the count alone.
        const DictionaryEntry entry = registeredWord({}, 1741305900000000);
        QCOMPARE(entry.id(), u"user-1741305900000000"_s);
        QCOMPARE(entry.lang1(), QString());
        QCOMPARE(entry.lang2(), QString());
        QCOMPARE(entry.memo(), QString());
        QCOMPARE(entry.categories(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRegisteredWord)
#include "tst_RegisteredWord.moc"
