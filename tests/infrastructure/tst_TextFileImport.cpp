/*
 * Exercises the import of delimited text at two levels. Tests on byte arrays call
 * delimitedText::parse or read and cover encoding detection, byte order marks, Anki header lines
 * and size limits. Tests on real files go through importedFile, where HTML becomes plain text,
 * furigana becomes readings and anything but a regular file is refused. Refusals arrive as
 * FileImportError, and two helpers turn them into optional messages so that a test can check the
 * wording. One test carries an import on through column mapping to the entries to write, another
 * writes a CSV and reads it back.
 */
#include "application/ColumnMappingSelection.h"
#include "infrastructure/files/DelimitedText.h"
#include "infrastructure/files/ImportedFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;
using Columns = QList<int>;

namespace {

const QChar bom(0xFEFF);

// A failed check in here returns from this helper only: the test is marked as failed, but its
// remaining lines still run. The file is closed when the helper returns, so the bytes are on disk
// before the import opens the path.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The encoder writes no byte order mark unless asked to, so callers that need one put its bytes in
// front themselves.
QByteArray encoded(const char* encoding, const QString& text) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Gives the message of the refusal, or nullopt when the bytes were read. An exception of another
// type is not caught and fails the test by itself.
std::optional<QString> refusal(const QByteArray& bytes) {
    try {
        delimitedText::read(bytes);
    } catch (const FileImportError& e) {
        return e.message();
    }
    return std::nullopt;
}

// The same for a path, so the file checks that come before the parsing take part too.
std::optional<QString> refusalOfFile(const QString& path) {
    try {
        importedFile::read(path);
    } catch (const FileImportError& e) {
        return e.message();
    }
    return std::nullopt;
}

// The full size is reserved first because a limit test asks for 1,000,001 copies of a two-byte
// line, about 2 MB built by small appends.
QByteArray repeated(const QByteArray& line, qsizetype times) {
    QByteArray out;
    out.reserve(line.size() * times);
    for (qsizetype i = 0; i < times; ++i) out.append(line);
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name without the suffix, which then runs once per row; the names and types in QFETCH
// have to match the columns added there.
class TestTextFileImport : public QObject {
    Q_OBJECT

private slots:
    // Test mode moves the standard locations to separate test folders, so a run leaves the user's
    // own settings and data alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theEncodingIsDetected_data() {
        const QString text = u"日本語,中国語\r\n猫①,猫～\r\n"_s;
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8 without a byte order mark") << text.toUtf8();
        QTest::newRow("UTF-8 with a byte order mark") << "\xEF\xBB\xBF" + text.toUtf8();
        QTest::newRow("Excel's Unicode text: UTF-16 little endian with its mark")
            << "\xFF\xFE" + encoded("UTF-16LE", text);
        QTest::newRow("UTF-16 big endian with its mark") << "\xFE\xFF" + encoded("UTF-16BE", text);
        // These bytes are spelled out, so the row needs no CP932 encoder on the machine; the
        // expected rows show the text they have to give.
        QTest::newRow("Japanese Excel's CSV: CP932 with an NEC circled digit")
            << QByteArray("\x93\xfa\x96\x7b\x8c\xea,\x92\x86\x8d\x91\x8c\xea\r\n\x94\x4c\x87\x40,\x94\x4c\x81\x60\r\n");
    }
    void theEncodingIsDetected() {
        QFETCH(QByteArray, bytes);
        // One expectation serves the whole table, so the encoding may not show in the result. The
        // final line end must not add an empty third row. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(delimitedText::parse(bytes), (Rows{{u"日本語"_s, u"中国語"_s}, {u"猫①"_s, u"猫～"_s}}));
    }

    void textOfNoKnownEncodingIsRefusedNamingTheEncodingsTried_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bytes that are neither UTF-8 nor CP932") << QByteArray("a,b\n\x82\xff\xfd,c\n");
        // The mark settles the encoding. The four bytes after it open the CP932 row of the
        // detection test, where they are valid text, yet here the reader may not fall back to
        // CP932.
        QTest::newRow("a UTF-8 mark followed by text that is not UTF-8")
            << QByteArray("\xEF\xBB\xBF\x93\xfa\x96\x7b,b\n");
        // The literal is in two pieces because a hex escape takes in every hex digit that follows:
        // written together, \xFE and the letter a would form one longer escape.
        QTest::newRow("a UTF-16 mark and an odd number of bytes") << QByteArray(
            "\xFF\xFE"
            "a\0,\0b");
        // The last byte, 0x8C, starts a two-byte character whose second byte is absent, so the
        // whole input is refused rather than read without its end.
        QTest::newRow("CP932 cut in the middle of a character") << QByteArray("\x93\xfa\x96\x7b\x8c");
    }
    void textOfNoKnownEncodingIsRefusedNamingTheEncodingsTried() {
        QFETCH(QByteArray, bytes);
        const std::optional<QString> problem = refusal(bytes);
        // This has to come before the loop, which dereferences the optional. All three names are
        // expected whichever encoding the bytes came closest to.
        QVERIFY(problem);
        for (const QString& name : {u"UTF-8"_s, u"UTF-16"_s, u"CP932"_s})
            QVERIFY2(problem->contains(name), qPrintable(*problem));
    }

