#pragma once

#include "domain/DictionaryEntry.h"

#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <optional>

// How one field is compared with the query; stored by its name.
enum class LibraryMatchMode { contains, prefix, exact };

QString libraryMatchModeName(LibraryMatchMode mode);
// None when the text names no mode.
std::optional<LibraryMatchMode> libraryMatchModeFromName(QStringView name);
// "部分", "前方" or "完全一致".
QString libraryMatchModeLabel(LibraryMatchMode mode);

// The options `copyWith` may replace; `includeHokujiroWhenSearching` has no control and is always kept.
struct LibrarySearchOptionsChanges {
    std::optional<LibraryMatchMode> matchMode;
    std::optional<bool> searchLang1;
    std::optional<bool> searchLang2;
    std::optional<bool> searchMemo;
    std::optional<bool> searchCategory;
    std::optional<bool> showExternalLinks;
    std::optional<bool> searchReadings;
};

// How a text query is matched against a word, shared by the search and the library screens.
class LibrarySearchOptions {
public:
    // What a screen uses before, or instead of, the stored options.
    static const LibrarySearchOptions defaults;

    constexpr LibrarySearchOptions() = default;

    LibraryMatchMode matchMode() const { return m_matchMode; }
    bool searchLang1() const { return m_searchLang1; }
    bool searchLang2() const { return m_searchLang2; }
    bool searchMemo() const { return m_searchMemo; }
    bool searchCategory() const { return m_searchCategory; }
    bool includeHokujiroWhenSearching() const { return m_includeHokujiroWhenSearching; }
    bool showExternalLinks() const { return m_showExternalLinks; }
    // Whether the search screen also finds words by folded form and by reading ("読み・字形でも探す"). Stored
    // beside the seven keys, not among them, so that their stored form stays as it is.
    bool searchReadings() const { return m_searchReadings; }

    LibrarySearchOptions copyWith(const LibrarySearchOptionsChanges& changes) const;

    // The seven keys in stored order.
    nlohmann::ordered_json toJson() const;
    // Reads the older keys `searchJapanese` and `searchChinese` too; none when a flag is not a boolean.
    static std::optional<LibrarySearchOptions> fromJson(const nlohmann::ordered_json& map);

    friend bool operator==(const LibrarySearchOptions&, const LibrarySearchOptions&) = default;

private:
    LibraryMatchMode m_matchMode = LibraryMatchMode::contains;
    bool m_searchLang1 = true;
    bool m_searchLang2 = true;
    bool m_searchMemo = true;
    bool m_searchCategory = true;
    bool m_includeHokujiroWhenSearching = false;
    bool m_showExternalLinks = true;
    bool m_searchReadings = true;
};

inline constexpr LibrarySearchOptions LibrarySearchOptions::defaults{};

// Whether a field chosen by `options` matches `query` (trimmed, both sides lower-cased); an empty query matches
// every entry.
bool entryMatchesQuery(const LibrarySearchOptions& options, const DictionaryEntry& entry, QStringView query);

// The mode's label, " · ", then the labels of the searched fields joined by "・".
QString librarySearchOptionsSummary(const LibrarySearchOptions& options);
