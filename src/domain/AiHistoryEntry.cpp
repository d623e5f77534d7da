/*
 * Converts between a history record and a JSON object under the same four keys. Reading is all or
 * nothing: one unusable member refuses the whole record.
 */
#include "domain/AiHistoryEntry.h"

#include "domain/JsonText.h"

using nlohmann::ordered_json;

AiHistoryEntry::AiHistoryEntry(QString id, QString word, QString response, LocalDateTime createdAt)
    : m_id(std::move(id)), m_word(std::move(word)), m_response(std::move(response)), m_createdAt(createdAt) {}

ordered_json AiHistoryEntry::toJson() const {
    // An ordered_json object keeps insertion order, so the order of these assignments is the order
    // of the stored keys.
    ordered_json j = ordered_json::object();
    j["id"] = jsonText::toStd(m_id);
    j["word"] = jsonText::toStd(m_word);
    j["response"] = jsonText::toStd(m_response);
    j["createdAt"] = jsonText::toStd(m_createdAt.toIso8601());
    return j;
}

std::optional<AiHistoryEntry> AiHistoryEntry::fromJson(const ordered_json& map) {
    using namespace jsonText;
    if (!map.is_object()) return std::nullopt;
    const auto text = [&map](const char* key) { return stringMember(map, key); };
    auto id = text("id");
    auto word = text("word");
    auto response = text("response");
    const auto createdAtText = text("createdAt");
    // Must come before the optionals are dereferenced below. Empty strings pass, since only
    // presence is tested.
    if (!id || !word || !response || !createdAtText) return std::nullopt;
    const auto createdAt = LocalDateTime::parse(*createdAtText);
    if (!createdAt) return std::nullopt;
    return AiHistoryEntry(std::move(*id), std::move(*word), std::move(*response), *createdAt);
}
