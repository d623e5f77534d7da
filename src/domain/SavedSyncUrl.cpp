/*
 * Holds one saved URL record as a value and converts it to and from JSON. `toJson` writes dates as
 * ISO 8601 text, and `fromJson` reads them back through `LocalDateTime::parse`, building a record
 * only when every part has been accepted. Changes go through `copyWith`, which leaves the original
 * as it was.
 */
#include "domain/SavedSyncUrl.h"

#include "domain/JsonText.h"

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

const QString SavedSyncUrl::untitled = u"（タイトル未取得）"_s;

SavedSyncUrl::SavedSyncUrl(QString id, QString title, QString url, LocalDateTime createdAt,
                           std::optional<LocalDateTime> lastImportedAt, std::optional<LocalDateTime> lastExportedAt)
    : m_id(std::move(id)),
      m_title(std::move(title)),
      m_url(std::move(url)),
      m_createdAt(createdAt),
      m_lastImportedAt(lastImportedAt),
      m_lastExportedAt(lastExportedAt) {}

// The id and creation time carry over unchanged. Since an empty option means keep, a stored import
// or export time can be replaced here but not cleared.
SavedSyncUrl SavedSyncUrl::copyWith(const SavedSyncUrlChanges& changes) const {
    SavedSyncUrl copy = *this;
    if (changes.title) copy.m_title = *changes.title;
    if (changes.url) copy.m_url = *changes.url;
    if (changes.lastImportedAt) copy.m_lastImportedAt = changes.lastImportedAt;
    if (changes.lastExportedAt) copy.m_lastExportedAt = changes.lastExportedAt;
    return copy;
}

namespace {

ordered_json timeOrNull(const std::optional<LocalDateTime>& time) {
    if (!time) return nullptr;
    return jsonText::toStd(time->toIso8601());
}

}  // namespace

ordered_json SavedSyncUrl::toJson() const {
    ordered_json j = ordered_json::object();
    j["id"] = jsonText::toStd(m_id);
    j["title"] = jsonText::toStd(m_title);
    j["url"] = jsonText::toStd(m_url);
    j["createdAt"] = jsonText::toStd(m_createdAt.toIso8601());
    j["lastImportedAt"] = timeOrNull(m_lastImportedAt);
    j["lastExportedAt"] = timeOrNull(m_lastExportedAt);
    return j;
}

std::optional<SavedSyncUrl> SavedSyncUrl::fromJson(const ordered_json& map) {
    using namespace jsonText;
    if (!map.is_object()) return std::nullopt;
    // Missing and non-string members both give none, while an empty string is accepted. The type
    // test must come first because `get_ref` throws on a mismatch.
    const auto text = [&map](const char* key) -> std::optional<QString> {
        const ordered_json* v = member(map, key);
        if (!v || !v->is_string()) return std::nullopt;
        return fromStd(v->get_ref<const std::string&>());
    };
    auto id = text("id");
    auto title = text("title");
    auto url = text("url");
    const auto createdAtText = text("createdAt");
    if (!id || !title || !url || !createdAtText) return std::nullopt;
    const auto createdAt = LocalDateTime::parse(*createdAtText);
    if (!createdAt) return std::nullopt;

    // Missing and null both mean "not yet"; anything else must be a date.
    bool valid = true;
    // An empty result already stands for a time not yet set, so a bad value is reported through
    // `valid` instead: null leaves it true, while the number 5 or unparsable text makes it false
    // and the record is refused below.
    const auto optionalTime = [&](const char* key) -> std::optional<LocalDateTime> {
        const ordered_json* v = member(map, key);
        if (!v || v->is_null()) return std::nullopt;
        if (!v->is_string()) {
            valid = false;
            return std::nullopt;
        }
        auto parsed = LocalDateTime::parse(fromStd(v->get_ref<const std::string&>()));
        if (!parsed) valid = false;
        return parsed;
    };
    const auto lastImportedAt = optionalTime("lastImportedAt");
    const auto lastExportedAt = optionalTime("lastExportedAt");
    if (!valid) return std::nullopt;
    return SavedSyncUrl(std::move(*id), std::move(*title), std::move(*url), *createdAt, lastImportedAt, lastExportedAt);
}
