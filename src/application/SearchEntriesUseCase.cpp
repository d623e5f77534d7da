#include "application/SearchEntriesUseCase.h"

#include "domain/SearchQuery.h"

SearchEntriesUseCase::SearchEntriesUseCase(DictionaryRepository& dictionary, UserDictionaryRepository& userEntries)
    : m_dictionary(dictionary), m_userEntries(userEntries) {}

QCoro::Task<DictionaryEntryList> SearchEntriesUseCase::execute(QString text) {
    const SearchQuery query(std::move(text));
    if (query.normalized().isEmpty()) co_return DictionaryEntryList{};

    const DictionaryEntryList userEntries = co_await m_userEntries.listAll();
    // Read with the list, before the next wait lets it change.
    const quint64 revision = m_userEntries.revision();
    const DictionaryEntryList builtIn = co_await m_dictionary.search(query);
    // Nothing is awaited from here on, so no other search can rebuild the index while this one reads it.
    m_index.update(userEntries, revision);
    co_return m_index.search(query.normalized(), builtIn).entries;
}
