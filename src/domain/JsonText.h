#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Small bridges between Qt text and nlohmann::ordered_json, shared by the records' toJson/fromJson.
namespace jsonText {

inline std::string toStd(const QString& text) {
    return text.toStdString();
}

inline QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

inline nlohmann::ordered_json toArray(const QStringList& texts) {
    auto array = nlohmann::ordered_json::array();
    for (const QString& t : texts) array.push_back(toStd(t));
    return array;
}

// The member under `key`, or nullptr when the object has none.
inline const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// None unless `value` is an array of strings.
// The text under `key`, or none when the member is missing or not a string.
inline std::optional<QString> stringMember(const nlohmann::ordered_json& object, const char* key) {
    const nlohmann::ordered_json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return fromStd(value->get_ref<const std::string&>());
}

inline std::optional<QStringList> toStringList(const nlohmann::ordered_json& value) {
    if (!value.is_array()) return std::nullopt;
    QStringList out;
    out.reserve(qsizetype(value.size()));
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        out.append(fromStd(element.get_ref<const std::string&>()));
    }
    return out;
}

// None unless `value` is a JSON integer (no fraction, no exponent) that fits 64 signed bits.
inline std::optional<qint64> toInteger(const nlohmann::ordered_json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    return std::nullopt;
}

// Parses without exceptions; none for text that is not JSON.
inline std::optional<nlohmann::ordered_json> parse(const QString& text) {
    auto parsed = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

inline QString dump(const nlohmann::ordered_json& value) {
    return fromStd(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace jsonText
