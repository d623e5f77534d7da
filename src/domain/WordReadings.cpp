#include "domain/WordReadings.h"

#include "domain/JsonText.h"

#include <QStringList>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

bool isKana(char32_t c) {
    return (c >= 0x3041 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F);
}

}  // namespace

QString termHashOf(QStringView lang1, QStringView lang2) {
    // FNV-1a over both terms with a separator that no term holds: qHash is seeded per process.
    quint64 h = 14695981039346656037ULL;
    const auto feed = [&h](QStringView text) {
        for (const QChar c : text) {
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

UserReadingParts splitUserReading(QStringView userReading) {
    UserReadingParts parts;
    for (const QStringView piece : userReading.split(u'/')) {
        const QString text = piece.trimmed().toString();
        if (text.isEmpty()) continue;
        bool kana = false;
        for (const char32_t c : text.toUcs4()) kana = kana || isKana(c);
        QString& target = kana ? parts.japanese : parts.pinyin;
        if (target.isEmpty()) target = text;
    }
    return parts;
}

QString shownJapaneseReading(const WordReadings& readings) {
    const QString user = splitUserReading(readings.userReading).japanese;
    if (!user.isEmpty()) return user;
    return readings.japanese.value(0);
}

QString shownPinyin(const WordReadings& readings) {
    const QString user = splitUserReading(readings.userReading).pinyin;
    if (!user.isEmpty()) return user;
    return readings.pinyin.value(0);
}

QString encodeWordReadings(const WordReadingsMap& readings) {
    QStringList ids = readings.keys();
    ids.sort();
    ordered_json object = ordered_json::object();
    for (const QString& id : std::as_const(ids)) {
        const WordReadings& r = readings[id];
        ordered_json one = ordered_json::object();
        one["termHash"] = jsonText::toStd(r.termHash);
        one["japanese"] = jsonText::toArray(r.japanese);
        one["pinyin"] = jsonText::toArray(r.pinyin);
        if (!r.userReading.isEmpty()) one["userReading"] = jsonText::toStd(r.userReading);
        object[jsonText::toStd(id)] = std::move(one);
    }
    return jsonText::dump(object);
}

std::optional<WordReadingsMap> decodeWordReadings(QStringView stored) {
    const auto json = jsonText::parse(stored.toString());
    if (!json || !json->is_object()) return std::nullopt;
    WordReadingsMap readings;
    readings.reserve(qsizetype(json->size()));
    for (const auto& [id, value] : json->items()) {
        if (!value.is_object()) return std::nullopt;
        WordReadings r;
        const auto hash = jsonText::stringMember(value, "termHash");
        const ordered_json* japanese = jsonText::member(value, "japanese");
        const ordered_json* pinyin = jsonText::member(value, "pinyin");
        if (!hash || !japanese || !pinyin) return std::nullopt;
        const auto japaneseList = jsonText::toStringList(*japanese);
        const auto pinyinList = jsonText::toStringList(*pinyin);
        if (!japaneseList || !pinyinList) return std::nullopt;
        r.termHash = *hash;
        r.japanese = *japaneseList;
        r.pinyin = *pinyinList;
        if (const ordered_json* user = jsonText::member(value, "userReading")) {
            if (!user->is_string()) return std::nullopt;
            r.userReading = jsonText::fromStd(user->get_ref<const std::string&>());
        }
        readings.insert(jsonText::fromStd(id), std::move(r));
    }
    return readings;
}
