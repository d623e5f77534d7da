#pragma once

#include "domain/LibrarySearchOptions.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>

// The search options shared by the search and the library screens, under `library_search_options_v1`.
class LibrarySearchPrefsStore {
public:
    explicit LibrarySearchPrefsStore(KeyValueStore& prefs);

    // The stored options, or the defaults when nothing usable is stored or the preferences cannot be read.
    // Never throws.
    QCoro::Task<LibrarySearchOptions> load();
    // Throws StorageException when the value was not stored.
    QCoro::Task<> save(LibrarySearchOptions options);

private:
    KeyValueStore& m_prefs;
};
