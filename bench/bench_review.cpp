// Spaced review at 100,000 words with 1,000,000 logged ratings: today's queue, one rating on the UI thread (schedule,
// change, write queued), loading the stored states on a worker, the forecast, and the memory of the states.
#include "WordListGenerator.h"
#include "application/ReviewQueue.h"
#include "infrastructure/local/ReviewStatesNotifier.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

constexpr int wordCount = 100000;
constexpr int logCount = 1000000;
constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;
constexpr qint64 now = 1798761600000;  // 2027-01-01 00:00 UTC

const ReviewDay& tokyoDay() {
    static const ReviewDay day(QTimeZone("Asia/Tokyo"), 4);
    return day;
}

const DictionaryEntryList& words() {
    static const DictionaryEntryList list = WordListGenerator(22).generate(wordCount);
    return list;
}

// Four in five words have been reviewed, due from ten days ago to two months ahead; the log spans two years.
const ReviewStates& states() {
    static const ReviewStates all = [] {
        ReviewStates s;
        std::mt19937_64 random(22);
        const DictionaryEntryList& list = words();
        for (int i = 0; i < wordCount; ++i) {
            if (i % 5 == 4) continue;
            FsrsCard c;
            c.state = ReviewState::review;
            c.stability = 1 + double(random() % 6000) / 100;
            c.difficulty = 1 + double(random() % 900) / 100;
            c.reps = int(random() % 20) + 1;
            c.due = now + qint64(random() % (70 * dayMs)) - 10 * dayMs;
            c.lastReview = c.due - qint64(c.stability * double(dayMs));
            s.setCard(list.at(i).id(), ReviewDirection::sourceFirst, c);
        }
        const qint64 start = now - 730 * dayMs;
        for (int i = 0; i < logCount; ++i) {
            ReviewLogEntry e;
            e.time = start + qint64(i) * (730 * dayMs / logCount);
            e.rating = ReviewRating(1 + random() % 4);
            e.stateBefore = ReviewState(random() % 4);
            e.answerMs = int(random() % 10000);
            s.appendLog(list.at(qsizetype(random() % wordCount)).id(), e);
        }
        return s;
    }();
    return all;
}

// The first count of a list reads every id out of its word; the screens keep those for the next counts.
void BM_TodayQueue_First(benchmark::State& state) {
    const ReviewStates& s = states();
    ReviewSettings settings;
    for (auto _ : state) {
        ReviewToday today = reviewToday(words(), s, settings, now, tokyoDay());
        benchmark::DoNotOptimize(today.due.size());
    }
}
BENCHMARK(BM_TodayQueue_First)->Unit(benchmark::kMillisecond);

void BM_TodayQueue_Again(benchmark::State& state) {
    const ReviewStates& s = states();
    ReviewSettings settings;
    ReviewWordIds ids;
    reviewToday(words(), s, settings, now, tokyoDay(), &ids);
    for (auto _ : state) {
        ReviewToday today = reviewToday(words(), s, settings, now, tokyoDay(), &ids);
        benchmark::DoNotOptimize(today.due.size());
    }
}
BENCHMARK(BM_TodayQueue_Again)->Unit(benchmark::kMillisecond);

void BM_Forecast(benchmark::State& state) {
    const ReviewStates& s = states();
    for (auto _ : state) benchmark::DoNotOptimize(reviewForecast(s, now, tokyoDay(), 30));
}
BENCHMARK(BM_Forecast)->Unit(benchmark::kMillisecond);

void BM_HistoryAndRetention(benchmark::State& state) {
    const ReviewStates& s = states();
    for (auto _ : state) {
        benchmark::DoNotOptimize(reviewHistory(s, now, tokyoDay(), 365));
        benchmark::DoNotOptimize(trueRetention(s, now, 30));
    }
}
BENCHMARK(BM_HistoryAndRetention)->Unit(benchmark::kMillisecond);

// What the UI thread spends on one rating: the schedule, the change in memory, and starting the write (which takes
// a copy for the worker). The write itself runs on the worker and the store and is not timed.
void BM_OneRating(benchmark::State& state) {
    InMemoryKeyValueStore prefs;
    prefs.setValue(ReviewStatesNotifier::storageKey, QString::fromStdString(states().encode()));
    ReviewStatesNotifier notifier(prefs);
    testing::waitFor(notifier.ready(), 60000);
    const FsrsScheduler scheduler;
    const DictionaryEntryList& list = words();
    int i = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const QString id = list.at((i * 7919) % wordCount).id();
        const FsrsCard card = notifier.state().card(id, ReviewDirection::sourceFirst).value_or(FsrsCard{});
        const int elapsed = card.lastReview ? tokyoDay().elapsedDays(*card.lastReview, now) : 0;
        const FsrsOutcome outcome = scheduler.next(card, now + i, ReviewRating::good, elapsed);
        ReviewLogEntry e;
        e.time = now + i;
        QCoro::Task<> rating = notifier.rate(id, ReviewDirection::sourceFirst, outcome.card, e);
        const auto spent = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
        // Let the write finish before the next, as ratings are seconds apart.
        testing::waitFor(std::move(rating), 60000);
        ++i;
    }
}
BENCHMARK(BM_OneRating)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

void BM_LoadStates(benchmark::State& state) {
    const std::string text = states().encode();
    state.counters["megabytes"] = double(text.size()) / 1e6;
    for (auto _ : state) {
        std::optional<ReviewStates> loaded = ReviewStates::decode(text);
        benchmark::DoNotOptimize(loaded->cardCount());
    }
}
BENCHMARK(BM_LoadStates)->Unit(benchmark::kMillisecond);

// The states alone: the same cards without a log.
void BM_LoadCardsOnly(benchmark::State& state) {
    ReviewStates cardsOnly;
    states().forEachCard([&](std::string_view id, ReviewDirection d, const FsrsCard& c) {
        cardsOnly.setCard(QString::fromUtf8(id.data(), qsizetype(id.size())), d, c);
    });
    const std::string text = cardsOnly.encode();
    state.counters["megabytes"] = double(text.size()) / 1e6;
    for (auto _ : state) {
        std::optional<ReviewStates> loaded = ReviewStates::decode(text);
        benchmark::DoNotOptimize(loaded->cardCount());
    }
}
BENCHMARK(BM_LoadCardsOnly)->Unit(benchmark::kMillisecond);

void BM_CardMemory(benchmark::State& state) {
    const ReviewStates& s = states();
    for (auto _ : state) benchmark::DoNotOptimize(s.cardBytes());
    state.counters["bytes_per_word"] = double(s.cardBytes()) / wordCount;
    state.counters["bytes_per_card"] = double(s.cardBytes()) / double(s.cardCount());
}
BENCHMARK(BM_CardMemory)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
