/*
 * Feeds header rows to ValidateImportFormatUseCase::execute and checks the column indexes it
 * returns or the ImportValidationError it throws. A slot ending in _data fills a table, and Qt
 * Test then calls the slot of the same name once per row, where QFETCH reads the cells by column
 * name. A new use case is built for each call, so rows do not depend on each other.
 */
#include "application/ValidateImportFormatUseCase.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestValidateImportFormatUseCase : public QObject {
    Q_OBJECT

private slots:
    void findsTheStandardColumns_data() {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        // The runner turns a negative value into nullopt, so -1 can mean no memo while 0 stays a
        // real column.
        QTest::addColumn<int>("memo");  // -1: none
        QTest::addColumn<QList<int>>("categories");

        QTest::newRow("the exported header row names all four columns")
            << QStringList{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s} << 0 << 1 << 2
            << QList<int>{3};
        QTest::newRow("the Japanese alternatives name source and target alone")
            << QStringList{u"日本語"_s, u"中国語"_s} << 0 << 1 << -1 << QList<int>{};
        QTest::newRow("blanks around a header are ignored")
            << QStringList{u"  ソース言語\t"_s, u" ターゲット言語 "_s} << 0 << 1 << -1 << QList<int>{};
        QTest::newRow("an ideographic space around a header is ignored too")
            << QStringList{u"\u3000日本語\u3000"_s, u"中国語"_s} << 0 << 1 << -1 << QList<int>{};
        QTest::newRow("every category column is given in ascending order")
            << QStringList{u"カテゴリ"_s, u"日本語"_s, u"カテゴリ"_s, u"中国語"_s} << 1 << 3 << -1 << QList<int>{0, 2};
        // Position decides, not spelling: 日本語 at 2 beats the exported ソース言語 at 3, 中国語 at 1 beats
        // ターゲット言語 at 4, and 備考 at 0 beats 説明 at 5.
        QTest::newRow("only the first source, target and memo column counts")
            << QStringList{u"備考"_s, u"中国語"_s, u"日本語"_s, u"ソース言語"_s, u"ターゲット言語"_s, u"説明"_s} << 2
            << 1 << 0 << QList<int>{};
        QTest::newRow("unknown and empty columns around the standard ones do not matter")
            << QStringList{u""_s, u"番号"_s, u"ターゲット言語"_s, u"ソース言語"_s, u"Notes"_s} << 3 << 2 << -1
            << QList<int>{};
        // Empty cells keep their index, so 日本語 after three blanks is column 3.
        QTest::newRow("columns are counted past a short header")
            << QStringList{u""_s, u""_s, u""_s, u"日本語"_s, u"中国語"_s, u"説明"_s} << 3 << 4 << 5 << QList<int>{};
    }

    void findsTheStandardColumns() {
        QFETCH(QStringList, header);
        QFETCH(int, source);
        QFETCH(int, target);
        QFETCH(int, memo);
        QFETCH(QList<int>, categories);

        const FormatValidationResult result = ValidateImportFormatUseCase().execute(header);
        QCOMPARE(result.sourceColumn, source);
        QCOMPARE(result.targetColumn, target);
        QCOMPARE(result.memoColumn, memo < 0 ? std::nullopt : std::optional<int>(memo));
        QCOMPARE(result.categoryColumns, categories);
    }

    void refusesAHeaderWithoutBothRequiredColumns_data() {
        QTest::addColumn<QStringList>("header");
        // Expected are the non-empty headers, trimmed, that match no standard name; recognised
        // ones such as メモ are left out even though the row is refused.
        QTest::addColumn<QStringList>("unrecognized");

        QTest::newRow("an empty header row, with nothing unrecognised") << QStringList{} << QStringList{};
        QTest::newRow("a row of empty cells, with nothing unrecognised")
            << QStringList{u""_s, u"  "_s} << QStringList{};
        QTest::newRow("a target column without a source column")
            << QStringList{u"ターゲット言語"_s, u"メモ"_s} << QStringList{};
        QTest::newRow("a source column without a target column")
            << QStringList{u"ソース言語"_s, u"意味"_s} << QStringList{u"意味"_s};
        QTest::newRow("English names are not standard headers, in any letter case")
            << QStringList{u"Japanese"_s, u"CHINESE"_s, u"memo"_s}
            << QStringList{u"Japanese"_s, u"CHINESE"_s, u"memo"_s};
        // Names match as a whole: the trailing colon makes the first cell unknown, while 中国語 is
        // still recognised and so not listed.
        QTest::newRow("a source header with an added character is not the source header")
            << QStringList{u"ソース言語:"_s, u"中国語"_s} << QStringList{u"ソース言語:"_s};
        QTest::newRow("unrecognised headers are given trimmed and in header order")
            << QStringList{u" 単語 "_s, u"日本語"_s, u"カテゴリ"_s, u"訳"_s, u"ピンイン"_s}
            << QStringList{u"単語"_s, u"訳"_s, u"ピンイン"_s};
    }

    void refusesAHeaderWithoutBothRequiredColumns() {
        QFETCH(QStringList, header);
        QFETCH(QStringList, unrecognized);
        try {
            ValidateImportFormatUseCase().execute(header);
            // Reached only when execute returns normally; QFAIL then records the failure, so a
            // missing exception cannot pass unnoticed.
            QFAIL("the header row was accepted");
        } catch (const ImportValidationError& error) {
            QCOMPARE(error.unrecognizedHeaders(), unrecognized);
        }
    }

    void theRefusalIsAnAppFailureOfItsOwnKind() {
        // Callers catch it by kind to show the column dialog, and every other failure of the import elsewhere.
        try {
            ValidateImportFormatUseCase().execute({u"訳"_s});
            QFAIL("the header row was accepted");
        } catch (const AppException& error) {
            // The catch takes the base type by reference, which keeps the dynamic type, so the
            // cast shows that the thrown object really is an ImportValidationError.
            QVERIFY(dynamic_cast<const ImportValidationError*>(&error));
            QVERIFY(!error.message().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestValidateImportFormatUseCase)
#include "tst_ValidateImportFormatUseCase.moc"
