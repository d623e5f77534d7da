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

    // The built-in dictionary is asked first. A word registered in this run also sits there, as it was when
    // registered; when the user's list holds the id, its current version is given instead. None when neither
    // source holds the id.
    QCoro::Task<std::optional<DictionaryEntry>> execute(QString id);

private:
    DictionaryRepository& m_dictionary;
    UserDictionaryRepository& m_userEntries;
};
