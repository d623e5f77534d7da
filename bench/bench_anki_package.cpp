// Hostile Anki decks: how long until a crafted collection is refused, how long a read of a large deck takes to end
// once it is cancelled (as the import dialog's cancel button and quitting the app do), and that a large real deck
// reads within the caps.
#include "infrastructure/files/AnkiPackage.h"
#include "support/AnkiFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// Times ankiPackage::read on decks that the fixture helpers write to temporary directories before
// the timed loops. One benchmark feeds it tiny collections whose col table is endless or huge to
// evaluate and expects a FileImportError. The other two share one deck of a million notes: the
// first raises the cancel flag from outside while a pool thread reads, the second reads to the end
// and counts the rows.
const QString notesTable =
    u"CREATE TABLE notes (id integer primary key, guid text, mid integer, flds text, tags text)"_s;
const QString oneNote = u"INSERT INTO notes VALUES (1, 'g', 5, 'a', '')"_s;

QStringList craftedSchema(int kind) {
    // The recursion has no end condition and group_concat gives its value only after the last row,
    // so reading models from this view would never finish by itself.
    if (kind == 0)
        return {notesTable, oneNote,
                u"CREATE VIEW col AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                "SELECT group_concat(n) AS models, '' AS decks FROM r"_s};
    // A virtual column is computed when it is read, so a tiny file asks for a string of
    // 900,000,000 characters. The INSERT names its columns because a generated one cannot be
    // written.
    return {notesTable, oneNote,
            u"CREATE TABLE col (id integer, decks text, "
            "models text GENERATED ALWAYS AS (printf('%.*c', 900000000, 'x')) VIRTUAL)"_s,
            u"INSERT INTO col (id, decks) VALUES (1, '{}')"_s};
}

void BM_AnkiPackage_CraftedDeckRefused(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"deck.apkg"_s);
    if (!ankiFixture::writeZip(
            path, {{u"collection.anki21"_s, ankiFixture::collectionFrom(craftedSchema(int(state.range(0))))}}))
        qFatal("cannot write the package");
    for (auto _ : state) {
        bool refused = false;
        try {
            ankiPackage::read(path, u"deck.apkg"_s);
        } catch (const FileImportError&) {
            refused = true;
        }
        if (!refused) state.SkipWithError("the crafted deck was read");
    }
    state.SetLabel(state.range(0) == 0 ? "col is a recursive view" : "col computes printf('%.*c',900000000,'x')");
}
BENCHMARK(BM_AnkiPackage_CraftedDeckRefused)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A deck of 1,000,000 notes, made once for the run.
QString millionNoteDeck() {
    // Both statics last until the program ends, so the deck is built on the first call, whichever
    // benchmark makes it, and the file stays in place for later ones.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(u"deck.apkg"_s);
        QList<ankiFixture::Note> notes;
        for (int i = 0; i < 1'000'000; ++i) notes.append({1001, {u"<b>猫</b>"_s, u"猫 māo "_s + QString::number(i)}});
        if (!ankiFixture::writeZip(file, {{u"collection.anki2"_s, ankiFixture::legacyCollection(notes)}}))
            qFatal("cannot write the package");
        return file;
    }();
    return path;
}

void BM_AnkiPackage_CancelToEnd(benchmark::State& state) {
    const QString path = millionNoteDeck();
    const auto delay = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        // The worker holds this flag by reference. That works because waitForFinished() returns
        // before the iteration, and the flag with it, ends.
        std::atomic<bool> cancelled{false};
        QFuture<bool> reading = QtConcurrent::run([&] {
            try {
                ankiPackage::read(path, u"deck.apkg"_s, &cancelled);
            } catch (const FileImportError&) {
                return true;
            }
            // False means the read came to its end without noticing a cancellation, which makes
            // the iteration worthless as a measurement.
            return false;
        });
        std::this_thread::sleep_for(delay);
        // The clock starts after the sleep, so the delay only decides how far the read has got and
        // is not part of the result.
        const auto start = Clock::now();
        cancelled = true;
        reading.waitForFinished();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!reading.result()) state.SkipWithError("the read ended before it was cancelled");
    }
    state.SetLabel("1,000,000 notes, cancelled after the given milliseconds");
}
BENCHMARK(BM_AnkiPackage_CancelToEnd)
    ->Arg(50)
    ->Arg(300)
    ->Arg(800)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A large real deck stays well inside the time SQLite is given.
void BM_AnkiPackage_MillionNotesRead(benchmark::State& state) {
    const QString path = millionNoteDeck();
    for (auto _ : state) {
        const QList<ImportedSheet> sheets = ankiPackage::read(path, u"deck.apkg"_s);
        // The header row comes on top of the notes: 1,000,000 + 1.
        if (sheets.size() != 1 || sheets[0].rows.size() != 1'000'001) state.SkipWithError("notes lost");
    }
}
BENCHMARK(BM_AnkiPackage_MillionNotesRead)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
