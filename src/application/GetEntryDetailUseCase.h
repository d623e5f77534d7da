#pragma once

#include "domain/DictionaryRepository.h"
#include "domain/UserDictionaryRepository.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Reads one word for the detail screen.
class GetEntryDetailUseCase final {
public:
    GetEntryDetailUseCase(DictionaryRepository& dictionary, UserDictionaryRepository& userEntries);
    Q_DISABLE_COPY_MOVE(GetEntryDetailUseCase)

    // The user's list wins over a built-in entry with the same id. None when neither source holds the id.
    QCoro::Task<std::optional<DictionaryEntry>> execute(QString id);

private:
    DictionaryRepository& m_dictionary;
    UserDictionaryRepository& m_userEntries;
};
