#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The readings of one word: computed from its terms, or typed by the user, who then wins.
struct WordReadings {
    // termHashOf(lang1, lang2) of the terms the computed readings belong to.
    QString termHash;
    // Of the Japanese term, in hiragana, the likeliest first.
    QStringList japanese;
    // Of the Chinese term, with tone marks and one space between syllables, the likeliest first.
    QStringList pinyin;
    // As the user typed it in the "読み" field; empty when they typed none.
    QString userReading;

    friend bool operator==(const WordReadings&, const WordReadings&) = default;
};

// Readings by word id.
using WordReadingsMap = QHash<QString, WordReadings>;

// A stable hash of the two terms (the same in every run and on every machine), in hexadecimal.
QString termHashOf(QStringView lang1, QStringView lang2);

// The part of a user reading in kana and the part in Latin letters, split at "/" (either may be empty):
// "ぎんこう / yín háng" gives both, "yinhang" only the pinyin.
struct UserReadingParts {
    QString japanese;
    QString pinyin;
};
UserReadingParts splitUserReading(QStringView userReading);

// What the screens show and the voices speak: the user's reading where they gave one, else the first computed.
QString shownJapaneseReading(const WordReadings& readings);
QString shownPinyin(const WordReadings& readings);

// The stored form: one JSON object by word id, each an object with "termHash", "japanese", "pinyin" and, only
// when set, "userReading".
QString encodeWordReadings(const WordReadingsMap& readings);
// None when the text is not that form.
std::optional<WordReadingsMap> decodeWordReadings(QStringView stored);
