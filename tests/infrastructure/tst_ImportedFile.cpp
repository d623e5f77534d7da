/*
 * Checks how files picked for import become sheets of string rows, and how rows are written back
 * as CSV. importedFile::read chooses the reader by suffix, while the delimited text and Anki
 * readers are also called directly for details such as the size limit. Refused input arrives as a
 * FileImportError whose message must hold a telling word. Most deck tests point TMPDIR at an empty
 * scratch folder during the read, restore it, and then check that nothing was left there.
 */
#include "infrastructure/files/AnkiPackage.h"
#include "infrastructure/files/DelimitedText.h"
#include "infrastructure/files/ImportedFile.h"
#include "support/AnkiFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;

namespace {

// A failed check in here returns from this helper only; the calling test is marked as failed but
// runs on. The file is closed on return, so a reader called afterwards sees all the bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

// Qt Test runs the private slots one by one. A slot ending in _data fills the rows that the slot
// of the same name fetches with QFETCH, so column names and types must match in both.
class TestImportedFile : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots and moves the QStandardPaths locations to test folders,
    // away from the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void separatorIsGuessedFromTheFirstLine_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<char>("separator");
        QTest::newRow("commas give a comma") << QByteArray("a,b,c") << ',';
        // Two tabs against one comma.
        QTest::newRow("tabs give a tab") << QByteArray("a\tb,c\td") << '\t';
        QTest::newRow("more semicolons than commas give a semicolon") << QByteArray("a;b;c,d") << ';';
        QTest::newRow("separators inside quotes do not count") << QByteArray("\"a;b;c\",d") << ',';
        // Three commas lie inside quotes and one tab outside, so a plain count would wrongly
        // choose the comma.
        QTest::newRow("commas inside quotes do not outvote one tab") << QByteArray("\"a,b,c\"\t\"d,e\"") << '\t';
        // The doubled quotes belong to the field, so its three commas stay quoted and the two
        // semicolons outside win.
        QTest::newRow("doubled quotes inside a field do not end it")
            << QByteArray("\"say \"\"w,x,y,z\"\"\";d;e") << ';';
        // With no separator to count, the comma is the default.
        QTest::newRow("a single column gives a comma") << QByteArray("word") << ',';
    }
    void separatorIsGuessedFromTheFirstLine() {
        QFETCH(QByteArray, line);
        QFETCH(char, separator);
        QCOMPARE(delimitedText::guessSeparator(line), separator);
    }

    void delimitedTextIsParsed_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("quoted fields keep commas, line breaks and doubled quotes")
            << QByteArray("ソース言語,ターゲット言語,メモ\r\n\"猫, ねこ\",\"猫\",\"一行目\n二行目 \"\"引用\"\"\"\r\n")
            << Rows{{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s},
                    {u"猫, ねこ"_s, u"猫"_s, u"一行目\n二行目 \"引用\""_s}};
        QTest::newRow("a tab separated file keeps commas inside fields")
            << QByteArray("日本語\t中国語\n学生\t学生, 学员\n")
            << Rows{{u"日本語"_s, u"中国語"_s}, {u"学生"_s, u"学生, 学员"_s}};
        // A mark left in place would stick to the first header, which would then no longer equal
        // 日本語.
        QTest::newRow("a byte order mark is not part of the first header")
            << QByteArray("\xEF\xBB\xBF日本語,中国語\n猫,猫\n") << Rows{{u"日本語"_s, u"中国語"_s}, {u"猫"_s, u"猫"_s}};
        // The last line has no line break and must still give a row.
        QTest::newRow("semicolons separate when the first line has them")
            << QByteArray("日本語;中国語\n\"a;b\";c") << Rows{{u"日本語"_s, u"中国語"_s}, {u"a;b"_s, u"c"_s}};
        // An empty line is dropped, but ",x" is a row whose first field is empty.
        QTest::newRow("blank lines are left out and empty fields kept")
            << QByteArray("a,b\n\n,x\n\n") << Rows{{u"a"_s, u"b"_s}, {u""_s, u"x"_s}};
        QTest::newRow("an empty file gives no rows") << QByteArray() << Rows{};
    }
    void delimitedTextIsParsed() {
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        QCOMPARE(delimitedText::parse(bytes), rows);
    }

    void brokenTextIsRefusedWithItsReason_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The open quote takes in the line break and the 犬 row up to the end of the data, so there
        // is no sensible place to end the field.
        QTest::newRow("a quote that is never closed") << QByteArray("日本語,中国語\n\"猫,猫\n犬,狗\n") << u"引用符"_s;
        // 0x82 cannot begin a UTF-8 character and 0xff never occurs in UTF-8.
        QTest::newRow("text in no encoding that is tried") << QByteArray("\x82\xff\xfd,b\n") << u"UTF-8"_s;
    }
    void brokenTextIsRefusedWithItsReason() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        try {
            delimitedText::parse(bytes);
            QFAIL("no failure");
        } catch (const FileImportError& e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
    }

    void csvTextReadsBackAsTheSameRows() {
        // The rows hold what CSV easily loses: line breaks, quotes, outer spaces and empty fields.
        // The semicolon and tab in the last row must not sway the separator, which is guessed from
        // the header line.
        const Rows rows{{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s},
                        {u"猫"_s, u"猫"_s, u"一行目\n二行目, \"引用\""_s, u"動物//日常"_s},
                        {u" 前後の空白 "_s, u"a;b\tc"_s, u""_s, u""_s}};
        const QByteArray csv = delimitedText::toCsv(rows);
        QVERIFY(csv.startsWith("ソース言語,ターゲット言語,メモ,カテゴリ\r\n"));
        QVERIFY(csv.contains("\"一行目\n二行目, \"\"引用\"\"\""));
        QCOMPARE(delimitedText::parse(csv), rows);
    }

    void aFileIsReadByItsSuffix() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"単語.tsv"_s);
        writeFile(path, "日本語\t中国語\n猫\t猫\n");
        const QList<ImportedSheet> sheets = importedFile::read(path);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].name, u"単語.tsv"_s);
        QCOMPARE(sheets[0].rows, (Rows{{u"日本語"_s, u"中国語"_s}, {u"猫"_s, u"猫"_s}}));
        // The path follows "file:" as it is, without percent-encoding, so 単語 stays readable.
        QCOMPARE(importedFile::sourceUrl(path), u"file:"_s + QFileInfo(path).absoluteFilePath());
    }

    void ankiFieldsBecomePlainText_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // The border between the two div elements gives one line break, while the last closing tag
        // leaves none at the end.
        QTest::newRow("tags are stripped and line breaks kept")
            << u"<div><b>学生</b></div><div>xuésheng<br/>student</div>"_s << u"学生\nxuésheng\nstudent"_s;
        // Tags have to go before entities are decoded, otherwise the decoded <x> would be stripped
        // as a tag. Both hexadecimal and decimal references occur: &#x5B66; is 学 and &#29983; is
        // 生.
        QTest::newRow("entities are decoded") << u"A&amp;B &lt;x&gt; &#x5B66;&#29983;&nbsp;!"_s << u"A&B <x> 学生 !"_s;
        // The space before the image goes too, so the result is trimmed.
        QTest::newRow("sound and image references are removed")
            << u"猫[sound:neko.mp3] <img src=\"neko.jpg\">"_s << u"猫"_s;
        QTest::newRow("an unknown entity stays as written") << u"&bogus; x"_s << u"&bogus; x"_s;
    }
    void ankiFieldsBecomePlainText() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(ankiPackage::plainField(html).text, text);
    }

    void aDeckGivesOneTablePerNoteType() {
        QTemporaryDir dir;
        // The first number of each note is its note type. The two notes of type 1002 surround the
        // one of type 1001, so rows must be gathered by type and keep their order within it.
        const QByteArray collection =
            ankiFixture::legacyCollection({{1002, {u"猫"_s, u"猫 māo"_s, u"<i>動物</i>"_s}},
                                           {1001, {u"front"_s, u"back"_s}},
                                           {1002, {u"犬"_s, u"狗 gǒu[sound:gou.mp3]"_s, u""_s}}});
        const QString package = dir.filePath(u"中国語.apkg"_s);
        QVERIFY(ankiFixture::writeZip(package, {{u"collection.anki2"_s, collection}, {u"media"_s, "{}"}}));

        // The collection is extracted into a temporary folder, which must be gone afterwards.
        QTemporaryDir scratch;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        // On Unix, Qt looks up TMPDIR when it needs a temporary path, so the extraction lands in
        // scratch.
        qputenv("TMPDIR", scratch.path().toLocal8Bit());
        const QList<ImportedSheet> sheets = importedFile::read(package);
        // Restored before the checks, because a failed check returns at once and would leave later
        // tests pointing at a deleted folder.
        qputenv("TMPDIR", tmpdir);
        QVERIFY(QDir(scratch.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets[0].name, u"中国語"_s);
        // The first row holds the note type's field names, and the notes follow with markup and
        // sound references removed.
        QCOMPARE(sheets[0].rows, (Rows{{u"日本語"_s, u"中国語"_s, u"メモ"_s},
                                       {u"猫"_s, u"猫 māo"_s, u"動物"_s},
                                       {u"犬"_s, u"狗 gǒu"_s, u""_s}}));
        QCOMPARE(sheets[1].name, u"Basic"_s);
        QCOMPARE(sheets[1].rows, (Rows{{u"Front"_s, u"Back"_s}, {u"front"_s, u"back"_s}}));
    }

    void aPackageWithOnlyTheCompressedCollectionIsRead() {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"deck.colpkg"_s);
        // The zip has no other collection entry to fall back on, so the rows can only come from
        // the zstd data.
        QVERIFY(ankiFixture::writeZip(
            package, {{u"collection.anki21b"_s, ankiFixture::zstdCompressed(ankiFixture::newerCollection())}}));

        const QList<ImportedSheet> sheets = importedFile::read(package);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].name, u"deck.colpkg"_s);
        QCOMPARE(sheets[0].rows, (Rows{{u"ソース言語"_s, u"ターゲット言語"_s}, {u"学生"_s, u"学生 xuésheng"_s}}));
    }

    void aDeckThatUnpacksTooLargeIsRefusedAndLeavesNothing_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("a collection larger than the limit") << u"collection.anki21"_s << false;
        QTest::newRow("a small compressed collection that unpacks beyond the limit") << u"collection.anki21b"_s << true;
    }
    void aDeckThatUnpacksTooLargeIsRefusedAndLeavesNothing() {
        QFETCH(QString, entry);
        QFETCH(bool, compressed);
        QTemporaryDir dir;
        const QString package = dir.filePath(u"deck.apkg"_s);
        const QByteArray collection = ankiFixture::newerCollection();
        // The limit is inclusive: the last check passes the collection's exact size as the limit
        // and the deck reads.
        const qint64 limit = 4096;
        QVERIFY(collection.size() > 2 * limit);
        const QByteArray stored = compressed ? ankiFixture::zstdCompressed(collection) : collection;
        // In the compressed row the stored entry is itself below the limit, so a check of the zip
        // entry's size alone would let it through. Only counting the unpacked bytes can refuse it.
        QVERIFY(stored.size() < limit || !compressed);
        QVERIFY(ankiFixture::writeZip(package, {{entry, stored}}));

        QTemporaryDir scratch;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", scratch.path().toLocal8Bit());
        std::optional<QString> problem;
        try {
            // Called directly, since this is where the limit can be lowered.
            ankiPackage::read(package, u"deck.apkg"_s, nullptr, {.largestCollection = limit});
        } catch (const FileImportError& e) {
            problem = e.message();
        }
        qputenv("TMPDIR", tmpdir);
        QVERIFY(problem);
        QVERIFY2(problem->contains(u"大きすぎ"_s), qPrintable(*problem));
        QVERIFY(QDir(scratch.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // Within the limit the same package reads.
        QCOMPARE(ankiPackage::read(package, u"deck.apkg"_s, nullptr, {.largestCollection = collection.size()}).size(),
                 1);
    }

    void namesInsideTheZipNeverLeaveTheTemporaryFolder() {
        QTemporaryDir dir;
        // The package sits one level down, so "../collection.anki2" written relative to it would
        // land in dir, where the listing below expects only "sub".
        const QString package = dir.filePath(u"sub/deck.apkg"_s);
        QVERIFY(QDir(dir.path()).mkpath(u"sub"_s));
        // One name climbs out, one is absolute, and the last resembles a collection but holds
        // plain text. Only collection.anki21 may be read, and its single sheet shows that the
        // lookalike was passed over.
        QVERIFY(ankiFixture::writeZip(package, {{u"../../escaped"_s, "x"},
                                                {u"/tmp/escaped-absolute"_s, "x"},
                                                {u"collection.anki21"_s, ankiFixture::newerCollection()},
                                                {u"../collection.anki2"_s, "not a collection"}}));
        QTemporaryDir scratch;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", scratch.path().toLocal8Bit());
        const QList<ImportedSheet> sheets = importedFile::read(package);
        qputenv("TMPDIR", tmpdir);
        QCOMPARE(sheets.size(), 1);
        QVERIFY(QDir(scratch.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"sub"_s});
        QVERIFY(!QFile::exists(u"/tmp/escaped-absolute"_s));
    }

    void somethingThatIsNotADeckIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a zip without a collection") << u"zip"_s;
        QTest::newRow("a file that is not a zip") << u"text"_s;
        QTest::newRow("a collection that is not SQLite") << u"garbage collection"_s;
        QTest::newRow("a compressed collection that is cut short") << u"cut"_s;
    }
    void somethingThatIsNotADeckIsRefused() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString package = dir.filePath(u"deck.apkg"_s);
        if (kind == u"zip"_s) QVERIFY(ankiFixture::writeZip(package, {{u"notes.txt"_s, "hello"}}));
        // Valid delimited text under a deck's suffix: the suffix decides, so it is refused as a
        // deck and not read as a table.
        if (kind == u"text"_s) writeFile(package, "日本語,中国語\n");
        if (kind == u"garbage collection"_s)
            QVERIFY(ankiFixture::writeZip(package, {{u"collection.anki21"_s, QByteArray(4096, 'x')}}));
        if (kind == u"cut"_s) {
            // Half of the data still begins like a proper zstd frame, so the fault appears only
            // while unpacking, when output may already have been written.
            const QByteArray compressed = ankiFixture::zstdCompressed(ankiFixture::newerCollection());
            QVERIFY(
                ankiFixture::writeZip(package, {{u"collection.anki21b"_s, compressed.first(compressed.size() / 2)}}));
        }
        QTemporaryDir scratch;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", scratch.path().toLocal8Bit());
        // Stays empty if nothing is thrown, which tells a missing failure from one with an
        // unexpected message.
        std::optional<QString> problem;
        try {
            importedFile::read(package);
        } catch (const FileImportError& e) {
            problem = e.message();
        }
        qputenv("TMPDIR", tmpdir);
        QVERIFY(problem);
        QVERIFY2(problem->contains(u"Anki"_s), qPrintable(*problem));
        // Also on failure the extracted collection is gone.
        QVERIFY(QDir(scratch.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
};

// Provides a main with a QCoreApplication and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestImportedFile)
#include "tst_ImportedFile.moc"
