/*
 * Narrows a ranked list to what the options and the typed text let through, keeping its order,
 * since both overloads walk it once and append. The first relies on entryMatchesQuery alone. The
 * second lets secondTierShows decide for ids in the second-tier map, asks entryMatchesQuery about
 * the rest, and hands over to the first when the text is blank or the map is empty.
 */
#include "application/VisibleResults.h"

#include "domain/SearchQuery.h"

DictionaryEntryList visibleResults(const DictionaryEntryList& results, QStringView fieldText,
                                   const LibrarySearchOptions& options) {
    const QString query = trimmedText(fieldText);
    // Returning before the loop means that a blank field lists the Hokujiro entry even when the
    // options leave it out.
    if (query.isEmpty()) return results;
    DictionaryEntryList visible;
    for (const DictionaryEntry& entry : results) {
        if (entry.sourceType() == EntrySourceType::hokujiro && !options.includeHokujiroWhenSearching()) continue;
        if (entryMatchesQuery(options, entry, query)) visible.append(entry);
    }
    return visible;
}

namespace {

bool secondTierShows(const LibrarySearchOptions& options, const DictionaryEntry& entry, const SecondTierMatch& match) {
    using Field = ReadingSearchIndex::Field;
    const LibraryMatchMode mode = options.matchMode();
    switch (match.field) {
        case Field::lang1:
        case Field::lang2: {
            if (!(match.field == Field::lang1 ? options.searchLang1() : options.searchLang2())) return false;
            const QString& term = match.field == Field::lang1 ? entry.lang1() : entry.lang2();
            if (mode == LibraryMatchMode::prefix) return match.span.start == 0;
            // The span has to cover the whole term: for a term of 4 code units, start 0 with
            // length 4 passes, start 0 with length 3 does not.
            if (mode == LibraryMatchMode::exact) return match.span.start == 0 && match.span.length == term.size();
            return true;
        }
        // The span is measured in the reading that matched, whose length can differ from the
        // term's, so it is compared with match.reading and not with lang1.
        case Field::japaneseReading:
            if (!options.searchLang1()) return false;
            if (mode == LibraryMatchMode::prefix) return match.span.start == 0;
            if (mode == LibraryMatchMode::exact)
                return match.span.start == 0 && match.span.length == match.reading.size();
            return true;
        case Field::pinyin:
            return options.searchLang2() && mode != LibraryMatchMode::exact;
        case Field::memo:
            return options.searchMemo() && mode == LibraryMatchMode::contains;
        case Field::categories:
            return options.searchCategory() && mode == LibraryMatchMode::contains;
    }
    return false;
}

}  // namespace

DictionaryEntryList visibleResults(const DictionaryEntryList& results, QStringView fieldText,
                                   const LibrarySearchOptions& options,
                                   const QHash<QString, SecondTierMatch>& secondTier) {
    const QString query = trimmedText(fieldText);
    if (query.isEmpty() || secondTier.isEmpty()) return visibleResults(results, fieldText, options);
    DictionaryEntryList visible;
    for (const DictionaryEntry& entry : results) {
        if (entry.sourceType() == EntrySourceType::hokujiro && !options.includeHokujiroWhenSearching()) continue;
        const auto match = secondTier.constFind(entry.id());
        if (match != secondTier.cend()) {
            // The map has the last word: an entry refused here is not tried against
            // entryMatchesQuery.
            if (secondTierShows(options, entry, *match)) visible.append(entry);
        } else if (entryMatchesQuery(options, entry, query)) {
            visible.append(entry);
        }
    }
    return visible;
}
