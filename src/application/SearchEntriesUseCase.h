#pragma once

#include "application/LiveUserEntrySearchIndex.h"
#include "domain/DictionaryRepository.h"
#include "domain/UserDictionaryRepository.h"

#include <QCoroTask>
#include <QString>

// Answers a typed query from the user's words and the built-in dictionary.
class SearchEntriesUseCase final {
public:
    SearchEntriesUseCase(DictionaryRepository& dictionary, UserDictionaryRepository& userEntries);
    Q_DISABLE_COPY_MOVE(SearchEntriesUseCase)

    // The matching user words, highest score first, then the built-in results; each id once, the first kept.
    // A query that normalises to nothing gives an empty list without asking either source.
    QCoro::Task<DictionaryEntryList> execute(QString text);
    // Reads the word list and starts building its index on a worker, so that the first search finds both under
    // way or done; returns once the list has been read. A failure of the word store passes through.
    QCoro::Task<> prepare();

private:
    DictionaryRepository& m_dictionary;
    UserDictionaryRepository& m_userEntries;
    LiveUserEntrySearchIndex m_index;
};
