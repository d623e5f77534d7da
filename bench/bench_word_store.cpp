// The word store with a large list: decoding and encoding the stored text, compared with simdjson and
// nlohmann on the same text, and the store's first load and a write after a change, with the time the UI
// thread spends on them.

#include "SimdjsonWalk.h"
#include "WordListGenerator.h"

#include "domain/JsonText.h"
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "platform/SqliteKeyValueStore.h"
#include "support/ReferenceEntryJson.h"
#include "support/TestAsync.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Each decoding benchmark that builds entries compares its result's size with this number, so a
// decoder that drops or adds entries is reported as an error instead of as a fast run.
constexpr int wordCount = 50'000;
// Fixed, so that the generator is started the same way in each run and figures from two runs can
// be compared.
constexpr quint64 seed = 20240506;
// Must be the key the repository reads: makeStore writes the corpus under it, and
// BM_Store_FirstLoad reports a failed load when the repository does not find the words there.
const QString storageKey = u"user_dictionary_v1"_s;

// One word list in the forms the benchmarks need. Each form is derived from the one before it, so
// all decoders work on the same content.
struct Corpus {
    DictionaryEntryList entries;
    QString text;
    QByteArray utf8;
    // simdjson may read a little past the end of its input, so it needs a copy with spare bytes
    // after the text.
    simdjson::padded_string padded;
};

// Builds the corpus on the first call and hands out the same object afterwards. The benchmarks
// call it before their timing loop, so generating and encoding the list is not part of a
// measurement.
const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus made;
        // The order matters: the text is encoded from the entries, the UTF-8 is converted from
        // that text, and the padded copy is taken from the UTF-8.
        made.entries = WordListGenerator(seed).generate(wordCount);
        made.text = entryListCodec::encode(made.entries);
        made.utf8 = made.text.toUtf8();
        made.padded = simdjson::padded_string(made.utf8.constData(), std::size_t(made.utf8.size()));
        return made;
    }();
    return c;
}

// Milliseconds per iteration of each benchmark's last run, for the summary.
std::map<std::string, double>& results() {
    static std::map<std::string, double> r;
    return r;
}

// Stores an average: a total of 120 ms over 6 iterations is kept as 20. The library may call a
// benchmark several times while it looks for a suitable iteration count, and each call overwrites
// the value of the one before.
void record(const std::string& key, benchmark::State& state, double totalMilliseconds) {
    if (state.iterations() > 0) results()[key] = totalMilliseconds / double(state.iterations());
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// MIVORA_BENCH_SLICES=0.5 lists every UI-thread slice longer than half a millisecond while an operation runs.
double listSlicesFrom() {
    // Read once and kept. Without the variable the limit is infinity, which no slice exceeds, so
    // nothing is listed. Text that is not a number converts to 0, which lists practically every
    // slice.
    static const double from = qEnvironmentVariableIsSet("MIVORA_BENCH_SLICES")
                                   ? qEnvironmentVariable("MIVORA_BENCH_SLICES").toDouble()
                                   : std::numeric_limits<double>::infinity();
    return from;
}

// Times every event the UI thread handles; nested deliveries count once, inside their outer event.
class TimedApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        // Other threads with event loops (the SQLite store's) deliver through here too; only the UI thread counts.
        if (QThread::currentThread() != thread()) return QCoreApplication::notify(receiver, event);
        // The depth is 0 only for an outermost event. If handling one event delivers two more,
        // those two take this branch and are not added, because the outer event's time already
        // contains them. The counter needs no lock, since other threads have returned above.
        if (m_depth++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const char* receiverClass = receiver->metaObject()->className();  // the event may delete the receiver
        const int eventType = int(event->type());
        const auto start = Clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        // Lowered before the slice is recorded, so that the next event delivered from the loop
        // counts as an outermost one again.
        --m_depth;
        const double ms = millisecondsSince(start);
        addSlice(ms);
        if (measuring && ms > listSlicesFrom())
            std::fprintf(stderr, "slice %.2f ms: %s, event %d\n", ms, receiverClass, eventType);
        return handled;
    }

    // Called by notify for each outermost event, and by runOnUiThread for the part of an operation
    // that runs before the event loop takes over. Slices of 2, 5 and 1 ms leave longest at 5 and
    // total at 8.
    void addSlice(double ms) {
        longest = std::max(longest, ms);
        total += ms;
    }

    void reset() {
        longest = 0;
        total = 0;
    }

    // Both figures cover the time since the last reset, in milliseconds. They are plain doubles
    // because only the UI thread writes them.
    double longest = 0;
    double total = 0;
    // Controls only the listing on stderr. Slices are added to longest and total whether it is set
    // or not, so the figures have to be read before further events are handled.
    bool measuring = false;

private:
    int m_depth = 0;
};

