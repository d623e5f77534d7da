#pragma once

#include "domain/SavedSyncUrl.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>

// The saved spreadsheet URLs as one JSON array under `saved_sync_urls_v1`, in list order.
class SavedUrlsStore {
public:
    explicit SavedUrlsStore(KeyValueStore& prefs);

    // The records of a stored value, or none when any of them does not decode.
    static std::optional<SavedSyncUrlList> decode(const QString& text);

    // No value, an empty one, or one that fails to decode in any record gives an empty list and leaves the
    // stored text as it is. Throws StorageException when the preferences cannot be read.
    QCoro::Task<SavedSyncUrlList> load();
    // Replaces the stored value with the whole list. Throws StorageException when the value was not stored.
    QCoro::Task<> save(SavedSyncUrlList list);

private:
    KeyValueStore& m_prefs;
};
