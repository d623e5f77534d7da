// The AI sheet streaming from a loopback OpenAI-compatible server that runs on a thread of its own: the time
// from the request to the first painted token when the server answers at once, and the UI thread's longest
// stretch while 10,000 tokens stream in one a millisecond.

#include "app/AppContainer.h"
#include "domain/AiServiceSettings.h"
#include "domain/JsonText.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
#include "presentation/shared/AiExplanationSheet.h"
#include "support/FakeOpenAiServer.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QPushButton>
#include <QTextBrowser>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// Measures a streamed answer from the request to the screen. Each run builds a fresh harness,
// stores settings that point at the server thread, opens the sheet and pumps events until the copy
// button shows. Meanwhile an event filter keeps the time of the first paint with text, and the
// application object keeps the longest event in a field that each run resets. Both benchmarks pass
// the results on as manual time and counters. main has to create the TimedApplication before any
// benchmark runs, because app() casts the global instance to it unchecked.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times every event the UI thread handles; nested deliveries count once, inside their outer event.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        // Qt delivers the events of other threads, the server's among them, through here too.
        // Passing them straight on leaves m_depth and longest to the UI thread alone, so neither
        // needs a lock.
        if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        // A handler that sends an event or spins a loop comes back here. Its time is already
        // within the outer event's: 20 ms nested in 30 ms leaves 30 in longest.
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        longest = std::max(longest, millisecondsSince(start));
        return handled;
    }

    double longest = 0;

private:
    int m_depth = 0;
};

