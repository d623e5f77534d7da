/*
 * Turns the typed texts of a manual registration into a dictionary entry, with one clock reading
 * behind the id and both timestamps.
 */
#include "application/RegisteredWord.h"

#include "domain/SearchQuery.h"

using namespace Qt::StringLiterals;

QStringList categoriesFromText(QStringView text) {
    QStringList categories;
    // The separator is searched from the left, so "a///b" gives "a" and "/b", while "a// //b"
    // gives just "a" and "b".
    for (QStringView piece : text.split(u"//")) {
        QString category = trimmedText(piece);
        if (!category.isEmpty()) categories.append(std::move(category));
    }
    return categories;
}

DictionaryEntry registeredWord(const RegisterWordTexts& texts, qint64 nowMicrosecondsSinceEpoch) {
    const LocalDateTime now = LocalDateTime::fromMicrosecondsSinceEpoch(nowMicrosecondsSinceEpoch);
    return DictionaryEntry({
        .id = u"user-"_s + QString::number(nowMicrosecondsSinceEpoch),
        .lang1 = trimmedText(texts.lang1),
        .lang2 = trimmedText(texts.lang2),
        .memo = trimmedText(texts.memo),
        .categories = categoriesFromText(texts.categories),
        .isFavorite = false,
        .reviewScore = 0,
        .sourceType = EntrySourceType::manual,
        .createdAt = now,
        .updatedAt = now,
    });
}
