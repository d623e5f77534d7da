#include "infrastructure/local/WordReadingsStore.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"word_readings_v1"_s;

}  // namespace

WordReadingsStore::WordReadingsStore(KeyValueStore& prefs) : m_prefs(prefs) {}

QCoro::Task<WordReadingsMap> WordReadingsStore::load() {
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception&) {
        // Readings are computed again; nothing the user typed is lost by a failed read until the next save.
        co_return WordReadingsMap{};
    }
    if (!stored || stored->isEmpty()) co_return WordReadingsMap{};
    co_return decodeWordReadings(*stored).value_or(WordReadingsMap{});
}

QCoro::Task<> WordReadingsStore::save(WordReadingsMap readings) {
    co_await m_prefs.write(storageKey, encodeWordReadings(readings));
}
