/*
 * Turns the stored preference texts into one JSON document and back. Both directions walk keys(),
 * so a key absent from that list is neither written nor restored. read() checks from the outside
 * in (JSON, format name, version, creation time, then each value) and returns the first problem as
 * a message, so a Document comes out only once all checks have passed. summarize() then counts the
 * list items of such a Document.
 */
#include "application/Backup.h"

#include "domain/JsonText.h"

using namespace Qt::StringLiterals;

namespace backup {

namespace {

const char* const formatName = "mivora-backup";

// Gives 0 for a missing text, for one that does not parse and for JSON that is no array, so
// summarize() has no failure to report.
qsizetype arraySize(const std::optional<QString>& text) {
    if (!text) return 0;
    const auto json = jsonText::parse(*text);
    return json && json->is_array() ? qsizetype(json->size()) : 0;
}

// Has to name each key whose stored text is an array. read() demands an object for the rest, so a
// list key left out here would make backups holding that list unreadable.
bool isList(const QString& key) {
    return key == u"user_dictionary_v1"_s || key == u"search_history_v1"_s || key == u"ai_history_v1"_s ||
           key == u"saved_sync_urls_v1"_s;
}

}  // namespace

const QStringList& keys() {
    static const QStringList all{u"user_dictionary_v1"_s, u"search_history_v1"_s,     u"ai_history_v1"_s,
                                 u"saved_sync_urls_v1"_s, u"dict_link_settings_v1"_s, u"library_search_options_v1"_s,
                                 u"speech_settings_v1"_s};
    return all;
}

QString write(const QHash<QString, std::optional<QString>>& values, const QString& appVersion,
              const LocalDateTime& createdAt) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["format"] = formatName;
    document["formatVersion"] = formatVersion;
    document["appVersion"] = jsonText::toStd(appVersion);
    document["createdAt"] = jsonText::toStd(createdAt.toIso8601());
    nlohmann::ordered_json stored = nlohmann::ordered_json::object();
    for (const QString& key : keys()) {
        // A key absent from the hash yields a default-constructed optional, which is written as
        // null.
        const std::optional<QString> value = values.value(key);
        // The text goes in as a JSON string, not as nested JSON, so its own formatting survives
        // the round trip.
        stored[jsonText::toStd(key)] = value ? nlohmann::ordered_json(jsonText::toStd(*value)) : nullptr;
    }
    document["values"] = std::move(stored);
    // The replace handler puts U+FFFD where a string holds invalid UTF-8; the default handler
    // would throw.
    return QString::fromStdString(document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::variant<Document, QString> read(const QString& text) {
    const auto json = jsonText::parse(text);
    if (!json) return u"ファイルが壊れているか、途中で切れています。"_s;
    // Members are looked up only in an object; an array or a bare number leaves this null and is
    // turned away as a foreign file.
    const auto* format = json->is_object() ? jsonText::member(*json, "format") : nullptr;
    if (!format || !format->is_string() || format->get<std::string>() != formatName) {
        return u"Mivora のバックアップファイルではありません。"_s;
    }
    const auto* version = jsonText::member(*json, "formatVersion");
    const std::optional<qint64> versionNumber = version ? jsonText::toInteger(*version) : std::nullopt;
    // With formatVersion 1, a version of 0 or a non-integer is unreadable, while 2 gets the
    // message about a newer app.
    if (!versionNumber || *versionNumber < 1) return u"バックアップの形式が読み取れません。"_s;
    if (*versionNumber > formatVersion) return u"新しいバージョンのアプリで作られたバックアップです。"_s;

    Document document;
    const auto* appVersion = jsonText::member(*json, "appVersion");
    if (appVersion && appVersion->is_string()) document.appVersion = jsonText::fromStd(appVersion->get<std::string>());
    const auto* createdAt = jsonText::member(*json, "createdAt");
    const std::optional<LocalDateTime> time =
        createdAt && createdAt->is_string() ? LocalDateTime::parse(jsonText::fromStd(createdAt->get<std::string>()))
                                            : std::nullopt;
    if (!time) return u"バックアップの作成日時が読み取れません。"_s;
    document.createdAt = *time;

    const auto* values = jsonText::member(*json, "values");
    if (!values || !values->is_object()) return u"バックアップに保存データがありません。"_s;
    for (const QString& key : keys()) {
        const auto* value = jsonText::member(*values, jsonText::toStd(key).c_str());
        // A missing key counts as null, so a file without it still loads, and the entry is
        // inserted either way to keep every key present.
        if (!value || value->is_null()) {
            document.values.insert(key, std::nullopt);
            continue;
        }
        // Each value is the stored JSON text itself; one that is not would be lost on the next start.
        if (!value->is_string()) return u"バックアップの「%1」が壊れています。"_s.arg(key);
        QString stored = jsonText::fromStd(value->get<std::string>());
        // The lists are arrays and the settings objects; any other shape would be read as empty, losing data.
        const auto parsed = jsonText::parse(stored);
        if (!parsed || (isList(key) ? !parsed->is_array() : !parsed->is_object()))
            return u"バックアップの「%1」が壊れています。"_s.arg(key);
        document.values.insert(key, std::move(stored));
    }
    return document;
}

Summary summarize(const Document& document) {
    return Summary{.words = arraySize(document.values.value(u"user_dictionary_v1"_s)),
                   .searchHistory = arraySize(document.values.value(u"search_history_v1"_s)),
                   .aiHistory = arraySize(document.values.value(u"ai_history_v1"_s)),
                   .savedUrls = arraySize(document.values.value(u"saved_sync_urls_v1"_s))};
}

}  // namespace backup
