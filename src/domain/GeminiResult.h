#pragma once

#include <QString>

#include <optional>

// One AI answer with the allowance the service reported alongside it.
struct GeminiResult {
    QString message;                   // shown unchanged; may hold line breaks
    int remaining = -1;                // requests left this month; -1 when the service did not say
    int limit = -1;                    // the monthly allowance; -1 when the service did not say
    std::optional<QString> resetDate;  // as sent, e.g. "2025-04-01"

    friend bool operator==(const GeminiResult&, const GeminiResult&) = default;
};
