#pragma once

#include "domain/DictionaryEntry.h"

#include <nlohmann/json.hpp>

#include <optional>

// The stored word record as the general JSON library reads and writes it, kept apart from the app so that tests
// and benchmarks can hold the app's own codec against an independent reading of the same rules.
namespace referenceEntryJson {

// Keys in stored order; the four optional keys only when set.
nlohmann::ordered_json toJson(const DictionaryEntry& entry);
// None when the object breaks a rule of the stored form.
std::optional<DictionaryEntry> fromJson(const nlohmann::ordered_json& map);

}  // namespace referenceEntryJson
