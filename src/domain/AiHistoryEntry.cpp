#include "domain/AiHistoryEntry.h"

#include "domain/JsonText.h"

using nlohmann::ordered_json;

AiHistoryEntry::AiHistoryEntry(QString id, QString word, QString response, LocalDateTime createdAt)
    : m_id(std::move(id)), m_word(std::move(word)), m_response(std::move(response)), m_createdAt(createdAt) {}

ordered_json AiHistoryEntry::toJson() const {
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
    QString texts[4];
    const char* keys[4] = {"id", "word", "response", "createdAt"};
    for (int i = 0; i < 4; ++i) {
        const ordered_json* v = member(map, keys[i]);
        if (!v || !v->is_string()) return std::nullopt;
        texts[i] = fromStd(v->get_ref<const std::string&>());
    }
    const auto createdAt = LocalDateTime::parse(texts[3]);
    if (!createdAt) return std::nullopt;
    return AiHistoryEntry(std::move(texts[0]), std::move(texts[1]), std::move(texts[2]), *createdAt);
}