// The cast holds because main creates a TimedApplication as the process's application object
// before it runs a benchmark. It must not be called before that.
TimedApplication& app() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Starts an operation on the UI thread and runs the event loop until it is done. Returns the wall time;
// the UI thread's longest slice and its total are left in app().
template <typename Start>
double runOnUiThread(Start start) {
    // Clears what was added since the last operation, such as the events handled while a store was
    // being filled or a repository cleaned up.
    app().reset();
    app().measuring = true;
    const auto began = Clock::now();
    auto task = start();  // runs synchronously up to its first wait
    const double first = millisecondsSince(began);
    // The call is made directly and not from an event, so notify does not see this part. Without
    // adding it by hand, work done before the first wait would be missing from the UI thread's
    // figures.
    app().addSlice(first);
    if (first > listSlicesFrom()) std::fprintf(stderr, "slice %.2f ms: the call itself\n", first);
    testing::waitFor(std::move(task), 60'000);
    app().measuring = false;
    // Wall time includes the waits for workers and for the store, so it can be far larger than the
    // UI thread's total.
    return millisecondsSince(began);
}

// The rate is based on the UTF-8 size even where a benchmark reads or writes UTF-16, so that the
// bytes per second of all text benchmarks refer to the same amount.
void setTextCounters(benchmark::State& state) {
    state.counters["utf8_MB"] = double(corpus().utf8.size()) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * corpus().utf8.size());
}

// Runs `work` on a thread of the global pool, as the store does, and returns what it returns.
template <typename Work>
auto onWorker(Work work) {
    auto future = QtConcurrent::run(std::move(work));
    // A future without a result has nothing to take, so work that returns void is only waited for.
    // Otherwise the result is moved out, which spares a copy of a decoded list.
    if constexpr (std::is_void_v<decltype(work())>) {
        future.waitForFinished();
    } else {
        return future.takeResult();
    }
}

std::optional<DictionaryEntryList> decodeWith(int threads, const QString& text) {
    return threads == 1 ? entryListCodec::decode(text) : entryListCodec::decodeInParallel(text, threads);
}

