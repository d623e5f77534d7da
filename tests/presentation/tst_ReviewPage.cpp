/*
 * Exercises the review page, the button that leads to it and the review settings section on a
 * harness with fake preferences and a fake clock. store() has to come first in a test, because it
 * makes the harness; open() then pushes the page over a blank home. Ratings arrive as key presses
 * or straight through the states holder, and are checked by decoding the stored text afresh. The
 * holder may write later than it changes, so tests flush it or poll before they trust the store.
 */
#include "app/BackupRestore.h"
#include "infrastructure/local/ReviewSettingsNotifier.h"
#include "infrastructure/local/ReviewStatesNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/ReviewPage.h"
#include "presentation/kit/BarChart.h"
#include "presentation/shared/ReviewSettingsSection.h"
#include "presentation/shared/ReviewTodayButton.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A day in milliseconds, the unit of a card's due and lastReview. The fake clock counts
// microseconds, so its time is divided by 1000 before the two are combined.
constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;

DictionaryEntry word(const QString& id, const QString& lang1, const QString& lang2) {
    return DictionaryEntry({.id = id, .lang1 = lang1, .lang2 = lang2, .sourceType = EntrySourceType::manual});
}

// The order matters: new cards are shown in list order, so a session on these words starts with
// w1, 鍋.
DictionaryEntryList threeWords() {
    return {word(u"w1"_s, u"鍋"_s, u"锅"_s), word(u"w2"_s, u"炊飯器"_s, u"电饭锅"_s),
            word(u"w3"_s, u"切符"_s, u"车票"_s)};
}

// Decodes what is in the store now instead of asking the holder, so a change that was not written
// does not count. Null when nothing has been stored yet.
std::optional<ReviewStates> storedStates(InMemoryKeyValueStore& prefs) {
    const std::optional<QString> text = prefs.value(u"review_states_v1"_s);
    if (!text) return std::nullopt;
    return ReviewStates::decode(text->toStdString());
}

}  // namespace

class TestReviewPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // The harness goes first and the events it leaves behind are handled next. The task of the
    // page's push is dropped last, so it outlives the navigator that would finish it.
    void cleanup() {
        m_harness.reset();
        QCoreApplication::processEvents();
        m_closed.reset();
    }

    void keysDriveTheSession_data() {
        // One character a key: s Space, 1–4 the digits, z Ctrl+Z.
        QTest::addColumn<int>("words");
        // Played one by one after the session has opened. "card" and "flipped" describe what is on
        // screen after the last key, "logged" the number of ratings left in the stored log.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("flipped");
        QTest::addColumn<int>("logged");
        QTest::newRow("space turns the card over") << 3 << u"s"_s << u"鍋"_s << true << 0;
        QTest::newRow("a digit before the flip rates nothing") << 3 << u"3"_s << u"鍋"_s << false << 0;
        QTest::newRow("a rating after the flip moves to the next card") << 3 << u"s3"_s << u"炊飯器"_s << false << 1;
        QTest::newRow("ctrl+z takes the rating back and shows the card again")
            << 3 << u"s3z"_s << u"鍋"_s << false << 0;
        // 鍋 is rated 3 and 炊飯器 4; the first undo brings back 炊飯器, the second 鍋, and both log
        // entries are gone.
        QTest::newRow("two undos take back two ratings") << 3 << u"s3s4zz"_s << u"鍋"_s << false << 0;
        // With two words, 鍋 is rated 1 and 炊飯器 3. The clock has not moved, so 鍋 is not due for
        // another minute, yet it is shown early because no other card is left. Both ratings stay
        // logged.
        QTest::newRow("a forgotten card comes back when nothing else is left")
            << 2 << u"s1s3"_s << u"鍋"_s << false << 2;
    }
    void keysDriveTheSession() {
        QFETCH(int, words);
        QFETCH(QString, keys);
        QFETCH(QString, card);
        QFETCH(bool, flipped);
        QFETCH(int, logged);
        store(threeWords().mid(0, words));
        QVERIFY(open());
        QTRY_COMPARE(shownView(), u"reviewSessionView"_s);
        for (const QChar k : keys) {
            // Any character other than s and z is taken as a digit and added to Qt::Key_0, so '3'
            // gives Qt::Key_3.
            if (k == u's')
                key(Qt::Key_Space);
            else if (k == u'z')
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
            else
                key(Qt::Key(Qt::Key_0 + k.digitValue()));
            // Each key waits for the store before the next, as a person would.
            QTRY_VERIFY(!m_page->findChild<QAbstractButton*>(u"rateGoodButton"_s)->isVisible() ||
                        m_page->findChild<QAbstractButton*>(u"rateGoodButton"_s)->isEnabled());
            // Forces the write out, so the log counted after the loop includes the last key's
            // rating or undo.
            testing::waitFor(m_harness->container().reviewStatesProvider.read().flush());
        }
        QCOMPARE(cardText(), card);
        QCOMPARE(find(u"reviewCard"_s)->property("flipped").toBool(), flipped);
        const std::optional<ReviewStates> stored = storedStates(*m_harness->fake.preferences);
        // No stored text counts as no ratings, as when the digit came before the flip. After an
        // undo the entry has to be gone from the log itself, not just from the screen.
        QCOMPARE(stored ? qsizetype(stored->log().size()) : 0, logged);
    }

    void theButtonsShowEachRatingsNextInterval() {
        store(threeWords());
        QVERIFY(open());
        QTRY_COMPARE(shownView(), u"reviewSessionView"_s);
        // The intervals are read once the card has been turned over. For a new card they run from
        // one minute for the worst rating to eight days for the best.
        key(Qt::Key_Space);
        QCOMPARE(label(u"rateAgainButtonInterval"_s), u"1分"_s);
        QCOMPARE(label(u"rateHardButtonInterval"_s), u"6分"_s);
        QCOMPARE(label(u"rateGoodButtonInterval"_s), u"10分"_s);
        QCOMPARE(label(u"rateEasyButtonInterval"_s), u"8日"_s);
        // The interval is part of the accessible name, so a screen reader speaks it together with
        // the rating.
        QCOMPARE(find<QAbstractButton>(u"rateGoodButton"_s)->accessibleName(), u"正解 10分"_s);
    }

    void aRatingIsStoredWithTheTimeTakenToAnswer() {
        store(threeWords());
        QVERIFY(open());
        QTRY_COMPARE(shownView(), u"reviewSessionView"_s);
        // Seven seconds in microseconds, spent before the flip; the log has to give them as 7000
        // milliseconds.
        m_harness->fake.clock->advance(7 * 1000 * 1000);
        key(Qt::Key_Space);
        key(Qt::Key_4);
        testing::waitFor(m_harness->container().reviewStatesProvider.read().flush());
        const std::optional<ReviewStates> stored = storedStates(*m_harness->fake.preferences);
        QVERIFY(stored);
        const std::optional<FsrsCard> card = stored->card(u"w1"_s, ReviewDirection::sourceFirst);
        QVERIFY(card);
        QCOMPARE(card->state, ReviewState::review);
        // The easy rating takes a new card straight to the review state, with the eight days shown
        // on its button. Equality to the millisecond needs an interval without random spread, and
        // the settings the harness starts with have fuzz off.
        QCOMPARE(card->due, m_harness->fake.clock->nowMicrosecondsSinceEpoch() / 1000 + 8 * dayMs);
        QCOMPARE(stored->log().at(0).answerMs, 7000);
        QCOMPARE(stored->log().at(0).rating, ReviewRating::easy);
        QCOMPARE(stored->log().at(0).stateBefore, ReviewState::newCard);
    }

    void withNothingDueTheStartScreenShowsTheDaysAhead() {
        store(threeWords());
        const qint64 now = m_harness->fake.clock->nowMicrosecondsSinceEpoch() / 1000;
        auto& states = m_harness->container().reviewStatesProvider.read();
        // Gives each of the three words a schedule, due in one, two and three days. That leaves
        // neither a due card nor a new one, which is what brings up the start screen.
        for (int i = 0; i < 3; ++i) {
            FsrsCard c;
            c.state = ReviewState::review;
            c.stability = 5;
            c.difficulty = 5;
            c.reps = 3;
            c.lastReview = now - dayMs;
            c.due = now + (i + 1) * dayMs;
            // rate() takes the finished card, so a schedule can be set up without answering
            // anything. The empty last argument still adds an entry to the log.
            testing::waitFor(states.rate(u"w%1"_s.arg(i + 1), ReviewDirection::sourceFirst, c, {}));
        }
        QVERIFY(open());
        QTRY_COMPARE(shownView(), u"reviewStartView"_s);
        QCOMPARE(label(u"reviewTodayTitle"_s), u"今日の復習は終わりました"_s);
        QVERIFY(!find(u"startReviewButton"_s)->isVisible());
        const std::vector<int> forecast = find<kit::BarChart>(u"reviewForecast"_s)->values();
        QCOMPARE(forecast.size(), size_t(30));
        // Summed over the first four of thirty days and not checked day by day, so the result does
        // not depend on the hour at which a day starts.
        QCOMPARE(forecast[0] + forecast[1] + forecast[2] + forecast[3], 3);
    }

    void aDeletedWordLosesItsScheduleAndIsNotShown() {
        store(threeWords());
        auto& states = m_harness->container().reviewStatesProvider.read();
        FsrsCard c;
        c.state = ReviewState::review;
        c.stability = 5;
        c.difficulty = 5;
        c.lastReview = 0;
        // Due at the epoch, so overdue at the clock's time: if the word's schedule survived its
        // deletion, this card would be waiting for review.
        c.due = 0;
        testing::waitFor(states.rate(u"w2"_s, ReviewDirection::sourceFirst, c, {}));
        testing::waitFor(m_harness->container().userRepositoryProvider.read().deleteById(u"w2"_s));
        QVERIFY(open());
        QTRY_COMPARE(shownView(), u"reviewSessionView"_s);
        // The due card of the deleted word is gone; the new words come in list order.
        QCOMPARE(cardText(), u"鍋"_s);
        testing::waitFor(states.flush());
        QVERIFY(!storedStates(*m_harness->fake.preferences)->card(u"w2"_s, ReviewDirection::sourceFirst));
    }

    void anUnreadableScheduleIsShownAndKept() {
        store(threeWords());
        // JSON cut off in the middle of an array, so it cannot be parsed.
        m_harness->fake.preferences->setValue(u"review_states_v1"_s, u"{\"cards\":[[\"w1\""_s);
        QVERIFY(open());
        QTRY_COMPARE(shownView(), u"reviewErrorView"_s);
        // The text has to be left exactly as it was. Writing back an empty schedule would destroy
        // what might still be recovered.
        QCOMPARE(m_harness->fake.preferences->value(u"review_states_v1"_s), std::optional(u"{\"cards\":[[\"w1\""_s));
    }

    void theSearchScreensButtonCountsToday() {
        store(threeWords());
        auto* button = new ReviewTodayButton(m_harness->container());
        m_harness->setHome(button);
        // Polled because the count appears once the words and schedules have been read: nothing
        // due, three new words.
        QTRY_COMPARE(button->findChild<QAbstractButton*>(u"reviewTodayButton"_s)->accessibleName(),
                     u"今日の復習 復習 0枚 新規 3枚"_s);
        QTest::mouseClick(button->findChild<QAbstractButton*>(u"reviewTodayButton"_s), Qt::LeftButton);
        QTRY_VERIFY(m_harness->window().findChild<ReviewPage*>());
    }

    // A restore writes the store behind the holders' backs; the count follows what the file held and keeps what it
    // lacked.
    void theSearchScreensButtonCountsWithTheRestoredSchedule() {
        store(threeWords());
        auto* button = new ReviewTodayButton(m_harness->container());
        m_harness->setHome(button);
        auto* shown = button->findChild<QAbstractButton*>(u"reviewTodayButton"_s);
        QTRY_COMPARE(shown->accessibleName(), u"今日の復習 復習 0枚 新規 3枚"_s);

        // Holds the settings key and nothing else. Its newPerDay of 1 has to bring the three new
        // words down to one.
        backup::Document settingsOnly;
        settingsOnly.values.insert(
            u"review_settings_v1"_s,
            uR"({"desiredRetention":0.9,"newPerDay":1,"dayStartHour":4,"fuzz":true,"cards":"sourceFirst"})"_s);
        testing::waitFor(backupRestore::restore(m_harness->container(), settingsOnly));
        QTRY_COMPARE(shown->accessibleName(), u"今日の復習 復習 0枚 新規 1枚"_s);

        const qint64 now = m_harness->fake.clock->nowMicrosecondsSinceEpoch() / 1000;
        ReviewStates states;
        FsrsCard due;
        due.state = ReviewState::review;
        due.stability = 5;
        due.difficulty = 5;
        due.lastReview = now - 6 * dayMs;
        due.due = now - dayMs;
        // A separate ReviewStates builds the text a backup would hold; the holder in the container
        // knows nothing of it until the restore.
        states.setCard(u"w1"_s, ReviewDirection::sourceFirst, due);
        backup::Document scheduleOnly;
        scheduleOnly.values.insert(u"review_states_v1"_s, QString::fromStdString(states.encode()));
        testing::waitFor(backupRestore::restore(m_harness->container(), scheduleOnly));
        // w1 was due yesterday and is now the one review. Two words are still new, but the limit
        // of 1 from the first restore shows one of them, which proves that the second document
        // left the settings alone.
        QTRY_COMPARE(shown->accessibleName(), u"今日の復習 復習 1枚 新規 1枚"_s);
    }

    void theSearchScreensButtonDropsTheSchedulesOfDeletedWords() {
        store(threeWords());
        auto& states = m_harness->container().reviewStatesProvider.read();
        FsrsCard c;
        c.state = ReviewState::review;
        c.stability = 5;
        c.difficulty = 5;
        c.lastReview = 0;
        c.due = 0;
        testing::waitFor(states.rate(u"w2"_s, ReviewDirection::sourceFirst, c, {}));
        testing::waitFor(states.flush());
        QVERIFY(storedStates(*m_harness->fake.preferences)->card(u"w2"_s, ReviewDirection::sourceFirst));
        testing::waitFor(m_harness->container().userRepositoryProvider.read().deleteById(u"w2"_s));
        // Showing the button is what sets off the clean-up: the word was deleted through the
        // repository, and the page is never opened here.
        m_harness->setHome(new ReviewTodayButton(m_harness->container()));
        QTRY_COMPARE(storedStates(*m_harness->fake.preferences)->cardCount(), 0);
        // The ratings stay in the log.
        QCOMPARE(storedStates(*m_harness->fake.preferences)->log().size(), size_t(1));
    }

    void settingsAreStoredAndRescheduleNothing() {
        store(threeWords());
        const qint64 now = m_harness->fake.clock->nowMicrosecondsSinceEpoch() / 1000;
        FsrsCard c;
        c.state = ReviewState::review;
        c.stability = 5;
        c.difficulty = 5;
        c.lastReview = now - dayMs;
        c.due = now + 4 * dayMs;
        auto& states = m_harness->container().reviewStatesProvider.read();
        testing::waitFor(states.rate(u"w1"_s, ReviewDirection::sourceFirst, c, {}));
        auto* section = new ReviewSettingsSection(m_harness->container());
        m_harness->setHome(section);
        auto* retention = section->findChild<QSpinBox*>(u"desiredRetentionSpin"_s);
        auto* perDay = section->findChild<QSpinBox*>(u"newPerDaySpin"_s);
        QCOMPARE(retention->value(), 90);
        QCOMPARE(perDay->value(), 20);
        // The spin box counts in percent; the stored value is the fraction 0.8.
        retention->setValue(80);
        perDay->setValue(5);
        auto* hour = section->findChild<QComboBox*>(u"dayStartHourSelect"_s);
        hour->setCurrentIndex(6);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand. Index 6 stands for six o'clock.
        emit hour->activated(6);
        QTRY_COMPARE(m_harness->container().reviewSettingsProvider.read().state().dayStartHour, 6);
        // The whole text is compared, so the order of the keys and the untouched values count too.
        QTRY_COMPARE(
            m_harness->fake.preferences->value(u"review_settings_v1"_s).value_or(QString()),
            QString(
                u"{\"desiredRetention\":0.8,\"newPerDay\":5,\"dayStartHour\":6,\"fuzz\":false,\"cards\":\"sourceFirst\"}"_s));
        // The card keeps the due time it was given.
        testing::waitFor(states.flush());
        // In FSRS a lower desired retention means longer intervals, so rescheduling after the
        // change from 90 to 80 percent would have moved this date.
        QCOMPARE(storedStates(*m_harness->fake.preferences)->card(u"w1"_s, ReviewDirection::sourceFirst)->due, c.due);
    }

