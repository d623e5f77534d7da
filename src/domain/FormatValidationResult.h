#pragma once

#include <QList>

#include <optional>

// The columns a standard header row names; zero-based positions.
struct FormatValidationResult {
    int sourceColumn = 0;
    int targetColumn = 0;
    std::optional<int> memoColumn;
    // Every "カテゴリ" column, ascending.
    QList<int> categoryColumns;

    friend bool operator==(const FormatValidationResult&, const FormatValidationResult&) = default;
};
