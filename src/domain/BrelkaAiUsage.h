#pragma once

#include <QString>

#include <optional>

// The AI allowance last reported by the web service.
struct BrelkaAiUsage {
    int limit = -1;
    int remaining = -1;
    std::optional<QString> resetDate;

    friend bool operator==(const BrelkaAiUsage&, const BrelkaAiUsage&) = default;
};
