#include "app/BackupRestore.h"
#include "domain/JsonText.h"
#include "presentation/LibraryPage.h"
#include "presentation/SearchPage.h"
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
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString words = u"[{\"id\":\"user-1\",\"lang1\":\"鍋\",\"lang2\":\"锅\"}]"_s;

}  // namespace

class TestBackupSection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        m_harness = std::make_unique<ScreenHarness>();
        m_section = new BackupSection(m_harness->container());
        m_harness->setHome(m_section);
    }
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

        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, u"[]"_s);
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"restoreBackupButton"_s), Qt::LeftButton);
        QDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(u"confirmDialogMessage"_s)->text(),
                 u"2025/03/07 09:05 のバックアップ\n単語 1 件、検索履歴 0 件、AI 履歴 0 件、保存した URL 0 件\n\n"
                 "今の単語・履歴・設定はすべてこの内容に置き換わります。この操作は元に戻せません。"_s);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), u"バックアップから復元しました"_s);
        QCOMPARE(m_harness->fake.preferences->value(u"user_dictionary_v1"_s), std::optional(words));
    }

    void aFileThatIsNoBackupChangesNothingAndSaysWhy_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("a truncated file") << QByteArray("{\"format\":\"mivora-backup\",\"forma")
                                          << u"復元できません: ファイルが壊れているか、途中で切れています。"_s;
        QTest::newRow("the file of another app") << QByteArray("{\"app\":\"Other\",\"values\":{}}")
                                                 << u"復元できません: Mivora のバックアップファイルではありません。"_s;
    }
    void aFileThatIsNoBackupChangesNothingAndSaysWhy() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        m_harness->fake.preferences->setValue(u"user_dictionary_v1"_s, words);
        choose(m_dir.filePath(u"other.json"_s));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QTest::mouseClick(m_section->findChild<QAbstractButton*>(u"restoreBackupButton"_s), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), message);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_harness->fake.preferences->value(u"user_dictionary_v1"_s), std::optional(words));
        QCOMPARE(m_harness->fake.preferences->writeCount(u"user_dictionary_v1"_s), 0);
    }

    void aScreenShowsTheRestoredOptionsAndBuildsOnThem_data() {
        QTest::addColumn<bool>("library");
        QTest::newRow("the search screen") << false;
        QTest::newRow("the library screen") << true;
    }
    void aScreenShowsTheRestoredOptionsAndBuildsOnThem() {
        QFETCH(bool, library);
        cleanup();
        m_harness = std::make_unique<ScreenHarness>();
        QWidget* screen = library ? static_cast<QWidget*>(new LibraryPage(m_harness->container()))
                                  : static_cast<QWidget*>(new SearchPage(m_harness->container()));
        m_harness->setHome(screen);
        auto* panel = screen->findChild<LibrarySearchOptionsPanel*>();
        QVERIFY(panel);
        QTRY_COMPARE(panel->options(), LibrarySearchOptions::defaults);

        backup::Document document;
        document.createdAt = m_harness->fake.clock->now();
        const LibrarySearchOptions restored =
            LibrarySearchOptions::defaults.copyWith({.matchMode = LibraryMatchMode::exact, .searchMemo = false});
        for (const QString& key : backup::keys()) document.values.insert(key, std::nullopt);
        document.values.insert(u"library_search_options_v1"_s, jsonText::dump(restored.toJson()));
        testing::waitFor(backupRestore::restore(m_harness->container(), document));
        QTRY_COMPARE(panel->options(), restored);

        // The next change is stored on top of the restored options, not of the ones shown before.
        panel->findChild<QCheckBox*>(u"searchCategoryCheck"_s)->click();
        const LibrarySearchOptions changed = restored.copyWith({.searchCategory = false});
        const auto stored = [this] {
            const std::optional<QString> text = m_harness->fake.preferences->value(u"library_search_options_v1"_s);
            const std::optional<nlohmann::ordered_json> json = text ? jsonText::parse(*text) : std::nullopt;
            return json ? LibrarySearchOptions::fromJson(*json) : std::nullopt;
        };
        QTRY_COMPARE(stored(), std::optional(changed));
    }

private:
    QString snackbarMessage() const {
        const kit::Snackbar* snackbar = kit::Snackbar::find(m_section);
        return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
    }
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
        m_path = path;
        m_harness->fake.files->fileToSave = path;
        m_harness->fake.files->fileToOpen = path;
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<ScreenHarness> m_harness;
    BackupSection* m_section = nullptr;
};

QTEST_MAIN(TestBackupSection)
#include "tst_BackupSection.moc"
