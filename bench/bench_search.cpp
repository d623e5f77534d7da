#include "WordListGenerator.h"
#include "application/LiveUserEntrySearchIndex.h"
#include "application/SearchEntriesUseCase.h"
#include "domain/SearchQuery.h"
#include "infrastructure/external/hokujiro/HokujiroApiClient.h"
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/InMemoryDictionaryRepository.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "support/FakeUserDictionaryRepository.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

constexpr int wordCount = 100'000;
constexpr quint64 seed = 20240613;

// The name ends up in the benchmark names and is the key for looking the times up again, so it
// must be unique.
struct Query {
    const char* name;
    QString text;
};

// Drawn from the generator's vocabulary: "coff" starts "coffee", "ation" sits inside "station", 水 is common
// to the Japanese and the Chinese pools, and nothing holds "xyzzy".
const Query queries[] = {
    {"prefix", u"coff"_s},
    {"contains", u"ation"_s},
    {"one character", u"水"_s},
    {"miss", u"xyzzy"_s},
};

// Used for both the SQLite column and the raw buffer, so that the two search the same category
// text.
QString joinedCategories(const DictionaryEntry& e) {
    return e.categories().join(u' ');
}

// The order of the members matters: each is constructed from those above it, and destruction runs
// in reverse.
struct SearchSetup {
    QNetworkAccessManager http;
    HokujiroApiClient hokujiro{http};
    InMemoryDictionaryRepository dictionary{hokujiro};
    FakeUserDictionaryRepository userEntries;
    SearchEntriesUseCase search{dictionary, userEntries};

    explicit SearchSetup(DictionaryEntryList words) : userEntries(std::move(words)) {
        // The first search builds the index; the timed ones find the list unchanged.
        testing::waitFor(search.execute(u"warm-up"_s));
    }
};

// The same words in an in-memory SQLite table, searched the way a database would be asked.
struct SqliteSetup {
    // Declared before the query, so that the query is destroyed first and the connection after it.
    QSqlDatabase db;
    std::unique_ptr<QSqlQuery> select;

    explicit SqliteSetup(const DictionaryEntryList& words) {
        // Connection names are global in Qt: adding a second connection under this name would
        // replace the first, so only one SqliteSetup may exist at a time.
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench_search"_s);
        db.setDatabaseName(u":memory:"_s);
        if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery create(db);
        create.exec(u"CREATE TABLE words (lang1 TEXT, lang2 TEXT, memo TEXT, categories TEXT)"_s);
        // One transaction around all inserts avoids a commit for each of the 100,000 rows.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(u"INSERT INTO words VALUES (?, ?, ?, ?)"_s);
        for (const DictionaryEntry& e : words) {
            insert.bindValue(0, e.lang1());
            insert.bindValue(1, e.lang2());
            insert.bindValue(2, e.memo());
            insert.bindValue(3, joinedCategories(e));
            if (!insert.exec()) throw std::runtime_error(insert.lastError().text().toStdString());
        }
        db.commit();
        select = std::make_unique<QSqlQuery>(db);
        // Has to be set before the query is prepared. It spares Qt from caching rows for moving
        // backwards, which would be charged to SQLite.
        select->setForwardOnly(true);
        // The one name :q stands in four places and is filled by a single bindValue. A pattern
        // with a leading % cannot use an ordinary index, so the table is scanned in full.
        select->prepare(
            u"SELECT rowid FROM words WHERE lang1 LIKE :q OR lang2 LIKE :q OR memo LIKE :q OR categories LIKE :q"_s);
    }
};

// The practical limit: every text lowered once into one buffer, scanned for every occurrence.
struct RawSetup {
    QString text;

    // The line breaks keep a match from running out of one field into the next, as long as the
    // query holds none itself.
    explicit RawSetup(const DictionaryEntryList& words) {
        for (const DictionaryEntry& e : words) {
            text += e.lang1() + u'\n' + e.lang2() + u'\n' + e.memo() + u'\n' + joinedCategories(e) + u'\n';
        }
        text = text.toLower();
    }
};

// The words come first because the other members are built from them.
struct Setups {
    DictionaryEntryList words = WordListGenerator(seed).generate(wordCount);
    SearchSetup search{words};
    SqliteSetup sqlite{words};
    RawSetup raw{words};
};

// Built on first use and not at program start, because its members need the application object.
// The benchmarks call it ahead of their loops, so the building is not timed.
Setups& setups() {
    static Setups instance;
    return instance;
}

