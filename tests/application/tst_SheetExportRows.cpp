/*
 * Checks the rows and names used when the word list is exported to a spreadsheet. exportRows is
 * compared cell by cell as lists of strings, with the header row first and one row for each word.
 * The name tests cover two separate steps: dated defaults made from a given day, and undated
 * fallbacks for a field left blank.
 */
#include "application/SheetExportRows.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;

namespace {

// The favourite mark and the score are set to values other than the defaults, yet the expected
// rows have no cell for them: only the two terms, the memo and the categories are exported.
DictionaryEntry word(const QString& lang1, const QString& lang2, const QString& memo, const QStringList& categories) {
    return DictionaryEntry({.id = u"user-"_s + lang1,
                            .lang1 = lang1,
                            .lang2 = lang2,
                            .memo = memo,
                            .categories = categories,
                            .isFavorite = true,
                            .reviewScore = 3,
                            .sourceType = EntrySourceType::manual});
}

// The order of these titles is also the order of the cells in each expected row.
const QStringList header{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s};

}  // namespace

class TestSheetExportRows : public QObject {
    Q_OBJECT

private slots:
    void exportRows_data() {
        QTest::addColumn<DictionaryEntryList>("words");
        QTest::addColumn<Rows>("rows");

        QTest::newRow("an empty word list exports the header row alone") << DictionaryEntryList{} << Rows{header};
        QTest::newRow("categories are joined with two slashes and none give an empty cell")
            << DictionaryEntryList{word(u"鍋"_s, u"锅"_s, u""_s, {u"生活"_s, u"旅行"_s}),
                                   word(u"湯"_s, u"汤"_s, u""_s, {})}
            << Rows{header, {u"鍋"_s, u"锅"_s, u""_s, u"生活//旅行"_s}, {u"湯"_s, u"汤"_s, u""_s, u""_s}};
        QTest::newRow("a memo keeps its line breaks in one cell")
            << DictionaryEntryList{word(u"炊飯器"_s, u"电饭锅"_s, u"一行目\n二行目\n\n四行目"_s, {u"家電"_s})}
            << Rows{header, {u"炊飯器"_s, u"电饭锅"_s, u"一行目\n二行目\n\n四行目"_s, u"家電"_s}};
        // Cell texts go out unchanged: the leading zeros of "007" and the outer spaces of the memo
        // stay, and a category that holds two slashes is not escaped.
        QTest::newRow("a text that looks like a formula or a number stays as it is")
            << DictionaryEntryList{word(u"=SUM(A1:A2)"_s, u"007"_s, u" 前後に空白 "_s, {u"1//2"_s})}
            << Rows{header, {u"=SUM(A1:A2)"_s, u"007"_s, u" 前後に空白 "_s, u"1//2"_s}};
    }

    void exportRows() {
        QFETCH(DictionaryEntryList, words);
        QFETCH(Rows, rows);
        QCOMPARE(sheetExport::exportRows(words), rows);
    }

    void defaultNames_data() {
        QTest::addColumn<LocalDateTime>("today");
        QTest::addColumn<QString>("sheetName");
        QTest::addColumn<QString>("title");
        QTest::newRow("7 March 2025") << *LocalDateTime::fromFields(2025, 3, 7, 9, 5) << u"25/03/07"_s
                                      << u"Mivora Export 20250307"_s;
        // The short year is the last two digits with zeros kept, so 2100 gives "00" and not "0",
        // while the title has all four digits.
        QTest::newRow("a year ending in zero keeps its two digits")
            << *LocalDateTime::fromFields(2100, 12, 31, 23, 59) << u"00/12/31"_s << u"Mivora Export 21001231"_s;
        QTest::newRow("the first of January just after midnight")
            << *LocalDateTime::fromFields(2009, 1, 1, 0, 0) << u"09/01/01"_s << u"Mivora Export 20090101"_s;
    }

    void defaultNames() {
        QFETCH(LocalDateTime, today);
        QFETCH(QString, sheetName);
        QFETCH(QString, title);
        // Both names are made from the same day but differ in form: 7 March 2025 gives "25/03/07"
        // for the sheet and "20250307" in the title.
        QCOMPARE(sheetExport::defaultSheetName(today), sheetName);
        QCOMPARE(sheetExport::defaultSpreadsheetTitle(today), title);
    }

    void fallbacks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("sheetName");
        QTest::addColumn<QString>("title");
        QTest::newRow("an empty field falls back") << u""_s << u"Sheet"_s << u"Mivora Export"_s;
        // The ideographic space counts as blank too, so the field is empty after trimming and the
        // fallback is used.
        QTest::newRow("a field of spaces falls back") << u" \u3000 "_s << u"Sheet"_s << u"Mivora Export"_s;
        QTest::newRow("a name is used trimmed") << u"  単語 2025 "_s << u"単語 2025"_s << u"単語 2025"_s;
    }

    void fallbacks() {
        QFETCH(QString, field);
        QFETCH(QString, sheetName);
        QFETCH(QString, title);
        // One field text runs through both functions, which trim alike and differ only in their
        // fallback.
        QCOMPARE(sheetExport::sheetNameOrFallback(field), sheetName);
        QCOMPARE(sheetExport::spreadsheetTitleOrFallback(field), title);
    }
};

QTEST_GUILESS_MAIN(TestSheetExportRows)
#include "tst_SheetExportRows.moc"
