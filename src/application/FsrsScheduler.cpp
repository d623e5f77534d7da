/*
 * Turns a card, a time and a rating into the card's next state and due time. The constructor
 * derives the constants of the forgetting curve, which retrievability and nextInterval then rely
 * on. The main path is preview: it counts the review on a copy of the card, has nextMemory compute
 * difficulty and stability for the four ratings, and turns the stability into a due time through
 * learning steps or nextInterval. Picking one of those outcomes is all that next does. Nothing is
 * kept between calls, so equal input gives equal output, fuzz included.
 */
#include "application/FsrsScheduler.h"

#include "application/FsrsFuzz.h"

#include <algorithm>
#include <cmath>
#include <limits>

using fsrsFuzz::jsRound;

namespace {

constexpr double minStability = 0.001;
constexpr double maxStability = 36500;
constexpr qint64 msPerMinute = 60 * 1000;
constexpr qint64 msPerDay = 24 * 60 * msPerMinute;

double clamp(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

struct FuzzRange {
    double start;
    double end;
    double factor;
};
constexpr FuzzRange fuzzRanges[] = {
    {2.5, 7, 0.15},
    {7, 20, 0.1},
    {20, std::numeric_limits<double>::infinity(), 0.05},
};

}  // namespace

FsrsScheduler::FsrsScheduler(FsrsParameters parameters) : m_p(std::move(parameters)) {
    m_decay = -m_p.weights[20];
    // Solves (1 + factor)^decay = 0.9, so recall is 90% when the elapsed days equal the stability.
    // The default decay of -0.1542 gives a factor of about 0.98.
    m_factor = roundTo8(std::exp(std::pow(m_decay, -1) * std::log(0.9)) - 1);
    // Days per unit of stability until recall falls to the desired retention; at 0.9 this is about
    // 1, so the interval is roughly the stability itself.
    m_intervalModifier = roundTo8((std::pow(m_p.desiredRetention, 1 / m_decay) - 1) / m_factor);
}

double FsrsScheduler::roundTo8(double x) const {
    return jsRound(x * 1e8) / 1e8;
}

double FsrsScheduler::retrievability(double elapsedDays, double stability) const {
    return roundTo8(std::pow(1 + m_factor * elapsedDays / stability, m_decay));
}

double FsrsScheduler::initDifficulty(int g) const {
    const auto& w = m_p.weights;
    // Left unclamped on purpose of its two uses: a first rating clamps it to 1..10, while
    // nextDifficulty needs the raw value. For easy the default weights give about -4.77.
    return roundTo8(w[4] - std::exp((g - 1) * w[5]) + 1);
}

double FsrsScheduler::nextDifficulty(double d, int g) const {
    const auto& w = m_p.weights;
    const double deltaD = -w[6] * (g - 3);
    // The shift shrinks as difficulty nears 10. Rating again at d = 5 gives 6.0388 * 5 / 9, about
    // 3.35; at d = 10 it gives 0, and good gives 0 at any difficulty.
    const double damped = roundTo8(deltaD * (10 - d) / 9);
    const double nextD = d + damped;
    const double reverted = roundTo8(w[7] * initDifficulty(4) + (1 - w[7]) * nextD);
    return clamp(reverted, 1, 10);
}

FsrsScheduler::Memory FsrsScheduler::nextMemory(Memory m, int t, int g, std::optional<double> r) const {
    const auto& w = m_p.weights;
    const double d = m.difficulty;
    const double s = m.stability;
    // Both values zero mean the card has no memory yet. The rating then picks its starting
    // stability from the first four weights, and returning here keeps the divisions and powers
    // below away from a zero stability.
    if (d == 0 && s == 0) return {clamp(initDifficulty(g), 1, 10), std::max(w[size_t(g - 1)], 0.1)};
    const double recall = r ? *r : retrievability(t, s);
    double newS;
    if (t == 0 && m_p.shortTerm) {
        const double sinc = std::pow(s, -w[19]) * std::exp(w[17] * (g - 3 + w[18]));
        // On a same-day review, hard or better may not shrink the stability; only again can.
        const double masked = g >= 2 ? std::max(sinc, 1.0) : sinc;
        newS = roundTo8(clamp(s * masked, minStability, maxStability));
    } else if (g == 1) {
        const double afterFail =
            roundTo8(clamp(w[11] * std::pow(d, -w[12]) * (std::pow(s + 1, w[13]) - 1) * std::exp((1 - recall) * w[14]),
                           minStability, maxStability));
        const double w17 = m_p.shortTerm ? w[17] : 0;
        const double w18 = m_p.shortTerm ? w[18] : 0;
        // Upper limit for the stability after a failure, itself capped by afterFail below. With
        // short-term steps off the divisor is exp(0) = 1, so the limit is the old stability.
        const double floor = s / std::exp(w17 * w18);
        newS = clamp(roundTo8(floor), minStability, afterFail);
    } else {
        const double hardPenalty = g == 2 ? w[15] : 1;
        const double easyBonus = g == 4 ? w[16] : 1;
        newS = roundTo8(clamp(s * (1 + std::exp(w[8]) * (11 - d) * std::pow(s, -w[9]) *
                                           (std::exp((1 - recall) * w[10]) - 1) * hardPenalty * easyBonus),
                              minStability, maxStability));
    }
    return {nextDifficulty(d, g), newS};
}

int FsrsScheduler::nextInterval(double stability, int elapsedDays, const std::string& seed) const {
    const double maxIvl = m_p.maximumInterval;
    double ivl = std::min(std::max(1.0, jsRound(stability * m_intervalModifier)), maxIvl);
    if (!m_p.fuzz || ivl < 2.5) return int(jsRound(ivl));
    const double fuzzFactor = fsrsFuzz::aleaFirst(seed);
    double delta = 1;
    // Sums the part of the interval lying in each band. For 10 days: 1 + 0.15 * 4.5 + 0.1 * 3 =
    // 1.975, which gives the bounds 8 and 12.
    for (const FuzzRange& range : fuzzRanges)
        delta += range.factor * std::max(std::min(ivl, range.end) - range.start, 0.0);
    ivl = std::min(ivl, maxIvl);
    double minIvl = std::max(2.0, jsRound(ivl - delta));
    const double maxFuzzed = std::min(jsRound(ivl + delta), maxIvl);
    // An interval longer than the time just waited must stay longer after fuzzing. The cap on the
    // next line comes last, so that this raise cannot push the lower bound past the upper one.
    if (ivl > elapsedDays) minIvl = std::max(minIvl, double(elapsedDays) + 1);
    minIvl = std::min(minIvl, maxFuzzed);
    // The factor is below 1, so the + 1 makes both bounds reachable: bounds 8 and 12 give
    // floor(factor * 5 + 8), from 8 to 12.
    return int(std::floor(fuzzFactor * (maxFuzzed - minIvl + 1) + minIvl));
}

// A result of 0 minutes means no step applies and the caller schedules in days. With steps {1, 10}
// at step 0, again gives 1 minute, hard gives 5.5 rounded to 6, good gives 10 and moves to step 1,
// and easy leaves the steps.
FsrsScheduler::Steps FsrsScheduler::learningSteps(ReviewState state, int step, int g) const {
    const bool relearning = state == ReviewState::relearning || state == ReviewState::review;
    const std::vector<int>& steps = relearning ? m_p.relearningSteps : m_p.learningSteps;
    const int count = int(steps.size());
    // Guards the indexing below: a stored step can lie past the end of the configured list, and
    // such a card leaves the steps whatever its rating.
    if (count == 0 || step >= count) return {};
    const auto rating = ReviewRating(g);
    if (state == ReviewState::review) {
        if (rating != ReviewRating::again) return {};
        return {double(steps[size_t(std::max(0, step))]), 0};
    }
    switch (rating) {
        case ReviewRating::again:
            return {double(steps[0]), 0};
        case ReviewRating::hard:
            return {count == 1 ? jsRound(steps[0] * 1.5) : jsRound((steps[0] + steps[1]) / 2.0), step};
        case ReviewRating::good:
            if (step + 1 < count && steps[size_t(step + 1)] != 0) return {jsRound(steps[size_t(step + 1)]), step + 1};
            return {};
        case ReviewRating::easy:
            return {};
    }
    return {};
}

void FsrsScheduler::applyLearningSteps(FsrsOutcome& next, const FsrsCard& current, qint64 now, int g,
                                       ReviewState toState, int elapsedDays, const std::string& seed) const {
    const Steps found = learningSteps(current.state, current.learningStep, g);
    const double minutes = std::max(0.0, found.minutes);
    const int nextStep = std::max(0, found.nextStep);
    FsrsCard& card = next.card;
    if (minutes > 0 && minutes < 1440) {
        card.learningStep = quint16(nextStep);
        next.scheduledDays = 0;
        card.state = toState;
        card.due = now + qint64(jsRound(minutes)) * msPerMinute;
        return;
    }
    card.state = ReviewState::review;
    // A step of a day or more puts the card in review but keeps its exact minutes: 2000 minutes
    // counts as 1 scheduled day, yet the due time is still 2000 minutes away.
    if (minutes >= 1440) {
        card.learningStep = quint16(nextStep);
        card.due = now + qint64(jsRound(minutes)) * msPerMinute;
        next.scheduledDays = int(std::floor(minutes / 1440));
        return;
    }
    card.learningStep = 0;
    const int interval = nextInterval(card.stability, elapsedDays, seed);
    next.scheduledDays = interval;
    card.due = now + qint64(interval) * msPerDay;
}

std::array<FsrsOutcome, 4> FsrsScheduler::preview(const FsrsCard& last, qint64 now, int elapsedDays) const {
    const int t = last.state != ReviewState::newCard && last.lastReview ? elapsedDays : 0;
    FsrsCard current = last;
    current.lastReview = now;
    current.reps += 1;
    // The seed uses the already incremented review count but the difficulty and stability from
    // before the rating. Changing either, or the number format, changes the fuzzed intervals.
    const std::string seed = std::to_string(now) + "_" + std::to_string(current.reps) + "_" +
                             fsrsFuzz::jsNumberToString(current.difficulty * current.stability);
    const Memory memory{current.difficulty, current.stability};
    const auto withMemory = [&](Memory m) {
        FsrsOutcome o{current, 0};
        o.card.difficulty = m.difficulty;
        o.card.stability = m.stability;
        return o;
    };
    std::array<FsrsOutcome, 4> out;

    if (m_p.shortTerm) {
        if (last.state == ReviewState::newCard || last.state == ReviewState::learning ||
            last.state == ReviewState::relearning) {
            const ReviewState toState = last.state == ReviewState::newCard ? ReviewState::learning : last.state;
            for (int g = 1; g <= 4; ++g) {
                FsrsOutcome o = withMemory(nextMemory(memory, t, g, std::nullopt));
                applyLearningSteps(o, current, now, g, toState, t, seed);
                out[size_t(g - 1)] = o;
            }
            return out;
        }
        const double r = retrievability(t, current.stability);
        for (int g = 1; g <= 4; ++g) out[size_t(g - 1)] = withMemory(nextMemory(memory, t, g, r));
        FsrsOutcome& hard = out[1];
        FsrsOutcome& good = out[2];
        FsrsOutcome& easy = out[3];
        int hardIvl = nextInterval(hard.card.stability, t, seed);
        int goodIvl = nextInterval(good.card.stability, t, seed);
        // Forces hard < good < easy. The order matters, as each line uses the value fixed before
        // it: 5, 5, 5 becomes 5, 6, 7.
        hardIvl = std::min(hardIvl, goodIvl);
        goodIvl = std::max(goodIvl, hardIvl + 1);
        const int easyIvl = std::max(nextInterval(easy.card.stability, t, seed), goodIvl + 1);
        const int ivls[] = {hardIvl, goodIvl, easyIvl};
        for (int i = 0; i < 3; ++i) {
            FsrsOutcome& o = out[size_t(i + 1)];
            o.scheduledDays = ivls[i];
            o.card.due = now + qint64(ivls[i]) * msPerDay;
            o.card.state = ReviewState::review;
            o.card.learningStep = 0;
        }
        // A failed review card enters the relearning steps; if none applies, applyLearningSteps
        // falls back to an interval in days and the card stays in review.
        applyLearningSteps(out[0], current, now, 1, ReviewState::relearning, t, seed);
        out[0].card.lapses += 1;
        return out;
    }

    // Without short-term steps every rating schedules in whole days.
    const bool isNew = last.state == ReviewState::newCard;
    const int tt = isNew ? 0 : t;
    std::optional<double> r;
    // A new card has stability 0, which would make the curve divide 0 by 0.
    if (!isNew) r = retrievability(tt, current.stability);
    int ivls[4];
    for (int g = 1; g <= 4; ++g) {
        out[size_t(g - 1)] = withMemory(nextMemory(memory, tt, g, r));
        ivls[g - 1] = nextInterval(out[size_t(g - 1)].card.stability, tt, seed);
    }
    // Same spacing as above, but with again included: 3, 3, 8, 20 becomes 3, 4, 8, 20.
    ivls[0] = std::min(ivls[0], ivls[1]);
    ivls[1] = std::max(ivls[1], ivls[0] + 1);
    ivls[2] = std::max(ivls[2], ivls[1] + 1);
    ivls[3] = std::max(ivls[3], ivls[2] + 1);
    for (int i = 0; i < 4; ++i) {
        FsrsOutcome& o = out[size_t(i)];
        o.scheduledDays = ivls[i];
        o.card.due = now + qint64(ivls[i]) * msPerDay;
        o.card.state = ReviewState::review;
        o.card.learningStep = 0;
    }
    if (!isNew) out[0].card.lapses += 1;
    return out;
}

FsrsOutcome FsrsScheduler::next(const FsrsCard& card, qint64 now, ReviewRating rating, int elapsedDays) const {
    // Ratings start at 1 and the array at 0.
    return preview(card, now, elapsedDays)[size_t(rating) - 1];
}
