#pragma once

#include "domain/DictionaryEntry.h"

// Cards rated as not yet known that wait to be added to the end of the deck, in the order they were rated.
class RetryQueue {
public:
    void add(const DictionaryEntry& entry) { m_entries.append(entry); }
    // Puts `updated` in place of every waiting card with its id, so that a queued card never comes back with
    // fields that were changed since it was queued.
    void replace(const DictionaryEntry& updated);
    // Every waiting card, in order, leaving the queue empty.
    DictionaryEntryList takeAll();
    void clear() { m_entries.clear(); }

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const DictionaryEntryList& entries() const { return m_entries; }

private:
    DictionaryEntryList m_entries;
};
