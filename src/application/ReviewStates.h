#pragma once

#include "application/FsrsScheduler.h"
#include "application/SharedChunks.h"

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
    // The same with the id as UTF-8.
    std::optional<FsrsCard> card(std::string_view wordIdUtf8, ReviewDirection direction) const;
    // Where the cards of many words are (-1 where a word has none), for cardAt(); several times faster than one
    // by one, as the look-ups of later words are fetched from memory while earlier ones are compared. Positions
    // hold until the next change.
    std::vector<qint32> positions(const std::vector<std::string_view>& wordIdsUtf8, ReviewDirection direction) const;
    FsrsCard cardAt(qint32 position) const { return cardOf(m_slots[size_t(position)]); }
    void setCard(const QString& wordId, ReviewDirection direction, const FsrsCard& card);
    // True when there was one.
    bool removeCard(const QString& wordId, ReviewDirection direction);
    // Drops the cards of words not in `wordIds`; the log keeps their ratings. Returns how many were dropped.
    qsizetype keepOnlyWords(const QSet<QString>& wordIds);
    qsizetype cardCount() const { return qsizetype(m_slots.size()) - m_dead; }

    // Calls f(wordId as UTF-8, direction, card) for every card, in the order they were first set.
    template <typename F>
    void forEachCard(F f) const {
        const char* ids = m_ids->data();
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const Slot& s = m_slots[i];
            if (s.dead) continue;
            f(std::string_view(ids + s.idOffset, s.idLength), ReviewDirection(s.direction), cardOf(s));
        }
    }

    void appendLog(const QString& wordId, ReviewLogEntry entry);
    // Takes back the last rating, for an undo.
    void removeLastLog();
    using Log = SharedChunks<ReviewLogEntry, 4096>;
    // In the order of the ratings, which is time order.
    const Log& log() const { return m_log; }
    const QStringList& logWords() const { return m_logWords; }

    // Bytes held for the cards (table, ids and index), without the log.
    size_t cardBytes() const;

    // The stored text:
    // {"cards":[[wordId, direction, due, stability, difficulty, state, learningStep, reps, lapses,
    //            lastReview or null], ...],
    //  "logWords":[wordId, ...],
    //  "log":[[word, direction, time, rating, stateBefore, elapsedDays, answerMs], ...]}
    // Times are milliseconds since the epoch; direction 0 asks from the source term, 1 from the target term; states
    // 0 new, 1 learning, 2 review, 3 relearning; ratings 1–4. A log entry names its word by its place in "logWords",
    // which holds each word once, also after the word was deleted.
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
    qint64 find(std::string_view id, ReviewDirection direction, size_t hash) const;
    void insertIndex(quint32 slot);
    void rebuild();
    std::string& ownIds();
    std::vector<quint32>& ownIndex();

    // Shared with copies until changed, so that a copy for the encoding worker takes microseconds.
    SharedChunks<Slot, 1024> m_slots;
    std::shared_ptr<std::string> m_ids = std::make_shared<std::string>();
    std::shared_ptr<std::vector<quint32>> m_index = std::make_shared<std::vector<quint32>>();  // slot + 1; 0 empty
    qsizetype m_dead = 0;

    Log m_log;
    QStringList m_logWords;
    QHash<QString, qint32> m_logWordIndex;
};

// `text` as UTF-8 into `out`, reusing its memory; unpaired surrogates become U+FFFD, as QString::toUtf8 makes them.
void appendUtf8(std::string& out, QStringView text);

// What a stored value holds, for a backup's summary: none when it cannot be read.
struct ReviewStatesCount {
    qsizetype cards = 0;
    qsizetype reviews = 0;
};
std::optional<ReviewStatesCount> decodeReviewStates(const QString& stored);
