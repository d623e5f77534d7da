/*
 * Checks that a backup can be saved and restored, from the section's own buttons and with other
 * screens open. The first tests click save and restore while a scripted file chooser answers with
 * the path given to choose, then watch the snackbar, the confirmation dialog and the stored
 * values. The later ones pass a backup::Document straight to backupRestore::restore and check that
 * a screen already open turns to the new data. init gives each test a harness with the section as
 * its home; tests of another screen call cleanup first and build their own harness.
 */
#include "app/BackupRestore.h"
#include "domain/JsonText.h"
#include "infrastructure/local/BackupValues.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/FlashcardPage.h"
#include "presentation/LibraryPage.h"
#include "presentation/SavedUrlsPage.h"
#include "presentation/SearchHistoryPage.h"
#include "presentation/SearchPage.h"
#include "presentation/SettingsPage.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/BackupSection.h"
#include "presentation/shared/LibrarySearchOptionsPanel.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One word as the exact text the preferences hold. The tests compare it as a string, so a restore
// that wrote the same data in another form would fail.
const QString words = u"[{\"id\":\"user-1\",\"lang1\":\"鍋\",\"lang2\":\"锅\"}]"_s;

}  // namespace

class TestBackupSection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and also before each data row, so rows share no
    // preferences. What they do share is the folder m_dir.
    void init() {
        m_harness = std::make_unique<ScreenHarness>();
        m_section = new BackupSection(m_harness->container());
        m_harness->setHome(m_section);
    }
    // Destroys the harness and then runs the events still waiting. Tests also call it themselves
    // to get rid of the harness from init; from then on m_section belongs to a harness that is
    // gone, so snackbarMessage, which starts from it, must not be used.
    void cleanup() {
        m_harness.reset();
        QCoreApplication::processEvents();
    }

    void savingWritesABackupThatRestoresAfterAConfirmation() {
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, words);
        choose(m_dir.filePath(u"backup.json"_s));
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"saveBackupButton"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), u"バックアップを保存しました"_s);
        QVERIFY(QFile::exists(m_path));

        // Empties the word list after saving, so that the value found at the end can only have
        // come from the file.
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, u"[]"_s);
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"restoreBackupButton"_s), Qt::LeftButton);
        QDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        // The fixed date shows that the backup is stamped by the harness's fake clock and not by
        // the system's. The counts describe the file: the one word stored before saving, and
        // nothing else.
        QCOMPARE(dialog->findChild<QLabel*>(u"confirmDialogMessage"_s)->text(),
                 u"2025/03/07 09:05 のバックアップ\n単語 1 件、検索履歴 0 件、AI 履歴 0 件、保存した URL 0 件\n\n"
                 "今の単語・履歴・設定はすべてこの内容に置き換わります。この操作は元に戻せません。"_s);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), u"バックアップから復元しました"_s);
        QCOMPARE(m_harness->fake.preferences->value(u"user_dictionary_v1"_s), std::optional(words));
    }

    // The whole message is compared, so it has to be the app's own sentence; a system error text
    // would change with the platform and its language.
    void aFileThatCannotBeWrittenIsNamedInJapanese() {
        // A folder where the file should go.
        choose(m_dir.filePath(u"a-folder.json"_s));
        QVERIFY(QDir().mkpath(m_path));
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"saveBackupButton"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(),
                     u"バックアップを保存できませんでした: ファイルに書き込めませんでした。"
                     "保存先のフォルダと空き容量を確認してください。"_s);
    }

    // The check right after the click runs before the event loop turns again, so the bar has to
    // appear within the click itself. The restore button is disabled meanwhile, which keeps a
    // restore from starting while the backup is being written.
    void aProgressBarShowsWhileTheBackupIsWritten() {
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, words);
        choose(m_dir.filePath(u"progress.json"_s));
        auto* progress = m_section->findChild<QWidget*>(u"backupProgress"_s);
        QVERIFY(progress);
        QVERIFY(!progress->isVisible());
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"saveBackupButton"_s), Qt::LeftButton);
        // The stored values are read and the file written on later turns of the event loop.
        QVERIFY(progress->isVisible());
        QVERIFY(!m_section->findChild<QAbstractButton*>(u"restoreBackupButton"_s)->isEnabled());
        QTRY_COMPARE(snackbarMessage(), u"バックアップを保存しました"_s);
        // Checked without waiting: when the success message shows, the bar must already be hidden.
        QVERIFY(!progress->isVisible());
        QFile::remove(m_path);
    }

    void theQuestionAsksInTheErrorColoursAndTheKeyboardCancels_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape);
        QTest::newRow("Enter presses the focused cancel button") << int(Qt::Key_Return);
    }
    void theQuestionAsksInTheErrorColoursAndTheKeyboardCancels() {
        QFETCH(int, key);
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, words);
        choose(m_dir.filePath(u"keys.json"_s));
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"saveBackupButton"_s), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(m_path));
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, u"[]"_s);
        // Counted before the question is asked, so that a write after cancelling would be noticed
        // even if it stored the same value again.
        const int writes = m_harness->fake.preferences->writeCount(u"user_dictionary_v1"_s);

        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"restoreBackupButton"_s), Qt::LeftButton);
        QDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        auto* confirm = dialog->findChild<kit::Button*>(u"confirmDialogConfirm"_s);
        QCOMPARE(confirm->text(), u"復元する"_s);
        QCOMPARE(confirm->variant(), kit::ButtonVariant::Danger);
        // Enter presses whichever button has the focus, so the test waits until that is the cancel
        // button. A key sent earlier could go elsewhere.
        QTRY_VERIFY(QApplication::focusWidget() == dialog->findChild<QWidget*>(u"confirmDialogCancel"_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(!dialog->isVisible());
        // Gives a restore started by mistake a turn of the event loop before the stored value is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(m_harness->fake.preferences->value(u"user_dictionary_v1"_s), std::optional(u"[]"_s));
        QCOMPARE(m_harness->fake.preferences->writeCount(u"user_dictionary_v1"_s), writes);
        // Both rows use the same file name in one folder. A file left behind would let the next
        // row's wait for it succeed before its own backup is written.
        QFile::remove(m_path);
    }

    void theQuestionFitsEveryWindow_data() {
        QTest::addColumn<bool>("wordsAlone");
        QTest::newRow("a backup of every value") << false;
        QTest::newRow("a backup of the word list alone, which names the rest") << true;
    }
    // Keeps the question open while the window shrinks to 360 pixels and checks that it stays
    // wholly inside. The backup with only the word list is the harder case, as its question also
    // names what is missing.
    void theQuestionFitsEveryWindow() {
        QFETCH(bool, wordsAlone);
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, words);
        choose(m_dir.filePath(u"shot.json"_s));
        if (wordsAlone) {
            // Written by hand because saving puts in more than the word list. The values are
            // themselves JSON text inside a JSON string, hence the quoted "[]". The file object
            // closes at the end of this block, which puts the content on disk before the restore
            // reads it.
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"format":"mivora-backup","formatVersion":1,"createdAt":"2025-03-07T09:05:00",)"
                       R"("values":{"user_dictionary_v1":"[]"}})");
        } else {
            QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"saveBackupButton"_s), Qt::LeftButton);
            QTRY_VERIFY(QFile::exists(m_path));
        }
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"restoreBackupButton"_s), Qt::LeftButton);
        QDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        for (const QSize size : {QSize(1100, 760), QSize(800, 600), QSize(360, 640)}) {
            m_harness->window().resize(size);
            // Takes the dialog's corner in window coordinates and asks for its whole rectangle to
            // lie within the window. The wait is there because the dialog may follow the new size
            // on a later turn of the event loop.
            QTRY_VERIFY(QRect(QPoint(), m_harness->window().size())
                            .contains(QRect(dialog->mapTo(&m_harness->window(), QPoint()), dialog->size())));
            // The width and the kind of backup make the picture's name distinct, for example
            // "backup-restore-question-360-words".
            QVERIFY(m_harness->shoot(
                u"backup-restore-question-%1%2"_s.arg(size.width()).arg(wordsAlone ? u"-words"_s : QString())));
        }
        dialog->reject();
        QFile::remove(m_path);
    }

    void aFileThatIsNoBackupChangesNothingAndSaysWhy_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("a truncated file") << QByteArray("{\"format\":\"mivora-backup\",\"forma")
                                          << u"復元できません: ファイルが壊れているか、途中で切れています。"_s;
        // Valid JSON, but without the format mark. It therefore gets a message of its own, while
        // content that does not parse is called broken.
        QTest::newRow("the file of another app") << QByteArray("{\"app\":\"Other\",\"values\":{}}")
                                                 << u"復元できません: Mivora のバックアップファイルではありません。"_s;
        QTest::newRow("a text that is no JSON")
            << QByteArray("鍋,锅\n切符,车票\n") << u"復元できません: ファイルが壊れているか、途中で切れています。"_s;
        // The length is given because the bytes contain zeros: without it the array would end
        // after the first 8 of its 18 bytes.
        QTest::newRow("a binary file") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)
                                       << u"復元できません: ファイルが壊れているか、途中で切れています。"_s;
        QTest::newRow("an empty file") << QByteArray()
                                       << u"復元できません: ファイルが壊れているか、途中で切れています。"_s;
        // The outer form is right and only the word list is bad: it holds numbers where entries
        // belong. The message names that list.
        QTest::newRow("a backup whose word list is numbers")
            << QByteArray(
                   "{\"format\":\"mivora-backup\",\"formatVersion\":1,\"createdAt\":\"2025-03-07T09:05:00\","
                   "\"values\":{\"user_dictionary_v1\":\"[1,2,3]\",\"search_history_v1\":\"[]\"}}")
            << u"復元できません: バックアップの「単語リスト」を読み取れません。ファイルは変更されていないか確認してください。"_s;
    }
    void aFileThatIsNoBackupChangesNothingAndSaysWhy() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, words);
        choose(m_dir.filePath(u"other.json"_s));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the content, so that the restore does not read an empty or partial file.
        file.close();
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"restoreBackupButton"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), message);
        // No question may be open: the file has to be rejected before the user is asked to confirm
        // anything.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_harness->fake.preferences->value(u"user_dictionary_v1"_s), std::optional(words));
        QCOMPARE(m_harness->fake.preferences->writeCount(u"user_dictionary_v1"_s), 0);
    }

    // The file is 629,145,600 bytes long and holds no JSON. Had its content been examined, the
    // message would be the one for a broken file, so the text expected here shows that the size is
    // judged first.
    void aHugeFileIsNotReadAndChangesNothing() {
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, words);
        choose(m_dir.filePath(u"huge.json"_s));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sparse on the disk: only its size matters.
        QVERIFY(file.resize(600LL * 1024 * 1024));
        file.close();
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"restoreBackupButton"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), u"復元できません: ファイルが大きすぎます。"_s);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_harness->fake.preferences->writeCount(u"user_dictionary_v1"_s), 0);
        QFile::remove(m_path);
    }

    // Restores while a flashcard session is running. The session must move on to the restored
    // word, and a rating given afterwards must not write the old word back.
    void theFlashcardsStudyTheRestoredWordsAndWriteNothingStale() {
        cleanup();
        m_harness = std::make_unique<ScreenHarness>();
        ScreenHarness& h = *m_harness;
        // Goes through the repository and waits for it to finish, so that the word is stored
        // before the flashcard page opens.
        testing::waitFor(h.container().userRepositoryProvider.read().upsert(DictionaryEntry(
            {.id = u"user-9"_s, .lang1 = u"古い単語"_s, .lang2 = u"旧词"_s, .sourceType = EntrySourceType::manual})));
        h.setHome(new QWidget);
        auto closed = h.navigator().push(new FlashcardPage(h.container()));
        h.window().activateWindow();
        // The keys below go to the application's focus widget, and there is none unless a window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(&h.window()));
        auto* start = h.window().findChild<QAbstractButton*>(u"startButton"_s);
        QTRY_VERIFY(start && start->isVisible());
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(spokenFace(), u"古い単語"_s);

        backup::Document document;
        document.createdAt = h.fake.clock->now();
        // Lists all keys a backup knows, without a value, as a full backup of an otherwise empty
        // app would. The insert for the word list then replaces its empty entry.
        for (const QString& key : backup::keysOf(backupValues::all())) document.values.insert(key, std::nullopt);
        document.values.insert(u"user_dictionary_v1"_s, words);
        testing::waitFor(backupRestore::restore(h.container(), document));
        // The page is not opened again: the card has to change under the running session.
        QTRY_COMPARE(spokenFace(), u"鍋"_s);

        // Rating the card shown stores the restored word, never the one studied before the restore.
        const int writes = h.fake.preferences->writeCount(u"user_dictionary_v1"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
        // The rating is stored on a later turn of the event loop, so the test waits for the write
        // count to rise above the one taken before the key.
        QTRY_VERIFY(h.fake.preferences->writeCount(u"user_dictionary_v1"_s) > writes);
        const auto stored = jsonText::parse(*h.fake.preferences->value(u"user_dictionary_v1"_s));
        QVERIFY(stored && stored->is_array());
        // A stale session would show up here as the entry user-9, either in place of user-1 or
        // beside it.
        QCOMPARE(stored->size(), size_t(1));
        QCOMPARE(QString::fromStdString(stored->at(0).at("id").get<std::string>()), u"user-1"_s);
    }

    // Each row gives the raw text as it lies in the preferences and a piece of it that the screen
    // has to show.
    void anOpenScreenShowsTheRestoredValues_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the history screen shows the restored keywords")
            << u"history"_s << u"search_history_v1"_s
            << u"[{\"query\":\"復元した検索語\",\"resultCount\":1,\"topLang1s\":[],"
               "\"searchedAt\":\"2025-03-01T10:00:00\"}]"_s
            << u"復元した検索語"_s;
        QTest::newRow("the saved URLs screen shows the restored URLs")
            << u"urls"_s << u"saved_sync_urls_v1"_s
            << u"[{\"id\":\"1\",\"title\":\"復元したシート\",\"url\":\"https://docs.google.com/spreadsheets/d/abc\","
               "\"createdAt\":\"2025-03-01T10:00:00.000\",\"lastImportedAt\":null,\"lastExportedAt\":null}]"_s
            << u"復元したシート"_s;
    }
    void anOpenScreenShowsTheRestoredValues() {
        QFETCH(QString, screen);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        cleanup();
        m_harness = std::make_unique<ScreenHarness>();
        ScreenHarness& h = *m_harness;
        if (screen == u"history"_s) {
            h.setHome(new SearchHistoryPage(h.container()));
        } else {
            h.setHome(new SavedUrlsPage(h.container()));
        }
        QCoreApplication::processEvents();
        // Makes sure that the text is not there beforehand; otherwise finding it after the restore
        // would prove nothing.
        QVERIFY(!showsText(shown));

        backup::Document document;
        document.createdAt = h.fake.clock->now();
        for (const QString& k : backup::keysOf(backupValues::all())) document.values.insert(k, std::nullopt);
        document.values.insert(key, value);
        testing::waitFor(backupRestore::restore(h.container(), document));
        QTRY_VERIFY(showsText(shown));
    }

    // The query 鍋 occurs both in the old word 古い鍋 and in the restored 鍋料理, so the same search
    // finds either one, and the result tells which word list it ran on.
    void theSearchResultsAreOfTheRestoredWordsOnceBack() {
        cleanup();
        m_harness = std::make_unique<ScreenHarness>();
        ScreenHarness& h = *m_harness;
        h.fake.preferences->setValue(u"user_dictionary_v1"_s,
                                     u"[{\"id\":\"user-1\",\"lang1\":\"古い鍋\",\"lang2\":\"旧锅\"}]"_s);
        h.setHome(new SearchPage(h.container()));
        auto* field = h.window().findChild<QLineEdit*>();
        QVERIFY(field);
        field->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(u"鍋"_s);
        QCoreApplication::sendEvent(field, &commit);
        QTRY_VERIFY(showsText(u"古い鍋"_s));

        // An empty page covers the search screen during the restore, as the settings screen would.
        // The results are looked at only after going back.
        auto settings = h.navigator().push(new QWidget);
        backup::Document document;
        document.createdAt = h.fake.clock->now();
        for (const QString& key : backup::keysOf(backupValues::all())) document.values.insert(key, std::nullopt);
        document.values.insert(u"user_dictionary_v1"_s,
                               u"[{\"id\":\"user-5\",\"lang1\":\"鍋料理\",\"lang2\":\"火锅\"}]"_s);
        testing::waitFor(backupRestore::restore(h.container(), document));
        h.navigator().pop();
        QTRY_VERIFY(showsText(u"鍋料理"_s));
        // Not awaited: as soon as the new result is visible, the old one must be gone.
        QVERIFY(!showsText(u"古い鍋"_s));
    }

    void theSettingsScreenCountsTheRestoredWords() {
        cleanup();
        m_harness = std::make_unique<ScreenHarness>();
        ScreenHarness& h = *m_harness;
        h.fake.preferences->setValue(u"user_dictionary_v1"_s, words);
        h.setHome(new SettingsPage(h.container()));
        // Keeps the first two parts of the label that are divided by spaces, so whatever follows
        // "1 件" is left out. An empty string stands for a row or label not there yet, which lets
        // the waiting comparison try again.
        const auto allCount = [&h]() -> QString {
            const QWidget* row = h.window().findChild<QWidget*>(u"allDataRow"_s);
            const QLabel* count = row ? row->findChild<QLabel*>(u"dataRowCount"_s) : nullptr;
            return count ? count->text().section(u' ', 0, 1) : QString();
        };
        QTRY_COMPARE(allCount(), u"1 件"_s);

        backup::Document document;
        document.createdAt = h.fake.clock->now();
        for (const QString& key : backup::keysOf(backupValues::all())) document.values.insert(key, std::nullopt);
        // Two entries where there was one, so the count itself has to change from 1 to 2.
        document.values.insert(u"user_dictionary_v1"_s,
                               u"[{\"id\":\"user-1\",\"lang1\":\"鍋\",\"lang2\":\"锅\"},"
                               "{\"id\":\"user-2\",\"lang1\":\"皿\",\"lang2\":\"盘子\"}]"_s);
        testing::waitFor(backupRestore::restore(h.container(), document));
        QTRY_COMPARE(allCount(), u"2 件"_s);
    }

    void aScreenShowsTheRestoredOptionsAndBuildsOnThem_data() {
        QTest::addColumn<bool>("library");
        QTest::newRow("the search screen") << false;
        QTest::newRow("the library screen") << true;
    }
    // Checks two things on both screens: the open panel takes over the restored options, and the
    // user's next change is made to those options.
    void aScreenShowsTheRestoredOptionsAndBuildsOnThem() {
        QFETCH(bool, library);
        cleanup();
        m_harness = std::make_unique<ScreenHarness>();
        // The two page types are unrelated, so both branches are cast to their common base to give
        // the conditional expression one type.
        QWidget* screen = library ? static_cast<QWidget*>(new LibraryPage(m_harness->container()))
                                  : static_cast<QWidget*>(new SearchPage(m_harness->container()));
        m_harness->setHome(screen);
        auto* panel = screen->findChild<LibrarySearchOptionsPanel*>();
        QVERIFY(panel);
        // Waits for the defaults first, so that the restored options are a visible change.
        QTRY_COMPARE(panel->options(), LibrarySearchOptions::defaults);

        backup::Document document;
        document.createdAt = m_harness->fake.clock->now();
        // Differs from the defaults in two options. If the panel still worked from the old ones,
        // these two would fall back as soon as the next change is stored.
        const LibrarySearchOptions restored =
            LibrarySearchOptions::defaults.copyWith({.matchMode = LibraryMatchMode::exact, .searchMemo = false});
        for (const QString& key : backup::keysOf(backupValues::all())) document.values.insert(key, std::nullopt);
        document.values.insert(u"library_search_options_v1"_s, jsonText::dump(restored.toJson()));
        testing::waitFor(backupRestore::restore(m_harness->container(), document));
        QTRY_COMPARE(panel->options(), restored);

        // The next change is stored on top of the restored options, not of the ones shown before.
        panel->findChild<QCheckBox*>(u"searchCategoryCheck"_s)->click();
        // The click turns this third option off, so the stored result must carry all three: exact
        // matching, no memo search and no category search.
        const LibrarySearchOptions changed = restored.copyWith({.searchCategory = false});
        // Reads the stored text itself and not the panel. A missing or unreadable value gives
        // nothing, so the comparison keeps waiting.
        const auto stored = [this] {
            const std::optional<QString> text = m_harness->fake.preferences->value(u"library_search_options_v1"_s);
            const std::optional<nlohmann::ordered_json> json = text ? jsonText::parse(*text) : std::nullopt;
            return json ? LibrarySearchOptions::fromJson(*json) : std::nullopt;
        };
        QTRY_COMPARE(stored(), std::optional(changed));
    }

