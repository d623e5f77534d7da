#pragma once

#include "domain/LocalDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// One recorded keyword with a glimpse of what the search found.
class SearchHistoryEntry {
public:
    SearchHistoryEntry(QString query, qint64 resultCount, QStringList topLang1s, LocalDateTime searchedAt);

    const QString& query() const { return m_query; }
    qint64 resultCount() const { return m_resultCount; }
    // `lang1` of the first results, in result order.
    const QStringList& topLang1s() const { return m_topLang1s; }
    const LocalDateTime& searchedAt() const { return m_searchedAt; }

    // Exactly the four keys, in stored order.
    nlohmann::ordered_json toJson() const;
    // None when the object breaks a rule of the stored form.
    static std::optional<SearchHistoryEntry> fromJson(const nlohmann::ordered_json& map);

    friend bool operator==(const SearchHistoryEntry&, const SearchHistoryEntry&) = default;

private:
    QString m_query;
    qint64 m_resultCount;
    QStringList m_topLang1s;
    LocalDateTime m_searchedAt;
};

using SearchHistoryList = QList<SearchHistoryEntry>;
