// The Google Sheets sync against the loopback Sheets API: importing one sheet of 10,000 rows into a list of 50,000
// words, from pressing "インポート" to the write having landed in the SQLite store, compared with the time the fake
// alone takes to serve those rows; and exporting 50,000 words. Both with the UI thread's longest stretch.

#include "WordListGenerator.h"

#include "app/AppContainer.h"
#include "application/SheetExportRows.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/sync/GoogleSheetsSyncRepository.h"
#include "platform/SqliteKeyValueStore.h"
#include "presentation/SyncPageLogic.h"
#include "support/FakePlatform.h"
#include "support/FakeSheetsApi.h"
#include "support/ScriptedGoogleSignIn.h"
#include "support/TestAsync.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

constexpr int wordCount = 50'000;
constexpr int sheetRows = 10'000;
const QString bookId = u"1BenchBook"_s;
const QString bookUrl = u"https://docs.google.com/spreadsheets/d/1BenchBook/edit"_s;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// MIVORA_BENCH_SLICES=5 lists every UI-thread stretch longer than 5 ms.
double listSlicesFrom() {
    static const double from = qEnvironmentVariableIsSet("MIVORA_BENCH_SLICES")
                                   ? qEnvironmentVariable("MIVORA_BENCH_SLICES").toDouble()
                                   : std::numeric_limits<double>::infinity();
    return from;
}

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times every event the UI thread handles; nested deliveries count once, inside their outer event.
class TimedApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread()) return QCoreApplication::notify(receiver, event);
        if (m_depth++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const char* receiverClass = receiver->metaObject()->className();  // the event may delete the receiver
        const int eventType = int(event->type());
        const auto start = Clock::now();
        const double cpuStart = threadCpuMilliseconds();
        const bool handled = QCoreApplication::notify(receiver, event);
        --m_depth;
        const double ms = millisecondsSince(start);
        longest = std::max(longest, ms);
        // The thread's own CPU time beside the wall time tells work from waiting (or being put off the CPU).
        if (ms > listSlicesFrom()) {
            std::fprintf(stderr, "slice %.2f ms (%.2f ms on the CPU): %s, event %d\n", ms,
                         threadCpuMilliseconds() - cpuStart, receiverClass, eventType);
        }
        return handled;
    }

    double longest = 0;

private:
    int m_depth = 0;
};

