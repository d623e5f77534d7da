#pragma once

#include "domain/DictionaryEntry.h"

#include <QString>
#include <QStringView>

#include <optional>

// The stored form of the word list, read and written straight from and to UTF-16, as the preferences store
// hands it over. Both directions touch nothing but their arguments, so they may run on any thread.
namespace entryListCodec {

// The JSON array of the entries' objects, character for character what a compact dump of their toJson()
// gives: keys in stored order, no spaces, only `"`, `\` and control characters escaped. A lone surrogate,
// which has no UTF-8 form, is written as "?", as the UTF-8 conversion of the text would.
QString encode(const DictionaryEntryList& entries);

// The entries of a stored list, or none unless `text` is valid JSON (RFC 8259, strictly) holding one array of
// objects that each make an entry by the rules of DictionaryEntry::fromJson. A leading byte order mark is
// skipped. Duplicate keys: the last one wins.
std::optional<DictionaryEntryList> decode(QStringView text);

// The same result as decode; the array is cut at object boundaries into up to `threads` parts that are read
// at once, the calling thread reading the first.
std::optional<DictionaryEntryList> decodeInParallel(QStringView text, int threads);

}  // namespace entryListCodec
