/*
 * Runs whole imports on sheets held in memory and checks what they would write, delete and report.
 * A run gets the address, the conflict mode, the session and the words already stored; sheets then
 * go in through addSheet or are named to skipSheet, and the tests ask for entries, deletions,
 * counts and texts after the last sheet. The order of sheets matters when only adding, because
 * terms from an earlier sheet count as known for a later one. The final tests check the message
 * texts on their own, without a run.
 */
#include "application/SheetExportRows.h"
#include "application/SheetImportRun.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;

namespace {

// The spreadsheet id has no dash, so the tests of the old identifier form decide themselves where
// dashes occur.
const QString url = u"https://docs.google.com/spreadsheets/d/SHEETID/edit"_s;
const QStringList header{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s};

// The fixed minute 5 appears in the expected texts: at(7) reads "2025/03/07 09:05" and at(7, 21)
// reads "2025/03/07 21:05".
LocalDateTime at(int day, int hour = 9) {
    return *LocalDateTime::fromFields(2025, 3, day, hour, 5);
}

ColumnMappingResult standard() {
    return sheetImport::columnMappingFromValidation(0, 1, 2, {3});
}

// Keeps the order of the list, so comparisons with it check the order of the written entries too.
QStringList idsOf(const DictionaryEntryList& list) {
    QStringList ids;
    for (const auto& entry : list) ids.append(entry.id());
    return ids;
}

// Expected identifiers come from the same function the import uses. These tests therefore check
// which sheet and position a word gets, not how the identifier is spelled.
QString id(const QString& sheet, int position) {
    return sheetImport::importIdentifier(url, sheet, position);
}

// A word an earlier import took from `sheet` of the spreadsheet at `from`.
DictionaryEntry imported(const QString& sheet, int position, const QString& lang1, const QString& from = url) {
    // The sheet name as first category and the address as source mark the word as belonging to
    // that sheet. Favourite mark, score, session and the date at(1) differ from what a fresh
    // import gives, so tests can see which of them survive.
    return DictionaryEntry({.id = sheetImport::importIdentifier(from, sheet, position),
                            .lang1 = lang1,
                            .lang2 = lang1,
                            .categories = {sheet},
                            .isFavorite = true,
                            .reviewScore = 4,
                            .sourceType = EntrySourceType::userSheet,
                            .sourceUrl = from,
                            .importSessionId = u"1700000000000"_s,
                            .createdAt = at(1),
                            .updatedAt = at(1)});
}

}  // namespace

// The slots share no state; those that need a run build their own with its own stored words.
class TestSheetImportRun : public QObject {
    Q_OBJECT

private slots:
    void anExportedSheetImportsBackWithItsMemoLabelledAndCategoriesInOneCell() {
        const DictionaryEntryList words{
            DictionaryEntry({.id = u"user-1"_s,
                             .lang1 = u"鍋"_s,
                             .lang2 = u"锅"_s,
                             .memo = u"調理器具\n台所"_s,
                             .categories = {u"生活"_s, u"旅行"_s},
                             .sourceType = EntrySourceType::manual}),
            DictionaryEntry({.id = u"user-2"_s, .lang1 = u"湯"_s, .lang2 = u"汤"_s}),
        };
        SheetImportRun run(url, ImportConflictMode::overwrite, u"1741309500000"_s, {});
        // The exported rows go in unchanged, header row included, and the standard mapping fits
        // their column order. The result 2 is the number of entries made from the sheet.
        QCOMPARE(run.addSheet(u"25/03/07"_s, sheetExport::exportRows(words), standard(), at(7)), 2);
        const DictionaryEntryList entries = run.entriesToWrite();
        QCOMPARE(idsOf(entries), (QStringList{id(u"25/03/07"_s, 1), id(u"25/03/07"_s, 2)}));
        QCOMPARE(entries[0].memo(), u"メモ: 調理器具\n台所"_s);
        // The export puts both categories into one cell joined by "//", and the import leaves that
        // cell whole behind the sheet name. A round trip thus turns two categories into one.
        QCOMPARE(entries[0].categories(), (QStringList{u"25/03/07"_s, u"生活//旅行"_s}));
        QCOMPARE(entries[1].memo(), u""_s);
        // The second word was exported without categories, so the sheet name is all it has.
        QCOMPARE(entries[1].categories(), QStringList{u"25/03/07"_s});
        QCOMPARE(run.newCount(), 2);
        QCOMPARE(run.overwrittenCount(), 0);
        QVERIFY(run.idsToDelete().isEmpty());
        // The hour differs from the one given to addSheet, which shows that the texts carry the
        // time passed to outcome: 21:05, not 09:05.
        const ImportOutcome outcome = run.outcome(at(7, 21));
        QCOMPARE(outcome.kind, ImportOutcome::Kind::imported);
        QCOMPARE(outcome.statusLine, u"完了: 新規 2 件（2025/03/07 21:05）"_s);
        QCOMPARE(outcome.message, u"インポート完了: 新規 2 件（2025/03/07 21:05）"_s);
    }

