/*
 * Turns the review settings into their stored JSON object and back. Reading is strict about shape
 * and lenient about values: a missing or wrongly typed member rejects the whole object, while a
 * number out of range is clamped. The card names written through cardsName are matched again as
 * literals in fromJson, so the two must change together.
 */
#include "domain/ReviewSettings.h"

#include "domain/JsonText.h"

#include <algorithm>
#include <cmath>

namespace {

const char* cardsName(ReviewCards cards) {
    switch (cards) {
        case ReviewCards::targetFirst:
            return "targetFirst";
        case ReviewCards::both:
            return "both";
        case ReviewCards::sourceFirst:
            break;
    }
    return "sourceFirst";
}

}  // namespace

nlohmann::ordered_json ReviewSettings::toJson() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["desiredRetention"] = desiredRetention;
    map["newPerDay"] = newPerDay;
    map["dayStartHour"] = dayStartHour;
    map["fuzz"] = fuzz;
    map["cards"] = cardsName(cards);
    return map;
}

std::optional<ReviewSettings> ReviewSettings::fromJson(const nlohmann::ordered_json& map) {
    if (!map.is_object()) return std::nullopt;
    const auto* retention = jsonText::member(map, "desiredRetention");
    const auto* newPerDay = jsonText::member(map, "newPerDay");
    const auto* hour = jsonText::member(map, "dayStartHour");
    const auto* fuzz = jsonText::member(map, "fuzz");
    const auto* cards = jsonText::member(map, "cards");
    if (!retention || !retention->is_number() || !newPerDay || !hour || !fuzz || !fuzz->is_boolean() || !cards ||
        !cards->is_string())
        return std::nullopt;
    const std::optional<qint64> perDay = jsonText::toInteger(*newPerDay);
    const std::optional<qint64> startHour = jsonText::toInteger(*hour);
    if (!perDay || !startHour) return std::nullopt;
    ReviewSettings s;
    const double r = retention->get<double>();
    // The finite test comes first because std::clamp lets NaN through. A stored 1.5 becomes 0.97,
    // while NaN or an infinity becomes 0.9.
    s.desiredRetention = std::isfinite(r) ? std::clamp(r, minRetention, maxRetention) : 0.9;
    // Clamped while still 64 bits wide, so 5000000000 gives 9999 instead of being cut by the
    // narrowing.
    s.newPerDay = int(std::clamp<qint64>(*perDay, 0, maxNewPerDay));
    s.dayStartHour = int(std::clamp<qint64>(*startHour, 0, 23));
    s.fuzz = fuzz->get<bool>();
    const std::string& name = cards->get_ref<const std::string&>();
    // An unknown name reads as sourceFirst and does not cost the user the other settings.
    s.cards = name == "targetFirst" ? ReviewCards::targetFirst
              : name == "both"      ? ReviewCards::both
                                    : ReviewCards::sourceFirst;
    return s;
}
