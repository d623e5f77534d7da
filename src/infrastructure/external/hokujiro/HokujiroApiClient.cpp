/*
 * Answers a search with one entry made from the query text itself, awaiting nothing on the way.
 */
#include "infrastructure/external/hokujiro/HokujiroApiClient.h"

using namespace Qt::StringLiterals;

HokujiroApiClient::HokujiroApiClient(QNetworkAccessManager& http) : m_http(http) {}

QCoro::Task<DictionaryEntryList> HokujiroApiClient::search(QString text) const {
    co_return DictionaryEntryList{fallback(text)};
}

// The id is derived from the text, so repeating a query gives the same id: "abc" becomes
// "hokujiro-abc".
DictionaryEntry HokujiroApiClient::fallback(const QString& text) {
    return DictionaryEntry({
        .id = u"hokujiro-"_s + text,
        .lang1 = text,
        .lang2 = text + u"(北辞郎候補)"_s,
        .memo = u"北辞郎API候補"_s,
        .categories = {u"API"_s},
        .sourceType = EntrySourceType::hokujiro,
    });
}
