/*
 * Drives the import and export rows of the settings page through real clicks and keys, and checks
 * the outcome in the word store, the dialogs and the snackbar. A test builds a harness with a
 * pushed page, writes an input file into a temporary directory and hands its path to a scripted
 * file dialog, so no native dialog opens. The import then runs asynchronously: the mode question
 * comes first, the column dialog follows where the headers are not recognised, and a snackbar
 * reports the result. Because of that, checks wait for a dialog, a message or the re-enabled
 * import row before they read the store. Harness, page and directory are fixture members, and
 * cleanup() tears down the first two after each test row.
 */
#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/SettingsPage.h"
#include "presentation/kit/Snackbar.h"
#include "support/AnkiFixture.h"
#include "support/ScreenHarness.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Builds a seed word typed as manual, with no categories or source URL set. Such words stand for
// what was in the store before an import, so a test can tell them apart from imported ones.
DictionaryEntry manual(const QString& id, const QString& lang1, const QString& lang2, const QString& memo = {}) {
    return DictionaryEntry(
        {.id = id, .lang1 = lang1, .lang2 = lang2, .memo = memo, .sourceType = EntrySourceType::manual});
}

// Two records spread over four physical lines: the first memo holds a comma inside quotes, the
// second a line break inside quotes, and the second record's category is empty. A reader that
// split on bare commas or line ends would get the counts and the memo wrong.
const QByteArray standardCsv =
    "ソース言語,ターゲット言語,メモ,カテゴリ\r\n"
    "猫,猫 māo,\"鳴き声は「にゃー」, 小さい\",動物\r\n"
    "学生,学生 xuésheng,\"一行目\n二行目\",\r\n";

}  // namespace