// Decoding on a worker, memory reused: each list is freed on that worker before the next decode, untimed.
void BM_Decode_Utf16(benchmark::State& state) {
    const Corpus& c = corpus();
    const int threads = int(state.range(0));
    double total = 0;
    for (auto _ : state) {
        // The time is taken before the lambda returns, and the decoded list is destroyed when it
        // returns, so freeing the list is not in the figure. A missing list or a wrong number of
        // entries gives -1.
        const double ms = onWorker([&] {
            const auto start = Clock::now();
            auto decoded = decodeWith(threads, c.text);
            const double elapsed = millisecondsSince(start);
            return decoded && decoded->size() == wordCount ? elapsed : -1.0;
        });
        if (ms < 0) state.SkipWithError("decode failed");
        // The library expects seconds: 25 ms is passed on as 0.025. The total for the summary
        // stays in milliseconds.
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    setTextCounters(state);
    record("decode" + std::to_string(threads), state, total);
}
BENCHMARK(BM_Decode_Utf16)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Decoding into memory the process has not used before, as the first load at start-up does: every list is kept
// until the end, so that no decode reuses another's memory.
void BM_Decode_Utf16_FreshMemory(benchmark::State& state) {
    const Corpus& c = corpus();
    const int threads = int(state.range(0));
    // Holding every decoded list keeps its memory in use, so the allocator cannot give it to the
    // next decode.
    std::vector<std::optional<DictionaryEntryList>> kept;
    double total = 0;
    for (auto _ : state) {
        auto [ms, decoded] = onWorker([&] {
            const auto start = Clock::now();
            auto list = decodeWith(threads, c.text);
            // Elements in braces are evaluated from left to right, so the clock is read before the
            // list is moved into the pair.
            return std::pair{millisecondsSince(start), std::move(list)};
        });
        if (!decoded) state.SkipWithError("decode failed");
        kept.push_back(std::move(decoded));
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    setTextCounters(state);
    record("fresh" + std::to_string(threads), state, total);
    // The lists are released together after the loop, outside the measured times, and through a
    // worker like the lists in BM_Decode_Utf16.
    onWorker([&kept] { kept.clear(); });
}
// The iteration count is fixed because memory grows with each one: six iterations hold six lists,
// 300,000 entries in all. Left to choose, the library could run many more.
BENCHMARK(BM_Decode_Utf16_FreshMemory)->Arg(1)->Arg(2)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Simdjson_Dom_Parse(benchmark::State& state) {
    const Corpus& c = corpus();
    // Made outside the loop, so that after the first parse its buffers are already allocated.
    // BM_Simdjson_Dom_NewParser measures the other case.
    simdjson::dom::parser parser;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        simdjson::dom::element root;
        // The element refers to memory owned by the parser and is valid only until the next parse,
        // so it is checked within the same iteration.
        const auto error = parser.parse(c.padded).get(root);
        total += millisecondsSince(start);
        if (error || !root.is_array()) state.SkipWithError("simdjson failed");
        benchmark::DoNotOptimize(root);
    }
    setTextCounters(state);
    record("dom", state, total);
}
BENCHMARK(BM_Simdjson_Dom_Parse)->Unit(benchmark::kMillisecond);

// A parser made for each parse allocates its buffers anew, as a first load would.
void BM_Simdjson_Dom_NewParser(benchmark::State& state) {
    const Corpus& c = corpus();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        const auto error = parser.parse(c.padded).get(root);
        total += millisecondsSince(start);
        if (error || !root.is_array()) state.SkipWithError("simdjson failed");
    }
    setTextCounters(state);
    record("domNew", state, total);
}
BENCHMARK(BM_Simdjson_Dom_NewParser)->Unit(benchmark::kMillisecond);

// Makes a copy. The string views from simdjson point into the parser's own buffer, which the next
// parse overwrites, while the entries have to outlive it.
QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// What a decoder built on simdjson would do: the DOM parse, then the same entries made from it (without the
// rules for wrong types and repeated keys, so it is a lower bound).
std::optional<DictionaryEntryList> decodeWithSimdjson(simdjson::dom::parser& parser,
                                                      const simdjson::padded_string& text) {
    simdjson::dom::array array;
    // The get calls return an error code that converts to true on failure, so each of these
    // conditions is the failure path. Errors from the parse itself also arrive here, passed along
    // the chain.
    if (parser.parse(text).get_array().get(array)) return std::nullopt;
    DictionaryEntryList entries;
    entries.reserve(qsizetype(array.size()));
    for (simdjson::dom::element element : array) {
        simdjson::dom::object object;
        if (element.get_object().get(object)) return std::nullopt;
        DictionaryEntryFields f;
        // Fields start with the defaults of DictionaryEntryFields and keep them when a key is
        // absent. A key that matches no branch is ignored.
        for (auto [key, value] : object) {
            std::string_view s;
            if (key == "id" || key == "lang1" || key == "lang2" || key == "memo") {
                if (value.get_string().get(s)) return std::nullopt;
                (key == "id" ? f.id : key == "lang1" ? f.lang1 : key == "lang2" ? f.lang2 : f.memo) = textOf(s);
            } else if (key == "categories") {
                for (simdjson::dom::element category : value.get_array()) {
                    if (category.get_string().get(s)) return std::nullopt;
                    f.categories.append(textOf(s));
                }
            } else if (key == "isFavorite") {
                if (value.get_bool().get(f.isFavorite)) return std::nullopt;
            } else if (key == "reviewScore") {
                int64_t score = 0;
                if (value.get_int64().get(score)) return std::nullopt;
                f.reviewScore = score;
            } else if (key == "sourceType") {
                // Here the condition is the success path, unlike its neighbours. A value that is
                // not a string leaves the default in place instead of failing the decode, and a
                // name that is not recognised becomes userSheet.
                if (!value.get_string().get(s)) {
                    f.sourceType = entrySourceTypeFromName(textOf(s)).value_or(EntrySourceType::userSheet);
                }
            } else if (key == "sourceUrl" || key == "importSessionId") {
                if (value.get_string().get(s)) return std::nullopt;
                (key == "sourceUrl" ? f.sourceUrl : f.importSessionId) = textOf(s);
            } else if (key == "createdAt" || key == "updatedAt") {
                if (value.get_string().get(s)) return std::nullopt;
                (key == "createdAt" ? f.createdAt : f.updatedAt) = LocalDateTime::parse(textOf(s));
            }
        }
        entries.append(DictionaryEntry(std::move(f)));
    }
    return entries;
}

