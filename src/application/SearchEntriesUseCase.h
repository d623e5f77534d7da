#pragma once

#include "application/Highlight.h"
#include "application/LiveUserEntrySearchIndex.h"
#include "application/ReadingSearchIndex.h"
#include "domain/DictionaryRepository.h"
#include "domain/UserDictionaryRepository.h"

#include <QCoroTask>
#include <QString>

class WordReadingsService;

// A word that only the second tier found, and what to highlight.
struct SecondTierMatch {
    QString id;
    ReadingSearchIndex::Field field;
    // In the shown term for lang1 and lang2, in `reading` for a reading; empty for memo and categories.
    HighlightRange span;
    // The reading that matched, as it is shown; empty unless a reading matched.
    QString reading;
};

struct TieredSearchResult {
    // The first tier's result as execute() gives it, then the words only the second tier found.
    DictionaryEntryList entries;
    qsizetype firstTierCount = 0;
    // One for each entry after the first tier's, in their order.
    QList<SecondTierMatch> secondTier;
};

// Answers a typed query from the user's words and the built-in dictionary.
class SearchEntriesUseCase final {
public:
    SearchEntriesUseCase(DictionaryRepository& dictionary, UserDictionaryRepository& userEntries,
                         WordReadingsService* readings = nullptr);
    Q_DISABLE_COPY_MOVE(SearchEntriesUseCase)

    // The matching user words, highest score first, then the built-in results; each id once, the first kept.
    // A query that normalises to nothing gives an empty list without asking either source.
    QCoro::Task<DictionaryEntryList> execute(QString text);
    // Reads the word list and starts building its index on a worker, so that the first search finds both under
    // way or done; returns once the list has been read. A failure of the word store passes through.
    QCoro::Task<> prepare();
    // The same list followed, when `alsoByReading` and readings are at hand, by the user words that match only
    // after folding or by a reading, ranked among themselves by the same scores.
    QCoro::Task<TieredSearchResult> executeTiered(QString text, bool alsoByReading);

private:
    DictionaryRepository& m_dictionary;
    UserDictionaryRepository& m_userEntries;
    WordReadingsService* m_readings;
    LiveUserEntrySearchIndex m_index;
};