TimedApplication& app() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Starts an operation on the UI thread and runs the event loop until it is done; gives the wall time and leaves
// the longest UI-thread stretch (the call itself included) in app().longest.
template <typename Start>
double runOnUiThread(Start start) {
    app().longest = 0;
    const auto began = Clock::now();
    auto task = start();
    app().longest = std::max(app().longest, millisecondsSince(began));
    testing::waitFor(std::move(task), 120'000);
    return millisecondsSince(began);
}

std::map<std::string, double>& results() {
    static std::map<std::string, double> r;
    return r;
}

QList<QStringList> sheet() {
    QList<QStringList> rows{{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s}};
    rows.reserve(sheetRows + 1);
    for (int i = 1; i <= sheetRows; ++i) {
        rows.append({u"単語"_s + QString::number(i), u"词语"_s + QString::number(i),
                     u"例文: これは %1 番目の単語のメモです。\n二行目"_s.arg(i), u"生活//旅行"_s});
    }
    return rows;
}

// The fake API on a thread of its own, so that its serving does not count as the UI thread's work.
class ServerThread {
public:
    ServerThread() {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                api = new FakeSheetsApi;
                api->addSpreadsheet(bookId, {u"ベンチ"_s, {FakeSheetsApi::textSheet(u"Words"_s, sheet())}});
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete api; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    Q_DISABLE_COPY_MOVE(ServerThread)

    FakeSheetsApi* api = nullptr;

private:
    QThread m_thread;
    QObject m_context;
};

// The app around the fake API and a SQLite preferences file that already holds 50,000 words.
struct World {
    QTemporaryDir dir;
    ServerThread server;
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<SyncPageLogic> logic;

    World() {
        AppSettings settings = AppSettings::fromBuild();
        settings.sheetsApiRoot = server.api->rootUrl();
        FakePlatform fake;
        fake.platform.preferences = std::make_unique<SqliteKeyValueStore>(dir.filePath(u"preferences.sqlite"_s));
        auto signIn = std::make_unique<ScriptedGoogleSignIn>();
        fake.platform.googleSignIn = std::move(signIn);
        container = std::make_unique<AppContainer>(settings, std::move(fake.platform));
        container->googleAccountProvider.set(GoogleAccount{u"Bench"_s, u"bench@example.com"_s, u"1"_s, {}, {}});
        auto& store = container->userRepositoryProvider.read();
        testing::waitFor(store.upsertMany(WordListGenerator(20240506).generate(wordCount)), 120'000);
        logic = std::make_unique<SyncPageLogic>(*container);
        logic->setImportUrl(bookUrl);
        testing::waitFor(logic->loadSheetsFromUrl());
        logic->setSelectedSheet(u"Words"_s);
    }
};

void BM_ImportSheet(benchmark::State& state) {
    World world;
    SyncRepository& sheets = world.container->syncRepositoryProvider.read();
    double serveTotal = 0, importTotal = 0, longest = 0, serveLongest = 0;
    for (auto _ : state) {
        const double serve = runOnUiThread([&] { return sheets.importRowsFromSheet(u"Words"_s, bookUrl); });
        serveLongest = std::max(serveLongest, app().longest);
        const double import = runOnUiThread([&] { return world.logic->confirmImport(); });
        longest = std::max(longest, app().longest);
        if (!world.logic->importStatus().startsWith(u"完了: "_s)) state.SkipWithError("the import did not finish");
        state.SetIterationTime(import / 1000);
        serveTotal += serve;
        importTotal += import;
    }
    const double n = double(state.iterations());
    state.counters["serve_ms"] = serveTotal / n;
    state.counters["beyond_serve_ms"] = (importTotal - serveTotal) / n;
    state.counters["longest_ui_ms"] = longest;
    results()["import_ms"] = importTotal / n;
    results()["import_serve_ms"] = serveTotal / n;
    results()["import_longest_ui_ms"] = longest;
    results()["serve_longest_ui_ms"] = serveLongest;
}
BENCHMARK(BM_ImportSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What the export computes before it sends: the rows of 50,000 words and the request body that carries them.
void BM_ExportRowsAndBody(benchmark::State& state) {
    const DictionaryEntryList words = WordListGenerator(20240506).generate(wordCount);
    double rowsTotal = 0, bodyTotal = 0;
    qsizetype bodyBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const SheetRows rows = sheetExport::exportRows(words);
        const auto built = Clock::now();
        const QByteArray body = GoogleSheetsSyncRepository::valuesUpdateBody(rows);
        rowsTotal += std::chrono::duration<double, std::milli>(built - start).count();
        bodyTotal += millisecondsSince(built);
        bodyBytes = body.size();
    }
    const double n = double(state.iterations());
    state.counters["rows_ms"] = rowsTotal / n;
    state.counters["body_ms"] = bodyTotal / n;
    state.counters["body_MB"] = double(bodyBytes) / 1e6;
    results()["export_rows_ms"] = rowsTotal / n;
    results()["export_body_ms"] = bodyTotal / n;
    results()["export_rows_and_body_ms"] = (rowsTotal + bodyTotal) / n;
}
BENCHMARK(BM_ExportRowsAndBody)->Unit(benchmark::kMillisecond);

// The whole export to a new spreadsheet of the fake: rows, request body, the fake's parsing and storing.
void BM_ExportToNewSpreadsheet(benchmark::State& state) {
    World world;
    world.logic->setExportMode(ExportMode::newSpreadsheet);
    double total = 0, longest = 0;
    for (auto _ : state) {
        const double ms = runOnUiThread([&] { return world.logic->exportWithMode(); });
        longest = std::max(longest, app().longest);
        if (world.logic->generalStatus() != u"エクスポート完了"_s) state.SkipWithError("the export failed");
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    state.counters["longest_ui_ms"] = longest;
    results()["export_ms"] = total / double(state.iterations());
    results()["export_longest_ui_ms"] = longest;
}
BENCHMARK(BM_ExportToNewSpreadsheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void printSummary() {
    std::fprintf(stderr, "\nsummary (ms)\n");
    for (const auto& [key, value] : results()) std::fprintf(stderr, "  %-24s %8.1f\n", key.c_str(), value);
}

}  // namespace

int main(int argc, char** argv) {
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