void BM_Simdjson_Dom_BuildEntries(benchmark::State& state) {
    const Corpus& c = corpus();
    double total = 0;
    for (auto _ : state) {
        const double ms = onWorker([&] {
            // One parser for each worker thread, kept between iterations, so that its buffers are
            // reused when the same thread gets the work again. It is declared before the clock
            // starts, so constructing it is not timed.
            thread_local simdjson::dom::parser parser;
            const auto start = Clock::now();
            auto decoded = decodeWithSimdjson(parser, c.padded);
            const double elapsed = millisecondsSince(start);
            return decoded && decoded->size() == wordCount ? elapsed : -1.0;
        });
        if (ms < 0) state.SkipWithError("simdjson decode failed");
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    setTextCounters(state);
    record("domEntries", state, total);
}
BENCHMARK(BM_Simdjson_Dom_BuildEntries)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Simdjson_OnDemand_VisitAll(benchmark::State& state) {
    const Corpus& c = corpus();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(visitEveryValue(c.padded));
        total += millisecondsSince(start);
    }
    setTextCounters(state);
    record("ondemand", state, total);
}
BENCHMARK(BM_Simdjson_OnDemand_VisitAll)->Unit(benchmark::kMillisecond);

// What simdjson would cost behind a store that hands over a QString: convert, copy into padding, parse.
void BM_Simdjson_Dom_FromQString(benchmark::State& state) {
    const Corpus& c = corpus();
    simdjson::dom::parser parser;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const QByteArray utf8 = c.text.toUtf8();
        // The conversion to UTF-8 and this second copy are both inside the timed part, because a
        // caller who holds only a QString has to pay for both before parsing.
        const simdjson::padded_string padded(utf8.constData(), std::size_t(utf8.size()));
        simdjson::dom::element root;
        const auto error = parser.parse(padded).get(root);
        total += millisecondsSince(start);
        if (error) state.SkipWithError("simdjson failed");
    }
    setTextCounters(state);
    record("domFromQString", state, total);
}
BENCHMARK(BM_Simdjson_Dom_FromQString)->Unit(benchmark::kMillisecond);

void BM_QString_ToUtf8(benchmark::State& state) {
    const Corpus& c = corpus();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        QByteArray utf8 = c.text.toUtf8();
        // The clock is read before the string is freed at the end of the iteration. The summary
        // therefore leaves the freeing out, while the library's own time for this benchmark
        // includes it.
        total += millisecondsSince(start);
        benchmark::DoNotOptimize(utf8.data());
    }
    setTextCounters(state);
    record("toUtf8", state, total);
}
BENCHMARK(BM_QString_ToUtf8)->Unit(benchmark::kMillisecond);

