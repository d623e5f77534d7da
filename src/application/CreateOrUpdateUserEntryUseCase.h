#pragma once

#include "domain/UserDictionaryRepository.h"

#include <QCoroTask>

class WordReadingsService;

// Registers a word: stores it in the user's list, with the reading the user typed beside it. No copy goes into the
// built-in dictionary, so a word the user deletes is gone from every screen.
class CreateOrUpdateUserEntryUseCase final {
public:
    explicit CreateOrUpdateUserEntryUseCase(UserDictionaryRepository& userEntries,
                                            WordReadingsService* readings = nullptr);
    Q_DISABLE_COPY_MOVE(CreateOrUpdateUserEntryUseCase)

    // A word with the same id is replaced in place.
    QCoro::Task<> execute(DictionaryEntry entry);
    // The word with the reading the user typed for it ("読み"), which then wins over the computed one; an empty
    // reading leaves the computed one in force. Without readings at hand, as execute(entry).
    QCoro::Task<> execute(DictionaryEntry entry, QString userReading);

private:
    UserDictionaryRepository& m_userEntries;
    WordReadingsService* m_readings;
};
