/*
 * Checks the path of an Anki package from its raw fields to dictionary entries. plainField() turns
 * one field's HTML into text and a reading, read() turns a package into one sheet per note type,
 * and fileImport::run() turns sheets with a column mapping into entries to write and delete.
 * Packages come from committed fixtures or are built in a temporary folder. Tests of refused reads
 * point TMPDIR at an empty folder first and expect it to be empty afterwards. The last test covers
 * the cleaning up of folders that earlier reads left behind.
 */
#include "application/FileImport.h"
#include "infrastructure/files/AnkiPackage.h"
#include "support/AnkiFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;

namespace {

// QDir's default filter skips hidden entries, so they are asked for by name; otherwise a leftover
// dot file would go unnoticed.
bool isEmptyFolder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Points the temporary folder at a fresh one for the lifetime of the object.
class ScratchTemp {
public:
    // m_dir is created before the body changes TMPDIR, so it lies in the usual temporary folder.
    // Temporary folders made later by this process land inside it. A test that writes its own
    // package creates that folder before this object, or the package itself would count as a
    // leftover.
    ScratchTemp() : m_saved(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_dir.path().toLocal8Bit()); }
    ~ScratchTemp() { qputenv("TMPDIR", m_saved); }
    Q_DISABLE_COPY_MOVE(ScratchTemp)
    QString path() const { return m_dir.path(); }

private:
    // Destroyed after the destructor body has put TMPDIR back, and takes with it whatever is still
    // inside.
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

// Returns the message of a refused read and nullopt for a read that succeeded. Only
// FileImportError is caught, so an exception of another type still fails the test.
std::optional<QString> problemOf(const QString& package, const std::atomic<bool>* cancelled = nullptr,
                                 const ankiPackage::Limits& limits = {}) {
    try {
        ankiPackage::read(package, u"deck.apkg"_s, cancelled, limits);
    } catch (const FileImportError& e) {
        return e.message();
    }
    return std::nullopt;
}

const QString notesTable =
    u"CREATE TABLE notes (id integer primary key, guid text, mid integer, flds text, tags text)"_s;
// Fields are separated by the character 0x1F. The literal is split after it because a hex escape
// takes every hex digit that follows, and the b of the second field would become part of the
// number.
const QString oneNote =
    u"INSERT INTO notes VALUES (1, 'g', 5, 'a\x1f"
    "b', '')"_s;

QString fixture(const char* name) {
    return QStringLiteral(MIVORA_TEST_DATA) + u'/' + QString::fromUtf8(name);
}

// Maps column 0 to the first language and column 1 to the second for every sheet. The source
// address is "file:" plus the package path, and existing entries must carry the same one to count
// as an earlier import of this package. The fixed time keeps results the same from run to run.
fileImport::Result importFirstTwoColumns(const QString& package, const QList<ImportedSheet>& sheets,
                                         const DictionaryEntryList& existing = {}) {
    QList<fileImport::PlannedSheet> planned;
    ColumnMappingResult mapping;
    mapping.sourceColumns = {0};
    mapping.targetColumns = {1};
    for (const ImportedSheet& sheet : sheets) planned.append({.sheet = sheet, .mapping = mapping});
    const LocalDateTime at = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    return fileImport::run(u"file:"_s + package, ImportConflictMode::overwrite, u"1"_s, existing, planned, at, at);
}

}  // namespace

