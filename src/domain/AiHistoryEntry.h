#pragma once

#include "domain/LocalDateTime.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One AI explanation the user received.
class AiHistoryEntry {
public:
    AiHistoryEntry(QString id, QString word, QString response, LocalDateTime createdAt);

    // The creation time in microseconds since the epoch, in decimal, when made by the app.
    const QString& id() const { return m_id; }
    const QString& word() const { return m_word; }
    const QString& response() const { return m_response; }
    const LocalDateTime& createdAt() const { return m_createdAt; }

    // Exactly the four keys, in stored order.
    nlohmann::ordered_json toJson() const;
    // None unless all four members are strings and `createdAt` is a date-time.
    static std::optional<AiHistoryEntry> fromJson(const nlohmann::ordered_json& map);

    friend bool operator==(const AiHistoryEntry&, const AiHistoryEntry&) = default;

private:
    QString m_id;
    QString m_word;
    QString m_response;
    LocalDateTime m_createdAt;
};

using AiHistoryList = QList<AiHistoryEntry>;
