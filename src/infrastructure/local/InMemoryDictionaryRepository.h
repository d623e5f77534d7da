#pragma once

#include "domain/DictionaryRepository.h"

class HokujiroApiClient;

// The built-in dictionary: two entries at start, joined by every word saved into it, kept in memory for the run.
class InMemoryDictionaryRepository final : public DictionaryRepository {
public:
    explicit InMemoryDictionaryRepository(HokujiroApiClient& hokujiro);

    // At most 10 matches, highest score first; fewer than 10 are followed by the Hokujiro candidate for the
    // query as typed.
    QCoro::Task<DictionaryEntryList> search(SearchQuery query) override;
    QCoro::Task<std::optional<DictionaryEntry>> getById(QString id) override;
    // Each entry replaces the one with the same id in place, or is appended.
    QCoro::Task<> saveAll(DictionaryEntryList entries) override;

private:
    HokujiroApiClient& m_hokujiro;
    DictionaryEntryList m_entries;
};
