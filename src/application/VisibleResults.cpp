/*
 * Filters an already ranked list in one pass, so the entries that remain keep their relative
 * order.
 */
#include "application/VisibleResults.h"

#include "domain/SearchQuery.h"

DictionaryEntryList visibleResults(const DictionaryEntryList& results, QStringView fieldText,
                                   const LibrarySearchOptions& options) {
    const QString query = trimmedText(fieldText);
    if (query.isEmpty()) return results;
    DictionaryEntryList visible;
    for (const DictionaryEntry& entry : results) {
        // Comes before the text match, so a matching hokujiro entry is still left out while the
        // option is off.
        if (entry.sourceType() == EntrySourceType::hokujiro && !options.includeHokujiroWhenSearching()) continue;
        if (entryMatchesQuery(options, entry, query)) visible.append(entry);
    }
    return visible;
}
