/*
 * Converts a word entry to an ordered JSON object and back. Writing emits the keys in a fixed
 * order. Reading fills the fields one key at a time and gives up on the whole record at the first
 * value it cannot accept, so no partly read entry gets out.
 */
#include "support/ReferenceEntryJson.h"

#include "domain/JsonText.h"

using nlohmann::ordered_json;

namespace referenceEntryJson {

ordered_json toJson(const DictionaryEntry& entry) {
    const DictionaryEntryFields& f = entry.fields();
    ordered_json j = ordered_json::object();
    j["id"] = jsonText::toStd(f.id);
    j["lang1"] = jsonText::toStd(f.lang1);
    j["lang2"] = jsonText::toStd(f.lang2);
    j["memo"] = jsonText::toStd(f.memo);
    j["categories"] = jsonText::toArray(f.categories);
    j["isFavorite"] = f.isFavorite;
    j["reviewScore"] = f.reviewScore;
    j["sourceType"] = jsonText::toStd(entrySourceTypeName(f.sourceType));
    // An unset optional is left out rather than written as null; fromJson treats the two alike.
    if (f.sourceUrl) j["sourceUrl"] = jsonText::toStd(*f.sourceUrl);
    if (f.importSessionId) j["importSessionId"] = jsonText::toStd(*f.importSessionId);
    if (f.createdAt) j["createdAt"] = jsonText::toStd(f.createdAt->toIso8601());
    if (f.updatedAt) j["updatedAt"] = jsonText::toStd(f.updatedAt->toIso8601());
    return j;
}

std::optional<DictionaryEntry> fromJson(const ordered_json& map) {
    using namespace jsonText;
    if (!map.is_object()) return std::nullopt;
    DictionaryEntryFields f;
    const ordered_json* v = nullptr;

    // These three are required: a missing key, a null or a non-string refuses the record. An empty
    // string passes.
    for (auto [key, target] : {std::pair{"id", &f.id}, {"lang1", &f.lang1}, {"lang2", &f.lang2}}) {
        v = member(map, key);
        if (!v || !v->is_string()) return std::nullopt;
        *target = fromStd(v->get_ref<const std::string&>());
    }
    // From here on a missing key or a null keeps the field's default, while a wrong type refuses
    // the record: "memo": null is accepted, "memo": 5 is not.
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
    // The one key that cannot refuse a record: an unknown name becomes userSheet, and a value that
    // is not a string leaves the default.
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
    // Only the JSON type is checked here. What parse returns for the text is stored as it is, with
    // no further test.
    for (auto [key, target] : {std::pair{"createdAt", &f.createdAt}, {"updatedAt", &f.updatedAt}}) {
        v = member(map, key);
        if (v && !v->is_null()) {
            if (!v->is_string()) return std::nullopt;
            *target = LocalDateTime::parse(fromStd(v->get_ref<const std::string&>()));
        }
    }
    return DictionaryEntry(std::move(f));
}

}  // namespace referenceEntryJson