void BM_Utf8_ToQString(benchmark::State& state) {
    const Corpus& c = corpus();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        QString text = QString::fromUtf8(c.utf8);
        total += millisecondsSince(start);
        benchmark::DoNotOptimize(text.data());
    }
    setTextCounters(state);
    record("fromUtf8", state, total);
}
BENCHMARK(BM_Utf8_ToQString)->Unit(benchmark::kMillisecond);

void BM_Nlohmann_DecodeWithFromJson(benchmark::State& state) {
    const Corpus& c = corpus();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Two passes: the text becomes a JSON tree first, and each element of the tree is then
        // turned into an entry. Both are timed, since the codec goes from text to entries in one
        // call.
        const auto parsed = jsonText::parse(c.text);
        DictionaryEntryList entries;
        for (const auto& element : *parsed) entries.append(*referenceEntryJson::fromJson(element));
        total += millisecondsSince(start);
        if (entries.size() != wordCount) state.SkipWithError("nlohmann failed");
    }
    setTextCounters(state);
    record("nlohmannDecode", state, total);
}
BENCHMARK(BM_Nlohmann_DecodeWithFromJson)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Encode_Utf16(benchmark::State& state) {
    const Corpus& c = corpus();
    double total = 0;
    for (auto _ : state) {
        const double ms = onWorker([&] {
            const auto start = Clock::now();
            const QString text = entryListCodec::encode(c.entries);
            const double elapsed = millisecondsSince(start);
            // Lengths are compared in UTF-16 units with the corpus text, which came from the same
            // encoder and the same entries. Comparing sizes costs nothing next to the encoding.
            return text.size() == c.text.size() ? elapsed : -1.0;
        });
        if (ms < 0) state.SkipWithError("encode differs");
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    setTextCounters(state);
    record("encode", state, total);
}
BENCHMARK(BM_Encode_Utf16)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Nlohmann_EncodeWithToJson(benchmark::State& state) {
    const Corpus& c = corpus();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The ordered variant writes keys in the order in which they were inserted. The plain
        // nlohmann object would sort them by name.
        auto array = nlohmann::ordered_json::array();
        for (const DictionaryEntry& e : c.entries) array.push_back(referenceEntryJson::toJson(e));
        const QString text = jsonText::dump(array);
        total += millisecondsSince(start);
        if (text.size() != c.text.size()) state.SkipWithError("dump differs");
    }
    setTextCounters(state);
    record("nlohmannEncode", state, total);
}
BENCHMARK(BM_Nlohmann_EncodeWithToJson)->Unit(benchmark::kMillisecond)->Iterations(3);

// Preferences in memory that treat the UI thread as the app's store does: each request completes on a later
// turn of the event loop, and a replaced value is freed on a worker (the SQLite store keeps no value at all).
// The tests' in-memory store frees it on the UI thread, which would be counted against the word store here.
class MemoryPreferences final : public KeyValueStore {
public:
    // The key is taken by value because the coroutine is suspended before it uses the key, and a
    // reference to the caller's string might no longer be valid by then.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd()) co_return std::nullopt;
        // QString shares its buffer between copies, so returning the value does not copy the text
        // on the UI thread. The value also stays valid if a later write replaces the one in the
        // map.
        co_return QString(*it);
    }

    QCoro::Task<> write(QString key, QString value) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // For a new key the lookup first inserts an empty string, so there is simply nothing to
        // free. For an existing key the old text is moved out without being copied.
        QString replaced = std::exchange(m_values[key], std::move(value));
        // The task has an empty body on purpose. It owns the old text, which is released when the
        // pool destroys the task.
        QThreadPool::globalInstance()->start([replaced = std::move(replaced)] {});
    }

    QCoro::Task<> remove(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        m_values.remove(key);
    }

private:
    QHash<QString, QString> m_values;
};

