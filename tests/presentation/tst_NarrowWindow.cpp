/*
 * Opens each screen of the app in a small window, filled with long texts, and checks that it fits.
 * A data row names a screen and a window size; the test seeds the word list, sets the search page
 * as home, then pushes a page or brings up a dialog on top of it. Once pending layout is done it
 * saves a screenshot and measures the page, its title, its scroll areas and the dialog, if there
 * is one. The harness and the tasks of pushed pages live in members, so that cleanup can release
 * them in a fixed order after each row.
 */
#include "app/DictionaryApp.h"
#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "presentation/DictLinkSettingsPage.h"
#include "presentation/EntryDetailPage.h"
#include "presentation/FlashcardPage.h"
#include "presentation/LibraryPage.h"
#include "presentation/SearchHistoryPage.h"
#include "presentation/SearchPage.h"
#include "presentation/SettingsPage.h"
#include "presentation/shared/KeyboardShortcutsDialog.h"
#include "presentation/shared/RegisterWordDialog.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString wordListKey = u"user_dictionary_v1"_s;

// Dozens of words with long terms and memos of one to three lines, as a real list has.
DictionaryEntryList realisticWords() {
    DictionaryEntryList words;
    // The remainders mix the shapes: i % 3 sets the number of memo lines and i % 5 == 0 picks the
    // long terms. Word 10 has long terms and a two-line memo; word 2, which the detail rows open,
    // has short terms and a three-line memo.
    for (int i = 0; i < 40; ++i) {
        QString memo = u"台所で使う道具。よく似た語と混同しやすいので注意すること（%1）"_s.arg(i);
        if (i % 3 == 1) memo += u"\n二行目：例文「毎朝これでお湯を沸かす」"_s;
        if (i % 3 == 2) memo += u"\n二行目\n三行目：とても長いメモが続く場合の見え方を確かめる"_s;
        words.append(DictionaryEntry(
            {.id = u"manual-%1"_s.arg(i),
             .lang1 = i % 5 == 0 ? u"電気湯沸かしポット付き炊飯器%1"_s.arg(i) : u"湯沸かし器%1"_s.arg(i),
             .lang2 = i % 5 == 0 ? u"带电热水壶的多功能电饭煲%1"_s.arg(i) : u"热水器%1"_s.arg(i),
             .memo = memo,
             .categories = {u"家電"_s, u"台所"_s},
             .reviewScore = i % 6,
             .sourceType = EntrySourceType::manual}));
    }
    return words;
}

}  // namespace

