/*
 * Stores a word through the repository and, when one was typed, its reading through the readings
 * service afterwards.
 */
#include "application/CreateOrUpdateUserEntryUseCase.h"

#include "application/WordReadingsService.h"

CreateOrUpdateUserEntryUseCase::CreateOrUpdateUserEntryUseCase(UserDictionaryRepository& userEntries,
                                                               WordReadingsService* readings)
    : m_userEntries(userEntries), m_readings(readings) {}

QCoro::Task<> CreateOrUpdateUserEntryUseCase::execute(DictionaryEntry entry) {
    co_await m_userEntries.upsert(std::move(entry));
}

QCoro::Task<> CreateOrUpdateUserEntryUseCase::execute(DictionaryEntry entry, QString userReading) {
    // Copied first because the entry is moved away below.
    QString id = entry.id();
    // Kept before the waits: the app may close while the word is stored.
    WordReadingsService* const readings = m_readings;
    co_await execute(std::move(entry));
    // Reached only once the word is stored; if that throws, no reading is written. A reading of
    // spaces alone counts as empty.
    if (readings && !userReading.trimmed().isEmpty()) {
        co_await readings->setUserReading(std::move(id), std::move(userReading));
    }
}