    void importingTheSameSheetAgainOverwritesAndKeepsCreationAndSession() {
        // The stored words sit at positions 1 and 2, the same ones the two rows below get, so both
        // identifiers meet.
        const DictionaryEntryList before{imported(u"単語"_s, 1, u"鍋"_s), imported(u"単語"_s, 2, u"湯"_s)};
        SheetImportRun run(url, ImportConflictMode::overwrite, u"1741309500000"_s, before);
        run.addSheet(u"単語"_s, {header, {u"鍋"_s, u"锅"_s}, {u"湯"_s, u"汤"_s}}, standard(), at(7));
        QCOMPARE(run.newCount(), 0);
        QCOMPARE(run.overwrittenCount(), 2);
        for (const DictionaryEntry& entry : run.entriesToWrite()) {
            // Creation time and session come from the stored word, while the update time is that
            // of this run. The favourite mark and the score of 4 are reset.
            QCOMPARE(entry.createdAt(), std::optional(at(1)));
            QCOMPARE(entry.importSessionId(), std::optional(u"1700000000000"_s));
            QCOMPARE(entry.updatedAt(), std::optional(at(7)));
            QCOMPARE(entry.isFavorite(), false);
            QCOMPARE(entry.reviewScore(), 0);
        }
        // A stored word that is written again under its own identifier must not also be listed for
        // deletion.
        QVERIFY(run.idsToDelete().isEmpty());
        QCOMPARE(run.outcome(at(7)).statusLine, u"完了: 2 件を上書き（2025/03/07 09:05）"_s);
    }

    void aRowDeletedFromTheSheetMovesTheRestUpAndDropsTheLastPosition() {
        const DictionaryEntryList before{imported(u"単語"_s, 1, u"鍋"_s), imported(u"単語"_s, 2, u"湯"_s),
                                         imported(u"単語"_s, 3, u"箸"_s)};
        SheetImportRun run(url, ImportConflictMode::overwrite, u"s"_s, before);
        // The row of "湯" is gone, so "箸" moves from position 3 to 2.
        run.addSheet(u"単語"_s, {header, {u"鍋"_s, u"锅"_s}, {u"箸"_s, u"筷子"_s}}, standard(), at(7));
        const DictionaryEntryList entries = run.entriesToWrite();
        QCOMPARE(idsOf(entries), (QStringList{id(u"単語"_s, 1), id(u"単語"_s, 2)}));
        // A word is tied to its position and not to its term: identifier 2 now holds "箸" in place
        // of "湯", and identifier 3 has no row left and is deleted.
        QCOMPARE(entries[1].lang1(), u"箸"_s);
        QCOMPARE(run.idsToDelete(), QStringList{id(u"単語"_s, 3)});
    }

