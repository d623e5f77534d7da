/*
 * Shows the page of saved spreadsheet URLs in a harness window and checks its rows, the add and
 * edit dialog, the deletion prompt and its layout at several sizes. open() seeds the fake
 * preferences before it makes the page, and the tests then act through real clicks and keys. An
 * outcome is typically checked at three levels: the rows on the page, the state of the notifier,
 * and the list read back from the preferences. Saving and rebuilding rows take turns of the event
 * loop, so these checks are often retried until they hold.
 */
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SavedUrlsStore.h"
#include "presentation/SavedUrlsPage.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The preference key under which the list is stored, used here to count the writes to it.
const QString key = u"saved_sync_urls_v1"_s;
const QString docsHost = u"docs.google.com"_s;
// This one carries a reference to a sheet tab after the #, while the other two end at /edit, so
// both forms occur in the tests.
const QString sheetA = u"https://docs.google.com/spreadsheets/d/1qA2wS3edR4rfV5tgB6yhN7ujM8ikL9olP0/edit#gid=0"_s;
const QString sheetB = u"https://docs.google.com/spreadsheets/d/1BxiMVs0XRA5nFMdKvBdBZjgmUUqptlbs74OgvE2upms/edit"_s;
const QString sheetC = u"https://docs.google.com/spreadsheets/d/1C/edit"_s;

// A time in March 2025, the month all records share. The result is dereferenced without a check,
// so the arguments must form a real date and time.
LocalDateTime at(int day, int hour, int minute) {
    return *LocalDateTime::fromFields(2025, 3, day, hour, minute);
}

// One record for each case of the date chips: both times set, exported but never imported, and
// neither. The first title is long on purpose for the narrow layouts. The ids ascend, and the list
// order is the order expected on the page.
SavedSyncUrlList threeRecords() {
    return {
        SavedSyncUrl(u"1741000000000001"_s, u"HSK 4級 単語リスト（2025年春学期・授業で配られた分をまとめたもの）"_s,
                     sheetA, at(1, 8, 0), at(7, 9, 5), at(6, 21, 30)),
        SavedSyncUrl(u"1741000000000002"_s, u"日本語能力試験 N2 語彙"_s, sheetB, at(2, 8, 0), std::nullopt,
                     at(3, 7, 1)),
        SavedSyncUrl(u"1741000000000003"_s, u"（タイトル未取得）"_s, sheetC, at(3, 8, 0)),
    };
}

}  // namespace

class TestSavedUrlsPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { m_harness.reset(); }

    void anEmptyListShowsTheEmptyStateAndTheAddButton();
    void rowsShowTitleUrlAndDateChipsInListOrder();
    void addingValidatesOnlyWhenConfirmed_data();
    void addingValidatesOnlyWhenConfirmed();
    void editingKeepsThePlaceIdAndLastTimes();
    void cancellingTheDialogChangesNothing();
    void theSameUrlAddedTwiceGivesTwoRows();
    void deletingAsksFirst_data();
    void deletingAsksFirst();
    void followsChangesMadeElsewhere();
    void shots_data();
    void shots();

private:
    void open(const SavedSyncUrlList& stored = {}, QSize windowSize = QSize(1100, 760));
    // Available after open(), which makes the harness. Tests use it both to read the list and to
    // change it behind the page's back.
    SavedUrlsNotifier& notifier() { return m_harness->container().savedUrlsProvider.read(); }
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }
    QList<QWidget*> rows() const;
    QStringList rowTitles() const;
    // Searches the whole window and not the page, and finds a hidden dialog as well. Null
    // therefore means that the dialog has been deleted or was never made, which is what the tests
    // wait for after closing one.
    QDialog* dialog(const QString& name = u"savedUrlDialog"_s) const {
        return m_harness->window().findChild<QDialog*>(name);
    }
    void click(QWidget* widget);
    QDialog* openEditor(QWidget* button);
    void fill(QDialog* editor, const QString& title, const QString& url);
    // Loads through a new store on the same preferences, so it reports what was written and not
    // what the notifier holds in memory.
    SavedSyncUrlList storedList() {
        SavedUrlsStore store(*m_harness->fake.preferences);
        return testing::waitFor(store.load());
    }

    std::unique_ptr<ScreenHarness> m_harness;
    QPointer<SavedUrlsPage> m_page;
};

