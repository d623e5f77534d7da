#pragma once

#include "application/ReadingDictionaries.h"
#include "domain/DictionaryEntry.h"
#include "domain/WordReadings.h"

#include <QString>
#include <QStringView>

#include <vector>

// The second tier of the search: the user's words compared after folding (width, case, kana, Chinese forms)
// and by their readings (kana of the Japanese term, toneless pinyin of the Chinese one). Built on a worker;
// immutable once built, so a search may read it while a newer one is being built.
class ReadingSearchIndex final {
public:
    enum class Field : quint8 { lang1, lang2, memo, categories, japaneseReading, pinyin };

    struct Hit {
        quint32 index;  // in entries()
        quint8 score;
        // Where the hit that is highlighted lies: the first field in the order of Field that holds the query.
        Field field;
        // For lang1 and lang2 the span in the folded term; for a Japanese reading the span in that reading.
        qsizetype start;
        qsizetype length;
        // Which of the word's readings, for Field::japaneseReading and Field::pinyin.
        qsizetype reading;
    };

    ReadingSearchIndex() = default;

    // The readings of a word are its computed ones and its user reading, whichever of `readings` holds.
    static ReadingSearchIndex build(DictionaryEntryList entries, const WordReadingsMap& readings,
                                    const ReadingDictionaries& dictionaries);

    const DictionaryEntryList& entries() const { return m_entries; }
    // The Japanese readings of word `index` that it is searched by, the user's first.
    QStringList japaneseReadingsAt(qsizetype index) const;

    // The words that score above zero with the folded `normalizedQuery` (SearchQuery's form), scored as the
    // first tier scores (prefix 100, contains 50, memo 10, categories 20), a reading counting as its term;
    // highest first, stored order among equal scores.
    std::vector<Hit> search(QStringView normalizedQuery, const ReadingDictionaries& dictionaries) const;

    // Heap bytes held, for the benchmarks.
    size_t memoryBytes() const;

private:
    DictionaryEntryList m_entries;
    // Per word: folded lang1, lang2, memo, joined categories, each Japanese reading, each pinyin key, every one
    // ended by the private-use code unit of its field.
    QString m_text;
    std::vector<quint32> m_entryStarts;  // one more at the end
    // The same fields, left empty where folding gives what lower-casing gives, and the readings.
    QString m_changed;
    std::vector<quint32> m_changedStarts;

    // Scratch of one search, kept to reuse its memory: searches run on one thread only.
    struct Flags {
        bool prefix = false, contains = false, memo = false, categories = false;
        bool located = false;
        Hit hit{};
    };
    mutable std::vector<Flags> m_flags;
    mutable std::vector<quint32> m_touched;
};
