#pragma once

#include "domain/UserDictionaryRepository.h"

#include <QCoroTask>

// Registers a word: stores it in the user's list. No copy goes into the built-in dictionary, so a word the user
// deletes is gone from every screen.
class CreateOrUpdateUserEntryUseCase final {
public:
    explicit CreateOrUpdateUserEntryUseCase(UserDictionaryRepository& userEntries);
    Q_DISABLE_COPY_MOVE(CreateOrUpdateUserEntryUseCase)

    // A word with the same id is replaced in place.
    QCoro::Task<> execute(DictionaryEntry entry);

private:
    UserDictionaryRepository& m_userEntries;
};