// The store over a preferences backend: 0 keeps the values in memory, 1 is the SQLite file the app uses.
std::unique_ptr<KeyValueStore> makeStore(benchmark::State& state, QTemporaryDir& dir) {
    if (state.range(0) == 0) {
        auto store = std::make_unique<MemoryPreferences>();
        testing::waitFor(store->write(storageKey, corpus().text));
        return store;
    }
    auto store = std::make_unique<SqliteKeyValueStore>(dir.filePath(u"preferences.sqlite"_s));
    testing::waitFor(store->write(storageKey, corpus().text), 60'000);
    return store;
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it picks the upper
// of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The UI thread's longest uninterrupted slice per operation (median and worst over the iterations; the machine's
// own scheduling shows in the worst), and its total time per operation.
void setUiCounters(benchmark::State& state, const std::vector<double>& longest, double total) {
    state.counters["ui_longest_median_ms"] = median(longest);
    state.counters["ui_longest_max_ms"] = *std::max_element(longest.begin(), longest.end());
    state.counters["ui_total_ms"] = total / double(state.iterations());
    std::string label = state.range(0) == 0 ? "in-memory preferences" : "SQLite preferences";
    if (state.range(1) == 1) label += ", list held by a reader";
    state.SetLabel(label);
}

// Both references are used after the coroutine has been suspended, so the caller must keep the
// objects alive until the task is done; runOnUiThread waits for that. The count is written only
// once the list has arrived.
QCoro::Task<> countEntries(SharedPrefsUserDictionaryRepository& repo, std::size_t& count) {
    count = std::size_t((co_await repo.listAll()).size());
}

void BM_Store_FirstLoad(benchmark::State& state) {
    // Declared before the store and therefore destroyed after it, so the store is gone before the
    // directory is removed.
    QTemporaryDir dir;
    auto store = makeStore(state, dir);
    double wall = 0, total = 0;
    std::vector<double> longest;  // per iteration
    for (auto _ : state) {
        // A new repository for each iteration, so that nothing an earlier one kept in memory can
        // shorten the load.
        auto repo = std::make_unique<SharedPrefsUserDictionaryRepository>(*store);
        std::size_t loaded = 0;
        const double ms = runOnUiThread([&] { return countEntries(*repo, loaded); });
        state.SetIterationTime(ms / 1000);
        wall += ms;
        // Read before the deferred deletions below, which also pass through notify and would be
        // added to these figures.
        longest.push_back(app().longest);
        total += app().total;
        if (loaded != wordCount) state.SkipWithError("load failed");
        state.PauseTiming();
        // Watchers deleted later still hold the decoded list; let them go before the store, so that freeing
        // the list happens here and not inside the next iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        repo.reset();
        state.ResumeTiming();
    }
    setUiCounters(state, longest, total);
    const std::string key = "load" + std::to_string(state.range(0));
    record(key, state, wall);
    results()[key + "/ui_longest"] = median(longest);
    results()[key + "/ui_longest_max"] = *std::max_element(longest.begin(), longest.end());
}
BENCHMARK(BM_Store_FirstLoad)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Store_WriteAfterChange(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = makeStore(state, dir);
    SharedPrefsUserDictionaryRepository repo(*store);
    // Loads the list once before the loop, so that the first measured write does not include a
    // first load.
    testing::waitFor(repo.listAll(), 60'000);
    // The entry at index 25,000, in the middle of the list, so that the change is at neither end.
    const DictionaryEntry target = corpus().entries[wordCount / 2];
    bool favourite = target.isFavorite();
    // A screen or a search index that keeps the list it was given makes every change copy the list.
    std::optional<DictionaryEntryList> held;
    double wall = 0, total = 0;
    std::vector<double> longest;  // per iteration
    for (auto _ : state) {
        // Fetched again before each write, because the list held from the last round is the one
        // from before that change. Replacing it also lets go of the older list outside the timed
        // part.
        if (state.range(1) == 1) held = testing::waitFor(repo.listAll());
        // Flipped each time, so that every upsert carries a value different from the one stored
        // before it.
        favourite = !favourite;
        const DictionaryEntry changed = target.copyWith({.isFavorite = favourite});
        const double ms = runOnUiThread([&] { return repo.upsert(changed); });
        state.SetIterationTime(ms / 1000);
        wall += ms;
        longest.push_back(app().longest);
        total += app().total;
    }
    setUiCounters(state, longest, total);
    // The two arguments become digits: "write01" is the in-memory store with the list held by a
    // reader. printSummary builds the same keys, so both places have to change together.
    const std::string key = "write" + std::to_string(state.range(0)) + std::to_string(state.range(1));
    record(key, state, wall);
    results()[key + "/ui_longest"] = median(longest);
    results()[key + "/ui_longest_max"] = *std::max_element(longest.begin(), longest.end());
}
// The pairs are the backend and whether a reader holds the list. SQLite is measured only without a
// reader, and the summary leaves out the pair that is not registered.
BENCHMARK(BM_Store_WriteAfterChange)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Gives 0 for a benchmark that did not run, for instance because a filter excluded it. It uses
// find because operator[] would insert the name, and the summary's check for recorded writes
// relies on absent names staying absent.
double result(const std::string& name) {
    const auto it = results().find(name);
    return it == results().end() ? 0 : it->second;
}

void printSummary() {
    const Corpus& c = corpus();
    const double dom = result("dom");
    // QString counts 16-bit units, so its size is doubled to get bytes.
    std::printf("\nSummary: %d words, %.1f MB as UTF-8, %.1f MB as UTF-16, simdjson %s (%s)\n", wordCount,
                double(c.utf8.size()) / 1e6, double(c.text.size()) * 2 / 1e6,
                simdjson::get_active_implementation()->name().c_str(),
                simdjson::get_active_implementation()->description().c_str());
    // Shows each time next to its ratio to the DOM parse with a reused parser: 30 ms against 10 ms
    // is printed as 3.00x.
    auto line = [&](const char* what, const std::string& key) {
        std::printf("  %-52s %8.2f ms = %5.2fx simdjson DOM parse\n", what, result(key), result(key) / dom);
    };
    line("decode from UTF-16 to entries, one thread", "decode1");
    line("decode from UTF-16 to entries, two threads", "decode2");
    line("  the same into fresh memory (first load), one thread", "fresh1");
    line("  the same into fresh memory (first load), two threads", "fresh2");
    line("simdjson DOM parse of the UTF-8, parser reused", "dom");
    line("simdjson DOM parse, new parser", "domNew");
    line("simdjson on-demand, every value visited", "ondemand");
    line("simdjson DOM parse and the same entries, one thread", "domEntries");
    line("simdjson DOM parse from the QString (convert + pad)", "domFromQString");
    line("QString to UTF-8", "toUtf8");
    line("UTF-8 to QString", "fromUtf8");
    line("nlohmann parse and fromJson", "nlohmannDecode");
    std::printf("  %-52s %8.2f ms\n", "encode to UTF-16, one thread", result("encode"));
    std::printf("  %-52s %8.2f ms\n", "nlohmann toJson and dump", result("nlohmannEncode"));
    for (const char* backend : {"0", "1"}) {
        const char* name = backend[0] == '0' ? "in-memory" : "SQLite";
        const std::string load = std::string("load") + backend;
        std::printf("  first load, %-9s preferences               %8.2f ms, longest UI-thread slice %.3f ms\n", name,
                    result(load), result(load + "/ui_longest"));
        for (const char* held : {"0", "1"}) {
            const std::string write = std::string("write") + backend + held;
            if (!results().count(write)) continue;
            std::printf("  write after a change, %-9s preferences%s %8.2f ms, longest UI-thread slice %.3f ms\n", name,
                        held[0] == '1' ? ", list held" : "           ", result(write), result(write + "/ui_longest"));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before the benchmarks run, because app() and the event loop that completes the
    // store's requests depend on it.
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from the arguments; anything left over ends the
    // program before a long run starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Printed after all benchmarks have run, since it reads only what they recorded.
    printSummary();
    benchmark::Shutdown();
    return 0;
}
