/*
 * Fills the library screen's two sections from one filter text and formats their rows. The user's
 * words are read in full and filtered in memory, while reference entries come from the ranked
 * search and are narrowed by origin. Both filters append in input order, so stored order and rank
 * order survive.
 */
#include "application/LibrarySections.h"

#include "application/SearchEntriesUseCase.h"
#include "domain/SearchQuery.h"
#include "domain/UserDictionaryRepository.h"

using namespace Qt::StringLiterals;

DictionaryEntryList matchingUserWords(const DictionaryEntryList& words, const LibrarySearchOptions& options,
                                      QStringView filterText) {
    const QString query = trimmedText(filterText);
    // Tested after trimming, so a filter of spaces alone also keeps the whole list.
    if (query.isEmpty()) return words;
    DictionaryEntryList kept;
    for (const DictionaryEntry& word : words) {
        if (entryMatchesQuery(options, word, query)) kept.append(word);
    }
    return kept;
}

DictionaryEntryList hokujiroEntries(const DictionaryEntryList& results) {
    DictionaryEntryList kept;
    for (const DictionaryEntry& entry : results) {
        if (entry.sourceType() == EntrySourceType::hokujiro) kept.append(entry);
    }
    return kept;
}

QCoro::Task<LibrarySections> loadLibrarySections(UserDictionaryRepository& words, SearchEntriesUseCase& search,
                                                 LibrarySearchOptions options, QString filterText) {
    // Trimmed once up front, so that the blank test, the word filter and the search work on the
    // same text.
    const QString query = trimmedText(filterText);
    const DictionaryEntryList all = co_await words.listAll();
    LibrarySections sections;
    sections.myWords = matchingUserWords(all, options, query);
    // The search is not started at all for a blank text or with the option off; the reference
    // section then stays empty.
    if (!query.isEmpty() && options.includeHokujiroWhenSearching()) {
        const DictionaryEntryList results = co_await search.execute(query);
        sections.referenceEntries = hokujiroEntries(results);
    }
    co_return sections;
}

QString libraryEntryTitle(const DictionaryEntry& entry) {
    return entry.lang1() + u" \uFF0F "_s + entry.lang2();
}

QString libraryEntrySubtitle(const DictionaryEntry& entry) {
    // The first non-empty source wins: a word with both memo and categories shows just the memo.
    if (!entry.memo().isEmpty()) return entry.memo();
    if (!entry.categories().isEmpty()) return entry.categories().join(u", "_s);
    return u"\u2014"_s;
}

QString librarySectionCount(qsizetype count) {
    return QString::number(count) + u" 件"_s;
}
