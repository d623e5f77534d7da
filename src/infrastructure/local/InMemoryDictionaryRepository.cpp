/*
 * Ranks a small in-memory word list against a query and awaits a remote client only when the local
 * matches leave room. Search keeps points and list positions apart from the entries, then copies
 * out the best. Lookup and saving scan the same list by id and never suspend, so a saved entry can
 * be found by the next search.
 */
#include "infrastructure/local/InMemoryDictionaryRepository.h"

#include "infrastructure/external/hokujiro/HokujiroApiClient.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype maxMatches = 10;

DictionaryEntry builtIn(QString id, QString lang1, QString lang2) {
    return DictionaryEntry({.id = std::move(id),
                            .lang1 = std::move(lang1),
                            .lang2 = std::move(lang2),
                            .categories = {u"生活"_s},
                            .sourceType = EntrySourceType::userSheet});
}

// The user-word points without the categories: the built-in data is not organised by the user's categories.
int score(const DictionaryEntry& entry, const QString& q) {
    // Only the entry's text is lower-cased here; q is compared as given and has to arrive in lower
    // case.
    const QString lang1 = lowerCased(entry.lang1());
    const QString lang2 = lowerCased(entry.lang2());
    int points = 0;
    // A prefix is also a substring, so it earns both amounts: for 炊飯器, 炊 gives 100 + 50 = 150 and
    // 飯 gives 50. An empty q matches every entry.
    if (lang1.startsWith(q) || lang2.startsWith(q)) points += 100;
    if (lang1.contains(q) || lang2.contains(q)) points += 50;
    if (lowerCased(entry.memo()).contains(q)) points += 10;
    return points;
}

}  // namespace

InMemoryDictionaryRepository::InMemoryDictionaryRepository(HokujiroApiClient& hokujiro)
    : m_hokujiro(hokujiro),
      m_entries{builtIn(u"1"_s, u"炊飯器"_s, u"电锅"_s), builtIn(u"2"_s, u"湯たんぽ"_s, u"热水袋"_s)} {}

QCoro::Task<DictionaryEntryList> InMemoryDictionaryRepository::search(SearchQuery query) {
    std::vector<std::pair<int, qsizetype>> scored;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const int points = score(m_entries.at(i), query.normalized());
        if (points > 0) scored.emplace_back(points, i);
    }
    // The stable sort keeps entries with equal points in list order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    DictionaryEntryList out;
    const auto kept = std::min<qsizetype>(qsizetype(scored.size()), maxMatches);
    // The extra slot is for the remote candidate.
    out.reserve(kept + 1);
    for (qsizetype i = 0; i < kept; ++i) out.append(m_entries.at(scored[size_t(i)].second));
    if (out.size() >= maxMatches) co_return out;

    // An exception from this wait reaches the caller in place of the local matches.
    out.append(co_await m_hokujiro.search(query.text()));
    co_return out;
}

QCoro::Task<std::optional<DictionaryEntry>> InMemoryDictionaryRepository::getById(QString id) {
    for (const DictionaryEntry& entry : std::as_const(m_entries)) {
        if (entry.id() == id) co_return entry;
    }
    co_return std::nullopt;
}

QCoro::Task<> InMemoryDictionaryRepository::saveAll(DictionaryEntryList entries) {
    for (const DictionaryEntry& entry : std::as_const(entries)) {
        // Entries appended earlier in this loop are searched too, so when the given list repeats
        // an id, the last one wins.
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const DictionaryEntry& held) { return held.id() == entry.id(); });
        if (it != m_entries.end()) {
            *it = entry;
        } else {
            m_entries.append(entry);
        }
    }
    co_return;
}