private:
    // Makes the harness on the first call and goes through the container's repository, so holders
    // built on it see the words. Call it before anything that uses m_harness.
    void store(const DictionaryEntryList& entries) {
        if (!m_harness) m_harness = std::make_unique<ScreenHarness>();
        for (const DictionaryEntry& e : entries)
            testing::waitFor(m_harness->container().userRepositoryProvider.read().upsert(e));
    }
    // Needs the harness from store(). The window has to be active, because key() sends its presses
    // to the widget with the focus. False when activation takes too long.
    bool open() {
        m_harness->setHome(new QWidget);
        m_page = new ReviewPage(m_harness->container());
        m_closed.emplace(m_harness->navigator().push(m_page));
        m_harness->window().activateWindow();
        return QTest::qWaitForWindowActive(&m_harness->window());
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Null once the page has been destroyed. Callers that use the result directly rely on the
        // page still being there.
        return m_page ? m_page->findChild<T*>(name) : nullptr;
    }
    QString label(const QString& name) const { return find<QLabel>(name)->text(); }
    QString cardText() const { return find(u"reviewCard"_s)->accessibleName(); }
    // Falls back to the page when no widget has the focus, so that shortcuts handled there still
    // get the key.
    void key(Qt::Key k) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : m_page.data(), k);
    }
    // The object name of the current view in the page's stacked widget. Empty while there is no
    // page or no view, so it can be polled.
    QString shownView() const {
        if (!m_page) return QString();
        const QWidget* view = m_page->findChild<QStackedWidget*>()->currentWidget();
        return view ? view->objectName() : QString();
    }

    std::unique_ptr<ScreenHarness> m_harness;
    QPointer<ReviewPage> m_page;
    // The task returned by the push, kept while the page is up instead of being dropped at the end
    // of open().
    std::optional<QCoro::Task<QVariant>> m_closed;
};

QTEST_MAIN(TestReviewPage)
#include "tst_ReviewPage.moc"
