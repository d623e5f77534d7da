#pragma once

#include "application/FsrsScheduler.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <QHash>

#include <limits>
#include <optional>
#include <string>
#include <vector>

// Which side of a word a review card asks from: its source term (Japanese) or its target term (Chinese).
enum class ReviewDirection : quint8 { sourceFirst = 0, targetFirst = 1 };

// One rating, as the review log keeps it. `word` indexes ReviewStates::logWords().
struct ReviewLogEntry {
    qint64 time = 0;  // ms since the epoch
    qint32 word = 0;
    qint32 elapsedDays = 0;
    qint32 answerMs = 0;  // from the card shown to the rating
    ReviewRating rating = ReviewRating::good;
    ReviewState stateBefore = ReviewState::newCard;
    ReviewDirection direction = ReviewDirection::sourceFirst;
};

// The scheduling state of every review card (one per word and direction) and the log of every rating. The cards
// live in one compact table (the ids' UTF-8 in one buffer, an open-addressing index), about 80 bytes a card, so a
// word list of 100,000 words keeps its schedule in a few megabytes.
class ReviewStates {
public:
    ReviewStates();

    std::optional<FsrsCard> card(const QString& wordId, ReviewDirection direction) const;
    void setCard(const QString& wordId, ReviewDirection direction, const FsrsCard& card);
    // True when there was one.
    bool removeCard(const QString& wordId, ReviewDirection direction);
    // Drops the cards of words not in `wordIds`; the log keeps their ratings. Returns how many were dropped.
    qsizetype keepOnlyWords(const QSet<QString>& wordIds);
    qsizetype cardCount() const { return qsizetype(m_slots.size()) - m_dead; }

    // Calls f(wordId as UTF-8, direction, card) for every card, in the order they were first set.
    template <typename F>
    void forEachCard(F f) const {
        for (const Slot& s : m_slots) {
            if (s.dead) continue;
            f(std::string_view(m_ids.data() + s.idOffset, s.idLength), ReviewDirection(s.direction), cardOf(s));
        }
    }

    void appendLog(const QString& wordId, ReviewLogEntry entry);
    // Takes back the last rating, for an undo.
    void removeLastLog();
    const std::vector<ReviewLogEntry>& log() const { return m_log; }
    const QStringList& logWords() const { return m_logWords; }

    // Bytes held for the cards (table, ids and index), without the log.
    size_t cardBytes() const;

    // The stored text:
    // {"cards":[[wordId, direction, due, stability, difficulty, state, learningStep, reps, lapses,
    //            lastReview or null], ...],
    //  "log":[[wordId, direction, time, rating, stateBefore, elapsedDays, answerMs], ...]}
    // Times are milliseconds since the epoch; direction 0 asks from the source term, 1 from the target term; states
    // 0 new, 1 learning, 2 review, 3 relearning; ratings 1–4.
    std::string encode() const;
    // None when the text is not a value encode() could have written.
    static std::optional<ReviewStates> decode(std::string_view text);

private:
    struct Slot {
        qint64 due;
        qint64 lastReview;  // noReview when none
        double stability;
        double difficulty;
        qint32 reps;
        qint32 lapses;
        quint32 idOffset;
        quint16 idLength;
        quint8 learningStep;
        quint8 state : 2;
        quint8 direction : 1;
        quint8 dead : 1;
    };
    static constexpr qint64 noReview = std::numeric_limits<qint64>::min();

    static FsrsCard cardOf(const Slot& s);
    static void fill(Slot& s, const FsrsCard& card);
    qint64 find(std::string_view id, ReviewDirection direction) const;  // slot index or -1
    void insertIndex(quint32 slot);
    void rebuild();

    std::vector<Slot> m_slots;
    std::string m_ids;
    std::vector<quint32> m_index;  // slot + 1; 0 empty
    qsizetype m_dead = 0;

    std::vector<ReviewLogEntry> m_log;
    QStringList m_logWords;
    QHash<QString, qint32> m_logWordIndex;
};

// What a stored value holds, for a backup's summary: none when it cannot be read.
struct ReviewStatesCount {
    qsizetype cards = 0;
    qsizetype reviews = 0;
};
std::optional<ReviewStatesCount> decodeReviewStates(const QString& stored);