void searchUseCase(benchmark::State& state, const Query& query) {
    SearchEntriesUseCase& search = setups().search.search;
    qsizetype results = 0;
    for (auto _ : state) {
        const DictionaryEntryList found = testing::waitFor(search.execute(query.text));
        results = found.size();
        benchmark::DoNotOptimize(found.constData());
    }
    state.counters["results"] = double(results);
}

void searchSqlite(benchmark::State& state, const Query& query) {
    QSqlQuery& select = *setups().sqlite.select;
    // Built outside the loop, so only binding, running and fetching are timed. For example, q
    // becomes %q%; a % or _ inside a query would act as a wildcard, and the four queries have
    // neither.
    const QString pattern = u'%' + SearchQuery::normalize(query.text) + u'%';
    qsizetype rows = 0;
    for (auto _ : state) {
        select.bindValue(u":q"_s, pattern);
        if (!select.exec()) state.SkipWithError(select.lastError().text().toStdString().c_str());
        // SQLite finds rows while they are being stepped through, so all of them must be fetched
        // for the whole search to be timed.
        rows = 0;
        while (select.next()) ++rows;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["results"] = double(rows);
}

void scanRaw(benchmark::State& state, const Query& query) {
    const QString& text = setups().raw.text;
    const QString q = SearchQuery::normalize(query.text);
    qsizetype occurrences = 0;
    for (auto _ : state) {
        occurrences = 0;
        // Continues behind each hit, so overlapping hits are not counted: "aa" is found twice in
        // "aaaa". The query must not be empty, or the position would never advance. A word holding
        // the text twice counts twice, so this number can exceed the results of the other
        // searches.
        for (qsizetype at = text.indexOf(q); at >= 0; at = text.indexOf(q, at + q.size())) ++occurrences;
        benchmark::DoNotOptimize(occurrences);
    }
    state.counters["occurrences"] = double(occurrences);
}

void searchAfterEveryChange(benchmark::State& state) {
    SearchSetup& s = setups().search;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Eight ids take turns, so the shared list grows by at most eight words however many
        // passes the library chooses.
        testing::waitFor(s.userEntries.upsert(DictionaryEntry({.id = u"bench-%1"_s.arg(n++ % 8), .lang1 = u"x"_s})));
        state.ResumeTiming();
        benchmark::DoNotOptimize(testing::waitFor(s.search.execute(u"coff"_s)).constData());
    }
}

// One word edited in place, as the detail screen or a rating does, then the first search.
void searchAfterOneEdit(benchmark::State& state) {
    SearchSetup& s = setups().search;
    qsizetype k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The stride is a prime, so unless the list's size is a multiple of it, the edits reach
        // each position once before returning to the first and do not cluster. The added "!" makes
        // each edit a real change of text.
        const DictionaryEntry& old = s.userEntries.entries().at((k += 7919) % s.userEntries.entries().size());
        testing::waitFor(s.userEntries.upsert(old.copyWith({.memo = old.memo() + u"!"_s})));
        state.ResumeTiming();
        benchmark::DoNotOptimize(testing::waitFor(s.search.execute(u"coff"_s)).constData());
    }
}

// One word deleted, then the first search.
void searchAfterOneDelete(benchmark::State& state) {
    SearchSetup& s = setups().search;
    qsizetype k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The list shrinks with each pass, so the position is taken modulo its current size. The
        // deleted words are not put back, and the fixed number of passes set in main() limits a
        // run to 300 of them.
        s.userEntries.removeById(s.userEntries.entries().at((k += 7919) % s.userEntries.entries().size()).id());
        state.ResumeTiming();
        benchmark::DoNotOptimize(testing::waitFor(s.search.execute(u"coff"_s)).constData());
    }
}

