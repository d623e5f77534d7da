/*
 * Fills in only the preferences store and the clock; the other services stay null.
 */
#include "app/Platform.h"

#include "platform/SqliteKeyValueStore.h"

Platform Platform::native() {
    Platform p;
    p.preferences = std::make_unique<SqliteKeyValueStore>(SqliteKeyValueStore::defaultFilePath());
    p.clock = std::make_unique<SystemClock>();
    return p;
}