    void staleWordsAreOnlyThoseThisSheetGaveEarlier_data() {
        QTest::addColumn<DictionaryEntry>("word");
        QTest::addColumn<bool>("deleted");
        // The test feeds a sheet "単語" that yields a word at position 1 alone, so position 9 has no
        // row behind it.
        QTest::newRow("a word of this sheet that the sheet no longer has is deleted")
            << imported(u"単語"_s, 9, u"消"_s) << true;
        // The stored address lacks "/edit". Sources are matched by spreadsheet, not by the exact
        // text of the address.
        QTest::newRow("a word of the same spreadsheet under another address form is deleted")
            << imported(u"単語"_s, 9, u"消"_s, u"https://docs.google.com/spreadsheets/d/SHEETID"_s) << true;
        QTest::newRow("a word of another sheet stays") << imported(u"別"_s, 9, u"残"_s) << false;
        QTest::newRow("a word of another spreadsheet stays")
            << imported(u"単語"_s, 9, u"残"_s, u"https://docs.google.com/spreadsheets/d/OTHER"_s) << false;
        // Address and first category both fit this sheet, so its identifier and source type are
        // what set it apart from an imported word.
        QTest::newRow("a word registered by hand stays even with the sheet name as first category")
            << DictionaryEntry({.id = u"user-1"_s,
                                .lang1 = u"残"_s,
                                .lang2 = u"残"_s,
                                .categories = {u"単語"_s},
                                .sourceType = EntrySourceType::manual,
                                .sourceUrl = url})
            << false;
        // Identifier and address fit. The sheet name must be the first category; finding it in
        // second place is not enough to delete the word.
        QTest::newRow("a word whose first category was changed stays")
            << DictionaryEntry({.id = id(u"単語"_s, 9),
                                .lang1 = u"残"_s,
                                .lang2 = u"残"_s,
                                .categories = {u"台所"_s, u"単語"_s},
                                .sourceUrl = url})
            << false;
        // Without an address the origin cannot be confirmed, so the word is kept although its
        // identifier and category fit.
        QTest::newRow("a word without a source address stays")
            << DictionaryEntry({.id = id(u"単語"_s, 9), .lang1 = u"残"_s, .lang2 = u"残"_s, .categories = {u"単語"_s}})
            << false;
        // Row 2 of the sheet has a source term but no target. It makes no entry, so the word
        // stored for that position is stale.
        QTest::newRow("a word of a row that is now empty is deleted") << imported(u"単語"_s, 2, u"消"_s) << true;
    }

    void staleWordsAreOnlyThoseThisSheetGaveEarlier() {
        QFETCH(DictionaryEntry, word);
        QFETCH(bool, deleted);
        SheetImportRun run(url, ImportConflictMode::overwrite, u"s"_s, {word});
        run.addSheet(u"単語"_s, {header, {u"鍋"_s, u"锅"_s}, {u"空"_s, u""_s}}, standard(), at(7));
        // The run holds a single stored word, so the deletion list has either exactly that one or
        // nothing.
        QCOMPARE(run.idsToDelete(), deleted ? QStringList{word.id()} : QStringList{});
    }

    void aSheetWithoutUsableRowsStillDropsItsStaleWords() {
        SheetImportRun run(url, ImportConflictMode::overwrite, u"s"_s, {imported(u"単語"_s, 1, u"鍋"_s)});
        // The single row has no source term, so the count is 0, yet the sheet was read and its
        // stored word at position 1 is dropped.
        QCOMPARE(run.addSheet(u"単語"_s, {header, {u""_s, u"锅"_s}}, standard(), at(7)), 0);
        QCOMPARE(run.idsToDelete(), QStringList{id(u"単語"_s, 1)});
        run.skipSheet(u"空"_s);
        const ImportOutcome outcome = run.outcome(at(7));
        // The kind depends on the rows found: a run that only has something to delete is still
        // reported as having nothing to import.
        QCOMPARE(outcome.kind, ImportOutcome::Kind::nothingImportable);
        QCOMPARE(outcome.statusLine, u"取り込める行が見つかりませんでした（スキップ: 空）"_s);
        // The message has a full stop before the note on skipped sheets; the status line has none.
        QCOMPARE(outcome.message, u"取り込める行が見つかりませんでした。（スキップ: 空）"_s);
        QCOMPARE(outcome.hint, u"列の割り当てとシートの内容を確認してください。"_s);
    }

