/*
 * Keeps dictionary entries in a list in memory and can be told to fail. Each coroutine counts its
 * call before failIfAsked, so failed calls are counted too, and upsert and removeById raise the
 * revision.
 */
#include "support/FakeUserDictionaryRepository.h"

#include "domain/AppException.h"

#include <algorithm>

using namespace Qt::StringLiterals;

FakeUserDictionaryRepository::FakeUserDictionaryRepository(DictionaryEntryList entries)
    : m_entries(std::move(entries)) {}

void FakeUserDictionaryRepository::failIfAsked() const {
    // Thrown inside a coroutine, this reaches the caller when it awaits the task.
    if (failOperations) throw StorageException(u"単語帳を読み書きできません"_s);
}

QCoro::Task<DictionaryEntryList> FakeUserDictionaryRepository::listAll() {
    ++m_listAllCount;
    failIfAsked();
    // A non-const member given to co_return would be moved from by the promise.
    co_return std::as_const(m_entries);
}

QCoro::Task<std::optional<DictionaryEntry>> FakeUserDictionaryRepository::getById(QString id) {
    ++m_getByIdCount;
    failIfAsked();
    for (const DictionaryEntry& entry : std::as_const(m_entries)) {
        if (entry.id() == id) co_return entry;
    }
    co_return std::nullopt;
}

QCoro::Task<> FakeUserDictionaryRepository::upsert(DictionaryEntry entry) {
    ++m_upsertCount;
    failIfAsked();
    // A known id is replaced where it stands, so the order is kept; a new entry goes to the end.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const DictionaryEntry& held) { return held.id() == entry.id(); });
    if (it != m_entries.end()) {
        *it = std::move(entry);
    } else {
        m_entries.append(std::move(entry));
    }
    ++m_revision;
    co_return;
}

// Does not consult failIfAsked, and raises the revision even when no entry matches.
void FakeUserDictionaryRepository::removeById(const QString& id) {
    m_entries.removeIf([&](const DictionaryEntry& entry) { return entry.id() == id; });
    ++m_revision;
}
