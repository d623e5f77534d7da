#pragma once

#include "domain/WordReadings.h"

#include <QCoroTask>

// Where the readings of the words are kept between runs, apart from the word list.
class WordReadingsRepository {
public:
    virtual ~WordReadingsRepository() = default;
    // The stored readings; empty when none are stored or they cannot be read.
    virtual QCoro::Task<WordReadingsMap> load() = 0;
    virtual QCoro::Task<> save(WordReadingsMap readings) = 0;
};