void TestSavedUrlsPage::open(const SavedSyncUrlList& stored, QSize windowSize) {
    m_harness = std::make_unique<ScreenHarness>(windowSize);
    // The records must be stored before the page is made, as it shows what the preferences hold.
    // Seeding costs one write, so the write count starts at 1 with records and at 0 without.
    if (!stored.isEmpty()) {
        SavedUrlsStore store(*m_harness->fake.preferences);
        testing::waitFor(store.save(stored));
    }
    m_page = new SavedUrlsPage(m_harness->container(), docsHost);
    m_harness->setHome(m_page);
    QTRY_COMPARE(rows().size(), stored.size());
}

QList<QWidget*> TestSavedUrlsPage::rows() const {
    QList<QWidget*> found;
    if (!m_page) return found;
    // findChildren() also returns hidden rows; only those that show whenever the page does are
    // counted.
    for (QWidget* row : m_page->findChildren<QWidget*>(u"savedUrlRow"_s))
        if (row->isVisibleTo(m_page)) found.append(row);
    // Children come in the order they were added to their parent, which need not be the order on
    // screen, so the rows are sorted by their top edge in page coordinates.
    std::sort(found.begin(), found.end(), [this](QWidget* a, QWidget* b) {
        return a->mapTo(m_page, QPoint()).y() < b->mapTo(m_page, QPoint()).y();
    });
    return found;
}

QStringList TestSavedUrlsPage::rowTitles() const {
    QStringList titles;
    // The title field of the dialog has the same object name. Searching below the row, and for a
    // QLabel, picks the right widget.
    for (QWidget* row : rows()) titles.append(row->findChild<QLabel*>(u"savedUrlTitle"_s)->text());
    return titles;
}

