#include "application/GetEntryDetailUseCase.h"

GetEntryDetailUseCase::GetEntryDetailUseCase(DictionaryRepository& dictionary, UserDictionaryRepository& userEntries)
    : m_dictionary(dictionary), m_userEntries(userEntries) {}

QCoro::Task<std::optional<DictionaryEntry>> GetEntryDetailUseCase::execute(QString id) {
    const std::optional<DictionaryEntry> builtIn = co_await m_dictionary.getById(id);
    const std::optional<DictionaryEntry> userEntry = co_await m_userEntries.getById(id);
    // The built-in copy of a registered word does not follow edits made in the word list since.
    if (builtIn && !userEntry) co_return builtIn;
    co_return userEntry;
}
