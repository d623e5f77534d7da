#pragma once

#include <QList>

#include <variant>

// Which columns of a sheet make up each part of a word; zero-based positions, each list sorted ascending.
struct ColumnMappingResult {
    QList<int> sourceColumns;
    QList<int> targetColumns;
    QList<int> memoColumns;
    QList<int> categoryColumns;

    friend bool operator==(const ColumnMappingResult&, const ColumnMappingResult&) = default;
};

struct ColumnMappingConfirm {
    ColumnMappingResult mapping;
    // The header row is a word too: the file had no header row.
    bool firstRowIsData = false;
    friend bool operator==(const ColumnMappingConfirm&, const ColumnMappingConfirm&) = default;
};
// Leave this sheet out of the import.
struct ColumnMappingSkip {
    friend bool operator==(const ColumnMappingSkip&, const ColumnMappingSkip&) = default;
};
// Stop the whole import; nothing is written.
struct ColumnMappingAbort {
    friend bool operator==(const ColumnMappingAbort&, const ColumnMappingAbort&) = default;
};

using ColumnMappingDialogResult = std::variant<ColumnMappingConfirm, ColumnMappingSkip, ColumnMappingAbort>;
