#pragma once

#include "domain/AiHistoryEntry.h"
#include "domain/LocalDateTime.h"
#include "domain/SearchHistoryEntry.h"

#include <QList>
#include <QString>

#include <variant>

// The keyword history and the AI history as one list, newest first, with the rules the history screen shows
// them by.
class HistoryTimeline {
public:
    using Record = std::variant<SearchHistoryEntry, AiHistoryEntry>;

    // One row: keyword records are placed by `searchedAt`, AI records by `createdAt`.
    struct Item {
        LocalDateTime time;
        Record record;
    };

    // What a clear of the histories takes away.
    enum class ClearMode { all, search, ai };

    // Responses longer than this many UTF-16 code units offer "もっと見る" while collapsed.
    static constexpr qsizetype collapsedResponseLength = 150;

    HistoryTimeline(const SearchHistoryList& keywords, const AiHistoryList& answers);

    // Newest first by the instant each time stands for; records of the same instant keep no particular order.
    const QList<Item>& items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }

    // "1/5 09:07": month and day without leading zeros, then hours and minutes, in local time.
    static QString timeText(const LocalDateTime& time);
    // The trailing text of a keyword row: "3件  1/5 09:07".
    static QString keywordDetail(const SearchHistoryEntry& entry);
    static bool offersMore(const QString& response, bool expanded);

    // "すべての履歴", "キーワード検索履歴" or "AI履歴".
    static QString clearLabel(ClearMode mode);
    static QString clearTitle(ClearMode mode);
    static QString clearQuestion(ClearMode mode);
    static bool clearsKeywords(ClearMode mode);
    static bool clearsAnswers(ClearMode mode);

private:
    QList<Item> m_items;
};
