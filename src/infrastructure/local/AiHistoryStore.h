#pragma once

#include "domain/AiHistoryEntry.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>

// The AI answer history as one JSON array under `ai_history_v1`, newest first.
class AiHistoryStore {
public:
    static constexpr int maxStoredEntries = 50;

    explicit AiHistoryStore(KeyValueStore& prefs);

    // The records of a stored value (elements that are not objects skipped), or none when it does not decode.
    static std::optional<AiHistoryList> decode(const QString& text);

    // Elements that are not objects are skipped; any other decoding failure, an empty value included, gives an
    // empty list. Throws StorageException when the preferences cannot be read.
    QCoro::Task<AiHistoryList> load();
    // Stores the first `maxStoredEntries` records. Throws StorageException when the value was not stored.
    QCoro::Task<> save(AiHistoryList list);

private:
    KeyValueStore& m_prefs;
};
