#pragma once

#include "domain/DictionaryEntry.h"
#include "domain/LibrarySearchOptions.h"

#include <QCoroTask>
#include <QString>
#include <QStringView>

class SearchEntriesUseCase;
class UserDictionaryRepository;

// What the library screen lists for one filter text.
struct LibrarySections {
    // The user's matching words, in stored order.
    DictionaryEntryList myWords;
    // The matching `hokujiro` entries, in search rank order; only asked for with a non-blank text and
    // `includeHokujiroWhenSearching` on.
    DictionaryEntryList referenceEntries;
};

// The words for which `options` match the trimmed `filterText`, in their order; a blank text keeps every word.
DictionaryEntryList matchingUserWords(const DictionaryEntryList& words, const LibrarySearchOptions& options,
                                      QStringView filterText);

// The `hokujiro` entries of a ranked result list, in rank order.
DictionaryEntryList hokujiroEntries(const DictionaryEntryList& results);

// Reads the whole word list and, when the reference section is asked for, runs the search; throws what either
// throws.
QCoro::Task<LibrarySections> loadLibrarySections(UserDictionaryRepository& words, SearchEntriesUseCase& search,
                                                 LibrarySearchOptions options, QString filterText);

// `lang1`, " ／ ", `lang2`.
QString libraryEntryTitle(const DictionaryEntry& entry);
// The memo; else the categories joined by ", "; else "—".
QString libraryEntrySubtitle(const DictionaryEntry& entry);
// The number followed by " 件".
QString librarySectionCount(qsizetype count);
