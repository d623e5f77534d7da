/*
 * Keeps the history as JSON text under one preferences key; load passes what it reads to decode,
 * and save cuts the list to the limit before writing.
 */
#include "infrastructure/local/SearchHistoryStore.h"

#include "domain/JsonText.h"

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"search_history_v1"_s;

}  // namespace

SearchHistoryStore::SearchHistoryStore(KeyValueStore& prefs) : m_prefs(prefs) {}

std::optional<SearchHistoryList> SearchHistoryStore::decode(const QString& text) {
    const auto json = jsonText::parse(text);
    if (!json || !json->is_array()) return std::nullopt;
    SearchHistoryList list;
    list.reserve(qsizetype(json->size()));
    for (const auto& element : *json) {
        auto entry = SearchHistoryEntry::fromJson(element);
        if (!entry) return std::nullopt;
        list.append(std::move(*entry));
    }
    return list;
}

QCoro::Task<SearchHistoryList> SearchHistoryStore::load() {
    const std::optional<QString> stored = co_await m_prefs.read(storageKey);
    if (!stored || stored->isEmpty()) co_return SearchHistoryList{};
    // decode tells broken text from a stored empty array; here both become an empty list.
    co_return decode(*stored).value_or(SearchHistoryList{});
}

QCoro::Task<> SearchHistoryStore::save(SearchHistoryList list) {
    auto array = nlohmann::ordered_json::array();
    // first(n) needs n within the list, hence qMin: 30 records give 30, while 130 give 100 and
    // leave out the last 30, the oldest.
    for (const auto& entry : list.first(qMin(list.size(), qsizetype(maxStoredEntries)))) {
        array.push_back(entry.toJson());
    }
    co_await m_prefs.write(storageKey, jsonText::dump(array));
}