// One word deleted from the app's own store at 300,000 words, then the next search, as the detail screen's delete
// and the search screen's return do it: the UI thread's time in the delete call and in the search that follows.
// The detail screen waits for the delete to be stored before it goes back; that write runs on workers and is
// waited for outside the timing.
void deleteThenSearch(benchmark::State& state) {
    static const DictionaryEntryList words = WordListGenerator(seed + 1).generate(300'000);
    InMemoryKeyValueStore prefs;
    prefs.setValue(u"user_dictionary_v1"_s, entryListCodec::encode(words));
    SharedPrefsUserDictionaryRepository store(prefs);
    QNetworkAccessManager http;
    HokujiroApiClient hokujiro{http};
    InMemoryDictionaryRepository dictionary{hokujiro};
    SearchEntriesUseCase search{dictionary, store};
    testing::waitFor(search.execute(u"warm-up"_s), 60'000);
    const QString query = state.range(0) == 0 ? u"xyzzy"_s : u"coff"_s;
    // With the second argument 0 nothing is deleted: what the search alone costs.
    const bool deletes = state.range(1) != 0;
    std::vector<double> times;
    qsizetype k = 0;
    qsizetype results = 0;
    for (auto _ : state) {
        const QString id = words.at((k += 7919) % words.size()).id();
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<> deleting = deletes ? store.deleteById(id) : store.flush();
        double ms = double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        testing::waitFor(std::move(deleting), 60'000);
        testing::waitFor(store.flush(), 60'000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        clock.restart();
        results = testing::waitFor(search.execute(query)).size();
        ms += double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["results"] = double(results);
}

// A bulk change (a deletion by kind, an import) as the UI thread sees it: bringing the index up to date and
// the first search, answered from the old index and the difference while the worker builds the new one.
void firstSearchAfterBulkChange(benchmark::State& state) {
    const DictionaryEntryList& words = setups().words;
    const bool import = state.range(0) == 1;
    LiveUserEntrySearchIndex live;
    live.update(words, 1);
    live.finishRebuild();
    quint64 revision = 1;
    for (auto _ : state) {
        state.PauseTiming();
        DictionaryEntryList changed;
        if (import) {
            // 1,000 new words and 1,000 changed ones.
            changed = words;
            for (qsizetype i = 0; i < 1000; ++i) {
                changed[i * 97] = changed.at(i * 97).copyWith({.memo = u"imported"_s});
                changed.append(DictionaryEntry({.id = u"import-%1"_s.arg(i), .lang1 = u"coffee %1"_s.arg(i)}));
            }
        } else {
            // Every tenth word gone, as deleting one source type or import session does.
            for (qsizetype i = 0; i < words.size(); ++i) {
                if (i % 10 != 3) changed.append(words.at(i));
            }
        }
        state.ResumeTiming();
        live.update(changed, ++revision);
        benchmark::DoNotOptimize(live.search(u"coff", {}).entries.constData());
        state.PauseTiming();
        live.finishRebuild();
        live.update(words, ++revision);
        live.finishRebuild();
        state.ResumeTiming();
    }
}

// What the worker spends on a rebuild of the whole list.
void fullBuild(benchmark::State& state) {
    const DictionaryEntryList& words = setups().words;
    for (auto _ : state) {
        // A new index in each pass makes this a build from nothing; destroying it at the end of
        // the pass is timed as well.
        UserEntrySearchIndex index;
        index.build(words);
        benchmark::DoNotOptimize(index.entries().constData());
    }
}

// Collects the time of each run so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the run; without, the single run does.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // The run name carries no aggregate suffix, so a median lands on the same key as its
            // single runs and, being reported after them, replaces their value.
            if (run.run_type == Run::RT_Iteration || median) times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const Query& query : queries) {
        benchmark::RegisterBenchmark((std::string("search/") + query.name).c_str(), searchUseCase, query)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("sqlite/") + query.name).c_str(), searchSqlite, query)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("raw/") + query.name).c_str(), scanRaw, query)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("search/after every change", searchAfterEveryChange)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/after one edit", searchAfterOneEdit)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/after one delete", searchAfterOneDelete)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(300);
    benchmark::RegisterBenchmark("store/delete one of 300,000 words, then search", deleteThenSearch)
        ->ArgNames({"many results", "delete"})
        ->Args({0, 1})
        ->Args({1, 1})
        ->Args({0, 0})
        ->Args({1, 0})
        ->Iterations(200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("index/first search after a deletion by kind (UI thread)", firstSearchAfterBulkChange)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("index/first search after an import (UI thread)", firstSearchAfterBulkChange)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("index/rebuild on the worker", fullBuild)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-16s %14s %14s\n", "query", "sqlite/search", "search/raw");
    for (const Query& query : queries) {
        const auto time = [&](const char* kind) {
            const auto it = reporter.times.find(std::string(kind) + "/" + query.name);
            return it == reporter.times.end() ? 0.0 : it->second;
        };
        const double search = time("search");
        if (search <= 0) continue;
        std::printf("%-16s %13.1fx %13.2fx\n", query.name, time("sqlite") / search, search / time("raw"));
    }
    std::printf("targets: sqlite/search at least 30x, search/raw at most 3x\n");
    benchmark::Shutdown();
    return 0;
}
