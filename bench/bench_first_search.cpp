#include "WordListGenerator.h"
#include "app/AppContainer.h"
#include "app/DictionaryApp.h"
#include "infrastructure/local/EntryListCodec.h"
#include "platform/SqliteKeyValueStore.h"
#include "presentation/kit/AppTheme.h"
#include "support/FakePlatform.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

// The first search of a run as a person meets it: a fresh process opens the app's window on a stored list, the
// query is typed the moment the window appears, and the clock stops when the first result row has been painted.
// Each run is a process of its own, so that nothing is warm but what the app itself warms.
namespace {

constexpr quint64 seed = 20240613;
// "coff" starts "coffee" in the generator's vocabulary: a few hundred results at 100,000 words.
const QString query = u"coff"_s;
constexpr double pauseMs = 180;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times every event the UI thread handles while measuring, and notes when a result row has been painted.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread() || !measuring) return QApplication::notify(receiver, event);
        // Paint events arrive inside the window's update request; only the outermost event counts as a stretch.
        const bool paintsResult = event->type() == QEvent::Paint && receiver->objectName() == u"resultRow"_s;
        if (m_depth > 0) {
            ++m_depth;
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            if (paintsResult) resultPainted = true;
            return handled;
        }
        resultPainted = paintsResult;
        // The search starts when the pause after typing ends.
        if (!paused && event->type() == QEvent::Timer && receiver->objectName() == u"searchDebounce"_s) paused = true;
        const char* className = receiver->metaObject()->className();  // the event may delete the receiver
        const int eventType = int(event->type());
        ++m_depth;
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = millisecondsSince(start);
        --m_depth;
        // MIVORA_BENCH_SLICES=5 lists every stretch of 5 ms or more, to find what one is made of.
        static const double listFrom = qEnvironmentVariableIsSet("MIVORA_BENCH_SLICES")
                                           ? qEnvironmentVariable("MIVORA_BENCH_SLICES").toDouble()
                                           : -1;
        if (listFrom >= 0 && ms >= listFrom)
            std::fprintf(stderr, "slice %.2f ms%s: %s, event %d\n", ms, paused ? " after the pause" : "", className,
                         eventType);
        longest = std::max(longest, ms);
        if (paused) longestAfterPause = std::max(longestAfterPause, ms);
        if (resultPainted && onResultPainted) onResultPainted();
        return handled;
    }

    bool measuring = false;
    bool resultPainted = false;
    bool paused = false;
    double longest = 0;
    double longestAfterPause = 0;
    std::function<void()> onResultPainted;

private:
    int m_depth = 0;
};

int runChild(int argc, char** argv, const QString& file) {
    TimedApplication app(argc, argv);
    kit::applyAppTheme(app);
    FakePlatform fake;
    fake.platform.preferences = std::make_unique<SqliteKeyValueStore>(file);
    AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
    DictionaryApp window(container);
    window.resize(1100, 760);

    Clock::time_point typed;
    double wall = -1;
    app.onResultPainted = [&] {
        if (wall >= 0) return;
        wall = millisecondsSince(typed);
        app.measuring = false;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    };
    window.show();
    // The moment the window appears: the first turn of the event loop after it was shown.
    QTimer::singleShot(0, &app, [&] {
        auto* field = window.findChild<QLineEdit*>(u"searchField"_s);
        if (!field) {
            std::fprintf(stderr, "no search field\n");
            QCoreApplication::exit(2);
            return;
        }
        field->setFocus();
        typed = Clock::now();
        app.longest = 0;
        app.measuring = true;
        QTest::keyClicks(field, query);
    });
    QTimer::singleShot(60'000, &app, [] { QCoreApplication::exit(3); });
    const int code = app.exec();
    if (code != 0) return code;
    const QJsonObject out{
        {u"wall"_s, wall}, {u"longest"_s, app.longest}, {u"longestAfterPause"_s, app.longestAfterPause}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

void writeList(const QString& file, int words) {
    SqliteKeyValueStore store(file);
    const QString text = entryListCodec::encode(WordListGenerator(seed).generate(words));
    testing::waitFor(store.write(u"user_dictionary_v1"_s, text), 120'000);
}

struct StoredList {
    QTemporaryDir dir;
    QString file;
};

// One SQLite preferences file per size, as the app keeps it.
const StoredList& storedList(int words) {
    static std::map<int, std::unique_ptr<StoredList>> lists;
    auto& list = lists[words];
    if (!list) {
        list = std::make_unique<StoredList>();
        list->file = list->dir.filePath(u"preferences.sqlite"_s);
        writeList(list->file, words);
    }
    return *list;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString self;

void firstSearch(benchmark::State& state) {
    const StoredList& list = storedList(int(state.range(0)));
    std::vector<double> walls;
    std::vector<double> longest;
    std::vector<double> longestAfterPause;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {u"--child"_s, list.file});
        if (!child.waitForFinished(90'000) || child.exitCode() != 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        const QJsonObject out = QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object();
        const double wall = out.value(u"wall"_s).toDouble();
        state.SetIterationTime(wall / 1000);
        walls.push_back(wall);
        longest.push_back(out.value(u"longest"_s).toDouble());
        longestAfterPause.push_back(out.value(u"longestAfterPause"_s).toDouble());
    }
    state.counters["after_pause_ms"] = median(walls) - pauseMs;
    state.counters["after_pause_max_ms"] = *std::max_element(walls.begin(), walls.end()) - pauseMs;
    // The longest stretch of the UI thread from the pause's end to the painted results, which is the search's;
    // and from the first key on, which also holds the window's own first paints.
    state.counters["search_ui_longest_ms"] = median(longestAfterPause);
    state.counters["search_ui_longest_max_ms"] = *std::max_element(longestAfterPause.begin(), longestAfterPause.end());
    state.counters["ui_longest_ms"] = median(longest);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    // To look at one run by hand: --write <file> <words>, then --child <file> (MIVORA_BENCH_SLICES=5 lists
    // the long stretches).
    if (argc == 4 && std::string(argv[1]) == "--write") {
        writeList(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]));
        return 0;
    }
    self = QCoreApplication::applicationFilePath();
    benchmark::RegisterBenchmark("first search of a fresh process (typed at once, to painted results)", firstSearch)
        ->ArgName("words")
        ->Arg(10'000)
        ->Arg(100'000)
        ->Arg(300'000)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