// Every screen at the smallest window the app allows, and at that width with more height.
class TestNarrowWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each row, also after a failed one. The harness goes first, then one pass of
    // events handles what its teardown queued, and the tasks from push are dropped last, so they
    // outlive the harness they came from.
    void cleanup() {
        m_harness.reset();
        QCoreApplication::processEvents();
        m_closed.clear();
    }

    void everyScreenLaysOutInTheSmallestWindow_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        // Two sizes times fifteen screens give thirty rows, with names such as
        // "detail-edit-360x760".
        for (const QSize size : {DictionaryApp::minimumWindowSize, QSize(360, 760)}) {
            const QString suffix = u"-%1x%2"_s.arg(size.width()).arg(size.height());
            // The test branches on these names by prefix and suffix. "detail-delete" opens the
            // detail page because of its start and waits for a confirmation because of its end, so
            // a new name must fit both schemes.
            for (const QString& screen :
                 {u"search"_s, u"search-results"_s, u"detail"_s, u"detail-edit"_s, u"flashcards"_s,
                  u"flashcards-study"_s, u"library"_s, u"history"_s, u"settings"_s, u"links"_s, u"register"_s,
                  u"shortcuts"_s, u"detail-delete"_s, u"detail-discard"_s, u"history-clear"_s})
                QTest::newRow(qPrintable(screen + suffix)) << screen << size;
        }
    }
    void everyScreenLaysOutInTheSmallestWindow() {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        m_harness = std::make_unique<ScreenHarness>(size);
        // The words must be stored before the first page is created, so that the pages find them
        // when they load.
        m_harness->fake.preferences->setValue(wordListKey, entryListCodec::encode(realisticWords()));
        AppContainer& c = m_harness->container();
        auto* home = new SearchPage(c);
        m_harness->setHome(home);
        // The widget measured below. It stays the home page unless a branch pushes another one, so
        // for the register and shortcuts rows the page behind the dialog is measured as well.
        QWidget* page = home;
        QDialog* dialog = nullptr;

        if (screen == u"search-results"_s) {
            auto* field = home->findChild<QLineEdit*>(u"searchField"_s);
            field->setFocus();
            // Japanese text reaches a field as an input method commit, not as single key presses,
            // so the event is built by hand. Both kinds of source term contain the committed text,
            // so it occurs in all 40 words.
            QInputMethodEvent commit;
            commit.setCommitString(u"湯沸"_s);
            QCoreApplication::sendEvent(field, &commit);
            // Results may arrive after the event returns, so this polls until there are enough
            // rows to fill the list.
            QTRY_VERIFY(home->findChildren<QAbstractButton*>(u"resultRow"_s).size() >= 10);
        } else if (screen.startsWith(u"detail"_s)) {
            page = push(new EntryDetailPage(c, u"manual-2"_s));
            QTRY_VERIFY(page->findChild<QWidget*>(u"viewBody"_s));
            if (screen == u"detail-edit"_s) click(page, u"editButton"_s);
            if (screen == u"detail-delete"_s) click(page, u"deleteButton"_s);
            // The typed text makes the form differ from the stored word before going back, which
            // is what the discard confirmation is about.
            if (screen == u"detail-discard"_s) {
                click(page, u"editButton"_s);
                QTest::keyClicks(page->findChild<QLineEdit*>(u"lang1Field"_s), u"-2"_s);
                click(page, u"topBarBack"_s);
            }
        } else if (screen.startsWith(u"flashcards"_s)) {
            page = push(new FlashcardPage(c));
            QTRY_VERIFY(page->findChild<QAbstractButton*>(u"startButton"_s)->isVisible());
            if (screen == u"flashcards-study"_s) click(page, u"startButton"_s);
        } else if (screen == u"library"_s) {
            page = push(new LibraryPage(c));
            QTRY_VERIFY(page->findChild<QWidget*>(u"listView"_s)->isVisible());
        } else if (screen.startsWith(u"history"_s)) {
            // Recorded, and waited for, before the page is created, so the history has a long term
            // to lay out and something to clear.
            testing::waitFor(c.searchHistoryProvider.read().record(u"電気湯沸かしポット付き炊飯器"_s, 3, {}));
            page = push(new SearchHistoryPage(c));
            if (screen == u"history-clear"_s) {
                auto* clearAll = page->findChild<QAction*>(u"clearAllHistory"_s);
                QVERIFY(clearAll);
                // Triggered directly because it is an action; the click helper finds only buttons.
                clearAll->trigger();
            }
        } else if (screen == u"settings"_s) {
            page = push(new SettingsPage(c));
        } else if (screen == u"links"_s) {
            page = push(new DictLinkSettingsPage(c));
        } else if (screen == u"register"_s) {
            dialog = new RegisterWordDialog(c.createOrUpdateUserEntryUseCaseProvider.read(), *m_harness->fake.clock,
                                            u"電気湯沸かしポット付き炊飯器"_s,
                                            u"一行目のメモ\n二行目のメモ\n三行目のメモ"_s, home);
        } else if (screen == u"shortcuts"_s) {
            dialog = new KeyboardShortcutsDialog(home);
        }
        if (dialog) {
            // open() returns at once, unlike exec(), which would block the test until the dialog
            // closed.
            dialog->open();
            QTRY_VERIFY(dialog->isVisible());
        } else if (screen.endsWith(u"-delete"_s) || screen.endsWith(u"-discard"_s) || screen.endsWith(u"-clear"_s)) {
            // These confirmations are opened by the page itself, so they have to be searched for
            // in the window. The assignment inside the condition is repeated until a dialog is
            // found, and it also makes the dialog checks at the end apply to these rows.
            QTRY_VERIFY((dialog = m_harness->window().findChild<QDialog*>(u"confirmDialog"_s)));
            QTRY_VERIFY(dialog->isVisible());
        }
        // Delivers the layout requests still queued for any widget, so that the screenshot and the
        // measurements see final sizes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(m_harness->shoot(u"narrow-"_s + screen + u"-%1x%2"_s.arg(size.width()).arg(size.height())));

        // A page whose minimum is larger than the window could not be laid out whole, so both
        // dimensions must fit.
        const QSize needed = page->minimumSizeHint();
        QVERIFY2(needed.width() <= size.width() && needed.height() <= size.height(),
                 qPrintable(u"needs %1x%2"_s.arg(needed.width()).arg(needed.height())));
        if (auto* title = page->findChild<QLabel*>(u"topBarTitle"_s)) {
            QVERIFY(title->isVisible());
            // The title may be shortened, but room for its first two characters must remain. Pages
            // without a top bar title skip this check.
            QVERIFY(title->width() >= title->fontMetrics().horizontalAdvance(title->text().left(2)));
        }
        for (const QScrollArea* area : page->findChildren<QScrollArea*>()) {
            // The link chips are one row that scrolls sideways by design.
            if (area->objectName() == u"dictLinkChipScroll"_s) continue;
            // The areas scroll only vertically: content wider than the viewport would be cut off at the right.
            if (area->isVisible() && area->widget())
                QVERIFY2(area->widget()->width() <= area->viewport()->width(),
                         qPrintable(u"%1: %2 > %3"_s.arg(area->objectName())
                                        .arg(area->widget()->width())
                                        .arg(area->viewport()->width())));
        }
        if (dialog) {
            // In the window over its scrim, not a window of its own.
            QVERIFY(!dialog->isWindow());
            const QWidget* scrim = m_harness->window().findChild<QWidget*>(u"dialogScrim"_s);
            // The scrim has to cover the window exactly, from its top left corner to its full
            // size.
            QVERIFY(scrim && scrim->isVisible() && scrim->geometry() == m_harness->window().rect());
            const QRect box = dialog->geometry();
            // QRect::right() is the last pixel inside the box. At a width of 360 the box may span
            // 16 to 343, which is 328 pixels and leaves 16 free on each side. Vertically it may
            // reach the edges.
            QVERIFY(box.left() >= 16 && box.right() < size.width() - 16);
            QVERIFY(box.top() >= 0 && box.bottom() < size.height());
        }
    }

private:
    // Navigation returns a task for the page's result. It is kept until cleanup and not waited
    // for, since the page stays open during the test. Returning the page lets callers create and
    // push it in one expression.
    QWidget* push(QWidget* page) {
        m_closed.emplace_back(std::make_unique<QCoro::Task<QVariant>>(m_harness->navigator().push(page)));
        return page;
    }
    static void click(QWidget* page, const QString& name) {
        auto* button = page->findChild<QAbstractButton*>(name);
        // A hidden button counts as a failure too, as a user could not click it. The check leaves
        // only this helper, and the calling test continues with its next step.
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Created anew for each row with that row's window size, and empty between rows.
    std::unique_ptr<ScreenHarness> m_harness;
    std::vector<std::unique_ptr<QCoro::Task<QVariant>>> m_closed;
};

QTEST_MAIN(TestNarrowWindow)
#include "tst_NarrowWindow.moc"
