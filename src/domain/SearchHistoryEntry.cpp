/*
 * Keeps one search as a value and converts it to and from JSON, with the time as ISO 8601 text.
 * `fromJson` checks the members one after another and gives none at the first that fails, so no
 * partly filled entry is returned.
 */
#include "domain/SearchHistoryEntry.h"

#include "domain/JsonText.h"

using nlohmann::ordered_json;

SearchHistoryEntry::SearchHistoryEntry(QString query, qint64 resultCount, QStringList topLang1s,
                                       LocalDateTime searchedAt)
    : m_query(std::move(query)),
      m_resultCount(resultCount),
      m_topLang1s(std::move(topLang1s)),
      m_searchedAt(searchedAt) {}

ordered_json SearchHistoryEntry::toJson() const {
    ordered_json j = ordered_json::object();
    j["query"] = jsonText::toStd(m_query);
    j["resultCount"] = m_resultCount;
    j["topLang1s"] = jsonText::toArray(m_topLang1s);
    j["searchedAt"] = jsonText::toStd(m_searchedAt.toIso8601());
    return j;
}

std::optional<SearchHistoryEntry> SearchHistoryEntry::fromJson(const ordered_json& map) {
    using namespace jsonText;
    if (!map.is_object()) return std::nullopt;

    const ordered_json* v = member(map, "query");
    if (!v || !v->is_string()) return std::nullopt;
    QString query = fromStd(v->get_ref<const std::string&>());

    // A null count or list reads as missing rather than costing the user the whole history.
    qint64 resultCount = 0;
    v = member(map, "resultCount");
    // Missing and null leave the count at 0; a value that `toInteger` can't turn into a count
    // refuses the entry.
    if (v && !v->is_null()) {
        const auto count = toInteger(*v);
        if (!count) return std::nullopt;
        resultCount = *count;
    }

    QStringList topLang1s;
    v = member(map, "topLang1s");
    if (v && !v->is_null()) {
        auto texts = toStringList(*v);
        if (!texts) return std::nullopt;
        topLang1s = std::move(*texts);
    }

    v = member(map, "searchedAt");
    // Unlike the count and the list, the time has no fallback: a missing, null or unparsable one
    // refuses the entry.
    if (!v || !v->is_string()) return std::nullopt;
    const auto searchedAt = LocalDateTime::parse(fromStd(v->get_ref<const std::string&>()));
    if (!searchedAt) return std::nullopt;

    return SearchHistoryEntry(std::move(query), resultCount, std::move(topLang1s), *searchedAt);
}