void TestSavedUrlsPage::click(QWidget* widget) {
    QVERIFY(widget);
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QDialog* TestSavedUrlsPage::openEditor(QWidget* button) {
    click(button);
    QDialog* editor = nullptr;
    // QTRY_VERIFY returns without a value when it fails, which a function returning a pointer
    // cannot do, so it runs inside a lambda. After a timeout the failure is recorded and the last
    // search result, possibly null, is returned.
    [&] { QTRY_VERIFY((editor = dialog()) && editor->isVisible()); }();
    return editor;
}

void TestSavedUrlsPage::fill(QDialog* editor, const QString& title, const QString& url) {
    auto* titleEdit = editor->findChild<QLineEdit*>(u"savedUrlTitle"_s);
    auto* urlEdit = editor->findChild<QLineEdit*>(u"savedUrlUrl"_s);
    // Japanese text cannot be typed key by key; the fields take it as an input method would.
    titleEdit->clear();
    titleEdit->insert(title);
    urlEdit->clear();
    urlEdit->insert(url);
}

void TestSavedUrlsPage::anEmptyListShowsTheEmptyStateAndTheAddButton() {
    open();
    QTRY_VERIFY(find(u"savedUrlsEmpty"_s)->isVisible());
    QCOMPARE(find<QLabel>(u"savedUrlsEmptyTitle"_s)->text(), u"保存済みURLがありません"_s);
    QCOMPARE(find<QLabel>(u"savedUrlsEmptyHint"_s)->text(), u"右下の「追加」から登録してください"_s);
    auto* add = find<QAbstractButton>(u"savedUrlsAdd"_s);
    QVERIFY(add->isVisible());
    QCOMPARE(add->text(), u"追加"_s);
    // At the lower right, inside the window.
    const QRect placed(add->mapTo(m_page, QPoint()), add->size());
    QVERIFY(m_page->rect().contains(placed));
    // Allows a margin of less than 40 pixels. In a page 1100 wide, the right edge of the button
    // has to lie beyond 1060.
    QVERIFY(placed.right() > m_page->width() - 40 && placed.bottom() > m_page->height() - 40);
}

void TestSavedUrlsPage::rowsShowTitleUrlAndDateChipsInListOrder() {
    open(threeRecords());
    QCOMPARE(rowTitles(), (QStringList{u"HSK 4級 単語リスト（2025年春学期・授業で配られた分をまとめたもの）"_s,
                                       u"日本語能力試験 N2 語彙"_s, u"（タイトル未取得）"_s}));
    QVERIFY(!find(u"savedUrlsEmpty"_s)->isVisible());
    const QList<QWidget*> shown = rows();
    QCOMPARE(shown[1]->findChild<QLabel*>(u"savedUrlUrl"_s)->text(), sheetB);
    // Both chips name their inner label alike, so the chip is looked up first and the label within
    // it.
    const auto chipText = [&](int row, const QString& chip) {
        return shown[row]->findChild<QWidget*>(chip)->findChild<QLabel*>(u"dateChipText"_s);
    };
    // Shows that day, month, hour and minute are padded to two digits: at(7, 9, 5) reads
    // 2025/03/07 09:05.
    QCOMPARE(chipText(0, u"savedUrlImported"_s)->text(), u"最終インポート: 2025/03/07 09:05"_s);
    QCOMPARE(chipText(0, u"savedUrlExported"_s)->text(), u"最終エクスポート: 2025/03/06 21:30"_s);
    QCOMPARE(chipText(1, u"savedUrlImported"_s)->text(), u"最終インポート: —"_s);
    QCOMPARE(chipText(1, u"savedUrlExported"_s)->text(), u"最終エクスポート: 2025/03/03 07:01"_s);
    QCOMPARE(chipText(2, u"savedUrlExported"_s)->text(), u"最終エクスポート: —"_s);
    // A missing time is dimmed.
    const auto alpha = [](QLabel* label) { return label->palette().color(QPalette::WindowText).alphaF(); };
    // Only the opacity of the text tells the two states apart here, and the wide gap between the
    // limits leaves the exact value open.
    QVERIFY(alpha(chipText(1, u"savedUrlImported"_s)) < 0.5);
    QVERIFY(alpha(chipText(1, u"savedUrlExported"_s)) > 0.9);
    QCOMPARE(shown[0]->findChild<QWidget*>(u"savedUrlEdit"_s)->toolTip(), u"編集"_s);
    QCOMPARE(shown[0]->findChild<QWidget*>(u"savedUrlDelete"_s)->toolTip(), u"削除"_s);
}

void TestSavedUrlsPage::addingValidatesOnlyWhenConfirmed_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("titleError");
    QTest::addColumn<QString>("urlError");
    QTest::addColumn<QString>("storedTitle");
    // Left empty in the rows that expect a refusal; the test takes that as the sign that nothing
    // may be stored.
    QTest::addColumn<QString>("storedUrl");

    const QString format = u"Google スプレッドシートの URL 形式で入力してください"_s;
    QTest::newRow("a URL with surrounding spaces is stored trimmed")
        << u"  単語帳 "_s << u"  "_s + sheetB + u"  "_s << QString() << QString() << u"単語帳"_s << sheetB;
    QTest::newRow("a URL with a sheet tab reference is accepted")
        << u"表"_s << sheetA << QString() << QString() << u"表"_s << sheetA;
    QTest::newRow("empty fields show both messages")
        << u""_s << u""_s << u"タイトルを入力してください"_s << u"URLを入力してください"_s << QString() << QString();
    QTest::newRow("a blank title is refused")
        << u"   "_s << sheetA << u"タイトルを入力してください"_s << QString() << QString() << QString();
    // The path is right and the host wrong, and in the next row it is the other way round, so both
    // parts have to be checked to refuse the two.
    QTest::newRow("another host is refused")
        << u"表"_s << u"https://example.com/spreadsheets/d/1A"_s << QString() << format << QString() << QString();
    QTest::newRow("a document of the docs host is refused")
        << u"表"_s << u"https://docs.google.com/document/d/1A/edit"_s << QString() << format << QString() << QString();
}

