/*
 * Drives the search screen through its window to check when the welcome card is visible and where
 * its buttons lead. Each test calls open(), which seeds a key-value store and then builds the page
 * on the harness's container; the test clicks buttons by object name and looks at widgets, the
 * store or the navigator. Results that may arrive through the event loop are polled with the QTRY_
 * macros, while the tests that start with the card absent await refresh() first.
 */
#include "app/AppContainer.h"
#include "infrastructure/local/EntryListCodec.h"
#include "presentation/SearchPage.h"
#include "presentation/SyncPage.h"
#include "presentation/shared/RegisterWordDialog.h"
#include "presentation/shared/WelcomeCard.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString wordListKey = u"user_dictionary_v1"_s;
const QString dismissedKey = u"welcome_card_dismissed_v1"_s;

DictionaryEntry word(const QString& id) {
    return DictionaryEntry({.id = id, .lang1 = u"銀行"_s, .lang2 = u"银行"_s});
}

}  // namespace

class TestWelcomeCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { m_harness.reset(); }

    void anEmptyListShowsTheWaysInAndTheFirstWordHidesThem();
    void aListWithWordsNeverShowsIt();
    void closingItIsRememberedForLaterRuns();
    void theOtherTwoWaysOpenTheFileChooserAndTheSyncScreen();

private:
    // The store is filled before the page is constructed, so the page can find its words and the
    // flag from the start. A second call within a test makes a new harness, so state has to be
    // passed in again.
    SearchPage* open(const DictionaryEntryList& words = {}, bool dismissed = false) {
        m_harness = std::make_unique<ScreenHarness>();
        InMemoryKeyValueStore& prefs = *m_harness->fake.preferences;
        if (!words.isEmpty()) prefs.setValue(wordListKey, entryListCodec::encode(words));
        if (dismissed) prefs.setValue(dismissedKey, u"true"_s);
        m_page = new SearchPage(m_harness->container());
        m_harness->setHome(m_page);
        return m_page;
    }
    QWidget* card() const { return m_page->findChild<QWidget*>(u"welcomeCard"_s); }
    WelcomeCard* welcome() const { return m_page->findChild<WelcomeCard*>(); }
    // A failed QVERIFY2 returns from this helper only: the failure is recorded and the calling
    // test runs on.
    void click(const QString& name) {
        auto* button = m_page->window()->findChild<QAbstractButton*>(name);
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::unique_ptr<ScreenHarness> m_harness;
    QPointer<SearchPage> m_page;
};

void TestWelcomeCard::anEmptyListShowsTheWaysInAndTheFirstWordHidesThem() {
    open();
    QTRY_VERIFY(card()->isVisible());
    QVERIFY(m_harness->shoot(u"welcome-card"_s));
    click(u"welcomeRegister"_s);
    RegisterWordDialog* dialog = nullptr;
    // The lookup is repeated on each poll, and the && keeps isVisible() off a null pointer until
    // the dialog exists.
    QTRY_VERIFY((dialog = m_harness->window().findChild<RegisterWordDialog*>()) && dialog->isVisible());
    dialog->findChild<QLineEdit*>(u"registerLang1"_s)->setText(u"銀行"_s);
    dialog->findChild<QLineEdit*>(u"registerLang2"_s)->setText(u"银行"_s);
    click(u"registerSave"_s);
    QTRY_VERIFY(!card()->isVisible());
    // Only the user's closing is remembered; the list having words is reason enough.
    QVERIFY(!m_harness->fake.preferences->value(dismissedKey));
}

void TestWelcomeCard::aListWithWordsNeverShowsIt() {
    open({word(u"u1"_s)});
    // Without this wait, a card that is merely not shown yet would pass the check as well.
    testing::waitFor(welcome()->refresh());
    QVERIFY(!card()->isVisible());
}

void TestWelcomeCard::closingItIsRememberedForLaterRuns() {
    open();
    QTRY_VERIFY(card()->isVisible());
    click(u"welcomeClose"_s);
    QVERIFY(!card()->isVisible());
    QTRY_COMPARE(m_harness->fake.preferences->value(dismissedKey), std::optional<QString>(u"true"_s));

    // Plays the later run: the new store holds just the flag, with the value the click saved
    // above.
    open({}, true);
    testing::waitFor(welcome()->refresh());
    QVERIFY(!card()->isVisible());
}

void TestWelcomeCard::theOtherTwoWaysOpenTheFileChooserAndTheSyncScreen() {
    open();
    QTRY_VERIFY(card()->isVisible());
    click(u"welcomeImportFile"_s);
    QTRY_COMPARE(m_harness->fake.files->openCount, 1);
    QCOMPARE(m_harness->fake.files->lastTitle, u"ファイルから取り込む"_s);
    click(u"welcomeSync"_s);
    QTRY_VERIFY(qobject_cast<SyncPage*>(m_harness->navigator().top()));
}

QTEST_MAIN(TestWelcomeCard)
#include "tst_WelcomeCard.moc"
