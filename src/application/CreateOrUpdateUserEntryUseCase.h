#pragma once

#include "domain/DictionaryRepository.h"
#include "domain/UserDictionaryRepository.h"

#include <QCoroTask>

class WordReadingsService;

// Registers a word: stores it in the user's list and puts it into the built-in dictionary for the run.
class CreateOrUpdateUserEntryUseCase final {
public:
    CreateOrUpdateUserEntryUseCase(UserDictionaryRepository& userEntries, DictionaryRepository& dictionary,
                                   WordReadingsService* readings = nullptr);
    Q_DISABLE_COPY_MOVE(CreateOrUpdateUserEntryUseCase)

    // A word with the same id is replaced in place in both; when storing fails, the dictionary is left as it was.
    QCoro::Task<> execute(DictionaryEntry entry);
    // The word with the reading the user typed for it ("読み"), which then wins over the computed one; an empty
    // reading leaves the computed one in force. Without readings at hand, as execute(entry).
    QCoro::Task<> execute(DictionaryEntry entry, QString userReading);

private:
    UserDictionaryRepository& m_userEntries;
    DictionaryRepository& m_dictionary;
    WordReadingsService* m_readings;
};