// Starts from one stored record, so it also shows that a new record goes to the end and that a
// refused one leaves the existing record alone.
void TestSavedUrlsPage::addingValidatesOnlyWhenConfirmed() {
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(QString, titleError);
    QFETCH(QString, urlError);
    QFETCH(QString, storedTitle);
    QFETCH(QString, storedUrl);
    const SavedSyncUrlList before{threeRecords().first()};
    open(before);
    QDialog* editor = openEditor(find(u"savedUrlsAdd"_s));
    QCOMPARE(editor->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"URLを追加"_s);
    auto* confirm = editor->findChild<QAbstractButton*>(u"savedUrlConfirm"_s);
    QCOMPARE(confirm->text(), u"追加"_s);
    QCOMPARE(editor->focusWidget(), editor->findChild<QLineEdit*>(u"savedUrlTitle"_s));
    QVERIFY(editor->findChild<QLineEdit*>(u"savedUrlUrl"_s)->placeholderText().endsWith(u"/spreadsheets/d/…"_s));
    fill(editor, title, url);
    // Nothing is checked while typing.
    QVERIFY(!editor->findChild<QLabel*>(u"savedUrlTitleError"_s)->isVisible());
    QVERIFY(!editor->findChild<QLabel*>(u"savedUrlUrlError"_s)->isVisible());
    click(confirm);

    // A hidden label counts as no message, whatever text it still holds, so an expected empty
    // string means that nothing is shown.
    const auto message = [&](const QString& name) {
        auto* label = editor->findChild<QLabel*>(name);
        return label->isVisible() ? label->text() : QString();
    };
    if (storedUrl.isEmpty()) {
        QVERIFY(dialog() && dialog()->isVisible());
        QCOMPARE(message(u"savedUrlTitleError"_s), titleError);
        QCOMPARE(message(u"savedUrlUrlError"_s), urlError);
        QCOMPARE(notifier().state(), before);
        // The one write is the seeding done by open(); a refused confirmation must not add
        // another.
        QCOMPARE(m_harness->fake.preferences->writeCount(key), 1);
        return;
    }
    QTRY_VERIFY(!dialog());
    QTRY_COMPARE(rows().size(), 2);
    // The id is the clock's time in microseconds, and the same time is the creation date. Both can
    // be computed after the fact because the test does not advance the clock. The import and
    // export times stay unset.
    const SavedSyncUrl added(QString::number(m_harness->fake.clock->nowMicrosecondsSinceEpoch()), storedTitle,
                             storedUrl, m_harness->fake.clock->now());
    QCOMPARE(notifier().state(), (SavedSyncUrlList{before.first(), added}));
    QTRY_COMPARE(storedList(), notifier().state());
}

void TestSavedUrlsPage::editingKeepsThePlaceIdAndLastTimes() {
    const SavedSyncUrlList before = threeRecords();
    open(before);
    QDialog* editor = openEditor(rows()[0]->findChild<QWidget*>(u"savedUrlEdit"_s));
    QCOMPARE(editor->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"URLを編集"_s);
    QCOMPARE(editor->findChild<QAbstractButton*>(u"savedUrlConfirm"_s)->text(), u"保存"_s);
    QCOMPARE(editor->findChild<QLineEdit*>(u"savedUrlTitle"_s)->text(), before[0].title());
    QCOMPARE(editor->findChild<QLineEdit*>(u"savedUrlUrl"_s)->text(), sheetA);
    // The leading space has to go and the query after the address has to stay, as the expected
    // record shows.
    fill(editor, u"HSK 5級"_s, u" "_s + sheetC + u"?usp=sharing"_s);
    // Enter in a field confirms like the button.
    QTest::keyClick(editor->findChild<QLineEdit*>(u"savedUrlUrl"_s), Qt::Key_Return);
    QTRY_VERIFY(!dialog());

    SavedSyncUrlList expected = before;
    // Only the title and the URL differ from the record before; the id, the creation time and both
    // last times are taken over, and the record keeps index 0.
    expected[0] = SavedSyncUrl(before[0].id(), u"HSK 5級"_s, sheetC + u"?usp=sharing"_s, before[0].createdAt(),
                               before[0].lastImportedAt(), before[0].lastExportedAt());
    QTRY_COMPARE(notifier().state(), expected);
    // value(0) gives an empty string while no row is visible, so the retry can go on where an
    // index would be out of range.
    QTRY_COMPARE(rowTitles().value(0), u"HSK 5級"_s);
    QTRY_COMPARE(storedList(), expected);
}

