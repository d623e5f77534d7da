// Importing words from files: a CSV of 10,000 rows (UTF-8, and CP932 as Japanese Excel saves it) and Anki's
// plain-text export of 10,000 notes into a list of 50,000 words, from the chosen file to the write having landed,
// with the UI thread's longest stretch; an Anki package of 10,000 notes to the column dialog.
#include "WordListGenerator.h"

#include "application/FileImport.h"
#include "application/SheetImportRows.h"
#include "application/ValidateImportFormatUseCase.h"
#include "domain/ImportValidationError.h"
#include "infrastructure/files/DelimitedText.h"
#include "infrastructure/files/ImportedFile.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "platform/SqliteKeyValueStore.h"
#include "presentation/shared/ColumnMappingDialog.h"
#include "support/AnkiFixture.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QCoroFuture>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// Times whole imports against a real SQLite store and an Anki package up to its column dialog.
// Generated words are first written to a temporary file; importFile then reads it, plans the
// changes against the stored list on a background thread and writes them back, while the calling
// thread pumps events. The application object times these events and keeps the longest, which the
// import benchmarks reset after filling the store. main has to create that object first, since
// app() casts the global instance to it unchecked.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Counts only the calling thread, so two readings can be subtracted only if both were taken on the
// same one. 1 s and 500,000,000 ns give 1000 + 500 = 1500 ms.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times every event the UI thread handles; nested deliveries count once, inside their outer event.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        // Events of other threads and nested ones go through untimed and leave m_depth alone, so
        // only the UI thread's outermost event changes the state below.
        if (QThread::currentThread() != thread() || m_depth > 0) return QApplication::notify(receiver, event);
        ++m_depth;
        const char* receiverClass = receiver->metaObject()->className();  // the event may delete the receiver
        const int eventType = int(event->type());
        const auto start = Clock::now();
        const double cpuStart = threadCpuMilliseconds();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = millisecondsSince(start);
        longest = std::max(longest, ms);
        // The thread's own CPU time beside the wall time tells work from waiting (or being put off the CPU).
        if (ms > 5 && qEnvironmentVariableIsSet("MIVORA_BENCH_SLICES")) {
            std::fprintf(stderr, "slice %.2f ms (%.2f ms on the CPU): %s, event %d\n", ms,
                         threadCpuMilliseconds() - cpuStart, receiverClass, eventType);
        }
        return handled;
    }

    // In milliseconds. It only grows, so whoever measures a stretch sets it to 0 beforehand.
    double longest = 0;

private:
    int m_depth = 0;
};

TimedApplication& app() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

