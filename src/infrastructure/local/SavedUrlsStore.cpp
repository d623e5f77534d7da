/*
 * Keeps the list as JSON text under one preferences key: save writes each record through toJson,
 * and load reads the text back and hands it to decode.
 */
#include "infrastructure/local/SavedUrlsStore.h"

#include "domain/JsonText.h"

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"saved_sync_urls_v1"_s;

}  // namespace

SavedUrlsStore::SavedUrlsStore(KeyValueStore& prefs) : m_prefs(prefs) {}

std::optional<SavedSyncUrlList> SavedUrlsStore::decode(const QString& text) {
    const auto json = jsonText::parse(text);
    if (!json || !json->is_array()) return std::nullopt;
    SavedSyncUrlList list;
    list.reserve(qsizetype(json->size()));
    for (const auto& element : *json) {
        auto record = SavedSyncUrl::fromJson(element);
        // One bad record rejects the whole array: two good records and one bad give none, not a
        // list of two that could pass for complete.
        if (!record) return std::nullopt;
        list.append(std::move(*record));
    }
    return list;
}

QCoro::Task<SavedSyncUrlList> SavedUrlsStore::load() {
    const std::optional<QString> stored = co_await m_prefs.read(storageKey);
    if (!stored || stored->isEmpty()) co_return SavedSyncUrlList{};
    co_return decode(*stored).value_or(SavedSyncUrlList{});
}

QCoro::Task<> SavedUrlsStore::save(SavedSyncUrlList list) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& record : std::as_const(list)) array.push_back(record.toJson());
    co_await m_prefs.write(storageKey, jsonText::dump(array));
}
