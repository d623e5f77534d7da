/*
 * Decides whether a word matches a library search, and stores, reads and describes the options
 * that steer this. Options read from JSON are accepted or rejected as a whole, with defaults
 * filling in for absent members. Matching lower-cases the query once and then tries the enabled
 * fields in turn, stopping at the first hit. The mode names are the stored form, while the
 * Japanese labels serve only the summary text.
 */
#include "domain/LibrarySearchOptions.h"

#include "domain/JsonText.h"
#include "domain/SearchQuery.h"

#include <QStringList>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

// The flag under `key`, falling back to `olderKey` when it is missing or null; none for a value that is not a
// boolean.
std::optional<bool> readFlag(const ordered_json& map, const char* key, bool fallback, const char* olderKey = nullptr) {
    const ordered_json* v = jsonText::member(map, key);
    // The older key is consulted only when the newer one is missing or null. So {"searchLang1":
    // null, "searchJapanese": false} gives false, but a newer key holding a string yields none
    // even if the older one holds a valid flag.
    if ((!v || v->is_null()) && olderKey) v = jsonText::member(map, olderKey);
    if (!v || v->is_null()) return fallback;
    if (!v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// Expects `q` already lower-cased and not empty, which entryMatchesQuery ensures; only the field
// is lower-cased here. An empty `q` would match every field in the contains and prefix modes.
bool fieldMatches(LibraryMatchMode mode, const QString& field, const QString& q) {
    const QString text = lowerCased(field);
    switch (mode) {
        case LibraryMatchMode::contains:
            return text.contains(q);
        case LibraryMatchMode::prefix:
            return text.startsWith(q);
        case LibraryMatchMode::exact:
            return text == q;
    }
    return false;
}

}  // namespace

QString libraryMatchModeName(LibraryMatchMode mode) {
    switch (mode) {
        case LibraryMatchMode::contains:
            return u"contains"_s;
        case LibraryMatchMode::prefix:
            return u"prefix"_s;
        case LibraryMatchMode::exact:
            return u"exact"_s;
    }
    return {};
}

std::optional<LibraryMatchMode> libraryMatchModeFromName(QStringView name) {
    // Compares with the very names that libraryMatchModeName writes, so the two directions cannot
    // drift apart. A new mode must be added to this list too, or its stored name will not be
    // recognised. Case counts: "Prefix" gives none.
    for (const auto mode : {LibraryMatchMode::contains, LibraryMatchMode::prefix, LibraryMatchMode::exact}) {
        if (name == libraryMatchModeName(mode)) return mode;
    }
    return std::nullopt;
}

QString libraryMatchModeLabel(LibraryMatchMode mode) {
    switch (mode) {
        case LibraryMatchMode::contains:
            return u"部分"_s;
        case LibraryMatchMode::prefix:
            return u"前方"_s;
        case LibraryMatchMode::exact:
            return u"完全一致"_s;
    }
    return {};
}

// Works on a copy, so options that are not named in the changes carry over and the original stays
// as it was.
LibrarySearchOptions LibrarySearchOptions::copyWith(const LibrarySearchOptionsChanges& changes) const {
    LibrarySearchOptions o = *this;
    if (changes.matchMode) o.m_matchMode = *changes.matchMode;
    if (changes.searchLang1) o.m_searchLang1 = *changes.searchLang1;
    if (changes.searchLang2) o.m_searchLang2 = *changes.searchLang2;
    if (changes.searchMemo) o.m_searchMemo = *changes.searchMemo;
    if (changes.searchCategory) o.m_searchCategory = *changes.searchCategory;
    if (changes.showExternalLinks) o.m_showExternalLinks = *changes.showExternalLinks;
    if (changes.searchReadings) o.m_searchReadings = *changes.searchReadings;
    return o;
}

ordered_json LibrarySearchOptions::toJson() const {
    ordered_json j = ordered_json::object();
    j["matchMode"] = jsonText::toStd(libraryMatchModeName(m_matchMode));
    j["searchLang1"] = m_searchLang1;
    j["searchLang2"] = m_searchLang2;
    j["searchMemo"] = m_searchMemo;
    j["searchCategory"] = m_searchCategory;
    j["includeHokujiroWhenSearching"] = m_includeHokujiroWhenSearching;
    j["showExternalLinks"] = m_showExternalLinks;
    return j;
}

std::optional<LibrarySearchOptions> LibrarySearchOptions::fromJson(const ordered_json& map) {
    if (!map.is_object()) return std::nullopt;
    LibrarySearchOptions o;

    const ordered_json* mode = jsonText::member(map, "matchMode");
    if (mode && !mode->is_null()) {
        if (!mode->is_string()) return std::nullopt;
        // An unknown name such as "fuzzy" falls back to contains and the other options are still
        // read, whereas a mode that is not a string rejects the whole object.
        o.m_matchMode = libraryMatchModeFromName(jsonText::fromStd(mode->get_ref<const std::string&>()))
                            .value_or(LibraryMatchMode::contains);
    }

    const auto searchLang1 = readFlag(map, "searchLang1", true, "searchJapanese");
    const auto searchLang2 = readFlag(map, "searchLang2", true, "searchChinese");
    const auto searchMemo = readFlag(map, "searchMemo", true);
    const auto searchCategory = readFlag(map, "searchCategory", true);
    const auto includeHokujiro = readFlag(map, "includeHokujiroWhenSearching", false);
    const auto showExternalLinks = readFlag(map, "showExternalLinks", true);
    // These test whether each flag could be read, not whether it is true: a stored false passes,
    // and a single flag of the wrong type discards everything.
    if (!searchLang1 || !searchLang2 || !searchMemo || !searchCategory || !includeHokujiro || !showExternalLinks) {
        return std::nullopt;
    }
    o.m_searchLang1 = *searchLang1;
    o.m_searchLang2 = *searchLang2;
    o.m_searchMemo = *searchMemo;
    o.m_searchCategory = *searchCategory;
    o.m_includeHokujiroWhenSearching = *includeHokujiro;
    o.m_showExternalLinks = *showExternalLinks;
    return o;
}

bool entryMatchesQuery(const LibrarySearchOptions& options, const DictionaryEntry& entry, QStringView query) {
    const QString q = lowerCased(trimmedText(query));
    // A query of nothing but blanks matches every entry, even with all fields switched off. Any
    // other query then matches none, since no field is left to try.
    if (q.isEmpty()) return true;
    const LibraryMatchMode mode = options.matchMode();
    if (options.searchLang1() && fieldMatches(mode, entry.lang1(), q)) return true;
    if (options.searchLang2() && fieldMatches(mode, entry.lang2(), q)) return true;
    if (options.searchMemo() && fieldMatches(mode, entry.memo(), q)) return true;
    if (options.searchCategory()) {
        // Categories are tested one by one, so in exact mode the query must equal one whole
        // category; with "food" and "travel", "food" matches but "food travel" does not.
        for (const QString& category : entry.categories()) {
            if (fieldMatches(mode, category, q)) return true;
        }
    }
    return false;
}

// Joins the mode label and the enabled fields, for example "前方 · ソース言語・メモ" for prefix mode with
// the first language and the memo. With no field enabled, the text ends after the separator.
QString librarySearchOptionsSummary(const LibrarySearchOptions& options) {
    QStringList fields;
    if (options.searchLang1()) fields.append(u"ソース言語"_s);
    if (options.searchLang2()) fields.append(u"ターゲット言語"_s);
    if (options.searchMemo()) fields.append(u"メモ"_s);
    if (options.searchCategory()) fields.append(u"カテゴリ"_s);
    return libraryMatchModeLabel(options.matchMode()) + u" \u00B7 "_s + fields.join(u"\u30FB"_s);
}
