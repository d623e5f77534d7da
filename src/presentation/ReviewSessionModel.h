#pragma once

#include "application/ReviewQueue.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class SharedPrefsUserDictionaryRepository;
class ReviewStatesNotifier;
class ReviewSettingsNotifier;

// One review session: today's due cards first (oldest due first), then new cards up to the daily limit; cards in
// a learning step come back when their step has passed, or up to 20 minutes early when nothing else is left.
// A rating is scheduled, kept in memory and stored at once; undo takes back the last rating, state and log.
class ReviewSessionModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewSessionModel)

public:
    enum class Phase { loading, failed, reviewing, finished };

    struct Shown {
        DictionaryEntry word;
        ReviewDirection direction;
        bool isNew;
        // "10分", "1日" … under もう一度, 難しい, 正解, 簡単.
        std::array<QString, 4> intervals;
    };

    ReviewSessionModel(SharedPrefsUserDictionaryRepository& words, ReviewStatesNotifier& states,
                       ReviewSettingsNotifier& settings, std::function<qint64()> nowMs, QObject* parent = nullptr);

    // Reads the words and the schedule and builds today's cards.
    QCoro::Task<> start();

    Phase phase() const { return m_phase; }
    const QString& failure() const { return m_failure; }
    std::optional<Shown> shown() const;
    bool flipped() const { return m_flipped; }
    // Cards left: due, new, and in a learning step later today.
    qsizetype dueLeft() const;
    qsizetype newLeft() const { return qsizetype(m_fresh.size()); }
    qsizetype laterToday() const;
    qsizetype reviewedCount() const { return qsizetype(m_undo.size()); }
    bool canUndo() const { return !m_undo.empty() && !m_busy; }
    bool busy() const { return m_busy; }

    void flip();
    // Ignored before the flip or while a rating is being stored.
    QCoro::Task<> rate(ReviewRating rating);
    QCoro::Task<> undo();

signals:
    void changed();
    // A rating or undo that could not be stored; the screen shows `message`.
    void problem(const QString& message);

private:
    struct Item {
        qsizetype wordIndex;
        ReviewDirection direction;
        std::optional<FsrsCard> card;
        qint64 due() const { return card ? card->due : 0; }
    };
    struct Undo {
        Item item;
        bool fromFresh;
        // The card put back in the queue by the rating, when it is due again today.
        std::optional<qint64> requeuedDue;
        // False when the word was gone, so nothing was stored to take back.
        bool stored;
    };

    FsrsScheduler scheduler() const;
    ReviewDay reviewDay() const;
    void pickNext();
    void insertScheduled(Item item);

    SharedPrefsUserDictionaryRepository& m_words;
    ReviewStatesNotifier& m_states;
    ReviewSettingsNotifier& m_settings;
    std::function<qint64()> m_now;

    Phase m_phase = Phase::loading;
    QString m_failure;
    DictionaryEntryList m_list;
    std::vector<Item> m_scheduled;  // by due time
    std::deque<Item> m_fresh;
    std::optional<Item> m_current;
    bool m_currentIsFresh = false;
    qint64 m_shownAt = 0;
    qint64 m_endOfDay = 0;
    bool m_flipped = false;
    bool m_busy = false;
    std::vector<Undo> m_undo;
};
