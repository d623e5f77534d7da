/*
 * Checks how one spreadsheet row becomes a dictionary entry, and how the identifiers that tie the
 * two together are spelled. Most tests come in pairs: a _data slot fills a table of named cases
 * and the slot of the same name runs once per case. The entryFromRow tests build on the smaller
 * ones, since trimmed cells, mapped columns and the identifier all show up in the entry. Expected
 * values repeat parts of the shared address, header and mapping literally, so a change to those
 * has to be followed in the tests.
 */
#include "application/SheetImportRows.h"
#include "domain/JsonText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The spreadsheet id itself holds a dash, which shows below that a dash in the id stays as it is
// while one in a sheet name is escaped.
const QString url = u"https://docs.google.com/spreadsheets/d/1AbC_-9/edit#gid=0"_s;
const QStringList standardHeader{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s};

// The minute is fixed at 5, so at(7) is 2025-03-07 09:05. The result of fromFields is dereferenced
// unchecked: day and hour have to be valid for March.
LocalDateTime at(int day, int hour = 9) {
    return *LocalDateTime::fromFields(2025, 3, day, hour, 5);
}

// Address, session and at(7) stand for the current run; tests tell values of this run from
// carried-over ones by comparing with them.
sheetImport::SheetContext sheet(const ColumnMappingResult& mapping, const QString& name = u"単語"_s) {
    return {
        .importUrl = url, .sheetName = name, .mapping = mapping, .sessionId = u"1741309500000"_s, .convertedAt = at(7)};
}

// The positions follow standardHeader: source 0, target 1, memo 2, category 3.
ColumnMappingResult standardMapping() {
    return sheetImport::columnMappingFromValidation(0, 1, 2, {3});
}

}  // namespace

