/*
 * Keeps the keyword history in memory and stores each change of it. Every operation awaits the
 * gate of the first read, builds a new list and gives it to replaceAndSave, which updates m_state,
 * requests the write and then signals. Reloading runs the first read's routine again and writes
 * nothing.
 */
#include "infrastructure/local/SearchHistoryNotifier.h"

#include "domain/SearchQuery.h"

#include <QDebug>
#include <QPointer>

SearchHistoryNotifier::SearchHistoryNotifier(SearchHistoryStore& store, const Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_firstLoad([this] { return loadStored(); }) {
    m_firstLoad.start();
}

QCoro::Task<> SearchHistoryNotifier::loadStored() {
    // Turns null if the notifier is destroyed during the read, so m_state is not touched
    // afterwards.
    QPointer self(this);
    try {
        SearchHistoryList stored = co_await m_store.load();
        if (!self) co_return;
        m_state = std::move(stored);
        emit changed();
    } catch (...) {
        qWarning("SearchHistoryNotifier: the stored keyword history could not be read");
        throw;
    }
}

QCoro::Task<> SearchHistoryNotifier::replaceAndSave(SearchHistoryList list) {
    m_state = std::move(list);
    // The write is requested before anyone reacts to the change, so writes follow the order of changes.
    QCoro::Task<> saving = m_store.save(m_state);
    emit changed();
    co_await saving;
}

QCoro::Task<> SearchHistoryNotifier::record(QString query, qint64 resultCount, QStringList topLang1s) {
    co_await m_firstLoad.ready();
    const QString trimmed = trimmedText(query);
    // The key serves comparison only; the new entry keeps the letter case as typed. Recording
    // "Apple" drops a stored " apple " and puts "Apple" first.
    const QString key = lowerCased(trimmed);
    SearchHistoryList list;
    list.reserve(m_state.size() + 1);
    list.append(SearchHistoryEntry(trimmed, resultCount, std::move(topLang1s), m_clock.now()));
    for (const SearchHistoryEntry& entry : std::as_const(m_state)) {
        if (lowerCased(trimmedText(entry.query())) != key) list.append(entry);
    }
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SearchHistoryNotifier::remove(QString query) {
    co_await m_firstLoad.ready();
    SearchHistoryList list;
    list.reserve(m_state.size());
    for (const SearchHistoryEntry& entry : std::as_const(m_state)) {
        // Unlike record(), this neither trims nor lower-cases: removing "apple" leaves "Apple" in
        // the list.
        if (entry.query() != query) list.append(entry);
    }
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SearchHistoryNotifier::clear() {
    co_await m_firstLoad.ready();
    SearchHistoryList empty;
    co_await replaceAndSave(std::move(empty));
}

QCoro::Task<> SearchHistoryNotifier::reload() {
    co_await m_firstLoad.ready();
    co_await loadStored();
}