TimedApplication& app() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// The fake server on a thread of its own, so that its writes and timers cost the UI thread nothing.
class ServerThread {
public:
    explicit ServerThread(std::function<void(FakeOpenAiServer&)> script) {
        m_thread.start();
        // Lambdas invoked on m_context run on the new thread, so the server is made there. The
        // blocking calls would deadlock if the context stayed on the caller's thread.
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, script] {
                // The constructor waits for this lambda, so url() can read m_url afterwards
                // without a lock.
                m_server = std::make_unique<FakeOpenAiServer>();
                script(*m_server);
                m_url = m_server->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        // The server has to go on its own thread while that thread's event loop still runs; after
        // quit() this blocking call would have nobody to answer it.
        QMetaObject::invokeMethod(
            &m_context, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url() const { return m_url; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<FakeOpenAiServer> m_server;
    QUrl m_url;
};

// Counts the answer's paints once it holds text; the first one is when the first token reached the screen.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QTextBrowser& text) : m_text(text) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter sees the event before the viewport handles it, so the time is taken just before
        // the text is drawn. Paints of the still empty document are passed over.
        if (event->type() == QEvent::Paint && !m_text.document()->isEmpty() && !firstPaint) {
            firstPaint = Clock::now();
        }
        return QObject::eventFilter(watched, event);
    }
    std::optional<Clock::time_point> firstPaint;

private:
    QTextBrowser& m_text;
};

AppSettings withoutStandardService() {
    AppSettings settings = AppSettings::fromBuild();
    // The .invalid domain is reserved never to resolve, so requests to this base URL reach no real
    // service.
    settings.apiBaseUrl = QUrl(u"https://api.mivora.invalid"_s);
    return settings;
}

struct SheetRun {
    double firstPaintMs = 0;
    double totalMs = 0;
    double longestUiMs = 0;
    double openMs = 0;  // making and showing the sheet, before any event
};

SheetRun streamIntoSheet(const QUrl& server, qsizetype expectedLength) {
    ScreenHarness h(QSize(1100, 760), withoutStandardService());
    const AiServiceSettings settings(AiServiceKind::openAiCompatible, server.toString(), u"bench"_s);
    h.fake.preferences->setValue(AiServiceSettingsNotifier::storageKey, jsonText::dump(settings.toJson()));
    auto* home = new QWidget;
    h.setHome(home);
    // The load is awaited before the clock starts, so the sheet opens with the fake server's
    // settings in place.
    testing::waitFor(h.container().aiServiceSettingsProvider.read().loaded());
    h.container().aiHistoryProvider.read();
    QApplication::processEvents();

    SheetRun run;
    app().longest = 0;
    const auto began = Clock::now();
    openAiExplanation(h.container(), home, u"你好"_s);
    // Opening is a plain call outside notify(), which therefore cannot time it; it is measured
    // here and merged into longestUiMs below.
    run.openMs = millisecondsSince(began);
    auto* sheet = h.window().findChild<AiExplanationSheet*>();
    auto* text = sheet->findChild<QTextBrowser*>(u"aiSheetAnswerText"_s);
    PaintWatch watch(*text);
    // A QTextBrowser is a scroll area and draws on its viewport, so that is where the paint events
    // arrive.
    text->viewport()->installEventFilter(&watch);
    auto* copy = sheet->findChild<QPushButton*>(u"aiSheetCopyButton"_s);
    if (!testing::waitUntil([&] { return copy->isVisible(); }, 120'000)) std::fprintf(stderr, "no answer\n");
    run.totalMs = millisecondsSince(began);
    run.longestUiMs = std::max(app().longest, run.openMs);
    // Lets a pending paint still set firstPaint, after the total and the longest stretch have been
    // taken.
    QApplication::processEvents();
    if (watch.firstPaint)
        run.firstPaintMs = std::chrono::duration<double, std::milli>(*watch.firstPaint - began).count();
    // The expected length counts raw Markdown while the document holds rendered text: "**重要**" is
    // 6 characters sent and 2 shown. Half is therefore enough to tell a cut-off answer.
    if (text->document()->toPlainText().size() < expectedLength / 2) std::fprintf(stderr, "the answer fell short\n");
    return run;
}

void BM_FirstPaintedToken(benchmark::State& state) {
    ServerThread server([](FakeOpenAiServer&) {});
    double total = 0, worst = 0;
    int runs = 0;
    for (auto _ : state) {
        const SheetRun run = streamIntoSheet(server.url(), 4);
        state.SetIterationTime(run.firstPaintMs / 1000.0);
        total += run.firstPaintMs;
        worst = std::max(worst, run.firstPaintMs);
        ++runs;
    }
    state.counters["first_paint_ms_mean"] = total / runs;
    state.counters["first_paint_ms_worst"] = worst;
}
BENCHMARK(BM_FirstPaintedToken)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Ten thousand tokens of CJK text with Markdown emphasis, list items and paragraphs, one a millisecond.
QStringList manyTokens() {
    QStringList tokens;
    tokens.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
        // The order of the tests decides shared multiples: 0 fits all three and gives a paragraph
        // break, 533 = 13 × 41 gives a list item.
        if (i % 97 == 0)
            tokens.append(u"\n\n"_s);
        else if (i % 41 == 0)
            tokens.append(u"\n- "_s);
        else if (i % 13 == 0)
            tokens.append(u"**重要**"_s);
        else
            tokens.append(i % 2 ? u"汉字"_s : u"です。"_s);
    }
    return tokens;
}

void BM_LongestUiStretch_10kTokensAt1ms(benchmark::State& state) {
    const QStringList tokens = manyTokens();
    ServerThread server([tokens](FakeOpenAiServer& fake) {
        FakeOpenAiServer::Reply reply;
        reply.pieces = FakeOpenAiServer::eventsFor(tokens);
        reply.pieceDelayMs = 1;
        fake.scripted = {reply, reply, reply};
    });
    qsizetype length = 0;
    for (const QString& token : tokens) length += token.size();
    double longest = 0, total = 0;
    int runs = 0;
    for (auto _ : state) {
        const SheetRun run = streamIntoSheet(server.url(), length);
        state.SetIterationTime(run.totalMs / 1000.0);
        // The iteration time mostly shows the server's pacing, 10,000 × 1 ms being about 10 s, so
        // the UI thread's figure gets a counter.
        longest = std::max(longest, run.longestUiMs);
        total += run.totalMs;
        ++runs;
    }
    state.counters["longest_ui_ms"] = longest;
    state.counters["stream_ms_mean"] = total / runs;
}
BENCHMARK(BM_LongestUiStretch_10kTokensAt1ms)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application is constructed, so this has to come
    // first. A value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
