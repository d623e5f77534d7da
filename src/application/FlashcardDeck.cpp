/*
 * Runs a study session over all loaded cards, a filtered deck built from them, and a queue of
 * cards to show again. Newly loaded cards reach the deck only through a rebuild, which also resets
 * position and queue. A rating becomes a changed copy of the card first; that copy then replaces
 * the old one everywhere before the session moves on.
 */
#include "application/FlashcardDeck.h"

#include <QRandomGenerator>
#include <QSet>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

void replaceById(DictionaryEntryList& list, const DictionaryEntry& updated) {
    // No early exit: a card that was queued again can sit in the deck more than once under one id,
    // and each copy must change.
    for (DictionaryEntry& entry : list) {
        if (entry.id() == updated.id()) entry = updated;
    }
}

}  // namespace

QString allCategoriesChoice() {
    return u"すべて"_s;
}

RandomSource systemRandomSource() {
    // Held by a shared pointer because std::function needs a copyable callable; copies of the
    // source draw from the same generator.
    auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
    return [generator](qsizetype bound) { return static_cast<qsizetype>(generator->bounded(qint64(bound))); };
}

bool passesFlashcardFilters(const DictionaryEntry& entry, const FlashcardSettings& settings) {
    if (settings.favoritesOnly && !entry.isFavorite()) return false;
    if (settings.unlearnedOnly && entry.reviewScore() > 0) return false;
    return settings.category == allCategoriesChoice() || entry.categories().contains(settings.category);
}

qint64 scoreAfterRating(qint64 score, bool known) {
    if (known) return score + 1;
    return score > 0 ? score - 1 : 0;
}

DictionaryEntry ratedCopy(const DictionaryEntry& entry, bool known) {
    DictionaryEntryChanges changes;
    changes.reviewScore = scoreAfterRating(entry.reviewScore(), known);
    return entry.copyWith(changes);
}

FlashcardDeck::FlashcardDeck(RandomSource random) : m_random(std::move(random)) {}

QStringList FlashcardDeck::categoryChoices() const {
    QStringList choices{allCategoriesChoice()};
    // Holds the first choice from the start, so a category of the same name is not listed twice.
    QSet<QString> seen{allCategoriesChoice()};
    for (const DictionaryEntry& entry : m_allCards) {
        for (const QString& category : entry.categories()) {
            if (category.isEmpty() || seen.contains(category)) continue;
            seen.insert(category);
            choices.append(category);
        }
    }
    return choices;
}

void FlashcardDeck::rebuild(const FlashcardSettings& settings) {
    DictionaryEntryList kept;
    for (const DictionaryEntry& entry : m_allCards) {
        if (passesFlashcardFilters(entry, settings)) kept.append(entry);
    }
    // The bound i + 1 lets a card stay where it is: with 3 cards the draws come from 0 to 2, then
    // from 0 to 1.
    if (settings.shuffle) {
        // Fisher-Yates: every order equally likely when the source is uniform.
        for (qsizetype i = kept.size() - 1; i > 0; --i) kept.swapItemsAt(i, m_random(i + 1));
    }
    m_cards = std::move(kept);
    m_index = 0;
    m_retry.clear();
}

std::optional<DictionaryEntry> FlashcardDeck::current() const {
    if (m_index < 0 || m_index >= m_cards.size()) return std::nullopt;
    return m_cards.at(m_index);
}

void FlashcardDeck::next() {
    if (m_cards.isEmpty()) return;
    // With 3 cards, index 2 and one card queued, the deck grows to 4 and the index becomes 3; with
    // nothing queued the index returns to 0.
    if (m_index >= m_cards.size() - 1) {
        if (m_retry.isEmpty()) {
            m_index = 0;
            return;
        }
        m_cards.append(m_retry.takeAll());
    }
    ++m_index;
}

void FlashcardDeck::previous() {
    if (m_cards.isEmpty()) return;
    // Adding the size before the modulo keeps the index from going negative: with 4 cards, index 0
    // gives (0 + 3) % 4 = 3.
    m_index = (m_index + m_cards.size() - 1) % m_cards.size();
}

void FlashcardDeck::moveTo(qsizetype index) {
    if (index < 0 || index >= m_cards.size()) return;
    m_index = index;
}

void FlashcardDeck::replace(const DictionaryEntry& updated) {
    replaceById(m_allCards, updated);
    replaceById(m_cards, updated);
    m_retry.replace(updated);
}

void FlashcardDeck::applyRating(const DictionaryEntry& rated, bool known) {
    replace(rated);
    // Queued before moving on, so that a missed last card comes up again instead of the deck
    // starting over.
    if (!known) m_retry.add(rated);
    next();
}
