#pragma once

#include "domain/DictionaryEntry.h"

#include <QCoroTask>

#include <optional>

// A change of the list by one word: replaced in place, appended at the end, or removed (the rest keeping order).
struct ListChange {
    enum class Kind { replaced, appended, removed };
    Kind kind;
    qsizetype index;  // of the word, in the list before the change; for an appended word, the new last index
};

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
    // The change that took the list from revision `revision - 1` to `revision`, when it was one word and is still
    // known (the last change only); a reader can then bring what it derived up to date without comparing lists.
    virtual std::optional<ListChange> changeTo(quint64 revision) const {
        Q_UNUSED(revision);
        return std::nullopt;
    }
};
