#pragma once

#include "domain/DictionaryEntry.h"
#include "domain/LibrarySearchOptions.h"

#include <QStringView>

// The part of a ranked result list that the search screen lists for the text in its field, in ranked order.
// A blank text shows every result; otherwise a result shows when the options match it against the trimmed
// text, and the Hokujiro candidate only when the options let it in.
DictionaryEntryList visibleResults(const DictionaryEntryList& results, QStringView fieldText,
                                   const LibrarySearchOptions& options);
