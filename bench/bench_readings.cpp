/*
 * Times the two-tier word search on a generated list, from loading the reading dictionaries up to
 * single queries. The word list, its readings and the search setup are function-local statics that
 * build on one another at first use, so later benchmarks reuse what earlier ones made. The search
 * setup puts the computed readings into a key-value store and runs one warm-up search before a
 * query is timed. The main function registers each query once per tier, so that the two times can
 * be compared line by line.
 */
#include "WordListGenerator.h"
#include "application/SearchEntriesUseCase.h"
#include "application/WordReadingsService.h"
#include "infrastructure/external/hokujiro/HokujiroApiClient.h"
#include "infrastructure/local/InMemoryDictionaryRepository.h"
#include "infrastructure/local/WordReadingsStore.h"
#include "infrastructure/reading/LocalReadingDictionaries.h"
#include "support/FakeUserDictionaryRepository.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int wordCount = 100'000;
constexpr quint64 seed = 20240613;

// The name becomes the end of the benchmark's label, as in "both tiers/kana"; the text is what is
// searched.
struct Query {
    const char* name;
    QString text;
};

// The query kinds of the first tier's benchmark, then the kinds only the second tier answers.
const Query queries[] = {
    {"prefix", u"coff"_s}, {"contains", u"ation"_s}, {"one character", u"水"_s}, {"miss", u"xyzzy"_s},
    {"kana", u"すい"_s},   {"pinyin", u"shui"_s},    {"traditional", u"電話"_s},
};

// One shared instance for the whole run; load() is called at each access, so no caller gets the
// object before a load call.
LocalReadingDictionaries& dictionaries() {
    static LocalReadingDictionaries loaded;
    loaded.load();
    return loaded;
}

const DictionaryEntryList& words() {
    static const DictionaryEntryList list = WordListGenerator(seed).generate(wordCount);
    return list;
}

// The readings of every word, computed once; what the cache holds after the first run.
const WordReadingsMap& readings() {
    static const WordReadingsMap map = [] {
        WordReadingsMap out;
        out.reserve(words().size());
        for (const DictionaryEntry& e : words()) {
            // Japanese readings come from lang1 and pinyin from lang2, while the hash is taken
            // over both texts.
            out.insert(e.id(), WordReadings{termHashOf(e.lang1(), e.lang2()),
                                            dictionaries().japaneseReadings(e.lang1()),
                                            dictionaries().pinyin(e.lang2()),
                                            {}});
        }
        return out;
    }();
    return map;
}

// Members are built in the order declared and take references to those above them, so reordering
// them would hand out references to objects not yet built.
struct TieredSetup {
    QNetworkAccessManager http;
    HokujiroApiClient hokujiro{http};
    InMemoryDictionaryRepository dictionary{hokujiro};
    FakeUserDictionaryRepository userEntries{words()};
    InMemoryKeyValueStore prefs;
    WordReadingsStore store{prefs};
    WordReadingsService service{std::make_shared<LocalReadingDictionaries>(), store};
    SearchEntriesUseCase search{dictionary, userEntries, &service};

    TieredSetup() {
        // The store and the service exist by now, so the readings are in place before the first
        // search, not before the service is built.
        prefs.setValue(u"word_readings_v1"_s, encodeWordReadings(readings()));
        // Builds both tiers' indexes; the timed searches find them current.
        testing::waitFor(search.executeTiered(u"warm-up"_s, true), 120000);
    }
};

// Callers fetch this ahead of their timed loop, which keeps the setup and warm-up out of the
// measurements.
TieredSetup& tiered() {
    static TieredSetup setup;
    return setup;
}

void loadDictionaries(benchmark::State& state) {
    for (auto _ : state) {
        // The same files under another spelling of a path, so that they are read anew rather than shared.
        ReadingDataFiles files;
        files.edict = u"/usr/share/edict/./edict"_s;
        // A new object per iteration, so building and destroying it is timed along with the load.
        LocalReadingDictionaries fresh(files);
        fresh.load();
        benchmark::DoNotOptimize(&fresh);
    }
}

void computeAllReadings(benchmark::State& state) {
    dictionaries();
    for (auto _ : state) {
        // The sum gives the readings a use, so that the compiler can't drop the work.
        qsizetype syllables = 0;
        for (const DictionaryEntry& e : words()) {
            syllables += dictionaries().japaneseReadings(e.lang1()).size() + dictionaries().pinyin(e.lang2()).size();
        }
        benchmark::DoNotOptimize(syllables);
    }
    state.counters["words"] = double(words().size());
}

void buildFoldedKeys(benchmark::State& state) {
    // Fills the words, readings and dictionaries first, leaving only the index build and its size
    // query in the loop.
    readings();
    size_t bytes = 0;
    for (auto _ : state) {
        const ReadingSearchIndex index = ReadingSearchIndex::build(words(), readings(), dictionaries());
        bytes = index.memoryBytes();
        benchmark::DoNotOptimize(&index);
    }
    // What the second tier holds beyond the first: the index and the readings of every word.
    size_t readingBytes = 0;
    for (const WordReadings& r : readings()) {
        readingBytes += 64 + size_t(r.termHash.size()) * 2;
        // An estimate: a reading of three UTF-16 units counts as 24 + 3 * 2 = 30 bytes.
        for (const QString& s : r.japanese) readingBytes += 24 + size_t(s.size()) * 2;
        for (const QString& s : r.pinyin) readingBytes += 24 + size_t(s.size()) * 2;
    }
    state.counters["index MB"] = double(bytes) / 1e6;
    state.counters["readings MB"] = double(readingBytes) / 1e6;
}

void searchFirstTier(benchmark::State& state, const Query& query) {
    SearchEntriesUseCase& search = tiered().search;
    qsizetype results = 0;
    for (auto _ : state) {
        const DictionaryEntryList found = testing::waitFor(search.execute(query.text));
        results = found.size();
        benchmark::DoNotOptimize(found.constData());
    }
    state.counters["results"] = double(results);
}

// Same queries and loop as the first tier's benchmark, so the difference in time comes from the
// tiered call.
void searchBothTiers(benchmark::State& state, const Query& query) {
    SearchEntriesUseCase& search = tiered().search;
    qsizetype results = 0;
    for (auto _ : state) {
        const TieredSearchResult found = testing::waitFor(search.executeTiered(query.text, true));
        results = found.entries.size();
        benchmark::DoNotOptimize(found.entries.constData());
    }
    state.counters["results"] = double(results);
}

}  // namespace

// The application object comes first because the Qt objects made later, such as the network
// manager, expect one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("readings/load the dictionaries (worker)", loadDictionaries)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("readings/compute all words (worker)", computeAllReadings)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("readings/folded keys of all words (worker)", buildFoldedKeys)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    for (const Query& query : queries) {
        // The label is a temporary string; the library keeps its own copy of the name.
        benchmark::RegisterBenchmark((std::string("first tier/") + query.name).c_str(), searchFirstTier, query)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("both tiers/") + query.name).c_str(), searchBothTiers, query)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Printed for comparison by eye and not checked against the results. "The first four queries"
    // means the order of the query table, so new kinds belong at its end.
    std::printf(
        "targets: folded keys <= 100 ms, all readings <= 2 s on workers, both tiers <= 2x the first tier's\n"
        "time for each kind of the first four queries, index and readings <= 30 MB\n");
    benchmark::Shutdown();
    return 0;
}
