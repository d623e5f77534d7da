/*
 * Writes to the user's list first and the dictionary second; an exception from the first await
 * ends the coroutine before the dictionary is touched.
 */
#include "application/CreateOrUpdateUserEntryUseCase.h"

CreateOrUpdateUserEntryUseCase::CreateOrUpdateUserEntryUseCase(UserDictionaryRepository& userEntries,
                                                               DictionaryRepository& dictionary)
    : m_userEntries(userEntries), m_dictionary(dictionary) {}

QCoro::Task<> CreateOrUpdateUserEntryUseCase::execute(DictionaryEntry entry) {
    co_await m_userEntries.upsert(entry);
    DictionaryEntryList saved;
    saved.append(std::move(entry));
    co_await m_dictionary.saveAll(std::move(saved));
}
