/*
 * Checks how the columns of a sheet are assigned to source, target, memo and category.
 * Constructing a ColumnMappingSelection from the header proposes an assignment from the column
 * names, setChosen then changes single choices, and the result comes back as one list of
 * zero-based positions per role. The first tables cover the proposals, the middle tests the rules
 * for changing and confirming them, and the last ones the labels, title and explanation shown with
 * the choice. All of it is plain logic on strings, so no window is created.
 */
#include "application/ColumnMappingSelection.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Role = ColumnMappingSelection::Role;

// QCOMPARE finds this overload through the argument's type and prints it when two results differ,
// for example "source [0, 1] target [] memo [] category []". Qt Test frees the returned text, so
// it has to be a heap copy such as qstrdup makes.
char* toString(const ColumnMappingResult& r) {
    const auto list = [](const QList<int>& l) {
        QStringList parts;
        for (int i : l) parts.append(QString::number(i));
        return u"["_s + parts.join(u", "_s) + u"]"_s;
    };
    const QString text = u"source "_s + list(r.sourceColumns) + u" target "_s + list(r.targetColumns) + u" memo "_s +
                         list(r.memoColumns) + u" category "_s + list(r.categoryColumns);
    return qstrdup(text.toUtf8().constData());
}

class TestColumnMappingSelection : public QObject {
    Q_OBJECT

private slots:
    // The four lists of an expected result are source, target, memo and category, in that order.
    void preselectsColumnsFromTheirHeaders_data() {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<ColumnMappingResult>("expected");

        QTest::newRow("English names in any letter case, which the strict check refuses")
            << QStringList{u"Japanese"_s, u"CHINESE"_s, u"Notes"_s, u"tAg"_s}
            << ColumnMappingResult{{0}, {1}, {2}, {3}};
        QTest::newRow("two source headers are both chosen, so their values are joined")
            << QStringList{u"日本語"_s, u"日本語"_s} << ColumnMappingResult{{0, 1}, {}, {}, {}};
        // Several columns can share a role: メモ at 2 and 説明 at 4 both go to the memo, カテゴリ at 3 and
        // タグ at 5 both to the category.
        QTest::newRow("the standard names and their alternatives")
            << QStringList{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s, u"説明"_s, u"タグ"_s}
            << ColumnMappingResult{{0}, {1}, {2, 4}, {3, 5}};
        QTest::newRow("short and romanised names")
            << QStringList{u"JP"_s, u"zh"_s, u"Remark"_s, u"Genre"_s, u"lang1"_s, u"LANG2"_s}
            << ColumnMappingResult{{0, 4}, {1, 5}, {2}, {3}};
        QTest::newRow("Chinese and kana spellings of the languages")
            << QStringList{u"にほんご"_s, u"日語"_s, u"中文"_s, u"普通话"_s, u"Mandarin"_s}
            << ColumnMappingResult{{0, 1}, {2, 3, 4}, {}, {}};
        QTest::newRow("blanks around a header are ignored")
            << QStringList{u"  Japanese "_s, u"\tchinese"_s, u" note "_s, u" category"_s}
            << ColumnMappingResult{{0}, {1}, {2}, {3}};
        // A name has to match as a whole: "japanese word" contains a known name and still chooses
        // nothing.
        QTest::newRow("unknown and empty headers choose nothing")
            << QStringList{u""_s, u"単語"_s, u"japanese word"_s, u"No."_s} << ColumnMappingResult{};
        QTest::newRow("an empty header row chooses nothing") << QStringList{} << ColumnMappingResult{};
        // The sides are crossed: Back at position 1 becomes the source and Front at position 0 the
        // target.
        QTest::newRow("Anki's Basic: the back is known, the front learnt")
            << QStringList{u"Front"_s, u"Back"_s} << ColumnMappingResult{{1}, {0}, {}, {}};
        QTest::newRow("a Japanese deck's expression, meaning and reading")
            << QStringList{u"Expression"_s, u"Meaning"_s, u"Reading"_s} << ColumnMappingResult{{1}, {0}, {2}, {}};
        // Hanzi and Meaning already fill both sides, so English falls to the memo. In the rows
        // further down, where a language name leaves one side open, English takes that side
        // instead.
        QTest::newRow("a Chinese deck: hanzi and meaning are the pair, pinyin and English the memo")
            << QStringList{u"Hanzi"_s, u"Pinyin"_s, u"English"_s, u"Meaning"_s}
            << ColumnMappingResult{{3}, {0}, {1, 2}, {}};
        QTest::newRow("word and definition") << QStringList{u"Word"_s, u"Definition"_s, u"Example"_s, u"Tags"_s}
                                             << ColumnMappingResult{{1}, {0}, {2}, {3}};
        // Japanese is the source in the first row of this table, but here it moves to the target
        // because English supplies the known side. Chinese paired with English, next, stays the
        // target.
        QTest::newRow("Japanese from the sheet's own names, English then the target")
            << QStringList{u"English"_s, u"Japanese"_s} << ColumnMappingResult{{1}, {0}, {}, {}};
        QTest::newRow("Chinese from the sheet's own names, English then the source")
            << QStringList{u"Chinese"_s, u"English"_s, u"Notes"_s} << ColumnMappingResult{{1}, {0}, {2}, {}};
        QTest::newRow("kanji and kana") << QStringList{u"Kanji"_s, u"Kana"_s} << ColumnMappingResult{{1}, {0}, {}, {}};
        // The names decide, not the column order: the translation comes first in the sheet and is
        // still the source.
        QTest::newRow("vocabulary and translation")
            << QStringList{u"Translation"_s, u"Vocabulary"_s} << ColumnMappingResult{{0}, {1}, {}, {}};
        // Meaning needs a partner to become a term. 単語 is not a known name, so no pair forms and
        // Meaning is kept as a memo.
        QTest::newRow("half a pair proposes no term but still fills the memo")
            << QStringList{u"Meaning"_s, u"単語"_s} << ColumnMappingResult{{}, {}, {0}, {}};
        // 日本語 and 中国語 fill both sides by themselves. Front is then left out altogether and does
        // not fall back to the memo.
        QTest::newRow("the sheet's own names come first")
            << QStringList{u"日本語"_s, u"Front"_s, u"中国語"_s} << ColumnMappingResult{{0}, {2}, {}, {}};
    }

