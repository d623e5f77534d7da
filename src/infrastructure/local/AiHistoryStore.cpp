/*
 * Keeps the AI answer history as one JSON array under a single key of the key-value store, where
 * missing or undecodable text loads as an empty list.
 */
#include "infrastructure/local/AiHistoryStore.h"

#include "domain/JsonText.h"

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"ai_history_v1"_s;

}  // namespace

AiHistoryStore::AiHistoryStore(KeyValueStore& prefs) : m_prefs(prefs) {}

std::optional<AiHistoryList> AiHistoryStore::decode(const QString& text) {
    const auto json = jsonText::parse(text);
    if (!json || !json->is_array()) return std::nullopt;
    AiHistoryList list;
    list.reserve(qsizetype(json->size()));
    for (const auto& element : *json) {
        // An element that is no object is skipped, but an object that fromJson rejects makes the
        // whole text undecodable.
        if (!element.is_object()) continue;
        auto entry = AiHistoryEntry::fromJson(element);
        if (!entry) return std::nullopt;
        list.append(std::move(*entry));
    }
    return list;
}

QCoro::Task<AiHistoryList> AiHistoryStore::load() {
    const std::optional<QString> stored = co_await m_prefs.read(storageKey);
    if (!stored) co_return AiHistoryList{};
    co_return decode(*stored).value_or(AiHistoryList{});
}

QCoro::Task<> AiHistoryStore::save(AiHistoryList list) {
    auto array = nlohmann::ordered_json::array();
    // Only the front of the list is written, so with the newest first the oldest entries drop out.
    for (const auto& entry : list.first(qMin(list.size(), qsizetype(maxStoredEntries)))) {
        array.push_back(entry.toJson());
    }
    co_await m_prefs.write(storageKey, jsonText::dump(array));
}
