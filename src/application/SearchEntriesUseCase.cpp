#include "application/SearchEntriesUseCase.h"

#include "domain/SearchQuery.h"

#include <QCoroFuture>

SearchEntriesUseCase::SearchEntriesUseCase(DictionaryRepository& dictionary, UserDictionaryRepository& userEntries)
    : m_dictionary(dictionary), m_userEntries(userEntries) {}

QCoro::Task<DictionaryEntryList> SearchEntriesUseCase::execute(QString text) {
    const SearchQuery query(std::move(text));
    if (query.normalized().isEmpty()) co_return DictionaryEntryList{};

    const DictionaryEntryList userEntries = co_await m_userEntries.listAll();
    // Read with the list, before the next wait lets it change.
    const quint64 revision = m_userEntries.revision();
    const DictionaryEntryList builtIn = co_await m_dictionary.search(query);
    m_index.update(userEntries, revision, m_userEntries.changeTo(revision));
    // Only after a large change, and without holding up the UI: the rebuild runs on a worker.
    while (const std::optional<QFuture<void>> rebuilt = m_index.mustWaitFor()) co_await *rebuilt;
    // Nothing is awaited from here on, so no other search can change the index while this one reads it.
    co_return m_index.search(query.normalized(), builtIn).entries;
}

QCoro::Task<> SearchEntriesUseCase::prepare() {
    const DictionaryEntryList userEntries = co_await m_userEntries.listAll();
    m_index.update(userEntries, m_userEntries.revision());
}
