#include "infrastructure/local/WordReadingsStore.h"

#include <QCoroFuture>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"word_readings_v1"_s;

}  // namespace

WordReadingsStore::WordReadingsStore(KeyValueStore& prefs) : m_prefs(prefs) {}

QCoro::Task<WordReadingsMap> WordReadingsStore::load() {
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception&) {
        // Readings are computed again; nothing the user typed is lost by a failed read until the next save.
        co_return WordReadingsMap{};
    }
    if (!stored || stored->isEmpty()) co_return WordReadingsMap{};
    // Megabytes for a large list: read on a worker, as the word list is.
    // A named future: GCC 12 destroys a temporary that holds captures across the wait twice.
    auto decode = [text = std::move(*stored)] { return decodeWordReadings(text).value_or(WordReadingsMap{}); };
    QFuture<WordReadingsMap> decoded = QtConcurrent::run(std::move(decode));
    co_return co_await decoded;
}

QCoro::Task<> WordReadingsStore::save(WordReadingsMap readings) {
    const std::weak_ptr<int> alive = m_alive;
    auto encode = [readings = std::move(readings)] { return encodeWordReadings(readings); };
    QFuture<QString> encoded = QtConcurrent::run(std::move(encode));
    QString text = co_await encoded;
    // The app closed while the text was being made: the preferences may be gone too.
    if (alive.expired()) co_return;
    co_await m_prefs.write(storageKey, std::move(text));
}
