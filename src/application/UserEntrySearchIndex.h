#pragma once

#include "domain/DictionaryEntry.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

// The user's words scored against a query. Their lower-cased texts sit in one buffer that is rebuilt only when
// the word list changes, so that a query costs one pass over contiguous memory.
class UserEntrySearchIndex final {
public:
    struct Result {
        // The ranked user words, then the kept entries of `after`.
        DictionaryEntryList entries;
        // The score of each ranked user word, in the order of `entries`; the entries of `after` have none.
        std::vector<quint8> userScores;
    };

    // Rebuilds unless the index was built from the same `revision` of the list (the store's change counter).
    // The index keeps a copy of its own, so the store's list stays unshared and changes in place.
    void update(const DictionaryEntryList& entries, quint64 revision);

    // The words scoring above zero, highest score first and in stored order among equal scores, followed by the
    // entries of `after` in their order; an entry whose id was kept before is left out.
    // `normalizedQuery` must be in SearchQuery's normalised form: other white space in it could meet field ends.
    Result search(QStringView normalizedQuery, const DictionaryEntryList& after);

private:
    struct Match {
        quint32 index;
        quint8 score;
    };
    struct IdSlot {
        quint32 hash;
        quint32 indexPlusOne;  // 0 for a free slot
    };

    void rebuild();
    void appendTexts(const DictionaryEntry& entry, const std::array<quint8, 0x10000>& unitClasses);
    void indexBlocks();
    quint32 idHash(const QString& id) const;
    // The index of the first word with the id of word `index`, which is `index` itself when it is new.
    qsizetype insertId(qsizetype index, quint32 hash);
    qsizetype firstIndexOf(const QString& id) const;
    qsizetype entryAt(qsizetype previousEntry, qsizetype position) const;
    void scan(QStringView q);
    void rank();

    DictionaryEntryList m_entries;
    std::optional<quint64> m_revision;
    // Per word: lang1, lang2, memo and the joined categories, lower-cased, each ended by a code unit that names
    // the field and occurs nowhere else.
    QString m_text;
    // Where each word's texts begin in m_text, then the end of the text. 32 bits reach far beyond any word list.
    std::vector<quint32> m_entryStarts;
    // For each block of positions of m_text, the word holding its first position.
    std::vector<quint32> m_entryOfBlock;
    // Open addressing by id: the first word with each id.
    std::vector<IdSlot> m_idSlots;
    size_t m_idSeed = 0;
    // For each word the index of the first word with its id; empty while every id is unique.
    std::vector<quint32> m_idGroup;

    // Scratch of one search, kept to reuse its memory.
    std::vector<Match> m_matches;
    std::vector<Match> m_ranked;
    std::vector<quint8> m_kept;
};
