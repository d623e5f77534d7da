#pragma once

#include "domain/UserDictionaryRepository.h"

// The user's word list in memory. Replies complete at once. listAll hands out the list itself, sharing its data
// until either side changes, as the real store does.
class FakeUserDictionaryRepository final : public UserDictionaryRepository {
public:
    explicit FakeUserDictionaryRepository(DictionaryEntryList entries = {});

    QCoro::Task<DictionaryEntryList> listAll() override;
    QCoro::Task<std::optional<DictionaryEntry>> getById(QString id) override;
    QCoro::Task<> upsert(DictionaryEntry entry) override;
    quint64 revision() const override { return m_revision; }

    // Direct access for arranging and checking the list.
    const DictionaryEntryList& entries() const { return m_entries; }
    void setEntries(DictionaryEntryList entries) {
        m_entries = std::move(entries);
        ++m_revision;
    }
    void removeById(const QString& id);

    // How many times each operation was asked for.
    int listAllCount() const { return m_listAllCount; }
    int getByIdCount() const { return m_getByIdCount; }
    int upsertCount() const { return m_upsertCount; }

    // When set, every operation throws StorageException and changes nothing.
    bool failOperations = false;

private:
    void failIfAsked() const;

    DictionaryEntryList m_entries;
    int m_listAllCount = 0;
    int m_getByIdCount = 0;
    int m_upsertCount = 0;
    quint64 m_revision = 0;
};