    void addOnlyLeavesOutKnownSourceTerms() {
        // The hand-registered word makes "鍋" a known term, so its origin does not matter. The
        // imported word at position 5 has no row in the new sheet and would be stale when
        // overwriting, but adding only deletes nothing.
        const DictionaryEntryList before{
            DictionaryEntry(
                {.id = u"user-1"_s, .lang1 = u"鍋"_s, .lang2 = u"锅"_s, .sourceType = EntrySourceType::manual}),
            imported(u"一"_s, 5, u"古"_s)};
        SheetImportRun run(url, ImportConflictMode::addOnly, u"s"_s, before);
        // Two rows of one sheet with one new term are both kept; the known term is left out.
        QCOMPARE(run.addSheet(u"一"_s, {header, {u"鍋"_s, u"锅"_s}, {u"湯"_s, u"汤"_s}, {u"湯"_s, u"热汤"_s}},
                              standard(), at(7)),
                 2);
        // A term taken from the first sheet is known for the second.
        QCOMPARE(run.addSheet(u"二"_s, {header, {u"湯"_s, u"汤"_s}, {u"箸"_s, u"筷子"_s}}, standard(), at(7)), 1);
        // Rows left out still use up their position: the first sheet starts at 2 because the known
        // "鍋" was row 1, and "箸" is row 2 of the second sheet.
        QCOMPARE(idsOf(run.entriesToWrite()), (QStringList{id(u"一"_s, 2), id(u"一"_s, 3), id(u"二"_s, 2)}));
        QCOMPARE(run.newCount(), 3);
        QVERIFY(run.idsToDelete().isEmpty());
        QCOMPARE(run.outcome(at(7)).statusLine, u"完了: 新規 3 件を追加（2025/03/07 09:05）"_s);
    }

    void addOnlyWithNothingNewSaysSo() {
        const DictionaryEntryList before{DictionaryEntry({.id = u"user-1"_s, .lang1 = u"鍋"_s, .lang2 = u"锅"_s})};
        SheetImportRun run(url, ImportConflictMode::addOnly, u"s"_s, before);
        // The cell has a leading space, and the term still counts as known because it is compared
        // after trimming.
        run.addSheet(u"一"_s, {header, {u" 鍋"_s, u"锅"_s}}, standard(), at(7));
        run.skipSheet(u"二"_s);
        run.skipSheet(u"三"_s);
        const ImportOutcome outcome = run.outcome(at(7));
        QCOMPARE(outcome.kind, ImportOutcome::Kind::nothingNew);
        // Skipped sheets are listed in the order they were reported. Unlike the outcome without
        // usable rows, this one uses the same text for status line and message.
        QCOMPARE(outcome.statusLine, u"追加対象なし（全件が既存データと重複）（スキップ: 二, 三）"_s);
        QCOMPARE(outcome.message, outcome.statusLine);
    }

    void aWordStoredUnderTheOldIdentifierOfADashedSheetIsOverwrittenNotDuplicated() {
        // Supplies the field values for the stored word below, which differs from it in its
        // identifier.
        const DictionaryEntry made = imported(u"HSK-4"_s, 1, u"鍋"_s);
        const DictionaryEntry old({.id = sheetImport::legacyImportIdentifier(url, u"HSK-4"_s, 1),
                                   .lang1 = made.lang1(),
                                   .lang2 = made.lang2(),
                                   .categories = made.categories(),
                                   .sourceType = EntrySourceType::userSheet,
                                   .sourceUrl = url,
                                   .importSessionId = made.importSessionId(),
                                   .createdAt = made.createdAt(),
                                   .updatedAt = made.updatedAt()});
        SheetImportRun run(url, ImportConflictMode::overwrite, u"1741309500000"_s, {old});
        run.addSheet(u"HSK-4"_s, Rows{header, {u"鍋"_s, u"锅"_s, u""_s, u""_s}}, standard(), at(7));
        const DictionaryEntryList entries = run.entriesToWrite();
        QCOMPARE(entries.size(), 1);
        // The word is written under the current form, with "HSK-4" escaped, while its creation
        // time and session come from the word stored under the old form.
        QCOMPARE(entries[0].id(), sheetImport::importIdentifier(url, u"HSK-4"_s, 1));
        QVERIFY(entries[0].id() != old.id());
        QCOMPARE(entries[0].createdAt(), old.createdAt());
        QCOMPARE(entries[0].importSessionId(), old.importSessionId());
        // Moving a word to a new identifier counts as overwriting, not as adding.
        QCOMPARE(run.overwrittenCount(), 1);
        QCOMPARE(run.newCount(), 0);
        // The old identifier has to be deleted in the same run, or the word would exist twice.
        QCOMPARE(run.idsToDelete(), QStringList{old.id()});
    }

