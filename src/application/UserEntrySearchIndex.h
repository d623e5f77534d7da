#pragma once

#include "domain/DictionaryEntry.h"
#include "domain/UserDictionaryRepository.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

// The user's words scored against a query. Their lower-cased texts sit in one buffer, so that a query costs one
// pass over contiguous memory. One replaced, appended or removed word is changed in place; any other change of
// the list builds the buffer again.
class UserEntrySearchIndex final {
public:
    struct Result {
        // The ranked user words, then the kept entries of `after`.
        DictionaryEntryList entries;
        // The score of each ranked user word, in the order of `entries`; the entries of `after` have none.
        std::vector<quint8> userScores;
    };

    struct Match {
        quint32 index;  // in the indexed list
        quint8 score;
    };

    // Brings the index to `entries` unless it was built from the same `revision` of the list (the store's
    // change counter): in place when the list differs from the indexed one by one word, else by a rebuild.
    // The index keeps a copy of its own, so the store's list stays unshared and changes in place.
    void update(const DictionaryEntryList& entries, quint64 revision);
    // Indexes `entries` from scratch.
    void build(const DictionaryEntryList& entries, std::optional<quint64> revision = std::nullopt);
    // Applies the difference to `entries` in place when it is one replaced (same id), appended or removed word,
    // or none; false, with nothing changed, for anything else. Given `change`, what the list's owner says the
    // difference is, only its neighbourhood is compared, so that the cost does not grow with the list.
    bool applySingleChange(const DictionaryEntryList& entries, std::optional<ListChange> change = std::nullopt);

    const DictionaryEntryList& entries() const { return m_entries; }
    std::optional<quint64> revision() const { return m_revision; }

    // The words scoring above zero, highest score first and in stored order among equal scores, followed by the
    // entries of `after` in their order; an entry whose id was kept before is left out.
    // `normalizedQuery` must be in SearchQuery's normalised form: other white space in it could meet field ends.
    Result search(QStringView normalizedQuery, const DictionaryEntryList& after);
    // The words scoring above zero, highest score first and in stored order among equal scores, repeated ids
    // included. Valid until the next call.
    const std::vector<Match>& rankedMatches(QStringView normalizedQuery);

private:
    struct IdSlot {
        quint32 hash;
        quint32 recordPlusOne;  // 0 for a free slot
    };

    void rebuild();
    static void appendTexts(QString& out, const DictionaryEntry& entry, const std::array<quint8, 0x10000>& classes);
    void indexBlocks(qsizetype fromPosition = 0);
    void replaceAt(qsizetype index, const DictionaryEntry& entry);
    bool append(const DictionaryEntry& entry);
    void removeAt(qsizetype index);
    void dropPadding();
    void growIdSlots();
    quint32 idHash(const QString& id) const;
    // The index of the first word with the id of word `index`, which is `index` itself when it is new.
    qsizetype insertId(qsizetype index, quint32 hash);
    qsizetype firstIndexOf(const QString& id) const;
    // Where the word of a slot's record now is in the list.
    qsizetype indexOfRecord(quint32 record) const;
    void renumberRecords();
    qsizetype entryAt(qsizetype previousEntry, qsizetype position) const;
    void scan(QStringView q);
    void rank();

    DictionaryEntryList m_entries;
    std::optional<quint64> m_revision;
    // Per word: lang1, lang2, memo and the joined categories, lower-cased, each ended by a code unit that names
    // the field and occurs nowhere else. A word removed or shortened in place leaves a run of categories' ends.
    QString m_text;
    // Code units of m_text that belong to no word's texts any more.
    qsizetype m_padding = 0;
    // Where each word's texts begin in m_text, then the end of the text. 32 bits reach far beyond any word list.
    std::vector<quint32> m_entryStarts;
    // For each block of positions of m_text, the word holding its first position.
    std::vector<quint32> m_entryOfBlock;
    // Open addressing by id: the first word with each id, by its record. A word's record is its index when the
    // slots were last numbered; removing a word notes its record instead of renumbering every slot, and a word
    // appended since gets the next unused one, so that a record less the removed records before it is the index.
    std::vector<IdSlot> m_idSlots;
    std::vector<quint32> m_removedRecords;  // sorted
    quint32 m_nextRecord = 0;
    size_t m_idSeed = 0;
    // For each word the index of the first word with its id; empty while every id is unique.
    std::vector<quint32> m_idGroup;

    // Scratch of one search, kept to reuse its memory.
    std::vector<Match> m_matches;
    std::vector<Match> m_ranked;
    std::vector<quint8> m_kept;
};
