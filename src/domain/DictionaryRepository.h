/*
 * Abstract asynchronous access to dictionary entries: searching, looking up by id and saving in
 * bulk, each as a coroutine task to be awaited.
 */
#pragma once

#include "domain/DictionaryEntry.h"
#include "domain/SearchQuery.h"

#include <QCoroTask>

#include <optional>

// The built-in dictionary.
class DictionaryRepository {
public:
    virtual ~DictionaryRepository() = default;

    virtual QCoro::Task<DictionaryEntryList> search(SearchQuery query) = 0;
    virtual QCoro::Task<std::optional<DictionaryEntry>> getById(QString id) = 0;
    virtual QCoro::Task<> saveAll(DictionaryEntryList entries) = 0;
};
