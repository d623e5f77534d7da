#pragma once

#include "domain/DictionaryEntry.h"

#include <QCoroTask>

#include <optional>

// The user's word list as the use cases reach it.
class UserDictionaryRepository {
public:
    virtual ~UserDictionaryRepository() = default;

    // Every word in stored order; the list shares its data with the store's cache until either changes.
    virtual QCoro::Task<DictionaryEntryList> listAll() = 0;
    virtual QCoro::Task<std::optional<DictionaryEntry>> getById(QString id) = 0;
    // Replaces the word with the same id in place, else appends.
    virtual QCoro::Task<> upsert(DictionaryEntry entry) = 0;
    // Changes whenever the list in memory changes, so a reader can keep what it derived from the list (a search
    // index) without holding on to the list itself.
    virtual quint64 revision() const = 0;
};
