#pragma once

#include "domain/SearchHistoryEntry.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>

// The keyword history as one JSON array under `search_history_v1`, newest first.
class SearchHistoryStore {
public:
    static constexpr int maxStoredEntries = 100;

    explicit SearchHistoryStore(KeyValueStore& prefs);

    // The records of a stored value, or none when any of them does not decode.
    static std::optional<SearchHistoryList> decode(const QString& text);

    // Empty when nothing is stored or the stored value does not decode, even in one record. Throws
    // StorageException when the preferences cannot be read.
    QCoro::Task<SearchHistoryList> load();
    // Stores the first `maxStoredEntries` records. Throws StorageException when the value was not stored.
    QCoro::Task<> save(SearchHistoryList list);

private:
    KeyValueStore& m_prefs;
};
