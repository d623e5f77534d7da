#pragma once

#include "domain/DictionaryEntry.h"

#include <QString>
#include <QStringView>

#include <optional>

// The stored form of the word list and of its records, read and written straight from and to UTF-16, as the
// preferences store hands it over; the app's only reader and writer of that form. Both directions touch nothing
// but their arguments, so they may run on any thread.
namespace entryListCodec {

// The JSON array of the entries' objects, written compactly: the keys id, lang1, lang2, memo, categories,
// isFavorite, reviewScore, sourceType, then sourceUrl, importSessionId, createdAt, updatedAt only when set; no
// spaces, only `"`, `\` and control characters escaped. A lone surrogate,
// which has no UTF-8 form, is written as "?", as the UTF-8 conversion of the text would.
QString encode(const DictionaryEntryList& entries);

// The entries of a stored list, or none unless `text` is valid JSON (RFC 8259, strictly) holding one array of
// objects that each make an entry: id, lang1 and lang2 strings; memo, sourceUrl and importSessionId strings,
// categories an array of strings, isFavorite a boolean, reviewScore a 64-bit integer, each also null or missing;
// an unknown sourceType reads as userSheet and a date that does not parse as none. A leading byte order mark is
// skipped. Duplicate keys: the last one wins.
std::optional<DictionaryEntryList> decode(QStringView text);

// The same result as decode; the array is cut at object boundaries into up to `threads` parts that are read
// at once, the calling thread reading the first.
std::optional<DictionaryEntryList> decodeInParallel(QStringView text, int threads);

}  // namespace entryListCodec