    void anotherSpreadsheetsWordUnderTheSameOldIdentifierIsLeftAlone() {
        // "SHEETID-HSK" / "4" and "SHEETID" / "HSK-4" made one identifier in the old form.
        const DictionaryEntry other =
            imported(u"4"_s, 1, u"碗"_s, u"https://docs.google.com/spreadsheets/d/SHEETID-HSK/edit"_s);
        // Makes sure the case is a real collision: both sides give "sheet2-SHEETID-HSK-4-1" in the
        // old form. Without that the rest would prove nothing.
        QCOMPARE(other.id(), sheetImport::legacyImportIdentifier(url, u"HSK-4"_s, 1));
        SheetImportRun run(url, ImportConflictMode::overwrite, u"1741309500000"_s, {other});
        run.addSheet(u"HSK-4"_s, Rows{header, {u"鍋"_s, u"锅"_s, u""_s, u""_s}}, standard(), at(7));
        const DictionaryEntryList entries = run.entriesToWrite();
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries[0].id() != other.id());
        // The other word was created at at(1), so at(7) shows that nothing was taken over from it.
        // A matching old identifier is not enough; the word also has to come from this
        // spreadsheet.
        QCOMPARE(entries[0].createdAt(), at(7));
        QCOMPARE(run.newCount(), 1);
        QCOMPARE(run.overwrittenCount(), 0);
        // Deleting by the old identifier alone would remove a word of the other spreadsheet.
        QVERIFY(run.idsToDelete().isEmpty());
    }

    void theHeaderRowIsNeverAWord() {
        SheetImportRun run(url, ImportConflictMode::overwrite, u"s"_s, {});
        // A sheet that starts with a word: its first row serves as the header and is not imported.
        QCOMPARE(run.addSheet(u"一"_s, {{u"鍋"_s, u"锅"_s}, {u"湯"_s, u"汤"_s}}, {{0}, {1}, {}, {}}, at(7)), 1);
        QCOMPARE(idsOf(run.entriesToWrite()), QStringList{id(u"一"_s, 1)});
    }

    void summary_data() {
        QTest::addColumn<ImportConflictMode>("mode");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("overwritten");
        QTest::addColumn<QString>("text");
        // Both counts are joined by a middle dot. When one of them is 0 its part is left out
        // altogether, not shown as 0.
        QTest::newRow("new and overwritten words")
            << ImportConflictMode::overwrite << 3 << 2 << u"新規 3 件・上書き 2 件"_s;
        QTest::newRow("only new words") << ImportConflictMode::overwrite << 3 << 0 << u"新規 3 件"_s;
        // Standing alone, the overwritten count changes its wording: "12 件を上書き" instead of "上書き 12
        // 件".
        QTest::newRow("only overwritten words") << ImportConflictMode::overwrite << 0 << 12 << u"12 件を上書き"_s;
        // Adding only has its own ending, so 5 new words read differently here than when
        // overwriting.
        QTest::newRow("adding only") << ImportConflictMode::addOnly << 5 << 0 << u"新規 5 件を追加"_s;
    }

    void summary() {
        QFETCH(ImportConflictMode, mode);
        QFETCH(int, newCount);
        QFETCH(int, overwritten);
        QFETCH(QString, text);
        QCOMPARE(importTexts::summary(mode, newCount, overwritten), text);
    }

    void progressTexts() {
        QCOMPARE(importTexts::fetching(u"Sheet1"_s, 2, 5), u"「Sheet1」を取得中… (2/5)"_s);
        QCOMPARE(importTexts::assigningColumns(u"語彙"_s, 1, 3), u"「語彙」の列設定中… (1/3)"_s);
        QCOMPARE(importTexts::fetchFailed(u"語彙"_s), u"「語彙」の取得に失敗しました。"_s);
        // No skipped sheets give an empty text, so the note can be appended to a message without a
        // check.
        QCOMPARE(importTexts::skipNote({}), u""_s);
        QCOMPARE(importTexts::skipNote({u"A"_s, u"B"_s}), u"（スキップ: A, B）"_s);
    }
};

// No window is involved, so a QCoreApplication is enough to run the slots.
QTEST_GUILESS_MAIN(TestSheetImportRun)
#include "tst_SheetImportRun.moc"
