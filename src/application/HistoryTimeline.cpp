/*
 * Merges keyword searches and AI answers into one list sorted once at construction, and supplies
 * the texts and rules for showing and clearing it. Each item carries its own copy of the time, so
 * sorting need not look inside the record. The static helpers use no instance state, and the clear
 * texts all build on one label per mode.
 */
#include "application/HistoryTimeline.h"

#include <algorithm>

using namespace Qt::StringLiterals;

HistoryTimeline::HistoryTimeline(const SearchHistoryList& keywords, const AiHistoryList& answers) {
    m_items.reserve(keywords.size() + answers.size());
    // Keyword records go in first, and the stable sort keeps them ahead of answers with the same
    // instant.
    for (const SearchHistoryEntry& entry : keywords) m_items.append(Item{entry.searchedAt(), entry});
    for (const AiHistoryEntry& entry : answers) m_items.append(Item{entry.createdAt(), entry});
    // By instant, so that a record read with a zone designator sorts among the local ones where it belongs.
    std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) {
        // Greater-than puts the newest first.
        return a.time.toMicrosecondsSinceEpoch() > b.time.toMicrosecondsSinceEpoch();
    });
}

QString HistoryTimeline::timeText(const LocalDateTime& time) {
    // A UTC value goes through its instant to become local: in a UTC+9 zone, 00:07 UTC is shown as
    // 09:07. Other values are used as they are.
    const LocalDateTime local =
        time.isUtc() ? LocalDateTime::fromMicrosecondsSinceEpoch(time.toMicrosecondsSinceEpoch()) : time;
    return u"%1/%2 %3:%4"_s.arg(local.month())
        .arg(local.day())
        .arg(local.hour(), 2, 10, QChar(u'0'))
        .arg(local.minute(), 2, 10, QChar(u'0'));
}

QString HistoryTimeline::keywordDetail(const SearchHistoryEntry& entry) {
    return QString::number(entry.resultCount()) + u"件  "_s + timeText(entry.searchedAt());
}

bool HistoryTimeline::offersMore(const QString& response, bool expanded) {
    // Exactly 150 code units are not enough for the offer; 151 are.
    return !expanded && response.size() > collapsedResponseLength;
}

QString HistoryTimeline::clearLabel(ClearMode mode) {
    switch (mode) {
        case ClearMode::all:
            return u"すべての履歴"_s;
        case ClearMode::search:
            return u"キーワード検索履歴"_s;
        case ClearMode::ai:
            return u"AI履歴"_s;
    }
    return u"すべての履歴"_s;
}

QString HistoryTimeline::clearTitle(ClearMode mode) {
    return clearLabel(mode) + u" を削除"_s;
}

QString HistoryTimeline::clearQuestion(ClearMode mode) {
    return clearLabel(mode) + u" をすべて削除しますか？"_s;
}

bool HistoryTimeline::clearsKeywords(ClearMode mode) {
    return mode == ClearMode::all || mode == ClearMode::search;
}

bool HistoryTimeline::clearsAnswers(ClearMode mode) {
    return mode == ClearMode::all || mode == ClearMode::ai;
}