QString writeCsv(const QTemporaryDir& dir, int rows) {
    WordListGenerator words(7);
    // This file is imported without a chosen mapping, so the header has to be one that
    // ValidateImportFormatUseCase accepts.
    QList<QStringList> table{{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s}};
    for (const DictionaryEntry& entry : words.generate(rows))
        table.append({entry.lang1(), entry.lang2(), entry.memo(), entry.categories().join(u"//"_s)});
    const QString path = dir.filePath(u"words.csv"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the CSV");
    file.write(delimitedText::toCsv(table));
    return path;
}

// The text with what CP932 cannot hold (simplified Chinese, pinyin tones) as "?", as Excel saves it.
QString inCp932(const QString& text) {
    QString kept;
    for (QChar c : text) {
        // Decoded again, as the encoder does not always say when it had to substitute.
        QStringEncoder encoder("windows-31j", QStringEncoder::Flag::Stateless);
        QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
        const QByteArray bytes = encoder.encode(QStringView(&c, 1));
        const QString back = decoder.decode(bytes);
        // A substitute decodes to something other than c: "ā" does not come back and becomes "?",
        // while "猫" comes back unchanged and is kept.
        kept.append(back == QStringView(&c, 1) ? c : QChar(u'?'));
    }
    return kept;
}

// A CSV of `rows` words in CP932, as Japanese Excel's "CSV (コンマ区切り)" saves it.
QString writeCp932Csv(const QTemporaryDir& dir, int rows) {
    WordListGenerator words(11);
    QList<QStringList> table{{u"日本語"_s, u"中国語"_s, u"メモ"_s, u"カテゴリ"_s}};
    for (const DictionaryEntry& entry : words.generate(rows))
        table.append({inCp932(entry.lang1()), inCp932(entry.lang2()), inCp932(entry.memo()), u"単語帳"_s});
    QStringEncoder cp932("windows-31j");
    // toCsv gives UTF-8, which is decoded and encoded again, so both CSV fixtures share the same
    // quoting rules.
    const QByteArray bytes = cp932.encode(QString::fromUtf8(delimitedText::toCsv(table)));
    // The words went through inCp932 and the other texts are fixed, so an error here means that a
    // fixed text or the filter no longer fits the encoding.
    if (cp932.hasError()) qFatal("the CSV does not fit CP932");
    const QString path = dir.filePath(u"excel.csv"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write the CSV");
    return path;
}

// Anki's "Notes in Plain Text" export of `notes` notes: header lines, HTML fields, a tags column.
QString writeAnkiTextExport(const QTemporaryDir& dir, int notes) {
    WordListGenerator words(5);
    // Anki counts columns from 1 here: column 3 is the index 2 that the benchmark's mapping names
    // as its category column.
    QByteArray text = "#separator:tab\n#html:true\n#tags column:3\n";
    for (const DictionaryEntry& entry : words.generate(notes)) {
        // The first field is quoted because its HTML holds quotes, which are doubled inside: the
        // reader should get style="font-size: 24px". The second field is not quoted, so a line
        // break in the memo would end the row and is turned into a space. The memo is cut before
        // the conversion to UTF-8, so that 20 counts UTF-16 units and no byte sequence is split.
        text += "\"<span style=\"\"font-size: 24px\"\">" + entry.lang2().toUtf8() + "</span>\"\t<div>" +
                entry.lang1().toUtf8() + "</div><div>&nbsp;" + entry.memo().left(20).toUtf8().replace('\n', ' ') +
                "</div>\tHSK4 Anki::中国語\n";
    }
    const QString path = dir.filePath(u"notes.txt"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) qFatal("cannot write the export");
    return path;
}

// What the import does after the mode question, without the dialogs: a standard header needs none, and another
// takes `chosen` as a user would pick it.
QCoro::Task<int> importFile(SharedPrefsUserDictionaryRepository& store, QString path, qint64 startedAt,
                            std::optional<ColumnMappingResult> chosen = std::nullopt) {
    // The coroutine suspends here. path is a parameter by value and lives on in its frame, but
    // store is a reference that the caller has to keep alive until the task is done.
    importedFile::FileReading reading = co_await importedFile::readInBackground(path);
    if (reading.problem) qFatal("%s", qPrintable(*reading.problem));
    DictionaryEntryList existing = co_await store.listAll();
    QList<fileImport::PlannedSheet> planned;
    for (const ImportedSheet& sheet : reading.sheets) {
        // One chosen mapping serves every sheet of the file.
        if (chosen) {
            planned.append({sheet, *chosen});
            continue;
        }
        // The first row is taken as the header. One that is not standard makes execute throw
        // ImportValidationError, which leaves through the task, so such files need chosen.
        const FormatValidationResult found = ValidateImportFormatUseCase().execute(sheet.rows.constFirst());
        planned.append({sheet, sheetImport::columnMappingFromValidation(found.sourceColumn, found.targetColumn,
                                                                        found.memoColumn, found.categoryColumns)});
    }
    const QString sourceUrl = importedFile::sourceUrl(path);
    const QString sessionId = sheetImport::sessionIdentifier(startedAt);
    // startedAt is in microseconds since the epoch; the session identifier and both time stamps
    // come from this one value.
    const LocalDateTime at = LocalDateTime::fromMicrosecondsSinceEpoch(startedAt);
    const fileImport::Result result = co_await importedFile::runInBackground(sourceUrl, ImportConflictMode::overwrite,
                                                                             sessionId, existing, planned, at, at);
    // The closure does nothing when run; it only takes over the large lists, so that they are
    // freed on a pool thread and not in a UI-thread stretch. It has to come after the planning,
    // which still reads planned and existing.
    auto release = [r = std::move(reading), p = std::move(planned), e = std::move(existing)] {};
    QThreadPool::globalInstance()->start(std::move(release));
    co_await store.upsertManyAndDelete(result.toWrite, result.toDelete);
    // Overwritten words count as well, so a file whose rows were all taken in gives its row count
    // whether or not the words were there before.
    co_return result.newCount + result.overwrittenCount;
}

// Where the first imported word's parts landed, printed once per fixture for the record.
void describeFirstWord(const char* fixture, const DictionaryEntryList& words) {
    // Lives across calls, so the repeated iterations of a fixture print one line between them. The
    // key is a QByteArray and compares the name's text, not its pointer.
    static QSet<QByteArray> described;
    if (described.contains(fixture)) return;
    described.insert(fixture);
    for (const DictionaryEntry& entry : words) {
        // Picks out the words that came from a file; those without a source URL give an empty
        // string and are skipped too.
        if (!entry.sourceUrl().value_or(QString()).startsWith(u"file:"_s)) continue;
        std::fprintf(stderr, "%s: lang1 \"%s\", lang2 \"%s\", memo \"%s\", categories [%s]\n", fixture,
                     qPrintable(entry.lang1()), qPrintable(entry.lang2()), qPrintable(entry.memo().left(40)),
                     qPrintable(entry.categories().join(u", "_s)));
        return;
    }
}

void runImport(benchmark::State& state, const char* fixture, const QString& path,
               const std::optional<ColumnMappingResult>& chosen) {
    QTemporaryDir dir;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SqliteKeyValueStore preferences(dir.filePath(u"preferences-%1.sqlite"_s.arg(state.iterations())));
        // The store works on preferences, which is declared first and so destroyed last.
        SharedPrefsUserDictionaryRepository store(preferences);
        testing::waitFor(store.upsertMany(WordListGenerator(1).generate(50'000)), 60'000);
        // Reset only now, so that the events of filling the store do not count as the import's.
        app().longest = 0;
        state.ResumeTiming();
        // With manual time the reported figure is what SetIterationTime gets, in seconds.
        // PauseTiming only keeps the preparation out of the benchmark's own clocks.
        const auto start = Clock::now();
        const int imported =
            testing::waitFor(importFile(store, path, 1'741'305'900'000'000 + state.iterations(), chosen), 60'000);
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        longest = std::max(longest, app().longest);
        if (imported != 10'000) state.SkipWithError("not every row was imported");
        state.PauseTiming();
        const DictionaryEntryList all = testing::waitFor(store.listAll());
        // The 50,000 words put in beforehand and the 10,000 rows of the file, read back through
        // the store once the import is done.
        if (all.size() != 60'000) state.SkipWithError("the write did not land");
        describeFirstWord(fixture, all);
        state.ResumeTiming();
    }
    state.counters["ui_longest_ms"] = longest;
    state.counters["words_written"] = 10'000;
}

void BM_Cp932CsvImport_10kRowsInto50kWords(benchmark::State& state) {
    QTemporaryDir dir;
    // dir has to outlive runImport, which opens the file in each iteration. The file is written
    // before the loop starts and is not timed.
    runImport(state, "CP932 CSV", writeCp932Csv(dir, 10'000), std::nullopt);
}
BENCHMARK(BM_Cp932CsvImport_10kRowsInto50kWords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnkiTextExportImport_10kNotesInto50kWords(benchmark::State& state) {
    QTemporaryDir dir;
    // The dialog's choice for such a file: the second field is the meaning known, the first the word learnt.
    const ColumnMappingResult chosen{.sourceColumns = {1}, .targetColumns = {0}, .categoryColumns = {2}};
    runImport(state, "Anki text export", writeAnkiTextExport(dir, 10'000), chosen);
}
BENCHMARK(BM_AnkiTextExportImport_10kNotesInto50kWords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CsvImport_10kRowsInto50kWords(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeCsv(dir, 10'000);
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The app's own SQLite store: the in-memory fake frees the replaced list text on the UI thread.
        SqliteKeyValueStore preferences(dir.filePath(u"preferences-%1.sqlite"_s.arg(state.iterations())));
        SharedPrefsUserDictionaryRepository store(preferences);
        testing::waitFor(store.upsertMany(WordListGenerator(1).generate(50'000)), 60'000);
        app().longest = 0;
        state.ResumeTiming();
        const auto start = Clock::now();
        // No mapping is passed, so the header check inside importFile is part of the measured
        // time, as in the CP932 run.
        const int imported =
            testing::waitFor(importFile(store, path, 1'741'305'900'000'000 + state.iterations()), 60'000);
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        longest = std::max(longest, app().longest);
        if (imported != 10'000) state.SkipWithError("not every row was imported");
        state.PauseTiming();
        if (testing::waitFor(store.listAll()).size() != 60'000) state.SkipWithError("the write did not land");
        state.ResumeTiming();
    }
    state.counters["ui_longest_ms"] = longest;
}
BENCHMARK(BM_CsvImport_10kRowsInto50kWords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnkiPackage_10kNotesToColumnDialog(benchmark::State& state) {
    QTemporaryDir dir;
    QList<ankiFixture::Note> notes;
    WordListGenerator words(3);
    // The fields carry HTML and a sound mark, so the measured read has markup to deal with as well
    // as plain text.
    for (const DictionaryEntry& entry : words.generate(10'000))
        notes.append({1001, {u"<div>"_s + entry.lang1() + u"</div>"_s, entry.lang2() + u"[sound:a.mp3]"_s}});
    const QString path = dir.filePath(u"deck.apkg"_s);
    if (!ankiFixture::writeZip(path, {{u"collection.anki2"_s, ankiFixture::legacyCollection(notes)}}))
        qFatal("cannot write the package");
    for (auto _ : state) {
        const auto start = Clock::now();
        const importedFile::FileReading reading = testing::waitFor(
            [](QString file) -> QCoro::Task<importedFile::FileReading> {
                // file is a parameter, so it lives in the coroutine's frame; a capture would live
                // only as long as the lambda object.
                co_return co_await importedFile::readInBackground(file);
            }(path),
            60'000);
        // 10,000 notes and the header row.
        if (reading.sheets.size() != 1 || reading.sheets[0].rows.size() != 10'001) state.SkipWithError("notes lost");
        const QStringList header = reading.sheets.constFirst().rows.constFirst();
        bool standard = true;
        try {
            // Called only to see it throw. If the header passed, the import would need no dialog
            // and the benchmark would time a step that does not occur.
            ValidateImportFormatUseCase().execute(header);
        } catch (const ImportValidationError&) {
            standard = false;
        }
        if (standard) state.SkipWithError("the deck's header should need the dialog");
        ColumnMappingDialog dialog(header, std::nullopt, std::nullopt, false, std::nullopt, nullptr);
        dialog.show();
        // show() leaves painting to later events, so they are handled before the clock is read.
        // The dialog is destroyed after that, outside the measured time.
        QCoreApplication::processEvents();
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
    }
}
BENCHMARK(BM_AnkiPackage_10kNotesToColumnDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which loads the platform plugin in its constructor.
    // Offscreen lets the dialog be shown without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Both Qt and the benchmark library have removed the arguments they know by now; anything left
    // ends the program with 1 before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
