#pragma once

#include <nlohmann/json.hpp>

#include <optional>

// Which cards a word is reviewed as: asked from its source term (Japanese → Chinese, as the flash cards show it
// first), from its target term, or both, as two cards with their own schedules.
enum class ReviewCards { sourceFirst, targetFirst, both };

// The settings of spaced review, stored under `review_settings_v1`:
// {"desiredRetention": number, "newPerDay": integer, "dayStartHour": integer, "fuzz": bool, "cards": text}
// with "cards" one of "sourceFirst", "targetFirst", "both".
struct ReviewSettings {
    static constexpr double minRetention = 0.70;
    static constexpr double maxRetention = 0.97;
    static constexpr int maxNewPerDay = 9999;

    double desiredRetention = 0.9;
    int newPerDay = 20;
    int dayStartHour = 4;
    bool fuzz = false;
    ReviewCards cards = ReviewCards::sourceFirst;

    nlohmann::ordered_json toJson() const;
    // None when a member is missing or of another type; numbers out of range are brought into it.
    static std::optional<ReviewSettings> fromJson(const nlohmann::ordered_json& map);

    friend bool operator==(const ReviewSettings&, const ReviewSettings&) = default;
};
