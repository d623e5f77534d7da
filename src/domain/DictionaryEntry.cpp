#include "domain/DictionaryEntry.h"

#include "domain/JsonText.h"

using nlohmann::ordered_json;

DictionaryEntry::DictionaryEntry(DictionaryEntryFields fields)
    : m_d(std::make_shared<const DictionaryEntryFields>(std::move(fields))) {}

DictionaryEntry DictionaryEntry::copyWith(const DictionaryEntryChanges& changes) const {
    DictionaryEntryFields f = *m_d;
    if (changes.lang1) f.lang1 = *changes.lang1;
    if (changes.lang2) f.lang2 = *changes.lang2;
    if (changes.memo) f.memo = *changes.memo;
    if (changes.categories) f.categories = *changes.categories;
    if (changes.isFavorite) f.isFavorite = *changes.isFavorite;
    if (changes.reviewScore) f.reviewScore = *changes.reviewScore;
    if (changes.updatedAt) f.updatedAt = *changes.updatedAt;
    return DictionaryEntry(std::move(f));
}

ordered_json DictionaryEntry::toJson() const {
    ordered_json j = ordered_json::object();
    j["id"] = jsonText::toStd(m_d->id);
    j["lang1"] = jsonText::toStd(m_d->lang1);
    j["lang2"] = jsonText::toStd(m_d->lang2);
    j["memo"] = jsonText::toStd(m_d->memo);
    j["categories"] = jsonText::toArray(m_d->categories);
    j["isFavorite"] = m_d->isFavorite;
    j["reviewScore"] = m_d->reviewScore;
    j["sourceType"] = jsonText::toStd(entrySourceTypeName(m_d->sourceType));
    if (m_d->sourceUrl) j["sourceUrl"] = jsonText::toStd(*m_d->sourceUrl);
    if (m_d->importSessionId) j["importSessionId"] = jsonText::toStd(*m_d->importSessionId);
    if (m_d->createdAt) j["createdAt"] = jsonText::toStd(m_d->createdAt->toIso8601());
    if (m_d->updatedAt) j["updatedAt"] = jsonText::toStd(m_d->updatedAt->toIso8601());
    return j;
}

std::optional<DictionaryEntry> DictionaryEntry::fromJson(const ordered_json& map) {
    using namespace jsonText;
    if (!map.is_object()) return std::nullopt;
    DictionaryEntryFields f;
    const ordered_json* v = nullptr;

    for (auto [key, target] : {std::pair{"id", &f.id}, {"lang1", &f.lang1}, {"lang2", &f.lang2}}) {
        v = member(map, key);
        if (!v || !v->is_string()) return std::nullopt;
        *target = fromStd(v->get_ref<const std::string&>());
    }
    v = member(map, "memo");
    if (v && !v->is_null()) {
        if (!v->is_string()) return std::nullopt;
        f.memo = fromStd(v->get_ref<const std::string&>());
    }
    v = member(map, "categories");
    if (v && !v->is_null()) {
        auto categories = toStringList(*v);
        if (!categories) return std::nullopt;
        f.categories = std::move(*categories);
    }
    v = member(map, "isFavorite");
    if (v && !v->is_null()) {
        if (!v->is_boolean()) return std::nullopt;
        f.isFavorite = v->get<bool>();
    }
    v = member(map, "reviewScore");
    if (v && !v->is_null()) {
        auto score = toInteger(*v);
        if (!score) return std::nullopt;
        f.reviewScore = *score;
    }
    v = member(map, "sourceType");
    if (v && v->is_string()) {
        f.sourceType =
            entrySourceTypeFromName(fromStd(v->get_ref<const std::string&>())).value_or(EntrySourceType::userSheet);
    }
    for (auto [key, target] : {std::pair{"sourceUrl", &f.sourceUrl}, {"importSessionId", &f.importSessionId}}) {
        v = member(map, key);
        if (v && !v->is_null()) {
            if (!v->is_string()) return std::nullopt;
            *target = fromStd(v->get_ref<const std::string&>());
        }
    }
    for (auto [key, target] : {std::pair{"createdAt", &f.createdAt}, {"updatedAt", &f.updatedAt}}) {
        v = member(map, key);
        if (v && !v->is_null()) {
            if (!v->is_string()) return std::nullopt;
            *target = LocalDateTime::parse(fromStd(v->get_ref<const std::string&>()));
        }
    }
    return DictionaryEntry(std::move(f));
}
