/*
 * Hashes a word's terms, picks the reading to show and converts the map of readings to and from
 * its stored JSON text. The two shown-reading functions split the user's text first and fall back
 * to the computed lists. Decoding is all or nothing: one malformed word rejects the whole text, so
 * a caller never gets a partial map.
 */
#include "domain/WordReadings.h"

#include <nlohmann/json.hpp>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// From the hiragana block through katakana, then the half-width katakana. The long-vowel mark
// U+30FC lies inside the first range.
bool isKana(char32_t c) {
    return (c >= 0x3041 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F);
}

}  // namespace

QString termHashOf(QStringView lang1, QStringView lang2) {
    // FNV-1a over both terms with a separator that no term holds: qHash is seeded per process.
    quint64 h = 14695981039346656037ULL;
    const auto feed = [&h](QStringView text) {
        for (const QChar c : text) {
            // Mixes in a whole UTF-16 unit at a time, not single bytes, and the product wraps
            // modulo 2^64. Changing either step would make every stored termHash differ from a
            // newly computed one.
            h ^= c.unicode();
            h *= 1099511628211ULL;
        }
    };
    // A noncharacter between the terms, so that moving text from one to the other changes the hash.
    const char16_t separator = 0xFFFF;
    feed(lang1);
    feed(QStringView(&separator, 1));
    feed(lang2);
    return QString::number(h, 16);
}

// Sorts the pieces by script, not by position, so "yín háng / ぎんこう" gives the same parts as the
// reverse order. Blank pieces are skipped.
UserReadingParts splitUserReading(QStringView userReading) {
    UserReadingParts parts;
    for (const QStringView piece : userReading.split(u'/')) {
        const QString text = piece.trimmed().toString();
        if (text.isEmpty()) continue;
        bool kana = false;
        // A single kana character makes the whole piece Japanese.
        for (const char32_t c : text.toUcs4()) kana = kana || isKana(c);
        QString& target = kana ? parts.japanese : parts.pinyin;
        // The first piece of each kind wins: in "ぎん / かね" the second is dropped.
        if (target.isEmpty()) target = text;
    }
    return parts;
}

QString shownJapaneseReading(const WordReadings& readings) {
    const QString user = splitUserReading(readings.userReading).japanese;
    if (!user.isEmpty()) return user;
    // value(0) gives an empty string when nothing was computed, where indexing would be out of
    // bounds.
    return readings.japanese.value(0);
}

QString shownPinyin(const WordReadings& readings) {
    const QString user = splitUserReading(readings.userReading).pinyin;
    if (!user.isEmpty()) return user;
    return readings.pinyin.value(0);
}

namespace {

// nlohmann::json, not the ordered kind the records use: its objects keep their members in a map, where the
// ordered kind searches a list, which is quadratic for a hundred thousand words. The map sorts them by id.
using json = nlohmann::json;

json toArray(const QStringList& texts) {
    json array = json::array();
    for (const QString& t : texts) array.push_back(t.toStdString());
    return array;
}

// An empty array is a valid empty list; a single element that is not a string rejects the whole
// array.
std::optional<QStringList> toList(const json& value) {
    if (!value.is_array()) return std::nullopt;
    QStringList out;
    out.reserve(qsizetype(value.size()));
    for (const json& element : value) {
        if (!element.is_string()) return std::nullopt;
        out.append(QString::fromStdString(element.get_ref<const std::string&>()));
    }
    return out;
}

}  // namespace

QString encodeWordReadings(const WordReadingsMap& readings) {
    json object = json::object();
    for (auto it = readings.cbegin(); it != readings.cend(); ++it) {
        const WordReadings& r = it.value();
        json one = json::object();
        one["termHash"] = r.termHash.toStdString();
        one["japanese"] = toArray(r.japanese);
        one["pinyin"] = toArray(r.pinyin);
        // Left out when empty; decoding then leaves the field empty, so the round trip gives an
        // equal record.
        if (!r.userReading.isEmpty()) one["userReading"] = r.userReading.toStdString();
        object[it.key().toStdString()] = std::move(one);
    }
    // An indent of -1 writes everything on one line. The replace handler puts U+FFFD in place of
    // invalid UTF-8, where the default handler would throw.
    return QString::fromStdString(object.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::optional<WordReadingsMap> decodeWordReadings(QStringView stored) {
    // With exceptions turned off, a syntax error gives a discarded value, which the next line
    // tests.
    const json parsed = json::parse(stored.toUtf8().toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    WordReadingsMap readings;
    readings.reserve(qsizetype(parsed.size()));
    for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
        const json& value = it.value();
        if (!value.is_object()) return std::nullopt;
        const auto hash = value.find("termHash");
        const auto japanese = value.find("japanese");
        const auto pinyin = value.find("pinyin");
        // Only the presence of the two lists is checked here; toList checks their types below.
        if (hash == value.end() || !hash->is_string() || japanese == value.end() || pinyin == value.end()) {
            return std::nullopt;
        }
        const auto japaneseList = toList(*japanese);
        const auto pinyinList = toList(*pinyin);
        if (!japaneseList || !pinyinList) return std::nullopt;
        WordReadings r;
        r.termHash = QString::fromStdString(hash->get_ref<const std::string&>());
        r.japanese = *japaneseList;
        r.pinyin = *pinyinList;
        if (const auto user = value.find("userReading"); user != value.end()) {
            if (!user->is_string()) return std::nullopt;
            r.userReading = QString::fromStdString(user->get_ref<const std::string&>());
        }
        readings.insert(QString::fromStdString(it.key()), std::move(r));
    }
    return readings;
}