    void preselectsColumnsFromTheirHeaders() {
        QFETCH(QStringList, header);
        QFETCH(ColumnMappingResult, expected);
        // Nothing is chosen by hand between construction and result, so this compares the bare
        // proposal.
        QCOMPARE(ColumnMappingSelection(header).result(), expected);
    }

    void metadataColumnsAreNeverATerm() {
        // The second argument names the metadata columns. Column 0 would be the source by its
        // header but is barred from it, while column 2 keeps its category, since only the two term
        // roles are closed to metadata.
        ColumnMappingSelection selection({u"Japanese"_s, u"Chinese"_s, u"タグ"_s}, {0, 2});
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced lists at their commas into further macro arguments.
        QCOMPARE(selection.result(), (ColumnMappingResult{{}, {1}, {}, {2}}));
        QVERIFY(!selection.mayBeTerm(0));
        // The first call is ignored and the second takes effect: column 0 ends up in the memo and
        // the source stays empty.
        selection.setChosen(Role::source, 0, true);
        selection.setChosen(Role::memo, 0, true);
        QCOMPARE(selection.result(), (ColumnMappingResult{{}, {1}, {0}, {2}}));
    }

    // One proposed column of whichever role is enough. A lone memo name counts, although such a
    // selection could not be confirmed yet.
    void aHeaderIsRecognisedWhenAnyColumnIsProposed_data() {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<bool>("recognised");
        QTest::newRow("a word and its translation") << QStringList{u"猫"_s, u"猫 māo"_s} << false;
        QTest::newRow("one memo name among words") << QStringList{u"猫"_s, u"Notes"_s} << true;
        QTest::newRow("Anki's reading field") << QStringList{u"猫"_s, u"reading"_s} << true;
        QTest::newRow("no columns") << QStringList{} << false;
    }
    void aHeaderIsRecognisedWhenAnyColumnIsProposed() {
        QFETCH(QStringList, header);
        QFETCH(bool, recognised);
        QCOMPARE(ColumnMappingSelection(header).recognisesHeader(), recognised);
    }

    void confirmingNeedsASourceAndATargetColumn() {
        // Only メモ is a known name here, so the selection starts with a memo and no terms. Each
        // step below changes one choice, showing that neither a memo nor a single side is enough
        // and that removing the source withdraws the permission again.
        ColumnMappingSelection selection({u"単語"_s, u"意味"_s, u"メモ"_s});
        QVERIFY(!selection.canConfirm());
        selection.setChosen(Role::memo, 0, true);
        QVERIFY(!selection.canConfirm());
        selection.setChosen(Role::source, 0, true);
        QVERIFY(!selection.canConfirm());
        selection.setChosen(Role::target, 1, true);
        QVERIFY(selection.canConfirm());
        selection.setChosen(Role::source, 0, false);
        QVERIFY(!selection.canConfirm());
    }

