/*
 * Reads and writes two independent values, each a JSON text under its own key, and caches neither
 * between calls. Loading turns read and parse failures into a fallback, while saving lets write
 * errors reach the caller.
 */
#include "infrastructure/local/LibrarySearchPrefsStore.h"

#include "domain/JsonText.h"

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"library_search_options_v1"_s;
const QString readingsKey = u"library_search_readings_v1"_s;

}  // namespace

LibrarySearchPrefsStore::LibrarySearchPrefsStore(KeyValueStore& prefs) : m_prefs(prefs) {}

QCoro::Task<LibrarySearchOptions> LibrarySearchPrefsStore::load() {
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception&) {
        // The screens carry on with the defaults; the next save replaces whatever is stored.
        co_return LibrarySearchOptions::defaults;
    }
    if (!stored || stored->isEmpty()) co_return LibrarySearchOptions::defaults;
    const auto json = jsonText::parse(*stored);
    if (!json) co_return LibrarySearchOptions::defaults;
    // JSON that parses but is refused by fromJson also gives the defaults.
    co_return LibrarySearchOptions::fromJson(*json).value_or(LibrarySearchOptions::defaults);
}

QCoro::Task<> LibrarySearchPrefsStore::save(LibrarySearchOptions options) {
    co_await m_prefs.write(storageKey, jsonText::dump(options.toJson()));
}

QCoro::Task<bool> LibrarySearchPrefsStore::loadSearchReadings() {
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(readingsKey);
    } catch (const std::exception&) {
        co_return true;
    }
    if (!stored) co_return true;
    const auto json = jsonText::parse(*stored);
    // `false` makes all three conditions true and the result false; `0`, `null` or text that does
    // not parse fails one of them, so the result is true.
    co_return !(json && json->is_boolean() && !json->get<bool>());
}

QCoro::Task<> LibrarySearchPrefsStore::saveSearchReadings(bool on) {
    co_await m_prefs.write(readingsKey, on ? u"true"_s : u"false"_s);
}
