#pragma once

#include "domain/LibrarySearchOptions.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>

// The search options shared by the search and the library screens, under `library_search_options_v1`; whether
// the search screen also goes by reading and folded form under `library_search_readings_v1` (a JSON boolean),
// which older versions did not write: then it is on. Each is read and written on its own.
class LibrarySearchPrefsStore {
public:
    explicit LibrarySearchPrefsStore(KeyValueStore& prefs);

    // The stored options, or the defaults when nothing usable is stored or the preferences cannot be read.
    // Never throws.
    QCoro::Task<LibrarySearchOptions> load();
    // Throws StorageException when the value was not stored.
    QCoro::Task<> save(LibrarySearchOptions options);

    // Whether the search also goes by reading and folded form: on unless a JSON false is stored. Never throws.
    QCoro::Task<bool> loadSearchReadings();
    // Throws StorageException when the value was not stored.
    QCoro::Task<> saveSearchReadings(bool on);

private:
    KeyValueStore& m_prefs;
};
