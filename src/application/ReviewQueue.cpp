#include "application/ReviewQueue.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <future>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 msPerDay = 24 * 60 * 60 * 1000;

// Review days as numbers; a day ahead of the start of today counts from it.
struct DayCounter {
    DayCounter(const ReviewDay& day, qint64 now) : today(day.dayOf(now)) {
        startOfToday = day.startOf(today);
        // The next starts, computed once: days of a change of clocks are 23 or 25 hours long.
        for (int i = 0; i <= 400; ++i) starts.push_back(day.startOf(today.addDays(i + 1)));
    }
    // Day offset from today of `ms` (negative before today), exact for the next 400 days.
    int offsetOf(qint64 ms) const {
        if (ms < startOfToday) return -1 - int((startOfToday - ms - 1) / msPerDay);
        const auto it = std::upper_bound(starts.begin(), starts.end(), ms);
        return int(it - starts.begin());
    }
    QDate today;
    qint64 startOfToday;
    std::vector<qint64> starts;
};

}  // namespace

std::vector<ReviewDirection> reviewDirections(ReviewCards cards) {
    switch (cards) {
        case ReviewCards::targetFirst:
            return {ReviewDirection::targetFirst};
        case ReviewCards::both:
            return {ReviewDirection::sourceFirst, ReviewDirection::targetFirst};
        case ReviewCards::sourceFirst:
            break;
    }
    return {ReviewDirection::sourceFirst};
}

const std::vector<std::string_view>& ReviewWordIds::of(const DictionaryEntryList& words) {
    // Equal data pointers mean the same words: the list held here keeps that data alive and unchanged.
    if (m_words && m_words->constData() == words.constData() && m_words->size() == words.size()) return m_ids;
    m_words = words;
    // Each id is two hops away (the word's data, then the text's), so the walk waits on memory: a long list is
    // walked in a few parts side by side, each fetching some words ahead.
    const qsizetype count = words.size();
    const int parts = count >= 20'000 ? 4 : 1;
    std::vector<std::string> utf8(static_cast<size_t>(parts));
    std::vector<std::vector<size_t>> ends(static_cast<size_t>(parts));
    const auto convert = [&words, &utf8, &ends, count, parts](int part) {
        const qsizetype from = count * part / parts;
        const qsizetype to = count * (part + 1) / parts;
        std::string& out = utf8[size_t(part)];
        std::vector<size_t>& partEnds = ends[size_t(part)];
        partEnds.reserve(size_t(to - from));
        out.reserve(size_t(to - from) * 24);
        constexpr qsizetype ahead = 64;
        for (qsizetype i = from; i < to; ++i) {
            if (i + ahead < to) __builtin_prefetch(&words.at(i + ahead).id());
            if (i + ahead / 2 < to) __builtin_prefetch(words.at(i + ahead / 2).id().constData());
            appendUtf8(out, words.at(i).id());
            partEnds.push_back(out.size());
        }
    };
    std::vector<std::future<void>> others;
    for (int part = 1; part < parts; ++part) others.push_back(std::async(std::launch::async, convert, part));
    convert(0);
    for (std::future<void>& other : others) other.get();

    size_t total = 0;
    for (const std::string& part : utf8) total += part.size();
    m_utf8.clear();
    m_utf8.reserve(total);
    for (const std::string& part : utf8) m_utf8 += part;
    m_ids.clear();
    m_ids.reserve(size_t(count));
    size_t base = 0;
    for (int part = 0; part < parts; ++part) {
        size_t from = 0;
        for (const size_t end : ends[size_t(part)]) {
            m_ids.emplace_back(m_utf8.data() + base + from, end - from);
            from = end;
        }
        base += utf8[size_t(part)].size();
    }
    return m_ids;
}

