#include "application/SearchEntriesUseCase.h"

#include "application/WordReadingsService.h"
#include "domain/SearchQuery.h"

#include <QCoroFuture>
#include <QSet>

SearchEntriesUseCase::SearchEntriesUseCase(DictionaryRepository& dictionary, UserDictionaryRepository& userEntries,
                                           WordReadingsService* readings)
    : m_dictionary(dictionary), m_userEntries(userEntries), m_readings(readings) {}

QCoro::Task<DictionaryEntryList> SearchEntriesUseCase::execute(QString text) {
    TieredSearchResult result = co_await executeTiered(std::move(text), false);
    co_return std::move(result.entries);
}

QCoro::Task<TieredSearchResult> SearchEntriesUseCase::executeTiered(QString text, bool alsoByReading) {
    const SearchQuery query(std::move(text));
    if (query.normalized().isEmpty()) co_return TieredSearchResult{};

    const DictionaryEntryList userEntries = co_await m_userEntries.listAll();
    // Read with the list, before the next wait lets it change.
    const quint64 revision = m_userEntries.revision();
    const DictionaryEntryList builtIn = co_await m_dictionary.search(query);
    m_index.update(userEntries, revision, m_userEntries.changeTo(revision));
    // Only after a large change, and without holding up the UI: the rebuild runs on a worker.
    while (const std::optional<QFuture<void>> rebuilt = m_index.mustWaitFor()) co_await *rebuilt;
    // Nothing is awaited until the first tier is read, so no other search can change the index meanwhile.
    TieredSearchResult result;
    result.entries = m_index.search(query.normalized(), builtIn).entries;
    result.firstTierCount = result.entries.size();
    if (!alsoByReading || !m_readings) co_return result;

    DictionaryEntryList indexed = userEntries;
    const std::shared_ptr<const ReadingSearchIndex> second =
        co_await m_readings->indexFor(std::move(indexed), revision);
    // The app is closing: neither this use case nor the readings are there any more.
    if (!second) co_return result;
    const ReadingDictionaries& dictionaries = m_readings->dictionaries();
    QSet<QString> kept;
    kept.reserve(result.entries.size());
    for (const DictionaryEntry& entry : std::as_const(result.entries)) kept.insert(entry.id());
    using Field = ReadingSearchIndex::Field;
    for (const ReadingSearchIndex::Hit& hit : second->search(query.normalized(), dictionaries)) {
        const DictionaryEntry& entry = second->entries()[hit.index];
        if (kept.contains(entry.id())) continue;
        kept.insert(entry.id());
        SecondTierMatch match{entry.id(), hit.field, {}, {}};
        if (hit.field == Field::lang1 || hit.field == Field::lang2) {
            const SourceSpan span = sourceSpanOf(
                dictionaries.fold(hit.field == Field::lang1 ? entry.lang1() : entry.lang2()), hit.start, hit.length);
            match.span = {span.start, span.length};
        } else if (hit.field == Field::japaneseReading) {
            match.reading = second->japaneseReadingsAt(hit.index).value(hit.reading);
            match.span = {hit.start, hit.length};
        } else if (hit.field == Field::pinyin) {
            // Keys have no tones or spaces, so the whole shown pinyin is marked.
            const WordReadings* readings = m_readings->cachedReadings(entry.id());
            match.reading = readings ? shownPinyin(*readings) : QString();
            match.span = {0, match.reading.size()};
        }
        result.entries.append(entry);
        result.secondTier.append(std::move(match));
    }
    co_return result;
}

QCoro::Task<> SearchEntriesUseCase::prepare() {
    const DictionaryEntryList userEntries = co_await m_userEntries.listAll();
    m_index.update(userEntries, m_userEntries.revision());
}
