/*
 * Holds a record's fields in one shared constant block, so copying an entry copies a pointer. A
 * change copies the fields, edits them and wraps them in a new block.
 */
#include "domain/DictionaryEntry.h"

DictionaryEntry::DictionaryEntry(DictionaryEntryFields fields)
    : m_d(std::make_shared<const DictionaryEntryFields>(std::move(fields))) {}

DictionaryEntry DictionaryEntry::copyWith(const DictionaryEntryChanges& changes) const {
    DictionaryEntryFields f = *m_d;
    if (changes.lang1) f.lang1 = *changes.lang1;
    if (changes.lang2) f.lang2 = *changes.lang2;
    if (changes.memo) f.memo = *changes.memo;
    if (changes.categories) f.categories = *changes.categories;
    if (changes.isFavorite) f.isFavorite = *changes.isFavorite;
    if (changes.reviewScore) f.reviewScore = *changes.reviewScore;
    if (changes.updatedAt) f.updatedAt = *changes.updatedAt;
    // Makes a new block even when no change is set, so isSameRecord() is false between the result
    // and this entry.
    return DictionaryEntry(std::move(f));
}