class TestAnkiPackage : public QObject {
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to separate locations, away from the user's own settings and
    // data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fieldsBecomeCleanTextAndAReading_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reading");
        QTest::newRow("ruby text is the reading, not the term")
            << u"<ruby>日本<rt>にほん</rt></ruby>"_s << u"日本"_s << u"にほん"_s;
        // The rp parentheses are meant for browsers without ruby support and belong to neither
        // result. Text outside the ruby goes into both, so を ends the term and the reading.
        QTest::newRow("ruby with fallback parentheses and two bases")
            << u"<ruby>漢<rp>(</rp><rt>かん</rt><rp>)</rp>字<rp>(</rp><rt>じ</rt><rp>)</rp></ruby>を"_s << u"漢字を"_s
            << u"かんじを"_s;
        // Only 東 has an rt, so the reading is made of とう and the bare 京 instead of losing a
        // character.
        QTest::newRow("a ruby base without its rt reads as itself")
            << u"<ruby>東<rt>とう</rt>京</ruby>"_s << u"東京"_s << u"とう京"_s;
        // The reading is empty, not a copy of the text, when a field carries no furigana at all.
        QTest::newRow("entities beyond the basic few decode")
            << u"&hellip; &yen;100 &mdash; 3&times;4 &frac12; &rarr;"_s << u"… ¥100 — 3×4 ½ →"_s << u""_s;
        QTest::newRow("style and script contents are dropped")
            << u"<style>.card{color:red}</style>猫<script>alert('x')</script>"_s << u"猫"_s << u""_s;
        // In markup a line break in the source is only white space, so "xué\n   sheng" becomes
        // "xué sheng"; br and the ends of div and p make the lines.
        QTest::newRow("br and block ends are line breaks, source white space collapses")
            << u"<div>学生</div><div>xué\n   sheng<br>student</div><p>3</p>"_s << u"学生\nxué sheng\nstudent\n3"_s
            << u""_s;
        QTest::newRow("text before a block, as Anki's editor writes a second line, ends its own line")
            << u"to eat<div>to consume</div><div>to use up</div>"_s << u"to eat\nto consume\nto use up"_s << u""_s;
        // The opposite of the markup case: without any tag the line break is the only sign of a
        // new line and is kept, with the spaces around it trimmed.
        QTest::newRow("a field without markup keeps its line breaks")
            << u"一行目 \n  二行目"_s << u"一行目\n二行目"_s << u""_s;
        QTest::newRow("a cloze becomes its text, hint or not")
            << u"{{c1::猫::ねこ}}が{{c2::好き}}です"_s << u"猫が好きです"_s << u""_s;
        QTest::newRow("nested clozes unwrap") << u"{{c1::大きな{{c2::猫}}}}"_s << u"大きな猫"_s << u""_s;
        QTest::newRow("furigana brackets give the term and the reading")
            << u"漢字[かんじ]"_s << u"漢字"_s << u"かんじ"_s;
        QTest::newRow("okurigana after the brackets belongs to both") << u"食[た]べる"_s << u"食べる"_s << u"たべる"_s;
        // The space only marks where the base 勉強 begins. Kept, it would split the sentence in both
        // the term and the reading.
        QTest::newRow("a space separates furigana bases and is not kept")
            << u"日本語[にほんご]を 勉強[べんきょう]する"_s << u"日本語を勉強する"_s << u"にほんごをべんきょうする"_s;
        // Kana inside the brackets is what tells furigana from a footnote or pinyin, so both
        // brackets here stay in the text and no reading results.
        QTest::newRow("brackets without kana are not furigana")
            << u"Note [1] and 汉字[hànzì]"_s << u"Note [1] and 汉字[hànzì]"_s << u""_s;
        QTest::newRow("furigana inside markup")
            << u"<b>食[た]</b>べる&nbsp;<i>!</i>"_s << u"食べる !"_s << u"たべる !"_s;
        QTest::newRow("sound references and images are removed")
            << u"猫[sound:neko.mp3] <img src=\"neko.jpg\">"_s << u"猫"_s << u""_s;
        QTest::newRow("markup that is not closed still gives its text")
            << u"<div><b>猫 &amp; 犬<i>"_s << u"猫 & 犬"_s << u""_s;
    }
    void fieldsBecomeCleanTextAndAReading() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QFETCH(QString, reading);
        const ankiPackage::Field field = ankiPackage::plainField(html);
        QCOMPARE(field.text, text);
        QCOMPARE(field.reading, reading);
    }

    void hostileFieldsStillGiveTheirText_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Here the markup is still parsed as a tree: the rt is left out of the text and no space
        // appears between 猫 and the ampersand.
        QTest::newRow("within the parser's depth")
            << u"<div>"_s.repeated(900) + u"<ruby>猫<rt>ねこ</rt></ruby>&amp;"_s << u"猫&"_s;
        // With 100,000 open tags the text still comes out, but more roughly: the b tag leaves a
        // space, giving "猫 &" where the parsed form would have none.
        QTest::newRow("far beyond it") << u"<div>"_s.repeated(100'000) + u"猫<b>&amp;</b>"_s << u"猫 &"_s;
        // Eight levels are unwrapped and the rest stays as typed, so 99,992 openings and as many
        // closings remain around 猫. The cap bounds the work that nesting can cause.
        QTest::newRow("clozes nested deeper than any card unwrap as far as cards go")
            << u"{{c1::"_s.repeated(100'000) + u"猫"_s + u"}}"_s.repeated(100'000)
            << u"{{c1::"_s.repeated(100'000 - 8) + u"猫"_s + u"}}"_s.repeated(100'000 - 8);
        // A search that began again at each of the 200,000 characters and ran to the bracket would
        // look at about 20 billion characters. The x is not kana, so the text must come back
        // unchanged.
        QTest::newRow("a long run without a furigana bracket")
            << u"漢"_s.repeated(200'000) + u"[x]"_s << u"漢"_s.repeated(200'000) + u"[x]"_s;
        // Looking for a closing bracket from every opening would scan the remaining text 100,000
        // times. A reference that never closes is no reference and stays as text.
        QTest::newRow("many sound references that never close")
            << u"[sound:"_s.repeated(100'000) << u"[sound:"_s.repeated(100'000);
    }
    void hostileFieldsStillGiveTheirText() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(ankiPackage::plainField(html).text, text);
    }

    // Decks written by two independent deck generators, committed as they made them.
    void decksOfRealGeneratorsAreRead_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<Rows>("firstTable");
        QTest::addColumn<Rows>("firstCategories");
        QTest::addColumn<Rows>("firstReadings");
        // Both note types are called Basic, so the second sheet gets a number to keep the names
        // apart. No field has furigana, and the readings are then an empty list, not a list of
        // empty rows.
        QTest::newRow("two note types both called Basic, in a subdeck")
            << u"genanki-two-basic.apkg"_s << QStringList{u"Basic"_s, u"Basic (2)"_s}
            << Rows{{u"Front"_s, u"Back"_s}, {u"学生"_s, u"student"_s}, {u"老师"_s, u"teacher"_s}}
            << Rows{{}, {u"中国語::HSK1"_s, u"HSK1"_s}, {u"中国語::HSK1"_s, u"HSK1"_s, u"people"_s}} << Rows{};
        // Rows, categories and readings share one index. Row 0 holds the field names and has no
        // categories or readings; once one note has a reading, the others get empty strings in its
        // place.
        QTest::newRow("one note type with markup, named after its deck")
            << u"anki-apkg-export-jlpt.apkg"_s << QStringList{u"JLPT N5 語彙"_s}
            << Rows{{u"Front"_s, u"Back"_s},
                    {u"日本"_s, u"Japan"_s},
                    {u"食べる"_s, u"to eat… (¥100)"_s},
                    {u"猫が好きです"_s, u"I like cats\n— 3×"_s},
                    {u"漢字"_s, u"kanji\nChinese characters"_s}}
            << Rows{{},
                    {u"JLPT N5 語彙"_s, u"JLPT::N5"_s, u"国名"_s},
                    {u"JLPT N5 語彙"_s, u"JLPT::N5"_s, u"verb"_s},
                    {u"JLPT N5 語彙"_s},
                    {u"JLPT N5 語彙"_s, u"HSK1"_s}}
            << Rows{{}, {u"にほん"_s, u""_s}, {u"たべる"_s, u""_s}, {u""_s, u""_s}, {u"かんじ"_s, u""_s}};
    }
    void decksOfRealGeneratorsAreRead() {
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        QFETCH(Rows, firstTable);
        QFETCH(Rows, firstCategories);
        QFETCH(Rows, firstReadings);
        ScratchTemp temp;
        const QList<ImportedSheet> sheets = ankiPackage::read(fixture(file.toUtf8().constData()), file);
        // Checked after a successful read as well, so unpacked data must be gone by the time
        // read() returns.
        QVERIFY(isEmptyFolder(temp.path()));
        QStringList read;
        for (const ImportedSheet& sheet : sheets) read.append(sheet.name);
        QCOMPARE(read, names);
        QCOMPARE(sheets[0].rows, firstTable);
        QCOMPARE(sheets[0].rowCategories, firstCategories);
        QCOMPARE(sheets[0].readings, firstReadings);
    }

    void twoNoteTypesOfOneNameWriteEveryNoteAndCountIt() {
        const QString package = fixture("genanki-two-basic.apkg");
        const QList<ImportedSheet> sheets = ankiPackage::read(package, u"genanki-two-basic.apkg"_s);
        const fileImport::Result result = importFirstTwoColumns(package, sheets);
        QStringList terms;
        // Two sheets of two notes each give four entries in sheet order. Sheets merged by their
        // shared name would lose 学校 and 朋友 or count them wrongly.
        for (const DictionaryEntry& entry : result.toWrite) terms.append(entry.lang1());
        QCOMPARE(terms, (QStringList{u"学生"_s, u"老师"_s, u"学校"_s, u"朋友"_s}));
        QCOMPARE(result.newCount, 4);
        QVERIFY2(result.outcome.message.contains(u"新規 4 件"_s), qPrintable(result.outcome.message));
        // Entry 2 is the first one of the second sheet, so its categories begin with the numbered
        // sheet name.
        QCOMPARE(result.toWrite[2].categories(), (QStringList{u"Basic (2)"_s, u"中国語::HSK1"_s, u"HSK1"_s}));
    }

    void tagsDeckAndReadingReachTheWords() {
        const QString package = fixture("anki-apkg-export-jlpt.apkg");
        const fileImport::Result result =
            importFirstTwoColumns(package, ankiPackage::read(package, u"anki-apkg-export-jlpt.apkg"_s));
        QCOMPARE(result.toWrite.size(), 4);
        // The row of field names makes no entry, so index 1 is the second note.
        const DictionaryEntry& taberu = result.toWrite[1];
        QCOMPARE(taberu.lang1(), u"食べる"_s);
        // The file name stays out: the deck names the words.
        QCOMPARE(taberu.categories(), (QStringList{u"JLPT N5 語彙"_s, u"JLPT::N5"_s, u"verb"_s}));
        QCOMPARE(taberu.memo(), u"読み: たべる"_s);
        // Entry 2 is the sentence about cats, which has no furigana; its memo stays empty and gets
        // no bare label.
        QCOMPARE(result.toWrite[2].memo(), u""_s);
    }

    void aReadingReachesTheMemoOnce_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("memoField");
        QTest::addColumn<QString>("memoValue");
        QTest::addColumn<QString>("memo");
        // The memo field without its brackets is 日本, the same as the term, so its reading にほん is
        // taken over on a line of its own.
        QTest::newRow("a reading field in furigana form gives the reading the term lacks")
            << u"日本"_s << u"Reading"_s << u"日本[にほん]"_s << u"Reading: 日本\n読み: にほん"_s;
        // Without the brackets this field is 日本です, which differs from the term 日本. Taking にほんです as
        // the term's reading would be wrong, so only the sentence is kept.
        QTest::newRow("a sentence in furigana form is no reading of the term")
            << u"日本"_s << u"Sentence"_s << u"日本[にほん]です"_s << u"Sentence: 日本です"_s;
        // The term brings its own reading from the ruby text, but the memo column already shows
        // にほん, so no second line is added.
        QTest::newRow("a reading the memo already shows is not repeated")
            << u"<ruby>日本<rt>にほん</rt></ruby>"_s << u"Reading"_s << u"にほん"_s << u"Reading: にほん"_s;
    }
    void aReadingReachesTheMemoOnce() {
        QFETCH(QString, expression);
        QFETCH(QString, memoField);
        QFETCH(QString, memoValue);
        QFETCH(QString, memo);
        QTemporaryDir dir;
        const QString package = dir.filePath(u"core.apkg"_s);
        // The memo field's name goes into the note type's JSON, since the label in the memo comes
        // from there. char(31) is the field separator written in SQL.
        QVERIFY(ankiFixture::writeZip(
            package,
            {{u"collection.anki2"_s,
              ankiFixture::collectionFrom(
                  {u"CREATE TABLE col (id integer primary key, models text, decks text)"_s,
                   u"CREATE TABLE notes (id integer primary key, mid integer, flds text, tags text)"_s,
                   uR"(INSERT INTO col VALUES (1, '{"1": {"name": "Core", "flds": [{"name": "Expression", "ord": 0},
                       {"name": "Meaning", "ord": 1}, {"name": "%1", "ord": 2}]}}', '{}'))"_s.arg(memoField),
                   u"INSERT INTO notes VALUES (1, 1, '%1' || char(31) || 'Japan' || char(31) || '%2', '')"_s.arg(
                       expression, memoValue)})}}));
        QList<fileImport::PlannedSheet> planned;
        for (const ImportedSheet& sheet : ankiPackage::read(package, u"core.apkg"_s))
            planned.append(
                {.sheet = sheet,
                 .mapping = ColumnMappingResult{
                     .sourceColumns = {1}, .targetColumns = {0}, .memoColumns = {2}, .categoryColumns = {}}});
        const LocalDateTime at = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
        const fileImport::Result result =
            fileImport::run(u"file:"_s + package, ImportConflictMode::overwrite, u"1"_s, {}, planned, at, at);
        QCOMPARE(result.toWrite.size(), 1);
        // The mapping sends Meaning to the first language and Expression to the second, so this
        // also covers a reading that belongs to the second language's term.
        QCOMPARE(result.toWrite[0].lang2(), u"日本"_s);
        QCOMPARE(result.toWrite[0].memo(), memo);
    }

    void overwritingReplacesTheWordsOfTheTablesEarlierNames() {
        const QString package = fixture("genanki-two-basic.apkg");
        const QString url = u"file:"_s + package;
        const auto imported = [&](const QString& id, const QString& table) {
            return DictionaryEntry({.id = id,
                                    .lang1 = u"学生"_s,
                                    .lang2 = u"student"_s,
                                    .categories = {table},
                                    .sourceType = EntrySourceType::userSheet,
                                    .sourceUrl = url});
        };
        // Both entries carry this package's address, but only the first has the category an
        // earlier import gave this table, the file name and the note type joined by a slash. The
        // other names a different file and must survive the overwrite.
        const DictionaryEntryList existing{imported(u"old-1"_s, u"genanki-two-basic.apkg / Basic"_s),
                                           imported(u"other-1"_s, u"another.apkg / Basic"_s)};
        const fileImport::Result result =
            importFirstTwoColumns(package, ankiPackage::read(package, u"genanki-two-basic.apkg"_s), existing);
        QCOMPARE(result.toWrite.size(), 4);
        QCOMPARE(result.toDelete, QStringList{u"old-1"_s});
    }

    void aNoteKeepsNoMoreFieldsThanItsTypeNames() {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"deck.apkg"_s);
        // The note has 100,002 fields and its type names two. Keeping them all would make a table
        // as wide as the note with the most separators.
        QStringList fields{u"front"_s, u"back"_s};
        for (int i = 0; i < 100'000; ++i) fields.append(QString());
        QVERIFY(
            ankiFixture::writeZip(package, {{u"collection.anki2"_s, ankiFixture::legacyCollection({{1001, fields}})}}));
        const QList<ImportedSheet> sheets = ankiPackage::read(package, u"deck.apkg"_s);
        QCOMPARE(sheets[0].rows, (Rows{{u"Front"_s, u"Back"_s}, {u"front"_s, u"back"_s}}));
    }

    void aDeckWithoutItsOwnNameIsNamedAfterTheFile() {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"単語.apkg"_s);
        QVERIFY(ankiFixture::writeZip(
            package, {{u"collection.anki2"_s, ankiFixture::legacyCollection({{1001, {u"a"_s, u"b"_s}}})}}));
        // The name comes from the second argument of read(), the name shown to the user, which
        // here equals the name on disk.
        const QList<ImportedSheet> sheets = ankiPackage::read(package, u"単語.apkg"_s);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].name, u"単語.apkg"_s);
    }

    void craftedCollectionsAreRefusedWithTheirReason_data() {
        QTest::addColumn<QStringList>("schema");
        QTest::addColumn<QString>("reason");
        // Querying this view would never end, as the recursion has no last row. The expected
        // reason is about the kind of object, so it has to be refused before anything selects from
        // it.
        QTest::newRow("col is a view over an endless recursive query")
            << QStringList{notesTable, oneNote,
                           u"CREATE VIEW col AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                           "SELECT group_concat(n) AS models, '' AS decks FROM r"_s}
            << u"「col」が普通の表ではありません"_s;
        // The view is called NOTES and the message says notes: SQLite ignores case in table names,
        // so the check must do so too.
        QTest::newRow("notes is a view")
            << QStringList{u"CREATE TABLE col (models text, decks text)"_s,
                           u"CREATE VIEW NOTES AS SELECT 1 AS id, 5 AS mid, 'a' AS flds, '' AS tags"_s}
            << u"「notes」が普通の表ではありません"_s;
        QTest::newRow("fields is a virtual table")
            << QStringList{notesTable, oneNote, u"CREATE TABLE notetypes (id integer, name text)"_s,
                           u"CREATE VIRTUAL TABLE fields USING fts5(ntid, name)"_s}
            << u"「fields」が普通の表ではありません"_s;
        // The printf runs only when the column is read, so the package itself stays small while
        // one select would build 900,000,000 characters.
        QTest::newRow("a generated column builds a 900 MB string")
            << QStringList{notesTable, oneNote,
                           u"CREATE TABLE col (id integer, decks text, "
                           "models text GENERATED ALWAYS AS (printf('%.*c', 900000000, 'x')) VIRTUAL)"_s}
            << u"「col」が普通の表ではありません"_s;
        // The recursion counts from 0 to 100 inclusive, which makes 101 fields, one more than the
        // limit of 100.
        QTest::newRow("a note type of 101 fields, more than the column dialog shows")
            << QStringList{notesTable,
                           oneNote,
                           u"CREATE TABLE notetypes (id integer, name text)"_s,
                           u"INSERT INTO notetypes VALUES (5, 'Wide')"_s,
                           u"CREATE TABLE fields (ntid integer, ord integer, name text)"_s,
                           u"INSERT INTO fields WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM r "
                           "WHERE n < 100) SELECT 5, n, 'f' || n FROM r"_s}
            << u"ノートタイプ「Wide」のフィールドが多すぎます（100 個まで、101 個あります）"_s;
        // 65,537 characters are one more than 64 KiB (65,536). The message counts from 1, so the
        // second field of the second note is reported as 2 and 2.
        QTest::newRow("a field whose text is longer than 64 KiB")
            << QStringList{notesTable, u"CREATE TABLE col (models text, decks text)"_s,
                           uR"(INSERT INTO col VALUES ('{"5": {"name": "Basic", "flds": [{"name": "Front", "ord": 0},
                               {"name": "Back", "ord": 1}]}}', '{}'))"_s,
                           oneNote,
                           u"INSERT INTO notes VALUES (2, 'g', 5, 'a' || char(31) || printf('<b>%.*c</b>', 65537, 'x'), '')"_s}
            << u"2 件目のノートの 2 番目のフィールドが長すぎます（1 項目 64 KiB まで）"_s;
    }
    void craftedCollectionsAreRefusedWithTheirReason() {
        QFETCH(QStringList, schema);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString package = dir.filePath(u"deck.apkg"_s);
        QVERIFY(ankiFixture::writeZip(package, {{u"collection.anki21"_s, ankiFixture::collectionFrom(schema)}}));
        ScratchTemp temp;
        const std::optional<QString> problem = problemOf(package);
        QVERIFY(problem);
        // Only a part of the message is compared, so wording around the reason can change without
        // breaking the test.
        QVERIFY2(problem->contains(reason), qPrintable(*problem));
        QVERIFY(isEmptyFolder(temp.path()));
    }

    void sqliteWorkBeyondTheTimeLimitIsRefused() {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"deck.apkg"_s);
        QVERIFY(ankiFixture::writeZip(package, {{u"collection.anki21"_s, ankiFixture::newerCollection()}}));
        ScratchTemp temp;
        // A limit of -1 ms has run out before the first statement, so the refusal does not depend
        // on how fast the machine is.
        const std::optional<QString> problem =
            problemOf(package, nullptr, {.sqliteTime = std::chrono::milliseconds(-1)});
        QVERIFY(problem);
        QVERIFY2(problem->contains(u"時間がかかりすぎます"_s), qPrintable(*problem));
        QVERIFY(isEmptyFolder(temp.path()));
    }

    void aValueBeyondTheLengthLimitIsRefused() {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"deck.apkg"_s);
        QVERIFY(ankiFixture::writeZip(
            package,
            {{u"collection.anki2"_s, ankiFixture::legacyCollection({{1001, {u"a"_s, QString(5000, u'x')}}})}}));
        ScratchTemp temp;
        // The second field has 5000 characters, over the limit of 4096.
        const std::optional<QString> problem = problemOf(package, nullptr, {.largestValue = 4096});
        QVERIFY(problem);
        QVERIFY2(problem->contains(u"大きすぎる値があります"_s), qPrintable(*problem));
        QVERIFY(isEmptyFolder(temp.path()));
        // The same package is read without a problem at 8192, so the refusal above came from the
        // limit and not from the fixture.
        QVERIFY(!problemOf(package, nullptr, {.largestValue = 8192}));
    }

    void aCancelledReadEndsAndLeavesNothing() {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"deck.apkg"_s);
        QVERIFY(ankiFixture::writeZip(package, {{u"collection.anki21"_s, ankiFixture::newerCollection()}}));
        ScratchTemp temp;
        // Set before the read starts, so the result does not depend on the timing of a second
        // thread.
        std::atomic<bool> cancelled{true};
        const std::optional<QString> problem = problemOf(package, &cancelled);
        QVERIFY(problem);
        QVERIFY2(problem->contains(u"中止"_s), qPrintable(*problem));
        QVERIFY(isEmptyFolder(temp.path()));
    }

    void leftoversOfKilledReadsAreRemovedAndRunningOnesKept() {
        ScratchTemp temp;
        const QDir root(temp.path());
        // Five cases: a lock whose owner is dead, a lock held by this process, a new folder
        // without a lock, an old folder without a lock, and a folder of another name.
        for (const QString& name : {u"mivora-anki-killed"_s, u"mivora-anki-running"_s, u"mivora-anki-fresh"_s,
                                    u"mivora-anki-old"_s, u"someone-else"_s}) {
            QVERIFY(root.mkpath(name + u"/inside"_s));
            QFile file(root.filePath(name + u"/inside/collection.sqlite"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A child takes the lock and dies without releasing it, as a killed run does.
        const pid_t child = fork();
        if (child == 0) {
            QLockFile lock(root.filePath(u"mivora-anki-killed/owner.lock"_s));
            // A stale time of 0 turns off expiry by age, so the lock can be found abandoned only
            // because its owner no longer exists.
            lock.setStaleLockTime(0);
            // _exit() skips destructors, and the QLockFile destructor would release the lock and
            // delete its file. It also keeps the child from returning into the test runner and
            // running the remaining tests a second time.
            _exit(lock.tryLock() ? 0 : 1);
        }
        int status = 0;
        // Waiting also reaps the child. Until then its process id would still exist and the lock's
        // owner would look alive.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(root.filePath(u"mivora-anki-killed/owner.lock"_s)));
        QLockFile running(root.filePath(u"mivora-anki-running/owner.lock"_s));
        running.setStaleLockTime(0);
        QVERIFY(running.tryLock());
        // Done after the folder's contents were created, because adding an entry sets the folder's
        // modification time to now. The hour is what separates this folder from the fresh one;
        // neither has a lock.
        std::filesystem::last_write_time(root.filePath(u"mivora-anki-old"_s).toStdString(),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

        ankiPackage::removeLeftovers();
        QStringList left = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Sorted here so that the comparison rests on plain string order and not on how QDir lists
        // entries.
        left.sort();
        // The fresh folder stays although it has no lock: it could belong to a read that has made
        // its folder and not yet locked it.
        QCOMPARE(left, (QStringList{u"mivora-anki-fresh"_s, u"mivora-anki-running"_s, u"someone-else"_s}));
    }
};

QTEST_GUILESS_MAIN(TestAnkiPackage)
#include "tst_AnkiPackage.moc"
