// Backing up and restoring 100,000 words through the app's SQLite store: saving the file, reading a file up to the
// question, and restoring it to done, each with the UI thread's longest stretch.
#include "WordListGenerator.h"

#include "app/AppContainer.h"
#include "app/BackupRestore.h"
#include "infrastructure/local/BackupValues.h"
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "platform/SqliteKeyValueStore.h"
#include "support/FakePlatform.h"
#include "support/TestAsync.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times every event the UI thread handles; nested deliveries count once, inside their outer event.
// MIVORA_BENCH_SLICES=1 lists every stretch longer than 10 ms.
class TimedApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread() || m_depth > 0) return QCoreApplication::notify(receiver, event);
        ++m_depth;
        const auto start = Clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        --m_depth;
        const double ms = millisecondsSince(start);
        if (ms > 10 && qEnvironmentVariableIsSet("MIVORA_BENCH_SLICES"))
            qWarning("slice %.1f ms: event %d", ms, int(event->type()));
        longest = std::max(longest, ms);
        return handled;
    }

    double longest = 0;

private:
    int m_depth = 0;
};

TimedApplication& app() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Runs an operation on the UI thread until it is done; gives the wall time and leaves the longest UI-thread
// stretch (the call itself included) in app().longest.
template <typename Start>
double runOnUiThread(Start start) {
    app().longest = 0;
    const auto began = Clock::now();
    auto task = start();
    if (qEnvironmentVariableIsSet("MIVORA_BENCH_SLICES")) qWarning("the call: %.1f ms", millisecondsSince(began));
    app().longest = std::max(app().longest, millisecondsSince(began));
    testing::waitFor(std::move(task), 120'000);
    return millisecondsSince(began);
}

struct App {
    FakePlatform fake;
    std::unique_ptr<AppContainer> container;

    explicit App(const QString& path) {
        fake.platform.preferences = std::make_unique<SqliteKeyValueStore>(path);
        container = std::make_unique<AppContainer>(AppSettings(), std::move(fake.platform));
    }
};

constexpr int words = 100'000;

QTemporaryDir& dir() {
    static QTemporaryDir folder;
    return folder;
}

// A backup of 100,000 words, written once for the reading benchmarks.
const QString& backupFile() {
    static const QString path = [] {
        App source(dir().filePath(u"source.sqlite"_s));
        testing::waitFor(
            source.container->userRepositoryProvider.read().upsertMany(WordListGenerator(3).generate(words)), 120'000);
        const QString file = dir().filePath(u"backup.json"_s);
        testing::waitFor(backupRestore::save(*source.container, file), 120'000);
        return file;
    }();
    return path;
}

void BM_SaveBackup_100kWords(benchmark::State& state) {
    App source(dir().filePath(u"save.sqlite"_s));
    auto& store = source.container->userRepositoryProvider.read();
    testing::waitFor(store.upsertMany(WordListGenerator(3).generate(words)), 120'000);
    double longest = 0;
    for (auto _ : state) {
        const QString file = dir().filePath(u"saved.json"_s);
        const double ms = runOnUiThread([&] { return backupRestore::save(*source.container, file); });
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, app().longest);
    }
    state.counters["ui_longest_ms"] = longest;
}
BENCHMARK(BM_SaveBackup_100kWords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From the chosen file to the question's text.
void BM_OpenBackupToQuestion_100kWords(benchmark::State& state) {
    const QString file = backupFile();
    double longest = 0;
    for (auto _ : state) {
        QString question;
        auto ask = [&]() -> QCoro::Task<> {
            auto opened = co_await backupRestore::open(file);
            if (const auto* document = std::get_if<backup::Document>(&opened))
                question = backup::restoreQuestion(*document, backupValues::all());
        };
        const double ms = runOnUiThread(ask);
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, app().longest);
        if (!question.contains(u"単語 100000 件"_s)) state.SkipWithError("the question does not count the words");
    }
    state.counters["ui_longest_ms"] = longest;
}
BENCHMARK(BM_OpenBackupToQuestion_100kWords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From "復元" to done and the restored list read again, over a list of as many other words that the store read
// from the disk at start, as after using the app.
void BM_RestoreBackup_100kWords(benchmark::State& state) {
    const auto opened = testing::waitFor(backupRestore::open(backupFile()), 120'000);
    const backup::Document document = std::get<backup::Document>(opened);
    const QString before = entryListCodec::encode(WordListGenerator(5).generate(words));
    double longest = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir().filePath(u"restore-%1.sqlite"_s.arg(run++));
        {
            SqliteKeyValueStore prefs(path);
            testing::waitFor(prefs.write(u"user_dictionary_v1"_s, before), 120'000);
        }
        App target(path);
        auto& store = target.container->userRepositoryProvider.read();
        testing::waitFor(store.listAll(), 120'000);
        state.ResumeTiming();
        const double ms = runOnUiThread([&]() -> QCoro::Task<qsizetype> {
            co_await backupRestore::restore(*target.container, document);
            const DictionaryEntryList restored = co_await store.listAll();
            co_return restored.size();
        });
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, app().longest);
        state.PauseTiming();
        if (testing::waitFor(store.listAll(), 120'000).size() != words)
            state.SkipWithError("the list was not restored");
        state.ResumeTiming();
    }
    state.counters["ui_longest_ms"] = longest;
}
BENCHMARK(BM_RestoreBackup_100kWords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