void TestSavedUrlsPage::cancellingTheDialogChangesNothing() {
    open(threeRecords());
    // Taken after open(), so the write that seeded the list is already included.
    const int writes = m_harness->fake.preferences->writeCount(key);
    QDialog* editor = openEditor(rows()[1]->findChild<QWidget*>(u"savedUrlEdit"_s));
    // An empty title and "x" would be refused on confirming, but cancelling has to close the
    // dialog without any check.
    fill(editor, u""_s, u"x"_s);
    click(editor->findChild<QWidget*>(u"savedUrlCancel"_s));
    QTRY_VERIFY(!dialog());
    editor = openEditor(find(u"savedUrlsAdd"_s));
    // This time the contents are valid, so only the Escape key keeps the record from being added.
    fill(editor, u"新しい表"_s, sheetC);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!dialog());
    QCOMPARE(notifier().state(), threeRecords());
    QCOMPARE(m_harness->fake.preferences->writeCount(key), writes);
}

void TestSavedUrlsPage::theSameUrlAddedTwiceGivesTwoRows() {
    open();
    for (const QString& title : {u"一回目"_s, u"二回目"_s}) {
        QDialog* editor = openEditor(find(u"savedUrlsAdd"_s));
        fill(editor, title, sheetB);
        click(editor->findChild<QWidget*>(u"savedUrlConfirm"_s));
        QTRY_VERIFY(!dialog());
        // Ids come from the clock, so without this step both records would get the same one.
        m_harness->fake.clock->advance(1);
    }
    QTRY_COMPARE(rowTitles(), (QStringList{u"一回目"_s, u"二回目"_s}));
    QCOMPARE(notifier().state()[0].url(), notifier().state()[1].url());
    QVERIFY(notifier().state()[0].id() != notifier().state()[1].id());
    QTRY_COMPARE(storedList().size(), 2);
}

void TestSavedUrlsPage::deletingAsksFirst_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirming removes the record") << true;
    QTest::newRow("cancelling keeps it") << false;
}

void TestSavedUrlsPage::deletingAsksFirst() {
    QFETCH(bool, confirm);
    const SavedSyncUrlList before = threeRecords();
    open(before);
    click(rows()[1]->findChild<QWidget*>(u"savedUrlDelete"_s));
    // Kept outside the macro because the widgets of the prompt are read from it after the wait has
    // ended.
    QDialog* asked = nullptr;
    QTRY_VERIFY((asked = dialog(u"confirmDialog"_s)) && asked->isVisible());
    QCOMPARE(asked->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"削除の確認"_s);
    QCOMPARE(asked->findChild<QLabel*>(u"confirmDialogMessage"_s)->text(),
             u"「日本語能力試験 N2 語彙」を削除しますか？"_s);
    QCOMPARE(asked->findChild<QAbstractButton*>(u"confirmDialogConfirm"_s)->text(), u"削除"_s);
    QCOMPARE(asked->findChild<QAbstractButton*>(u"confirmDialogCancel"_s)->text(), u"キャンセル"_s);
    // Both rows share the whole test and part only here, where the row decides which button is
    // pressed.
    click(asked->findChild<QWidget*>(confirm ? u"confirmDialogConfirm"_s : u"confirmDialogCancel"_s));
    QTRY_VERIFY(!dialog(u"confirmDialog"_s));

    // After confirming, the first and third record remain in their order. After cancelling, the
    // list must equal the one stored at the start.
    const SavedSyncUrlList left = confirm ? SavedSyncUrlList{before[0], before[2]} : before;
    QTRY_COMPARE(rows().size(), left.size());
    QCOMPARE(notifier().state(), left);
    QTRY_COMPARE(storedList(), left);
}

