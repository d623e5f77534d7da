#pragma once

#include "domain/UserDictionaryRepository.h"

#include <QCoroTask>

// Gives the flashcard screen its deck.
class ListFlashcardsUseCase final {
public:
    explicit ListFlashcardsUseCase(UserDictionaryRepository& userEntries);
    Q_DISABLE_COPY_MOVE(ListFlashcardsUseCase)

    // Every user word, in stored order.
    QCoro::Task<DictionaryEntryList> execute();

private:
    UserDictionaryRepository& m_userEntries;
};
