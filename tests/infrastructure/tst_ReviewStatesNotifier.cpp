/*
 * Checks how a review schedule is kept in memory and written back to preferences, above all that a
 * stored value which cannot be read is left as it is. The notifier reads the stored value on
 * demand, joins ratings to it and writes later, so tests call flush before they look at the store.
 * They then read the raw value themselves and decode it, which shows what was written rather than
 * what the notifier holds. The store behind the notifier can be told to fail its reads.
 */
#include "domain/AppException.h"
#include "infrastructure/local/ReviewStatesNotifier.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Must be the key the notifier uses, since the tests both plant values under it and read results
// from it.
const QString key = u"review_states_v1"_s;

// Preferences whose reads fail while asked to, as an unreadable preferences file would.
class FlakyStore final : public KeyValueStore {
public:
    // Public so that a test can plant a value and count writes without going through the failing
    // reads.
    InMemoryKeyValueStore backing;
    bool failReads = true;

    QCoro::Task<std::optional<QString>> read(QString readKey) override {
        std::optional<QString> value = co_await backing.read(readKey);
        // Thrown even though the backing store has a value, so the caller has to tell a failed
        // read from an absent value.
        if (failReads) throw StorageException(u"読み込みに失敗しました"_s);
        co_return value;
    }
    // Writes still get through while reads fail, so a write the notifier ought not to make shows
    // up in the backing store's count.
    QCoro::Task<> write(QString writeKey, QString value) override {
        return backing.write(std::move(writeKey), std::move(value));
    }
    QCoro::Task<> remove(QString removeKey) override { return backing.remove(std::move(removeKey)); }
};

// Tests tell the cards apart by due alone. A small due gives a negative lastReview, such as
// -599000 for learning(1000).
FsrsCard learning(qint64 due) {
    FsrsCard c;
    c.due = due;
    c.stability = 2.3065;
    c.difficulty = 2.11810397;
    c.state = ReviewState::learning;
    c.learningStep = 1;
    c.reps = 1;
    c.lastReview = due - 600000;
    return c;
}

// Goes past the notifier to the store; nullopt when nothing is stored under the key.
std::optional<ReviewStates> stored(const InMemoryKeyValueStore& prefs) {
    const std::optional<QString> text = prefs.value(key);
    if (!text) return std::nullopt;
    return ReviewStates::decode(text->toStdString());
}

}  // namespace

class TestReviewStatesNotifier : public QObject {
    Q_OBJECT

private slots:
    void ratingsMadeBeforeTheReadJoinTheStoredOnes() {
        InMemoryKeyValueStore prefs;
        ReviewStates before;
        before.setCard(u"old"_s, ReviewDirection::sourceFirst, learning(1000));
        before.appendLog(u"old"_s, {});
        prefs.setValue(key, QString::fromStdString(before.encode()));
        ReviewStatesNotifier notifier(prefs);
        // Issued at once, while the stored value is still being read.
        auto first = notifier.rate(u"new"_s, ReviewDirection::targetFirst, learning(2000), {});
        auto second = notifier.rate(u"new"_s, ReviewDirection::targetFirst, learning(3000), {});
        testing::waitFor(std::move(first));
        testing::waitFor(std::move(second));
        testing::waitFor(notifier.flush());
        const std::optional<ReviewStates> after = stored(prefs);
        QVERIFY(after);
        // Two cards, not three: both new ratings concern the same word and direction.
        QCOMPARE(after->cardCount(), 2);
        // The second of the two ratings has to win, as the calls were made in that order.
        QCOMPARE(after->card(u"new"_s, ReviewDirection::targetFirst)->due, 3000);
        // One log entry was stored before and each rating adds one, even when it replaces a card.
        QCOMPARE(after->log().size(), size_t(3));
    }