    void onlyTheFilesFirstByteOrderMarkIsDropped_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");
        // No mark opens this file, so the marks at the start of the second row's cells are content
        // and must survive.
        QTest::newRow("a cell that begins with U+FEFF keeps it")
            << (u"a,b\n"_s + bom + u"x,"_s + bom + u"y\n"_s).toUtf8()
            << Rows{{u"a"_s, u"b"_s}, {bom + u"x"_s, bom + u"y"_s}};
        // Two marks in a row: the first belongs to the file and goes, the second is the first
        // character of cell 1 and stays.
        QTest::newRow("a file mark followed by a cell's own U+FEFF keeps the cell's")
            << (QString(bom) + bom + u"a,b\n"_s).toUtf8() << Rows{{bom + u"a"_s, u"b"_s}};
        QTest::newRow("UTF-16 keeps a cell's U+FEFF too")
            << "\xFF\xFE" + encoded("UTF-16LE", u"a,"_s + bom + u"b\n"_s) << Rows{{u"a"_s, bom + u"b"_s}};
    }
    void onlyTheFilesFirstByteOrderMarkIsDropped() {
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        QCOMPARE(delimitedText::parse(bytes), rows);
    }

    void ankiHeaderLinesShapeTheTable_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<bool>("html");
        QTest::addColumn<Columns>("metadata");
        // Header lines count columns from 1 and metadataColumns from 0, so "tags column:3" gives
        // 2. The file names no columns, so a header row is made up. Inside quotes a doubled quote
        // stands for one, and the tab after 狗 yields an empty third cell. The markup is still
        // there at this level.
        QTest::newRow("tab separated HTML with a tags column and quoted markup")
            << QByteArray(
                   "#separator:tab\n#html:true\n#tags column:3\n"
                   "猫\t\"<span style=\"\"color: red\"\">猫, māo</span>\"\tHSK1 動物\n犬\t狗\t\n")
            << Rows{{u"フィールド 1"_s, u"フィールド 2"_s, u"タグ"_s},
                    {u"猫"_s, u"<span style=\"color: red\">猫, māo</span>"_s, u"HSK1 動物"_s},
                    {u"犬"_s, u"狗"_s, u""_s}}
            << true << Columns{2};
        // The separator's name is accepted with a capital letter. The made-up names keep the
        // position in the file: after three metadata columns the first ordinary one is number 4,
        // not 1.
        QTest::newRow("named separator, guid, note type and deck columns, HTML off")
            << QByteArray(
                   "#separator:Semicolon\n#html:false\n#guid column:1\n#notetype column:2\n#deck column:3\n"
                   "Xy1;Basic;中国語::HSK1;学生;学生 xuésheng\n")
            << Rows{{u"GUID"_s, u"ノートタイプ"_s, u"デッキ"_s, u"フィールド 4"_s, u"フィールド 5"_s},
                    {u"Xy1"_s, u"Basic"_s, u"中国語::HSK1"_s, u"学生"_s, u"学生 xuésheng"_s}}
            << false << Columns{0, 1, 2};
        QTest::newRow("column names from the header lines, with CRLF line ends")
            << QByteArray("#separator:comma\r\n#columns:Front,Back\r\n猫,猫\r\n")
            << Rows{{u"Front"_s, u"Back"_s}, {u"猫"_s, u"猫"_s}} << false << Columns{};
        // The row holds both a tab and a comma. The tab wins, which gives two cells and leaves the
        // comma inside the second.
        QTest::newRow("without a separator line the first row decides it")
            << QByteArray("#html:false\na\tb,c\n") << Rows{{u"フィールド 1"_s, u"フィールド 2"_s}, {u"a"_s, u"b,c"_s}}
            << false << Columns{};
        // A leading # alone is not enough: this line names no known key, so it is the table's own
        // first row.
        QTest::newRow("a header cell that begins with # is no header line")
            << QByteArray("#,単語\n1,猫\n") << Rows{{u"#"_s, u"単語"_s}, {u"1"_s, u"猫"_s}} << false << Columns{};
        QTest::newRow("header lines without a row give no rows, not an empty header")
            << QByteArray("#separator:tab\n#html:true\n") << Rows{} << true << Columns{};
        // The line with the unknown key becomes data and is split at the tab the earlier line
        // named. Since a header line did come first, the header row is still made up.
        QTest::newRow("an unknown key ends the header lines")
            << QByteArray("#separator:tab\n#note: x\ty\n")
            << Rows{{u"フィールド 1"_s, u"フィールド 2"_s}, {u"#note: x"_s, u"y"_s}} << false << Columns{};
    }
    void ankiHeaderLinesShapeTheTable() {
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        QFETCH(bool, html);
        QFETCH(Columns, metadata);
        const delimitedText::Table table = delimitedText::read(bytes);
        QCOMPARE(table.rows, rows);
        QCOMPARE(table.html, html);
        QCOMPARE(table.metadataColumns, metadata);
        // The expectation is worked out from the input: in this table just the row starting with
        // "#," has a header of its own. A new row that opens with another key, such as #tags,
        // would need that key added here.
        QCOMPARE(table.headerFromFile, !bytes.startsWith("#separator") && !bytes.startsWith("#html"));
    }

    void anAnkiHtmlExportBecomesPlainTextAndKeepsItsColumns() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"notes.txt"_s);
        writeFile(path,
                  "#separator:tab\n#html:true\n#tags column:3\n"
                  "\"<b>学生</b>\"\t\"<div>xuésheng</div><div>student &amp; pupil</div>\"\tHSK1\n");
        const QList<ImportedSheet> sheets = importedFile::read(path);
        QCOMPARE(sheets.size(), 1);
        // Each div ends up on a line of its own and &amp; becomes a plain ampersand, so one cell
        // can hold a line break after the conversion.
        QCOMPARE(sheets[0].rows, (Rows{{u"フィールド 1"_s, u"フィールド 2"_s, u"タグ"_s},
                                       {u"学生"_s, u"xuésheng\nstudent & pupil"_s, u"HSK1"_s}}));
        QCOMPARE(sheets[0].metadataColumns, Columns{2});
        QVERIFY(!sheets[0].headerFromFile);
        QCOMPARE(sheets[0].origin, ImportedSheet::Origin::file);
        // No field gave a reading, so none is carried.
        QVERIFY(sheets[0].readings.isEmpty());
    }

    void anAnkiHtmlExportKeepsTheReadingsOfItsFurigana() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"notes.txt"_s);
        writeFile(path, "#separator:tab\n#html:true\n漢字[かんじ]\tkanji\n<ruby>日本<rt>にほん</rt></ruby>\tJapan\n");
        const QList<ImportedSheet> sheets = importedFile::read(path);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].rows,
                 (Rows{{u"フィールド 1"_s, u"フィールド 2"_s}, {u"漢字"_s, u"kanji"_s}, {u"日本"_s, u"Japan"_s}}));
        // By row, as the rows: the header row has none.
        QCOMPARE(sheets[0].readings, (Rows{{}, {u"かんじ"_s, QString()}, {u"にほん"_s, QString()}}));
    }

    void eachTagOfAnAnkiExportsTagsColumnIsACategory() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"notes.txt"_s);
        // Two spaces separate the tags in the first note and the second note has none; neither may
        // produce an empty category.
        writeFile(path, "#separator:tab\n#html:false\n#tags column:3\n学生\tstudent\tHSK1  JLPT::N5\n猫\tcat\t\n");
        const QList<ImportedSheet> sheets = importedFile::read(path);
        QCOMPARE(sheets.size(), 1);
        // The column dialog proposes the tags column for the categories; the terms are picked by hand.
        ColumnMappingSelection selection(sheets[0].rows.constFirst(), sheets[0].metadataColumns);
        QCOMPARE(selection.result().categoryColumns, Columns{2});
        // Column 1 (student) becomes the source and column 0 (学生) the target, the reverse of their
        // order in the file.
        selection.setChosen(ColumnMappingSelection::Role::source, 1, true);
        selection.setChosen(ColumnMappingSelection::Role::target, 0, true);
        // A constant moment, given for both time arguments, keeps the run independent of the
        // machine's clock.
        const LocalDateTime at = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
        const fileImport::Result result =
            fileImport::run(importedFile::sourceUrl(path), ImportConflictMode::overwrite, u"1"_s, {},
                            {{.sheet = sheets[0], .mapping = selection.result()}}, at, at);
        QCOMPARE(result.toWrite.size(), 2);
        // The file's name comes first, then the tags in their order. "JLPT::N5" stays whole:
        // spaces divide tags, colons do not.
        QCOMPARE(result.toWrite[0].categories(), (QStringList{u"notes.txt"_s, u"HSK1"_s, u"JLPT::N5"_s}));
        QCOMPARE(result.toWrite[1].categories(), QStringList{u"notes.txt"_s});
    }

    void filesBeyondTheLimitsAreRefusedNamingTheLimitAndWhere_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("named");
        // A hundred times "x," and a last "x" make 101 cells, one over the limit. The named parts
        // are the limit, the row and the count found.
        QTest::newRow("101 columns in the third row") << QByteArray("a,b\nc,d\n" + repeated("x,", 100) + "x\n")
                                                      << QStringList{u"100 列"_s, u"3 行目"_s, u"101"_s};
        // The cell is 65,537 bytes long, one more than 64 × 1024. The place is counted from 1, as
        // a user would count it.
        QTest::newRow("a quoted cell one byte past 64 KiB in row 2, column 2")
            << QByteArray("a,b\nc,\"" + QByteArray(64 * 1024 + 1, 'x') + "\"\n")
            << QStringList{u"64 KiB"_s, u"2 行目"_s, u"2 列目"_s};
        // 8 << 20 is 8,388,608 bytes. Without a separator they are all one cell, so the cell limit
        // is the one that has to be named.
        QTest::newRow("a line of 8 MB without a separator")
            << QByteArray("a,b\n" + QByteArray(8 << 20, 'x')) << QStringList{u"64 KiB"_s, u"2 行目"_s, u"1 列目"_s};
        QTest::newRow("one row more than a million")
            << repeated("a\n", 1'000'001) << QStringList{u"1,000,000 行"_s, u"1,000,001 行目"_s};
    }
    void filesBeyondTheLimitsAreRefusedNamingTheLimitAndWhere() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, named);
        const std::optional<QString> problem = refusal(bytes);
        QVERIFY(problem);
        for (const QString& part : std::as_const(named)) QVERIFY2(problem->contains(part), qPrintable(*problem));
    }

    // The other side of the refusals above: 99 times "x," plus "x" is 100 cells, the long cell has
    // 65,536 bytes and the last input a million rows. Each limit is thus itself allowed. The
    // cell's size equals its byte count because y is a single byte in UTF-8.
    void filesAtTheLimitsAreRead() {
        const Rows wide = delimitedText::parse(repeated("x,", 99) + "x\n");
        QCOMPARE(wide.size(), 1);
        QCOMPARE(wide[0].size(), 100);
        const Rows longCell = delimitedText::parse("a\n" + QByteArray(64 * 1024, 'y') + "\n");
        QCOMPARE(longCell[1][0].size(), 64 * 1024);
        QCOMPARE(delimitedText::parse(repeated("a\n", 1'000'000)).size(), 1'000'000);
    }

    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a .csv that is a symlink to /dev/zero") << u"zero"_s;
        QTest::newRow("a character device") << u"null"_s;
        QTest::newRow("a pipe nobody writes to") << u"fifo"_s;
        QTest::newRow("a folder named like a file") << u"folder"_s;
        QTest::newRow("a deck that is a symlink to /dev/zero") << u"deck"_s;
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(u"words.csv"_s);
        if (kind == u"zero"_s) QVERIFY(QFile::link(u"/dev/zero"_s, path));
        if (kind == u"null"_s) path = u"/dev/null"_s;
        // Opening a pipe for reading normally blocks until someone opens it for writing, and
        // nobody does here. That is why the test also measures the time.
        if (kind == u"fifo"_s) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == u"folder"_s) QVERIFY(QDir(dir.path()).mkdir(u"words.csv"_s));
        // The deck extension must not lead around the check: a symlink to an endless device is
        // refused there with the same message.
        if (kind == u"deck"_s) {
            path = dir.filePath(u"deck.apkg"_s);
            QVERIFY(QFile::link(u"/dev/zero"_s, path));
        }
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> problem = refusalOfFile(path);
        QVERIFY(problem);
        QVERIFY2(problem->contains(u"通常のファイルではない"_s), qPrintable(*problem));
        // A pipe is not waited on.
        QVERIFY(clock.elapsed() < 2000);
    }

    void theByteCapHoldsWhileReadingAFileWhoseSizeSaysNothing() {
        // procfs files are regular but report a size of 0, as a file still growing would.
        QCOMPARE(QFileInfo(u"/proc/self/status"_s).size(), 0);
        // This shows that the file is longer than 64 bytes, so the next call with a cap of 64 has
        // to fail because of bytes actually read, not because of the reported size.
        QVERIFY(importedFile::readRegularFile(u"/proc/self/status"_s, 1 << 20).size() > 64);
        try {
            importedFile::readRegularFile(u"/proc/self/status"_s, 64);
            QFAIL("no failure");
        } catch (const FileImportError& e) {
            QVERIFY2(e.message().contains(u"大きすぎ"_s), qPrintable(e.message()));
        }
    }

    void theExportOpensInExcelAndImportsBackAsItWas() {
        // The cells hold what a round trip could lose: a leading U+FEFF, quotes, line breaks,
        // outer spaces, other separators, a cell of nothing but a line end, an empty cell, and
        // text that looks like an Anki header line or a formula.
        const Rows rows{{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s},
                        {bom + u"猫"_s, u"猫"_s, u"一行目\n二行目, \"引用\""_s, u"動物//日常"_s},
                        {u" 前後の空白 "_s, u"a;b\tc"_s, u"\r\n"_s, u""_s},
                        {u"#separator:tab"_s, bom + u""_s, u"=1+1"_s, u"x"_s}};
        QTemporaryDir dir;
        const QString path = dir.filePath(u"export.csv"_s);
        QCOMPARE(delimitedText::writeCsvFile(path, rows), std::nullopt);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(
            bytes.startsWith("\xEF\xBB\xBF"
                             "ソース言語,ターゲット言語,メモ,カテゴリ\r\n"));
        // The second row's cell keeps its own mark, in quotes, apart from the one that opens the
        // file. Quotes inside a cell are doubled, while // needs no quoting.
        QVERIFY(bytes.contains("\r\n\"\xEF\xBB\xBF猫\",猫,\"一行目\n二行目, \"\"引用\"\"\",動物//日常\r\n"));
        // Outer spaces, a semicolon, a tab and a line end each bring quotes, although the
        // separator is a comma; the empty last cell gets none.
        QVERIFY(bytes.contains("\r\n\" 前後の空白 \",\"a;b\tc\",\"\r\n\",\r\n"));
        const QList<ImportedSheet> sheets = importedFile::read(path);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].rows, rows);
        QVERIFY(sheets[0].headerFromFile);
    }
};

// The tests need no window, so the application object is created without the GUI.
QTEST_GUILESS_MAIN(TestTextFileImport)
#include "tst_TextFileImport.moc"
