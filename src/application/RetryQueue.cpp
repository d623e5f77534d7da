/*
 * Edits queued cards in place by id, keeping their order, and hands the queue over whole.
 */
#include "application/RetryQueue.h"

#include <utility>

void RetryQueue::replace(const DictionaryEntry& updated) {
    for (DictionaryEntry& entry : m_entries) {
        if (entry.id() == updated.id()) entry = updated;
    }
}

DictionaryEntryList RetryQueue::takeAll() {
    return std::exchange(m_entries, {});
}