    void theSameColumnMayServeSeveralRolesAndComesBackSorted() {
        ColumnMappingSelection selection({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
        // Chosen as 3, then 1, and returned as 1, 3. Column 3 also serves as a category, so
        // choosing it for one role does not take it from another.
        selection.setChosen(Role::source, 3, true);
        selection.setChosen(Role::source, 1, true);
        selection.setChosen(Role::target, 2, true);
        selection.setChosen(Role::category, 3, true);
        selection.setChosen(Role::category, 0, true);
        // Choosing a column twice must leave a single entry, as the expected 0, 3 shows; one
        // removal would otherwise not be enough to clear it.
        selection.setChosen(Role::category, 0, true);
        QCOMPARE(selection.result(), (ColumnMappingResult{{1, 3}, {2}, {}, {0, 3}}));
        selection.setChosen(Role::category, 3, false);
        // The braces make a list holding the one value 0, not a list of length 0.
        QCOMPARE(selection.result().categoryColumns, QList<int>{0});
    }

    void aPositionOutsideTheHeaderIsNeverChosen() {
        ColumnMappingSelection selection({u"a"_s});
        // With one column only position 0 exists. Position 1 lies just past the end and -1 before
        // the start; both are ignored without an error.
        selection.setChosen(Role::source, 1, true);
        selection.setChosen(Role::source, -1, true);
        QVERIFY(selection.chosen(Role::source).isEmpty());
    }

    void labelsAnEmptyHeaderByItsPosition() {
        const ColumnMappingSelection selection({u"単語"_s, u""_s, u"訳"_s, u""_s});
        QCOMPARE(selection.columnListLabel(0), u"単語"_s);
        QCOMPARE(selection.columnListLabel(1), u"（空）"_s);
        // The number is the zero-based position, so the second column reads 列1 and the fourth 列3.
        // A column with a header keeps its own name instead.
        QCOMPARE(selection.colLabel(1), u"列1"_s);
        QCOMPARE(selection.colLabel(3), u"列3"_s);
        QCOMPARE(selection.colLabel(2), u"訳"_s);
    }

    void titlesTheDialogWithTheSheetAndItsProgress_data() {
        QTest::addColumn<std::optional<QString>>("sheetName");
        QTest::addColumn<std::optional<int>>("sheetCount");
        QTest::addColumn<std::optional<int>>("sheetIndex");
        QTest::addColumn<QString>("title");

        QTest::newRow("a single sheet has no name in the title")
            << std::optional<QString>() << std::optional<int>() << std::optional<int>() << u"列の割り当て"_s;
        // A count alone adds no progress; the brackets appear only when the sheet's number is
        // given as well.
        QTest::newRow("bulk mode names the first sheet without progress")
            << std::optional<QString>(u"単語帳"_s) << std::optional<int>(5) << std::optional<int>()
            << u"列の割り当て — 単語帳"_s;
        // The sheet number is printed as passed, counting from 1, so 2 and 5 give (2/5).
        QTest::newRow("sheet 2 of 5 shows its progress in brackets")
            << std::optional<QString>(u"動詞"_s) << std::optional<int>(5) << std::optional<int>(2)
            << u"列の割り当て — 動詞 (2/5)"_s;
    }

    void titlesTheDialogWithTheSheetAndItsProgress() {
        QFETCH(std::optional<QString>, sheetName);
        QFETCH(std::optional<int>, sheetCount);
        QFETCH(std::optional<int>, sheetIndex);
        QFETCH(QString, title);
        QCOMPARE(ColumnMappingSelection::title(sheetName, sheetCount, sheetIndex), title);
    }

    void explainsWhatTheAssignmentAppliesTo_data() {
        QTest::addColumn<bool>("isBulk");
        QTest::addColumn<std::optional<int>>("sheetCount");
        QTest::addColumn<std::optional<int>>("sheetIndex");
        QTest::addColumn<QString>("text");

        // Shared by the two rows in which no further sheets follow: one has no count at all, the
        // other has sheet 1 of 1, where 1 - 1 leaves nothing to announce.
        const QString single =
            u"このシートは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\n"
            u"複数列を選ぶと値がスペースで結合されます。"_s;
        // The bulk flag takes precedence: a count of 5 is passed, but no remaining sheets are
        // mentioned because one mapping covers them all.
        QTest::newRow("bulk mode applies to every sheet")
            << true << std::optional<int>(5) << std::optional<int>()
            << u"全シートに共通の列マッピングを設定します。\nこの設定がすべてのシートに適用されます。\n"
               u"複数列を選ぶと値がスペースで結合されます。"_s;
        QTest::newRow("a single sheet without a count")
            << false << std::optional<int>() << std::optional<int>() << single;
        QTest::newRow("a run of one sheet") << false << std::optional<int>(1) << std::optional<int>(1) << single;
        // The remaining number is the count less the current sheet: 5 - 2 = 3.
        QTest::newRow("sheet 2 of 5 leaves 3 sheets")
            << false << std::optional<int>(5) << std::optional<int>(2)
            << u"このシートは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\nあと 3 "
               u"シート残っています。\n複数列を選ぶと値がスペースで結合されます。"_s;
        // A missing sheet number counts as 1, so 4 - 1 = 3 sheets remain.
        QTest::newRow("without a sheet number the first sheet is assumed")
            << false << std::optional<int>(4) << std::optional<int>()
            << u"このシートは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\nあと 3 "
               u"シート残っています。\n複数列を選ぶと値がスペースで結合されます。"_s;
    }

    void explainsWhatTheAssignmentAppliesTo() {
        QFETCH(bool, isBulk);
        QFETCH(std::optional<int>, sheetCount);
        QFETCH(std::optional<int>, sheetIndex);
        QFETCH(QString, text);
        QCOMPARE(ColumnMappingSelection::infoText(isBulk, sheetCount, sheetIndex), text);
    }
};

// A core application without a GUI is enough, so the test also runs where there is no display.
QTEST_GUILESS_MAIN(TestColumnMappingSelection)
#include "tst_ColumnMappingSelection.moc"
