#pragma once

#include "application/RetryQueue.h"
#include "domain/DictionaryEntry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The category choice that keeps every word.
QString allCategoriesChoice();

// Which words a deck holds, in which order, and which side of a card shows what. Defaults are those of a new
// visit of the flashcard screen.
struct FlashcardSettings {
    bool favoritesOnly = false;
    bool unlearnedOnly = false;
    bool shuffle = false;
    bool sourceOnFront = true;
    bool memoOnBack = true;
    bool readingOnFront = false;
    QString category = allCategoriesChoice();
};

// An integer drawn uniformly from [0, bound); `bound` is at least 1.
using RandomSource = std::function<qsizetype(qsizetype bound)>;
// Draws from a generator seeded by the system, different on every run.
RandomSource systemRandomSource();

// Whether `entry` belongs in a deck built with `settings`; the order settings play no part.
bool passesFlashcardFilters(const DictionaryEntry& entry, const FlashcardSettings& settings);

// The score a rating stores: one up when known (no upper limit), one down otherwise but never below 0.
qint64 scoreAfterRating(qint64 score, bool known);
// `entry` with only its review score changed by the rating; `updatedAt` included, every other field is kept.
DictionaryEntry ratedCopy(const DictionaryEntry& entry, bool known);

// The cards of one study session: every word as loaded, the deck built from them, the position in it and the
// words to be seen again at its end.
class FlashcardDeck {
public:
    explicit FlashcardDeck(RandomSource random = systemRandomSource());

    // Every word, in stored order; the deck is left as it is until the next rebuild.
    void setAllCards(DictionaryEntryList cards) { m_allCards = std::move(cards); }
    const DictionaryEntryList& allCards() const { return m_allCards; }
    // The choice that keeps every word first, then each non-empty category of all cards once, in the order of
    // first appearance.
    QStringList categoryChoices() const;

    // Keeps the words of all cards that pass the filters, in stored order unless shuffled; starts at the first
    // card with an empty retry queue.
    void rebuild(const FlashcardSettings& settings);

    const DictionaryEntryList& cards() const { return m_cards; }
    bool isEmpty() const { return m_cards.isEmpty(); }
    qsizetype size() const { return m_cards.size(); }
    qsizetype currentIndex() const { return m_index; }
    std::optional<DictionaryEntry> current() const;
    const RetryQueue& retryQueue() const { return m_retry; }

    // From the last card: appends the retry queue and moves onto its first card, or, with nothing queued,
    // starts over at the first card. Nothing happens on an empty deck.
    void next();
    // From the first card to the last one. Nothing happens on an empty deck.
    void previous();
    // Shows the card at `index` (a swipe); the retry queue is left alone. An index outside the deck is ignored.
    void moveTo(qsizetype index);

    // Puts `updated` in place of every card with its id: in all cards, in the deck and in the retry queue.
    void replace(const DictionaryEntry& updated);
    // Once `rated` is stored: replaces the card, queues it again when it was not known, and moves on.
    void applyRating(const DictionaryEntry& rated, bool known);

private:
    RandomSource m_random;
    DictionaryEntryList m_allCards;
    DictionaryEntryList m_cards;
    RetryQueue m_retry;
    qsizetype m_index = 0;
};
