#include "application/CreateOrUpdateUserEntryUseCase.h"

CreateOrUpdateUserEntryUseCase::CreateOrUpdateUserEntryUseCase(UserDictionaryRepository& userEntries)
    : m_userEntries(userEntries) {}

QCoro::Task<> CreateOrUpdateUserEntryUseCase::execute(DictionaryEntry entry) {
    co_await m_userEntries.upsert(std::move(entry));
}