// Changes the list through the notifier, without touching the page, and expects the page to catch
// up by itself.
void TestSavedUrlsPage::followsChangesMadeElsewhere() {
    open(threeRecords());
    // The import time is taken from the clock, so setting it to 8 March, 23:59 fixes the text
    // expected below.
    m_harness->fake.clock->set(at(8, 23, 59).toMicrosecondsSinceEpoch());
    // The task is kept and awaited further down, after the page has been seen to show the new
    // time.
    auto importing = notifier().updateLastImportedAt(sheetB);
    // Rows are built anew on a change and show on the next turn of the event loop.
    const auto importedText = [this] {
        const QList<QWidget*> shown = rows();
        // While the rows are being replaced there may be fewer than two; the empty text then makes
        // the surrounding check try again.
        if (shown.size() < 2) return QString();
        return shown[1]->findChild<QWidget*>(u"savedUrlImported"_s)->findChild<QLabel*>(u"dateChipText"_s)->text();
    };
    QTRY_COMPARE(importedText(), u"最終インポート: 2025/03/08 23:59"_s);
    testing::waitFor(std::move(importing));
    testing::waitFor(notifier().remove(threeRecords()[0].id()));
    QTRY_COMPARE(rows().size(), 2);
}

void TestSavedUrlsPage::shots_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("the default window") << QSize(1100, 760);
    QTest::newRow("a small window") << QSize(800, 600);
    QTest::newRow("a narrow window") << QSize(360, 640);
}

// Goes from the empty page through the filled list to the dialog with errors, in one window per
// size, and checks before the pictures that nothing sticks out sideways.
void TestSavedUrlsPage::shots() {
    QFETCH(QSize, windowSize);
    const QString size = u"%1x%2"_s.arg(windowSize.width()).arg(windowSize.height());
    open({}, windowSize);
    QTRY_VERIFY(find(u"savedUrlsEmpty"_s)->isVisible());
    QVERIFY(m_harness->shoot(u"saved-urls-empty-"_s + size));

    SavedSyncUrlList many = threeRecords();
    // Adds the records through the notifier, as the page is already open and has been pictured
    // empty.
    for (const SavedSyncUrl& record : std::as_const(many)) testing::waitFor(notifier().add(record));
    QTRY_COMPARE(rows().size(), 3);
    auto* list = find<QScrollArea>(u"savedUrlsList"_s);
    // The contents may not be wider than the visible part, otherwise the list would have to scroll
    // sideways.
    QTRY_VERIFY(list->widget()->width() <= list->viewport()->width());
    for (QWidget* row : rows()) {
        auto* remove = row->findChild<QWidget*>(u"savedUrlDelete"_s);
        // Maps the right edge of the delete button into the viewport, so that a long title cannot
        // push the button out of sight.
        QVERIFY(remove->mapTo(list->viewport(), QPoint(remove->width(), 0)).x() <= list->viewport()->width());
    }
    QVERIFY(m_harness->shoot(u"saved-urls-list-"_s + size));

    QDialog* editor = openEditor(rows()[2]->findChild<QWidget*>(u"savedUrlEdit"_s));
    fill(editor, u""_s, u"https://docs.google.com/document/d/1A/edit"_s);
    click(editor->findChild<QWidget*>(u"savedUrlConfirm"_s));
    QTRY_VERIFY(editor->findChild<QLabel*>(u"savedUrlUrlError"_s)->isVisible());
    // The dialog must fit the width of the window, except in windows narrower than 480 pixels; of
    // the three sizes that exempts the one of 360.
    QVERIFY(editor->geometry().width() <= m_harness->window().width() || windowSize.width() < 480);
    QVERIFY(shots::saveWithFloating(m_harness->window(), *editor, u"saved-urls-edit-errors-"_s + size, true));
    // The refused entry left the dialog open, so it is closed here, and its removal awaited,
    // before the harness goes.
    editor->reject();
    QTRY_VERIFY(!dialog());
}

QTEST_MAIN(TestSavedUrlsPage)
#include "tst_SavedUrlsPage.moc"
