#pragma once

#include "domain/DictionaryRepository.h"
#include "domain/UserDictionaryRepository.h"

#include <QCoroTask>

// Registers a word: stores it in the user's list and puts it into the built-in dictionary for the run.
class CreateOrUpdateUserEntryUseCase final {
public:
    CreateOrUpdateUserEntryUseCase(UserDictionaryRepository& userEntries, DictionaryRepository& dictionary);
    Q_DISABLE_COPY_MOVE(CreateOrUpdateUserEntryUseCase)

    // A word with the same id is replaced in place in both; when storing fails, the dictionary is left as it was.
    QCoro::Task<> execute(DictionaryEntry entry);

private:
    UserDictionaryRepository& m_userEntries;
    DictionaryRepository& m_dictionary;
};