class TestSheetImportRows : public QObject {
    Q_OBJECT

private slots:
    void valueAt_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("value");
        QTest::newRow("a cell is trimmed") << 1 << u"锅"_s;
        QTest::newRow("a negative position is empty") << -1 << u""_s;
        // The row under test has three cells, so 3 is the first position outside it.
        QTest::newRow("a position past the row's end is empty") << 3 << u""_s;
        QTest::newRow("a cell of spaces is empty") << 2 << u""_s;
    }

    void valueAt() {
        QFETCH(int, position);
        QFETCH(QString, value);
        QCOMPARE(sheetImport::valueAt({u"鍋"_s, u"  锅\t"_s, u"   "_s}, position), value);
    }

    void spreadsheetIdFrom_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("id");
        QTest::newRow("a browser address gives the segment after d") << url << u"1AbC_-9"_s;
        QTest::newRow("surrounding spaces are ignored")
            << u"  https://docs.google.com/spreadsheets/d/XYZ  "_s << u"XYZ"_s;
        // The path starts with "a" and the account's domain, so the id cannot be taken from a
        // fixed position; the segment after "d" is what counts. The query behind "edit" does not
        // get into the id.
        QTest::newRow("an address with the account part keeps looking for d")
            << u"https://docs.google.com/a/example.com/spreadsheets/d/XYZ/edit?usp=sharing"_s << u"XYZ"_s;
        // Nothing follows "d" here, so there is no id to take and the whole input comes back
        // instead of an empty text.
        QTest::newRow("d as the last segment gives the URL unchanged")
            << u"https://docs.google.com/spreadsheets/d"_s << u"https://docs.google.com/spreadsheets/d"_s;
        QTest::newRow("an address without d gives the URL unchanged")
            << u"https://example.com/sheet/XYZ"_s << u"https://example.com/sheet/XYZ"_s;
        QTest::newRow("a bare identifier stays as it is") << u"1AbC_-9"_s << u"1AbC_-9"_s;
        QTest::newRow("no text gives no text") << u""_s << u""_s;
        // Taking the segment after "d" here would give "words.csv", and equally named files from
        // different folders called d would then share their identifiers.
        QTest::newRow("a file in a folder named d keeps its whole path")
            << u"file:/home/user/d/words.csv"_s << u"file:/home/user/d/words.csv"_s;
    }

    void spreadsheetIdFrom() {
        QFETCH(QString, input);
        QFETCH(QString, id);
        QCOMPARE(sheetImport::spreadsheetIdFrom(input), id);
    }

    void identifiers() {
        // The parts are prefix, spreadsheet id, sheet name and row position. Spaces around the
        // address are dropped, but the one inside the sheet name stays.
        QCOMPARE(sheetImport::importIdentifier(u" "_s + url + u" "_s, u"HSK 4級"_s, 1), u"sheet2-1AbC_-9-HSK 4級-1"_s);
        // The number is divided by 1000 and rounded down: the trailing 999 is dropped, and -1
        // gives -1, where plain C++ integer division would give 0.
        QCOMPARE(sheetImport::sessionIdentifier(1741309500123999), u"1741309500123"_s);
        QCOMPARE(sheetImport::sessionIdentifier(-1), u"-1"_s);
    }

    void identifiersOfDifferentSheetsNeverMeet_data() {
        QTest::addColumn<QString>("firstUrl");
        QTest::addColumn<QString>("firstSheet");
        QTest::addColumn<QString>("secondUrl");
        QTest::addColumn<QString>("secondSheet");
        // Joined with bare dashes, both pairs would read "ab-cd-単語".
        QTest::newRow("a dash moved from the spreadsheet id into the sheet name")
            << u"https://docs.google.com/spreadsheets/d/ab-cd/edit"_s << u"単語"_s
            << u"https://docs.google.com/spreadsheets/d/ab/edit"_s << u"cd-単語"_s;
        // Both pairs would read "a--b" after the folder if the dashes were left bare.
        QTest::newRow("a file name ending in a dash and a sheet name beginning with one")
            << u"file:/home/u/a-"_s << u"b"_s << u"file:/home/u/a"_s << u"-b"_s;
        // Escaping the dash alone would turn "a-b" into "a%2Db", the literal name of the second
        // sheet, so a percent sign in a name must not pass through in a way that lets the two
        // meet.
        QTest::newRow("a sheet name that looks like an escaped dash")
            << u"file:/x.csv"_s << u"a-b"_s << u"file:/x.csv"_s << u"a%2Db"_s;
        QTest::newRow("a sheet name ending in a dash and a number") << url << u"A-1"_s << url << u"A"_s;
    }
    void identifiersOfDifferentSheetsNeverMeet() {
        QFETCH(QString, firstUrl);
        QFETCH(QString, firstSheet);
        QFETCH(QString, secondUrl);
        QFETCH(QString, secondSheet);
        // The last row checked is the one that would collide with the first sheet's row 1 in the old form.
        for (int row : {1, 11}) {
            // On failure both identifiers are equal, so printing the first shows the shared one.
            QVERIFY2(sheetImport::importIdentifier(firstUrl, firstSheet, 1) !=
                         sheetImport::importIdentifier(secondUrl, secondSheet, row),
                     qPrintable(sheetImport::importIdentifier(firstUrl, firstSheet, 1)));
        }
    }

    // Both forms agree as long as the sheet name has no dash, so words stored under the old form
    // are still found by their identifier. With a dash they part: "A-1" becomes "A%2D1" in the
    // current form.
    void aSheetNameWithoutADashKeepsItsIdentifier() {
        QCOMPARE(sheetImport::importIdentifier(url, u"HSK 4級"_s, 3),
                 sheetImport::legacyImportIdentifier(url, u"HSK 4級"_s, 3));
        QCOMPARE(sheetImport::importIdentifier(url, u"A-1"_s, 2), u"sheet2-1AbC_-9-A%2D1-2"_s);
        QCOMPARE(sheetImport::legacyImportIdentifier(url, u"A-1"_s, 2), u"sheet2-1AbC_-9-A-1-2"_s);
    }

    void columnMappingFromValidation() {
        // The arguments are source, target, memo and categories. The categories are given as 4, 1
        // and come out ascending, so the order in which they were chosen does not affect the
        // entry.
        const ColumnMappingResult withMemo = sheetImport::columnMappingFromValidation(2, 0, 5, {4, 1});
        QCOMPARE(withMemo.sourceColumns, QList<int>{2});
        QCOMPARE(withMemo.targetColumns, QList<int>{0});
        QCOMPARE(withMemo.memoColumns, QList<int>{5});
        QCOMPARE(withMemo.categoryColumns, (QList<int>{1, 4}));
        // A missing memo column gives an empty list, not a list holding an invalid position.
        const ColumnMappingResult plain = sheetImport::columnMappingFromValidation(0, 1, std::nullopt, {});
        QVERIFY(plain.memoColumns.isEmpty());
        QVERIFY(plain.categoryColumns.isEmpty());
    }

    void entryFromRow_data() {
        QTest::addColumn<ColumnMappingResult>("mapping");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("lang1");
        QTest::addColumn<QString>("lang2");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QStringList>("categories");

        // The sheet name becomes the first category and the category cell follows as one piece:
        // "生活//旅行" is not split at the slashes. The line break inside the memo cell survives.
        QTest::newRow("an exported row comes back with the memo labelled and the categories unsplit")
            << standardMapping() << standardHeader
            << QStringList{u" 鍋 "_s, u"锅"_s, u"一行目\n二行目"_s, u"生活//旅行"_s} << true << u"鍋"_s << u"锅"_s
            << u"メモ: 一行目\n二行目"_s << QStringList{u"単語"_s, u"生活//旅行"_s};
        // The middle source cell is a single space, empty once trimmed. It is dropped before
        // joining, so one space and not two stands between the remaining parts.
        QTest::newRow("several source and target columns are joined with one space, empty ones left out")
            << ColumnMappingResult{{0, 1, 2}, {3, 4}, {}, {}} << QStringList{}
            << QStringList{u"電気"_s, u" "_s, u"炊飯器"_s, u"电饭"_s, u"锅"_s} << true << u"電気 炊飯器"_s
            << u"电饭 锅"_s << u""_s << QStringList{u"単語"_s};
        // Column 2 keeps the spaces of its header in the label. Column 3 has an empty header and
        // column 5 lies past the header's end, so both values stand without a label. Column 4 has
        // a label but an empty cell and adds no line.
        QTest::newRow("memo parts keep the header as read and join with line breaks")
            << ColumnMappingResult{{0}, {1}, {2, 3, 4, 5}, {}}
            << QStringList{u"語"_s, u"訳"_s, u" 説明 "_s, u""_s, u"備考"_s}
            << QStringList{u"鍋"_s, u"锅"_s, u"調理器具"_s, u"無題"_s, u""_s, u"列外"_s} << true << u"鍋"_s << u"锅"_s
            << u" 説明 : 調理器具\n無題\n列外"_s << QStringList{u"単語"_s};
        // The cell "単語" would repeat the sheet name already in front. The two "台所" are equal after
        // trimming and both remain; the empty cell adds nothing.
        QTest::newRow("a category equal to the sheet name is left out and duplicates stay")
            << ColumnMappingResult{{0}, {1}, {}, {2, 3, 4, 5}} << QStringList{}
            << QStringList{u"鍋"_s, u"锅"_s, u"単語"_s, u"台所"_s, u" 台所 "_s, u""_s} << true << u"鍋"_s << u"锅"_s
            << u""_s << QStringList{u"単語"_s, u"台所"_s, u"台所"_s};
        // The memo stays completely empty: a missing cell does not leave a bare "メモ: " label
        // behind.
        QTest::newRow("a row shorter than the header reads its missing cells as empty")
            << standardMapping() << standardHeader << QStringList{u"鍋"_s, u"锅"_s} << true << u"鍋"_s << u"锅"_s
            << u""_s << QStringList{u"単語"_s};
        // For rows that make no entry the remaining columns are placeholders, as the test returns
        // before comparing them.
        QTest::newRow("a row with an empty target term is left out")
            << standardMapping() << standardHeader << QStringList{u"鍋"_s, u"  "_s, u"メモ"_s} << false << u""_s
            << u""_s << u""_s << QStringList{};
        QTest::newRow("a row with an empty source term is left out")
            << standardMapping() << standardHeader << QStringList{u""_s, u"锅"_s} << false << u""_s << u""_s << u""_s
            << QStringList{};
    }

    void entryFromRow() {
        QFETCH(ColumnMappingResult, mapping);
        QFETCH(QStringList, header);
        QFETCH(QStringList, row);
        QFETCH(bool, made);
        QFETCH(QString, lang1);
        QFETCH(QString, lang2);
        QFETCH(QString, memo);
        QFETCH(QStringList, categories);
        const auto entry = sheetImport::entryFromRow(sheet(mapping), header, row, 4, std::nullopt);
        QCOMPARE(entry.has_value(), made);
        // Everything below dereferences the entry, so a case without one has to end here.
        if (!made) return;
        // The 4 is the row position passed in above; it ends the identifier.
        QCOMPARE(entry->id(), u"sheet2-1AbC_-9-単語-4"_s);
        QCOMPARE(entry->lang1(), lang1);
        QCOMPARE(entry->lang2(), lang2);
        QCOMPARE(entry->memo(), memo);
        QCOMPARE(entry->categories(), categories);
        QCOMPARE(entry->isFavorite(), false);
        QCOMPARE(entry->reviewScore(), 0);
        QCOMPARE(entry->sourceType(), EntrySourceType::userSheet);
        QCOMPARE(entry->sourceUrl(), std::optional(url));
        QCOMPARE(entry->importSessionId(), std::optional(u"1741309500000"_s));
        QCOMPARE(entry->createdAt(), std::optional(at(7)));
        QCOMPARE(entry->updatedAt(), std::optional(at(7)));
    }

    void anExistingWordPassesOnOnlyItsSessionAndCreationTime_data() {
        QTest::addColumn<std::optional<QString>>("oldSession");
        QTest::addColumn<std::optional<LocalDateTime>>("oldCreatedAt");
        QTest::addColumn<QString>("session");
        QTest::addColumn<LocalDateTime>("createdAt");
        QTest::newRow("both are carried over")
            << std::optional(u"1700000000000"_s) << std::optional(at(1)) << u"1700000000000"_s << at(1);
        // Missing values are filled from the sheet context: its session and its conversion time
        // at(7).
        QTest::newRow("a word without them takes this run's")
            << std::optional<QString>() << std::optional<LocalDateTime>() << u"1741309500000"_s << at(7);
    }

    void anExistingWordPassesOnOnlyItsSessionAndCreationTime() {
        QFETCH(std::optional<QString>, oldSession);
        QFETCH(std::optional<LocalDateTime>, oldCreatedAt);
        QFETCH(QString, session);
        QFETCH(LocalDateTime, createdAt);
        // Each value that must not be carried over differs from what the new entry should hold, so
        // a leak from the old word makes a comparison fail. The favourite mark and the score of 7,
        // for example, have to come back as false and 0.
        const DictionaryEntry old({.id = u"sheet2-1AbC_-9-単語-1"_s,
                                   .lang1 = u"旧"_s,
                                   .lang2 = u"旧"_s,
                                   .memo = u"古いメモ"_s,
                                   .categories = {u"単語"_s, u"古い"_s},
                                   .isFavorite = true,
                                   .reviewScore = 7,
                                   .sourceType = EntrySourceType::userSheet,
                                   .sourceUrl = u"https://old"_s,
                                   .importSessionId = oldSession,
                                   .createdAt = oldCreatedAt,
                                   .updatedAt = at(2)});
        // The row has no memo cell, so the old memo would be noticed if it were kept.
        const auto entry =
            sheetImport::entryFromRow(sheet(standardMapping()), standardHeader, {u"鍋"_s, u"锅"_s}, 1, old);
        QVERIFY(entry);
        QCOMPARE(entry->importSessionId(), std::optional(session));
        QCOMPARE(entry->createdAt(), std::optional(createdAt));
        QCOMPARE(entry->updatedAt(), std::optional(at(7)));
        QCOMPARE(entry->isFavorite(), false);
        QCOMPARE(entry->reviewScore(), 0);
        QCOMPARE(entry->memo(), u""_s);
        QCOMPARE(entry->sourceUrl(), std::optional(url));
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSheetImportRows)
#include "tst_SheetImportRows.moc"
