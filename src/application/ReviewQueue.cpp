#include "application/ReviewQueue.h"

#include <QHash>

#include <algorithm>
#include <cmath>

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

ReviewToday reviewToday(const DictionaryEntryList& words, const ReviewStates& states, const ReviewSettings& settings,
                        qint64 now, const ReviewDay& day) {
    ReviewToday out;
    const QDate today = day.dayOf(now);
    const qint64 startOfToday = day.startOf(today);
    const qint64 endOfToday = day.startOf(today.addDays(1));

    // Words rated today, from the end of the log: its entries are in time order.
    QHash<qint32, quint8> ratedToday;  // log word -> directions rated (bit per direction)
    const auto& log = states.log();
    for (auto it = log.rbegin(); it != log.rend() && it->time >= startOfToday; ++it) {
        ratedToday[it->word] |= quint8(1u << quint8(it->direction));
        if (it->stateBefore == ReviewState::newCard) ++out.newIntroducedToday;
    }
    QHash<QString, quint8> ratedWords;
    for (auto it = ratedToday.cbegin(); it != ratedToday.cend(); ++it)
        ratedWords.insert(states.logWords().at(it.key()), it.value());

    const std::vector<ReviewDirection> directions = reviewDirections(settings.cards);
    const qsizetype newRoom = std::max<qsizetype>(0, settings.newPerDay - out.newIntroducedToday);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& id = words.at(i).id();
        const quint8 rated = ratedWords.isEmpty() ? 0 : ratedWords.value(id, 0);
        std::optional<ReviewItem> due;
        std::optional<ReviewItem> fresh;
        for (const ReviewDirection direction : directions) {
            // The other card of a word rated today waits for another day.
            if (directions.size() > 1 && (rated & ~quint8(1u << quint8(direction)))) continue;
            std::optional<FsrsCard> card = states.card(id, direction);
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
    const auto& log = states.log();
    // The log is in time order: only its tail is read.
    auto it =
        std::lower_bound(log.begin(), log.end(), first, [](const ReviewLogEntry& e, qint64 t) { return e.time < t; });
    QDate current;
    qint64 nextStart = first;
    int index = -1;
    for (; it != log.end(); ++it) {
        while (it->time >= nextStart && index < days - 1) {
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
    const auto& log = states.log();
    for (auto it = log.rbegin(); it != log.rend() && it->time >= from; ++it) {
        if (it->time > now || it->stateBefore != ReviewState::review) continue;
        ++all;
        if (it->rating != ReviewRating::again) ++recalled;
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