    void undoPutsBackTheCardAndTheLog() {
        InMemoryKeyValueStore prefs;
        ReviewStatesNotifier notifier(prefs);
        testing::waitFor(notifier.rate(u"w"_s, ReviewDirection::sourceFirst, learning(1000), {}));
        testing::waitFor(notifier.rate(u"w"_s, ReviewDirection::sourceFirst, learning(5000), {}));
        // The caller passes the card as it was before the rating being undone, so the undos run
        // backwards: first to the card due at 1000, then to no card at all.
        testing::waitFor(notifier.undoRating(u"w"_s, ReviewDirection::sourceFirst, learning(1000)));
        testing::waitFor(notifier.undoRating(u"w"_s, ReviewDirection::sourceFirst, std::nullopt));
        testing::waitFor(notifier.flush());
        const std::optional<ReviewStates> after = stored(prefs);
        QVERIFY(after);
        QCOMPARE(after->cardCount(), 0);
        // Each undo also takes back one log entry, so two ratings and two undos leave none.
        QVERIFY(after->log().empty());
    }

    void anUnreadableValueIsNeverWrittenOver_data() {
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QString>("text");
        // The text itself is valid here, so only the failing read can be what stops the notifier.
        QTest::newRow("a store that cannot be read") << true << u"{\"cards\":[],\"logWords\":[],\"log\":[]}"_s;
        // The reverse case: the read succeeds but the JSON breaks off.
        QTest::newRow("a value that does not decode") << false << u"{\"cards\":[[\"w\",0,1"_s;
    }
    void anUnreadableValueIsNeverWrittenOver() {
        QFETCH(bool, readFails);
        QFETCH(QString, text);
        FlakyStore prefs;
        prefs.failReads = readFails;
        prefs.backing.setValue(key, text);
        ReviewStatesNotifier notifier(prefs);
        QVERIFY_THROWS_EXCEPTION(
            StorageException, testing::waitFor(notifier.rate(u"w"_s, ReviewDirection::sourceFirst, learning(1), {})));
        // Keeping no words would drop every card, so going ahead without a loaded schedule would
        // wipe the stored one.
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(notifier.keepOnlyWords({})));
        QCOMPARE(prefs.backing.value(key), std::optional<QString>(text));
        // The comparison above would miss a write of the same text; the count does not. Values
        // planted with setValue are not counted.
        QCOMPARE(prefs.backing.writeCount(key), 0);
        QVERIFY(!notifier.isLoaded());
    }

    // As after a restore that put an unreadable value in place: the schedule in memory must not be written over it.
    void aValueThatTurnsUnreadableOnReloadIsKept() {
        InMemoryKeyValueStore prefs;
        ReviewStatesNotifier notifier(prefs);
        // The notifier has loaded and holds a card before the value breaks, unlike in the test
        // above, where the first read already fails.
        testing::waitFor(notifier.rate(u"w"_s, ReviewDirection::sourceFirst, learning(1), {}));
        const QString broken = u"{\"cards\":"_s;
        prefs.setValue(key, broken);
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(notifier.reload()));
        // The failed reload has to block later ratings too; writing from the schedule loaded
        // earlier would replace the broken value.
        QVERIFY_THROWS_EXCEPTION(
            StorageException, testing::waitFor(notifier.rate(u"w"_s, ReviewDirection::sourceFirst, learning(2), {})));
        QCOMPARE(prefs.value(key), std::optional<QString>(broken));
    }

    void deletedWordsLoseTheirCards() {
        InMemoryKeyValueStore prefs;
        ReviewStatesNotifier notifier(prefs);
        testing::waitFor(notifier.rate(u"kept"_s, ReviewDirection::sourceFirst, learning(1), {}));
        testing::waitFor(notifier.rate(u"gone"_s, ReviewDirection::sourceFirst, learning(2), {}));
        testing::waitFor(notifier.flush());
        // Taken after a flush, so the writes of the two ratings are already counted and a later
        // rise comes from the drop.
        const int writes = prefs.writeCount(key);
        testing::waitFor(notifier.keepOnlyWords({u"kept"_s}));
        testing::waitFor(notifier.flush());
        QCOMPARE(stored(prefs)->cardCount(), 1);
        QVERIFY(!stored(prefs)->card(u"gone"_s, ReviewDirection::sourceFirst));
        // Nothing left to drop: nothing is written.
        const int afterDrop = prefs.writeCount(key);
        QVERIFY(afterDrop > writes);
        testing::waitFor(notifier.keepOnlyWords({u"kept"_s}));
        QCOMPARE(prefs.writeCount(key), afterDrop);
    }
};

QTEST_GUILESS_MAIN(TestReviewStatesNotifier)
#include "tst_ReviewStatesNotifier.moc"
