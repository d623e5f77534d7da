/*
 * Changes two fields of one entry through copyWith and checks that the copy keeps the rest that is
 * compared, the source stays as it was, and the two no longer count as the same record.
 */
#include "domain/DictionaryEntry.h"

#include <QTest>

using namespace Qt::StringLiterals;
class TestDictionaryEntry : public QObject {
    Q_OBJECT

private slots:
    void copyWithReplacesOnlyTheGivenFields() {
        const auto created = LocalDateTime::parse(u"2024-01-01T00:00:00.000"_s);
        const DictionaryEntry entry({.id = u"user-1"_s,
                                     .lang1 = u"a"_s,
                                     .lang2 = u"b"_s,
                                     .categories = {u"x"_s},
                                     .sourceType = EntrySourceType::manual,
                                     .importSessionId = u"s"_s,
                                     .createdAt = created});
        // A field left out of the initialiser means keep, not clear: the s in importSessionId
        // survives although that field is optional.
        const auto changed = entry.copyWith({.isFavorite = true, .reviewScore = 4});
        QCOMPARE(changed.id(), u"user-1"_s);
        QCOMPARE(changed.lang1(), u"a"_s);
        QCOMPARE(changed.categories(), QStringList{u"x"_s});
        QCOMPARE(changed.sourceType(), EntrySourceType::manual);
        QCOMPARE(changed.importSessionId(), std::optional(u"s"_s));
        QCOMPARE(changed.createdAt(), created);
        QVERIFY(changed.isFavorite());
        QCOMPARE(changed.reviewScore(), 4);
        QVERIFY(!entry.isFavorite());
        // Both ids are user-1, so isSameRecord has to compare more than the id to tell the two
        // apart.
        QVERIFY(!changed.isSameRecord(entry));
    }
};

QTEST_GUILESS_MAIN(TestDictionaryEntry)
#include "tst_DictionaryEntry.moc"