ReviewToday reviewToday(const DictionaryEntryList& words, const ReviewStates& states, const ReviewSettings& settings,
                        qint64 now, const ReviewDay& day, ReviewWordIds* cache) {
    ReviewToday out;
    const QDate today = day.dayOf(now);
    const qint64 startOfToday = day.startOf(today);
    const qint64 endOfToday = day.startOf(today.addDays(1));

    // New cards introduced today, from the end of the log: its entries are in time order.
    const ReviewStates::Log& log = states.log();
    for (size_t i = log.size(); i-- > 0 && log[i].time >= startOfToday;) {
        if (log[i].stateBefore == ReviewState::newCard) ++out.newIntroducedToday;
    }

    const std::vector<ReviewDirection> directions = reviewDirections(settings.cards);
    const qsizetype newRoom = std::max<qsizetype>(0, settings.newPerDay - out.newIntroducedToday);
    // Every id as UTF-8 in one buffer, then the cards of all words in each direction in one go.
    ReviewWordIds own;
    ReviewWordIds& wordIds = cache ? *cache : own;
    const std::vector<std::string_view>& ids = wordIds.of(words);
    std::vector<std::vector<qint32>> positions;
    for (const ReviewDirection direction : directions) positions.push_back(states.positions(ids, direction));
    const auto cardOf = [&](size_t d, qsizetype i) -> std::optional<FsrsCard> {
        const qint32 at = positions[d][size_t(i)];
        if (at < 0) return std::nullopt;
        return states.cardAt(at);
    };

    for (qsizetype i = 0; i < words.size(); ++i) {
        // A card rated today was last reviewed today; an undo gives a card back its earlier review time.
        quint8 rated = 0;
        for (size_t d = 0; d < directions.size(); ++d) {
            const std::optional<FsrsCard> card = cardOf(d, i);
            if (card && card->lastReview && *card->lastReview >= startOfToday)
                rated |= quint8(1u << quint8(directions[d]));
        }
        std::optional<ReviewItem> due;
        std::optional<ReviewItem> fresh;
        for (size_t d = 0; d < directions.size(); ++d) {
            const ReviewDirection direction = directions[d];
            // The other card of a word rated today waits for another day.
            if (directions.size() > 1 && (rated & ~quint8(1u << quint8(direction)))) continue;
            const std::optional<FsrsCard> card = cardOf(d, i);
            if (!card || card->state == ReviewState::newCard) {
                if (!fresh) fresh = ReviewItem{i, direction, std::nullopt};
                continue;
            }
            // Of two due cards of one word, the one due earlier.
            if (card->due < endOfToday && (!due || card->due < due->card->due)) due = ReviewItem{i, direction, card};
        }
        if (due) {
            out.due.push_back(std::move(*due));
        } else if (fresh && !rated && qsizetype(out.fresh.size()) < newRoom) {
            out.fresh.push_back(std::move(*fresh));
        }
    }
    std::stable_sort(out.due.begin(), out.due.end(),
                     [](const ReviewItem& a, const ReviewItem& b) { return a.card->due < b.card->due; });
    return out;
}

std::vector<int> reviewForecast(const ReviewStates& states, qint64 now, const ReviewDay& day, int days) {
    std::vector<int> counts(size_t(std::max(0, days)), 0);
    if (days <= 0) return counts;
    const DayCounter counter(day, now);
    states.forEachCard([&](std::string_view, ReviewDirection, const FsrsCard& card) {
        if (card.state == ReviewState::newCard) return;
        const int offset = std::max(0, counter.offsetOf(card.due));
        if (offset < days) ++counts[size_t(offset)];
    });
    return counts;
}

std::vector<int> reviewHistory(const ReviewStates& states, qint64 now, const ReviewDay& day, int days) {
    std::vector<int> counts(size_t(std::max(0, days)), 0);
    if (days <= 0) return counts;
    const QDate today = day.dayOf(now);
    const qint64 first = day.startOf(today.addDays(-(days - 1)));
    const ReviewStates::Log& log = states.log();
    // The log is in time order: only its tail is read.
    size_t lo = 0;
    size_t hi = log.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (log[mid].time < first) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    QDate current;
    qint64 nextStart = first;
    int index = -1;
    for (size_t i = lo; i < log.size(); ++i) {
        while (log[i].time >= nextStart && index < days - 1) {
            ++index;
            current = today.addDays(index - (days - 1));
            nextStart = day.startOf(current.addDays(1));
        }
        if (index >= 0) ++counts[size_t(index)];
    }
    return counts;
}

std::optional<double> trueRetention(const ReviewStates& states, qint64 now, int days) {
    const qint64 from = now - qint64(days) * msPerDay;
    qsizetype all = 0;
    qsizetype recalled = 0;
    const ReviewStates::Log& log = states.log();
    for (size_t i = log.size(); i-- > 0 && log[i].time >= from;) {
        const ReviewLogEntry& e = log[i];
        if (e.time > now || e.stateBefore != ReviewState::review) continue;
        ++all;
        if (e.rating != ReviewRating::again) ++recalled;
    }
    if (all == 0) return std::nullopt;
    return double(recalled) / double(all);
}

QString reviewIntervalText(qint64 ms) {
    const double minutes = double(ms) / 60000.0;
    if (minutes < 60) return QString::number(std::max<qint64>(1, std::llround(minutes))) + u"分"_s;
    const double hours = minutes / 60;
    if (hours < 24) return QString::number(std::llround(hours)) + u"時間"_s;
    const double days = hours / 24;
    if (days < 30) return QString::number(std::llround(days)) + u"日"_s;
    const double months = days / 30.4375;
    const auto oneDecimal = [](double v) {
        const double r = std::round(v * 10) / 10;
        return r == std::floor(r) ? QString::number(qint64(r)) : QString::number(r, 'f', 1);
    };
    if (months < 12) return oneDecimal(months) + u"か月"_s;
    return oneDecimal(days / 365.25) + u"年"_s;
}
