#pragma once

#include "application/SearchEntriesUseCase.h"
#include "domain/DictionaryEntry.h"
#include "domain/LibrarySearchOptions.h"

#include <QStringView>

// The part of a ranked result list that the search screen lists for the text in its field, in ranked order.
// A blank text shows every result; otherwise a result shows when the options match it against the trimmed
// text, and the Hokujiro candidate only when the options let it in.
DictionaryEntryList visibleResults(const DictionaryEntryList& results, QStringView fieldText,
                                   const LibrarySearchOptions& options);

// As above, and the words only the second tier found (`secondTier`, by id) show too when the options search the
// field their match lies in (a reading counts as its term) and, outside the contains mode, the match is a prefix
// of it (or all of it, for an exact match).
DictionaryEntryList visibleResults(const DictionaryEntryList& results, QStringView fieldText,
                                   const LibrarySearchOptions& options,
                                   const QHash<QString, SecondTierMatch>& secondTier);