private:
    // Empty while no message shows. A message still on screen from an earlier step is returned as
    // well, so a test with two steps has to expect different texts.
    QString snackbarMessage() const {
        const kit::Snackbar* snackbar = kit::Snackbar::find(m_section);
        return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
    }
    // Looks for the text as a part of visible labels and of visible buttons, where the accessible
    // name counts too. Since a part is enough, searching for 鍋 would also find 古い鍋.
    bool showsText(const QString& text) const {
        for (const QWidget* widget : m_harness->window().findChildren<QWidget*>()) {
            if (!widget->isVisible()) continue;
            if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->text().contains(text))
                return true;
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                button && (button->text().contains(text) || button->accessibleName().contains(text)))
                return true;
        }
        return false;
    }
    // The card's face as the P key speaks it.
    QString spokenFace() {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) return QString();
        QTest::keyClick(focus, Qt::Key_P);
        const auto& spoken = m_harness->fake.textToSpeech->spoken;
        return spoken.isEmpty() ? QString() : spoken.last().text;
    }
    // Looks the dialog up again on each try, since it is created only after the file has been
    // read. Returns null when the time runs out, so callers check the result before using it.
    QDialog* waitForDialog() {
        QDialog* dialog = nullptr;
        const bool shown = testing::waitUntil([this, &dialog] {
            dialog = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s);
            return dialog && dialog->isVisible();
        });
        return shown ? dialog : nullptr;
    }

    // The path the scripted file chooser answers both questions with.
    void choose(const QString& path) {
        // Remembered so that a test can prepare, check or remove the same file the chooser hands
        // out.
        m_path = path;
        m_harness->fake.files->fileToSave = path;
        m_harness->fake.files->fileToOpen = path;
    }

    // One folder for the whole run, as the test object outlives the single tests. Files therefore
    // stay from one test to the next unless they are removed.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<ScreenHarness> m_harness;
    // Does not own the section; it is set anew by init together with the harness.
    BackupSection* m_section = nullptr;
};

QTEST_MAIN(TestBackupSection)
#include "tst_BackupSection.moc"
