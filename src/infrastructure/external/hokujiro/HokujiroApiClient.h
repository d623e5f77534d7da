#pragma once

#include "domain/DictionaryEntry.h"

#include <QCoroTask>
#include <QString>

class QNetworkAccessManager;

// Offers a candidate entry for a query. It answers from the query alone and sends no request; it holds the
// shared HTTP client for the day it asks the dictionary service.
class HokujiroApiClient final {
public:
    explicit HokujiroApiClient(QNetworkAccessManager& http);

    // Always exactly one candidate, built from `text` as given.
    QCoro::Task<DictionaryEntryList> search(QString text) const;

private:
    static DictionaryEntry fallback(const QString& text);

    [[maybe_unused]] QNetworkAccessManager& m_http;
};