// Qt Test runs the private slots as tests, except initTestCase and cleanup, which it calls itself,
// and those ending in _data, which fill the table for the test of the same name. The helpers sit
// under a plain private section so that they are not run as tests.
class TestSettingsFileTransfer : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. Test mode points QStandardPaths at separate locations, so
    // it has to be on before a harness is built, or settings could land in the real user's
    // directories.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        ScreenHarness themed;
    }
    // Runs after each data row too. The order matters: the harness goes first, pending events are
    // then processed while the task from push() still exists, and the task is dropped last. m_dir
    // stays, to be replaced by the next open() or reused by writeFile().
    void cleanup() {
        m_harness.reset();
        QCoreApplication::processEvents();
        m_closed.reset();
    }

    void aStandardFileImportsWithoutTheColumnDialog_data() {
        // The mode is the object name of the button to click, so the same string picks the answer
        // and selects the expectations further down.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QStringList>("lang1s");
        // Both rows end with the same three source terms and differ in the count reported.
        // Overwrite starts with 犬 alone and gains two words; add only starts with 犬 and 猫, so 学生
        // is the one word added.
        QTest::newRow("overwrite adds every row after the words already there")
            << u"importModeOverwrite"_s << u"インポート完了: 新規 2 件"_s << QStringList{u"猫"_s, u"犬"_s, u"学生"_s};
        QTest::newRow("add only leaves out a word whose source term is known")
            << u"importModeAddOnly"_s << u"インポート完了: 新規 1 件を追加"_s
            << QStringList{u"猫"_s, u"犬"_s, u"学生"_s};
    }
    void aStandardFileImportsWithoutTheColumnDialog() {
        QFETCH(QString, mode);
        QFETCH(QString, done);
        QFETCH(QStringList, lang1s);
        open({manual(u"m1"_s, u"犬"_s, u"狗"_s)});
        const QString path = writeFile(u"単語.csv"_s, standardCsv);
        // An existing word with the same source term as the file's first row, so add only has something to skip.
        if (mode == u"importModeAddOnly"_s) testing::waitFor(store().upsert(manual(u"m0"_s, u"猫"_s, u"猫"_s)));
        QVERIFY(importFile(path));
        QDialog* dialog = waitForDialog(u"importModeDialog"_s);
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QLabel*>(u"importModeMessage"_s)->text().contains(u"「単語.csv」"_s));
        if (mode == u"importModeOverwrite"_s)
            QVERIFY(shots::saveWithFloating(m_harness->window(), *dialog, u"settings-import-mode-dialog"_s));
        // The message is matched by its beginning, which holds the count, so text that follows it
        // does not matter here. Waiting for it also makes sure the import is over before the store
        // is read.
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(mode), Qt::LeftButton);
        QTRY_VERIFY(snackbarMessage().startsWith(done));
        QCOMPARE(m_harness->window().findChild<QDialog*>(u"columnMappingDialog"_s), nullptr);

        QStringList stored;
        const DictionaryEntryList all = testing::waitFor(store().listAll());
        for (const DictionaryEntry& entry : all) stored.append(entry.lang1());
        // Both lists are sorted because the test is about which words are stored, not their order.
        std::sort(stored.begin(), stored.end());
        std::sort(lang1s.begin(), lang1s.end());
        QCOMPARE(stored, lang1s);
        // Dereferencing the result without comparing it to end() relies on the check above:
        // QCOMPARE leaves the test on a mismatch, so 学生 is known to be in the list.
        const DictionaryEntry student =
            *std::find_if(all.begin(), all.end(), [](const DictionaryEntry& e) { return e.lang1() == u"学生"_s; });
        // The source is "file:" followed directly by the absolute path, which is what lets a later
        // import recognise the words of the same file.
        QCOMPARE(student.sourceUrl(), u"file:"_s + QFileInfo(path).absoluteFilePath());
        // The file's name becomes a category even though this record's own category cell is empty.
        // The memo gets its column header as a prefix and keeps its inner line break.
        QCOMPARE(student.categories(), QStringList{u"単語.csv"_s});
        QCOMPARE(student.memo(), u"メモ: 一行目\n二行目"_s);
        // The imported count leaves manual words out: overwrite holds three words but counts 2,
        // add only also holds three but counts 1, as 猫 and 犬 were seeded by hand.
        QTRY_VERIFY(countOf(u"importedDataRow"_s).startsWith(mode == u"importModeOverwrite"_s ? u"2 件"_s : u"1 件"_s));
    }

    // The first line is taken as a header unless the user says otherwise. Ticking the option turns
    // 猫 back into a word, which is why two new words are expected from a two-line file instead of
    // one.
    void aFileWithoutAHeaderRowKeepsItsFirstWordWhenAsked() {
        open();
        const QString path = writeFile(u"no-header.csv"_s, "猫,猫 māo\n犬,狗\n");
        QVERIFY(importWith(path, u"importModeOverwrite"_s));
        QDialog* mapping = waitForDialog(u"columnMappingDialog"_s);
        QVERIFY(mapping);
        QCOMPARE(mapping->findChild<QLabel*>(u"columnMappingColumnsLabel"_s)->text(), u"ファイルの列一覧"_s);
        auto* firstRow = mapping->findChild<QAbstractButton*>(u"columnMappingFirstRowIsData"_s);
        QVERIFY(firstRow);
        // Clicks 8 pixels from the left edge at half height rather than in the centre, since a
        // check box reacts on its indicator and label and may be wider than both. The isChecked()
        // test below proves that the click landed.
        QTest::mouseClick(firstRow, Qt::LeftButton, {}, QPoint(8, firstRow->height() / 2));
        QVERIFY(firstRow->isChecked());
        // Chip names end in a zero-based column index: column 0 becomes the source term and column
        // 1 the target.
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingChip_source_0"_s), Qt::LeftButton);
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingChip_target_1"_s), Qt::LeftButton);
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 2 件"_s));
        QStringList stored;
        for (const DictionaryEntry& entry : testing::waitFor(store().listAll()))
            stored.append(entry.lang1() + u"="_s + entry.lang2() + u"|"_s + entry.memo());
        // Nothing follows the bar because no column was assigned to the memo.
        QCOMPARE(stored, (QStringList{u"猫=猫 māo|"_s, u"犬=狗|"_s}));
    }

    void ankisPlainTextExportImportsWithItsTagsAsCategories() {
        open();
        // The leading # lines are settings, not records. The quoted field doubles its inner
        // quotes, as in CSV, and contains markup; the second note ends in a <br> and has an empty
        // tag cell.
        const QString path = writeFile(u"notes.txt"_s,
                                       "#separator:tab\n#html:true\n#tags column:3\n"
                                       "猫\t\"<span style=\"\"color: red\"\">猫</span> māo\"\tHSK1\n"
                                       "犬\t狗 gǒu<br>\t\n");
        QVERIFY(importWith(path, u"importModeOverwrite"_s));
        QDialog* mapping = waitForDialog(u"columnMappingDialog"_s);
        QVERIFY(mapping);
        // The header lines made the header: nothing to offer as a word, and the tags are never a term.
        QCOMPARE(mapping->findChild<QAbstractButton*>(u"columnMappingFirstRowIsData"_s), nullptr);
        // The file counts columns from 1 and the chips from 0, so "tags column:3" is chip 2. It
        // offers neither a source nor a target chip and is already chosen as the category.
        QCOMPARE(mapping->findChild<QAbstractButton*>(u"columnMappingChip_source_2"_s), nullptr);
        QCOMPARE(mapping->findChild<QAbstractButton*>(u"columnMappingChip_target_2"_s), nullptr);
        QVERIFY(mapping->findChild<QAbstractButton*>(u"columnMappingChip_category_2"_s)->isChecked());
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingChip_source_0"_s), Qt::LeftButton);
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingChip_target_1"_s), Qt::LeftButton);
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 2 件"_s));
        QStringList stored;
        for (const DictionaryEntry& entry : testing::waitFor(store().listAll()))
            stored.append(entry.lang1() + u"="_s + entry.lang2() + u"|"_s + entry.categories().join(u"//"_s));
        // The markup is gone from both target terms. A tag follows the file's name in the
        // categories, and the empty tag cell of 犬 adds no empty category.
        QCOMPARE(stored, (QStringList{u"猫=猫 māo|notes.txt//HSK1"_s, u"犬=狗 gǒu|notes.txt"_s}));
    }

    // Two note types with different field counts share one deck. Since the fields of both are
    // recognised, the import goes straight from the mode question to its result.
    void aDeckWhoseNoteTypesAreAllRecognisedAsksNoColumns() {
        open();
        const QString path = m_dir->filePath(u"mixed.apkg"_s);
        QVERIFY(ankiFixture::writeZip(
            path, {{u"collection.anki2"_s,
                    ankiFixture::legacyCollection({{1001, {u"猫"_s, u"猫"_s}}, {1002, {u"犬"_s, u"狗"_s, u""_s}}})}}));
        QVERIFY(importWith(path, u"importModeOverwrite"_s));
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 2 件"_s));
        QCOMPARE(m_harness->window().findChild<QDialog*>(u"columnMappingDialog"_s), nullptr);
        QStringList stored;
        for (const DictionaryEntry& entry : testing::waitFor(store().listAll()))
            stored.append(entry.lang1() + u"="_s + entry.lang2());
        // Sorting compares code units, which puts 犬 before 猫 whatever order the deck was read in.
        std::sort(stored.begin(), stored.end());
        // Basic's Back is what the learner knows, its Front the word learnt.
        QCOMPARE(stored, (QStringList{u"犬=狗"_s, u"猫=猫"_s}));
    }

    // Overwriting is tied to the file: the second import of the same path updates 猫, keeps 犬 and
    // removes 鳥, which the new contents no longer have.
    void importingTheSameFileAgainReplacesItsWords() {
        open();
        const QString path = writeFile(u"words.tsv"_s, "日本語\t中国語\n猫\t猫\n犬\t狗\n鳥\t鸟\n");
        QVERIFY(importWith(path, u"importModeOverwrite"_s));
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 3 件"_s));
        writeFile(u"words.tsv"_s, "日本語\t中国語\n猫\t猫 māo\n犬\t狗\n");
        QVERIFY(importWith(path, u"importModeOverwrite"_s));
        // This wording differs from the first import's message, so the wait cannot be satisfied by
        // the earlier snackbar if that one is still showing.
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 2 件を上書き"_s));
        QStringList stored;
        for (const DictionaryEntry& entry : testing::waitFor(store().listAll()))
            stored.append(entry.lang1() + u"="_s + entry.lang2());
        QCOMPARE(stored, (QStringList{u"猫=猫 māo"_s, u"犬=狗"_s}));
    }

    // The two paths share the file name and the name of the folder right above it, so only the
    // full path tells them apart. If the source were identified by less, the second overwrite
    // would remove 猫 and 犬.
    void filesOfOneNameInFoldersNamedDKeepTheirOwnWords() {
        open();
        // writeFile() does not create folders; without these it would return an empty path and the
        // import helper would report failure.
        QVERIFY(QDir(m_dir->path()).mkpath(u"a/d"_s) && QDir(m_dir->path()).mkpath(u"b/d"_s));
        const QString first = writeFile(u"a/d/words.csv"_s, "日本語,中国語\n猫,猫\n犬,狗\n");
        const QString second = writeFile(u"b/d/words.csv"_s, "日本語,中国語\n鳥,鸟\n");
        QVERIFY(importWith(first, u"importModeOverwrite"_s));
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 2 件"_s));
        QVERIFY(importWith(second, u"importModeOverwrite"_s));
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 1 件"_s));
        QStringList stored;
        for (const DictionaryEntry& entry : testing::waitFor(store().listAll())) stored.append(entry.lang1());
        QCOMPARE(stored, (QStringList{u"猫"_s, u"犬"_s, u"鳥"_s}));
    }

    void aFileWithoutDataRowsSaysSoBeforeAskingTheMode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("an empty file") << QByteArray();
        QTest::newRow("a file with only its header row") << QByteArray("ソース言語,ターゲット言語\r\n");
        // "deck" is a marker rather than file content: the test sees it and builds a collection
        // without notes instead of writing these bytes.
        QTest::newRow("a deck without notes") << QByteArray("deck");
    }
    void aFileWithoutDataRowsSaysSoBeforeAskingTheMode() {
        QFETCH(QByteArray, bytes);
        open({manual(u"m1"_s, u"犬"_s, u"狗"_s)});
        QString path;
        if (bytes == "deck") {
            path = m_dir->filePath(u"empty.apkg"_s);
            QVERIFY(ankiFixture::writeZip(path, {{u"collection.anki2"_s, ankiFixture::legacyCollection({})}}));
        } else {
            path = writeFile(u"empty.csv"_s, bytes);
        }
        QVERIFY(importFile(path));
        const QString name = QFileInfo(path).fileName();
        QTRY_COMPARE(snackbarMessage(),
                     u"「"_s + name +
                         (bytes == "deck" ? u"」には取り込めるノートがありません。"_s
                                          : u"」には取り込める行がありません（1 行目は見出しとして扱います）。"_s));
        QCOMPARE(kit::Snackbar::find(m_page)->tone(), kit::SnackbarTone::Error);
        QVERIFY(shots::save(m_harness->window(), u"settings-import-no-rows"_s));
        QCOMPARE(m_harness->window().findChild<QDialog*>(u"importModeDialog"_s), nullptr);
        // The one seeded word is still there, so an empty file does not clear the store. The row
        // is then polled because it may be enabled again slightly later than the message appears.
        QCOMPARE(testing::waitFor(store().listAll()).size(), 1);
        QTRY_VERIFY(find<QWidget>(u"importFileRow"_s)->isEnabled());
    }

    void aFileThatCannotBeReadSaysWhyAndWritesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // The reason is a fragment looked for anywhere in the message, so the rest of the wording
        // can change without touching this table.
        QTest::addColumn<QString>("reason");
        QTest::newRow("a quote that is never closed")
            << u"broken.csv"_s << QByteArray("日本語,中国語\n\"猫,猫\n") << u"引用符"_s;
        QTest::newRow("a zip that is not a deck") << u"deck.apkg"_s << QByteArray("PK not really") << u"Anki"_s;
        QTest::newRow("a file in no encoding that is tried")
            << u"binary.csv"_s << QByteArray("\x82\xff\xfd,\x92\x86\x8d\x91\x8c\xea\n") << u"CP932"_s;
    }
    void aFileThatCannotBeReadSaysWhyAndWritesNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        open({manual(u"m1"_s, u"犬"_s, u"狗"_s)});
        QVERIFY(importFile(writeFile(name, bytes)));
        // The prefix shared by the failures is awaited first; once it shows, the reason is part of
        // the same message and needs no further wait.
        QTRY_VERIFY(snackbarMessage().startsWith(u"「"_s + name + u"」を取り込めません: "_s));
        QVERIFY(snackbarMessage().contains(reason));
        QCOMPARE(kit::Snackbar::find(m_page)->tone(), kit::SnackbarTone::Error);
        QCOMPARE(m_harness->window().findChild<QDialog*>(u"importModeDialog"_s), nullptr);
        QCOMPARE(testing::waitFor(store().listAll()).size(), 1);
        QVERIFY(find<QWidget>(u"importFileRow"_s)->isEnabled());
    }

    // The two buttons belong to different steps. An empty message means that no snackbar is
    // expected, because cancelling the mode question ends the import silently while aborting later
    // is announced.
    void cancellingOrAbortingWritesNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelling the mode question") << u"importModeCancel"_s << QString();
        QTest::newRow("aborting the column dialog") << u"columnMappingAbort"_s << u"インポートを中止しました"_s;
    }
    void cancellingOrAbortingWritesNothing() {
        QFETCH(QString, button);
        QFETCH(QString, message);
        open();
        // In a plain table, Front and Back are not taken as known headers, so this file does reach
        // the column dialog that the abort row needs.
        const QString path = writeFile(u"plain.csv"_s, "Front,Back\nneko,cat\n");
        // For the cancel row the button itself answers the mode question. The abort row has to
        // answer with overwrite first, as the column dialog comes after that question.
        QVERIFY(importWith(path, button == u"importModeCancel"_s ? button : u"importModeOverwrite"_s));
        if (button != u"importModeCancel"_s) {
            QDialog* mapping = waitForDialog(u"columnMappingDialog"_s);
            QVERIFY(mapping);
            QTest::mouseClick(mapping->findChild<QAbstractButton*>(button), Qt::LeftButton);
        }
        // The re-enabled row is taken as the end of the import; reading the store earlier could
        // find it empty just because the work was unfinished.
        QTRY_VERIFY(find<QWidget>(u"importFileRow"_s)->isEnabled());
        QCOMPARE(snackbarMessage(), message);
        QVERIFY(testing::waitFor(store().listAll()).isEmpty());
    }

    void theModeQuestionAnswersTheKeyboard_data() {
        // The key travels through the table as an int and is cast back to Qt::Key where it is
        // pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("Enter overwrites") << int(Qt::Key_Return) << u"インポート完了: 新規 2 件"_s;
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << QString();
    }
    void theModeQuestionAnswersTheKeyboard() {
        QFETCH(int, key);
        QFETCH(QString, message);
        open();
        QVERIFY(importFile(writeFile(u"keys.csv"_s, standardCsv)));
        QDialog* dialog = waitForDialog(u"importModeDialog"_s);
        QVERIFY(dialog);
        // Keys go to whichever widget has focus, and focus arrives asynchronously after the dialog
        // shows. The null test comes first because no widget may have focus yet.
        QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
        // Tab walks the three choices in the order shown.
        QStringList order;
        // Each pass notes the focused button before pressing Tab, so three passes record three
        // names and the third Tab leaves the last choice. The check after the loop expects focus
        // to have wrapped round to the first. The picture is taken at i == 1, with the second
        // choice focused.
        for (int i = 0; i < 3; ++i) {
            QWidget* focused = QApplication::focusWidget();
            order.append(focused->objectName());
            if (i == 1) QVERIFY(shots::saveWithFloating(m_harness->window(), *dialog, u"settings-import-mode-focus"_s));
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{u"importModeOverwrite"_s, u"importModeAddOnly"_s, u"importModeCancel"_s}));
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), u"importModeOverwrite"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(find<QWidget>(u"importFileRow"_s)->isEnabled());
        // The shown text is cut to the expected length, which makes this a prefix match for Enter.
        // For Escape the expected text is empty, and the store count of 0 on the next line is what
        // shows the cancel.
        QTRY_COMPARE(snackbarMessage().left(message.size()), message);
        QCOMPARE(testing::waitFor(store().listAll()).size(), message.isEmpty() ? 0 : 2);
    }

    void aDeckAsksForTheColumnsOfEachNoteType() {
        open();
        const QString path = m_dir->filePath(u"中国語.apkg"_s);
        QVERIFY(ankiFixture::writeZip(
            path, {{u"collection.anki2"_s,
                    ankiFixture::legacyCollection({{1002, {u"猫"_s, u"猫 māo"_s, u"動物"_s}}, {1003, {u"neko"_s}}})}}));
        QVERIFY(importWith(path, u"importModeOverwrite"_s));
        // The first note type has standard headers; the second has a field of no known name, so only it asks.
        QDialog* mapping = waitForDialog(u"columnMappingDialog"_s);
        QVERIFY(mapping);
        // With a single note type to ask about, the title carries no "(1/2)" counter and the info
        // text mentions none remaining.
        QCOMPARE(mapping->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"列の割り当て — Unused"_s);
        QVERIFY(!mapping->findChild<QLabel*>(u"columnMappingInfoText"_s)->text().contains(u"あと"_s));
        QVERIFY(shots::saveWithFloating(m_harness->window(), *mapping, u"settings-import-deck-columns"_s));
        // This note type has one field, so the same column serves as source and target; the dialog
        // accepts that.
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingChip_source_0"_s), Qt::LeftButton);
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingChip_target_0"_s), Qt::LeftButton);
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 2 件"_s));
        QStringList stored;
        for (const DictionaryEntry& entry : testing::waitFor(store().listAll()))
            stored.append(entry.lang1() + u"|"_s + entry.categories().constFirst());
        // The first category of neko is the note type's name as shown in the dialog title, not the
        // name of the deck file.
        QCOMPARE(stored, (QStringList{u"猫|中国語"_s, u"neko|Unused"_s}));
    }

    // The deck is written as raw SQL to control the note type names. The models JSON maps an id to
    // a name and its fields, mid in a note refers to that id, and char(31) separates a note's
    // fields. There is one note for each of the three types.
    void aDeckCountsOnlyTheNoteTypesItAsksFor() {
        open();
        const QString path = m_dir->filePath(u"mixed.apkg"_s);
        QVERIFY(ankiFixture::writeZip(
            path, {{u"collection.anki2"_s,
                    ankiFixture::collectionFrom(
                        {u"CREATE TABLE col (id integer primary key, models text, decks text)"_s,
                         u"CREATE TABLE notes (id integer primary key, mid integer, flds text, tags text)"_s,
                         uR"(INSERT INTO col VALUES (1, '{"1": {"name": "Drill", "flds": [{"name": "Text", "ord": 0}]},
                       "2": {"name": "Basic", "flds": [{"name": "Front", "ord": 0}, {"name": "Back", "ord": 1}]},
                       "3": {"name": "Other", "flds": [{"name": "Foo", "ord": 0}, {"name": "Bar", "ord": 1}]}}', '{}'))"_s,
                         u"INSERT INTO notes VALUES (1, 1, '猫', ''), (2, 2, '猫' || char(31) || 'cat', ''), "
                         u"(3, 3, '犬' || char(31) || 'dog', '')"_s})}}));
        QVERIFY(importWith(path, u"importModeOverwrite"_s));
        // Basic is recognised, so two of the three note types are asked for, and the dialogs count two.
        QDialog* first = waitForDialog(u"columnMappingDialog"_s);
        QVERIFY(first);
        QCOMPARE(first->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"列の割り当て — Drill (1/2)"_s);
        QVERIFY(first->findChild<QLabel*>(u"columnMappingInfoText"_s)->text().contains(u"あと 1 件のノートタイプ"_s));
        // Skipping drops only Drill's note and moves on to the next type, so two of the three
        // notes are imported.
        QTest::mouseClick(first->findChild<QAbstractButton*>(u"columnMappingSkip"_s), Qt::LeftButton);
        QDialog* second = nullptr;
        // Both dialogs have the same object name, and the first may still be found while it
        // closes. Comparing the pointers keeps the test from clicking in the old one.
        QTRY_VERIFY((second = m_harness->window().findChild<QDialog*>(u"columnMappingDialog"_s)) && second != first &&
                    second->isVisible());
        QCOMPARE(second->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"列の割り当て — Other (2/2)"_s);
        // Column 1 is the source here, so the note '犬' / 'dog' is stored as dog=犬. That matches
        // the direction Basic gets without asking, cat=猫.
        QTest::mouseClick(second->findChild<QAbstractButton*>(u"columnMappingChip_source_1"_s), Qt::LeftButton);
        QTest::mouseClick(second->findChild<QAbstractButton*>(u"columnMappingChip_target_0"_s), Qt::LeftButton);
        QTest::mouseClick(second->findChild<QAbstractButton*>(u"columnMappingConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 2 件"_s));
        QStringList stored;
        for (const DictionaryEntry& entry : testing::waitFor(store().listAll()))
            stored.append(entry.lang1() + u"="_s + entry.lang2());
        std::sort(stored.begin(), stored.end());
        QCOMPARE(stored, (QStringList{u"cat=猫"_s, u"dog=犬"_s}));
    }

    void aDeckBeingReadCanBeCancelled() {
        open({manual(u"m1"_s, u"犬"_s, u"狗"_s)});
        const QString path = m_dir->filePath(u"中国語.apkg"_s);
        // Large enough that its reading is still going when the dialog has been answered.
        QList<ankiFixture::Note> notes;
        // The running number in the third field keeps the notes from being identical.
        for (int i = 0; i < 300'000; ++i) notes.append({1002, {u"<b>猫</b>"_s, u"猫 māo"_s, QString::number(i)}});
        QVERIFY(ankiFixture::writeZip(path, {{u"collection.anki2"_s, ankiFixture::legacyCollection(notes)}}));
        QVERIFY(importFile(path));
        QDialog* reading = waitForDialog(u"importReadingDialog"_s);
        QVERIFY(reading);
        QVERIFY(reading->findChild<QLabel*>(u"importReadingMessage"_s)->text().contains(u"「中国語.apkg」"_s));
        QVERIFY(shots::saveWithFloating(m_harness->window(), *reading, u"settings-import-reading"_s));
        QTest::mouseClick(reading->findChild<QAbstractButton*>(u"importReadingCancel"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), u"インポートを中止しました"_s);
        // Cancelling the reading ends the import altogether: the mode question does not follow,
        // and the seeded word is left alone.
        QCOMPARE(m_harness->window().findChild<QDialog*>(u"importModeDialog"_s), nullptr);
        QCOMPARE(testing::waitFor(store().listAll()).size(), 1);
    }

    void anExportedFileImportsAgainWithoutTheDialog() {
        // The first word is chosen to strain the quoting: its memo has a line break, quotes and a
        // comma, and one of its categories contains a comma as well.
        open({DictionaryEntry({.id = u"m1"_s,
                               .lang1 = u"猫"_s,
                               .lang2 = u"猫 māo"_s,
                               .memo = u"一行目\n\"二行目\", 三"_s,
                               .categories = QStringList{u"動物, 哺乳類"_s, u"日常"_s},
                               .sourceType = EntrySourceType::manual}),
              manual(u"m2"_s, u"学生"_s, u"学生"_s)});
        QVERIFY(shots::save(m_harness->window(), u"settings-file-rows"_s));
        const QString path = m_dir->filePath(u"export.csv"_s);
        m_harness->fake.files->fileToSave = path;
        QTest::mouseClick(find<QAbstractButton>(u"exportFileRow"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), u"2 件を「export.csv」に書き出しました"_s);
        // The suggested name is only a proposal. The scripted dialog answers with its own path,
        // and that is where the file is written and what the message names.
        QCOMPARE(m_harness->fake.files->lastSuggestedName, u"Mivora Export 20250307.csv"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file begins with a UTF-8 byte order mark, its records end in CRLF, and quotes within
        // a quoted field are doubled. The line break inside the memo stays a bare \n.
        QVERIFY(file.readAll().startsWith(
            "\xEF\xBB\xBFソース言語,ターゲット言語,メモ,カテゴリ\r\n猫,猫 māo,\"一行目\n\"\"二行目\"\", 三\","));

        // Empties the store so that the import reports both words as new, and what is read
        // afterwards can come only from the file.
        testing::waitFor(store().deleteAll());
        QVERIFY(importWith(path, u"importModeOverwrite"_s));
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 2 件"_s));
        QCOMPARE(m_harness->window().findChild<QDialog*>(u"columnMappingDialog"_s), nullptr);
        // Categories are joined with "+" to make the list's boundaries visible: one "+" in the
        // first result means two categories, the second being the whole cell with its "//" inside.
        // The word with an empty memo gets no "メモ: " prefix.
        QStringList stored;
        for (const DictionaryEntry& entry : testing::waitFor(store().listAll()))
            stored.append(entry.lang1() + u"|"_s + entry.lang2() + u"|"_s + entry.memo() + u"|"_s +
                          entry.categories().join(u"+"_s));
        // As from a sheet: the memo under its header's name, the categories after the file's name in one cell.
        QCOMPARE(stored, (QStringList{u"猫|猫 māo|メモ: 一行目\n\"二行目\", 三|export.csv+動物, 哺乳類//日常"_s,
                                      u"学生|学生||export.csv"_s}));
    }

    void anEmptyListHasNothingToExport() {
        open();
        QTest::mouseClick(find<QAbstractButton>(u"exportFileRow"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), u"書き出す単語がありません"_s);
        QCOMPARE(m_harness->fake.files->saveCount, 0);
    }

    // Repeats the steps of open() because it needs a window of its own size. It ends with the mode
    // question still unanswered, so cleanup() tears the page down while an import is pending.
    void theRowsAtANarrowWidth() {
        m_harness = std::make_unique<ScreenHarness>(QSize(360, 760));
        m_harness->setHome(new QWidget);
        m_page = new SettingsPage(m_harness->container());
        m_closed.emplace(m_harness->navigator().push(m_page));
        QVERIFY(testing::waitUntil([this] { return find<QWidget>(u"allDataRow"_s) != nullptr; }));
        QWidget* row = find<QWidget>(u"importFileRow"_s);
        QVERIFY(row->width() <= 360);
        QVERIFY(shots::save(m_harness->window(), u"settings-file-rows-narrow"_s));
        m_harness->fake.files->fileToOpen = writeFile(u"narrow.csv"_s, standardCsv);
        QTest::mouseClick(row, Qt::LeftButton);
        QDialog* dialog = waitForDialog(u"importModeDialog"_s);
        QVERIFY(dialog);
        QVERIFY(dialog->width() <= 360);
        QVERIFY(shots::saveWithFloating(m_harness->window(), *dialog, u"settings-import-mode-dialog-narrow"_s));
    }

    void theColumnDialogOfAFileFitsTheWindow_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800 by 600") << QSize(800, 600);
        QTest::newRow("360 wide") << QSize(360, 760);
    }
    void theColumnDialogOfAFileFitsTheWindow() {
        QFETCH(QSize, size);
        m_harness = std::make_unique<ScreenHarness>(size);
        m_harness->setHome(new QWidget);
        m_page = new SettingsPage(m_harness->container());
        m_closed.emplace(m_harness->navigator().push(m_page));
        QVERIFY(testing::waitUntil([this] { return find<QWidget>(u"allDataRow"_s) != nullptr; }));
        // The long file name and four columns are there to push the dialog's width. These headers
        // are not all recognised, so the column dialog is sure to be needed.
        QVERIFY(importWith(writeFile(u"Anki から書き出した単語リスト（HSK 4 級・例文つき）.txt"_s,
                                     "Front\tBack\tExample sentence\tTags\n学生\t学生 xuésheng\t他是学生。\tHSK4\n"),
                           u"importModeOverwrite"_s));
        QDialog* mapping = waitForDialog(u"columnMappingDialog"_s);
        QVERIFY(mapping);
        QVERIFY(mapping->width() <= size.width());
        auto* confirm = mapping->findChild<QWidget*>(u"columnMappingConfirm"_s);
        QVERIFY(confirm && confirm->isVisible());
        // The button's position is relative to its parent, so it is mapped to window coordinates
        // first. contains() then requires the whole button to lie inside the window, not just a
        // corner of it.
        const QRect confirmInWindow(confirm->mapTo(&m_harness->window(), QPoint(0, 0)), confirm->size());
        QVERIFY(QRect(QPoint(0, 0), size).contains(confirmInWindow));
        QVERIFY(shots::saveWithFloating(m_harness->window(), *mapping,
                                        u"settings-import-csv-columns-%1"_s.arg(size.width())));
        // The target is chosen before the source, the reverse of the other tests, so the dialog
        // must not depend on the order of the clicks.
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingChip_target_1"_s), Qt::LeftButton);
        QTest::mouseClick(mapping->findChild<QAbstractButton*>(u"columnMappingChip_source_0"_s), Qt::LeftButton);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY(snackbarMessage().startsWith(u"インポート完了: 新規 1 件"_s));
        QVERIFY(shots::save(m_harness->window(), u"settings-import-done-%1"_s.arg(size.width())));
    }

private:
    // Seeds the store before the page is created, so the page starts with the words in place. The
    // home widget is set before the push, and the wait for a data row lets the page finish
    // building. A QVERIFY that fails in here leaves this helper, not the test that called it.
    void open(const DictionaryEntryList& words = {}) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_harness = std::make_unique<ScreenHarness>();
        for (const DictionaryEntry& entry : words) testing::waitFor(store().upsert(entry));
        m_harness->setHome(new QWidget);
        m_page = new SettingsPage(m_harness->container());
        m_closed.emplace(m_harness->navigator().push(m_page));
        QVERIFY(testing::waitUntil([this] { return find<QWidget>(u"allDataRow"_s) != nullptr; }));
    }
    SharedPrefsUserDictionaryRepository& store() { return m_harness->container().userRepositoryProvider.read(); }
    // Searches below the page only; dialogs are looked up from the window instead. Gives null when
    // the page is gone or has no such child.
    template <typename T>
    T* find(const QString& objectName) const {
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }
    // Replaces a file already at that path, and returns an empty path on failure, which
    // importFile() turns into false. The local QFile closes on return, so the contents are written
    // out before the path is used. Tests that skip open() share whatever directory is still held.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        if (!m_dir) m_dir = std::make_unique<QTemporaryDir>();
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return path;
    }
    // Chooses `path` in the (scripted) file dialog of the import row.
    bool importFile(const QString& path) {
        auto* row = find<QAbstractButton>(u"importFileRow"_s);
        if (!row || path.isEmpty()) return false;
        // A previous import may have shown its message while the row was still disabled, and a
        // click on a disabled button does nothing.
        if (!testing::waitUntil([row] { return row->isEnabled(); })) return false;
        // The path must be in place before the click, since the click is what makes the page ask
        // for a file.
        m_harness->fake.files->fileToOpen = path;
        QTest::mouseClick(row, Qt::LeftButton);
        return true;
    }
    // importFile, then answers the mode question with `button`.
    bool importWith(const QString& path, const QString& button) {
        if (!importFile(path)) return false;
        QDialog* dialog = waitForDialog(u"importModeDialog"_s);
        if (!dialog) return false;
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(button), Qt::LeftButton);
        return true;
    }
    // Polls until a dialog of that name exists and is visible, as it opens some time after the
    // click. If the wait runs out, the last lookup is returned: null when there is no such dialog,
    // but possibly one that is hidden.
    QDialog* waitForDialog(const QString& name) {
        QDialog* dialog = nullptr;
        testing::waitUntil([&] {
            dialog = m_harness->window().findChild<QDialog*>(name);
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
    // A missing row or label gives an empty string, so a polling check simply tries again instead
    // of crashing.
    QString countOf(const QString& row) const {
        QWidget* rowWidget = find<QWidget>(row);
        auto* label = rowWidget ? rowWidget->findChild<QLabel*>(u"dataRowCount"_s) : nullptr;
        return label ? label->text() : QString();
    }
    // Empty both when there is no snackbar and when it has stopped showing its message, which is
    // why tests expecting silence compare with an empty string.
    QString snackbarMessage() const {
        const kit::Snackbar* snackbar = kit::Snackbar::find(m_page);
        return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScreenHarness> m_harness;
    // The page is created with a bare new and is not deleted by this class. The guarded pointer
    // turns null when the page is destroyed, so the helpers cannot follow a stale address.
    QPointer<SettingsPage> m_page;
    // Holds the task returned by push() without awaiting it. It is optional because it exists only
    // from the push until cleanup().
    std::optional<QCoro::Task<QVariant>> m_closed;
};

// Supplies main() with an application object, which widgets need. The generated moc code is
// included after it because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestSettingsFileTransfer)
#include "tst_SettingsFileTransfer.moc"
