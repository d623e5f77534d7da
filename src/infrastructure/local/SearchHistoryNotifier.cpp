#include "infrastructure/local/SearchHistoryNotifier.h"

#include "domain/SearchQuery.h"

#include <QDebug>
#include <QPointer>

class SearchHistoryNotifier::LoadWait {
public:
    explicit LoadWait(SearchHistoryNotifier& notifier) : m_notifier(notifier) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { m_notifier.m_waiting.push_back(waiter); }
    void await_resume() const noexcept {}

private:
    SearchHistoryNotifier& m_notifier;
};

SearchHistoryNotifier::SearchHistoryNotifier(SearchHistoryStore& store, const Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock) {
    loadStored();
}

QCoro::Task<> SearchHistoryNotifier::loadStored() {
    QPointer self(this);
    m_loading = true;
    std::optional<SearchHistoryList> stored;
    std::exception_ptr failure;
    try {
        stored = co_await m_store.load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_loading = false;
    if (stored) {
        m_loaded = true;
        m_state = std::move(*stored);
        emit changed();
    } else {
        m_loadFailure = failure;
        qWarning("SearchHistoryNotifier: the stored keyword history could not be read");
    }
    // A waiter may start a new read after a failure; the rest then wait for that one.
    while (!m_waiting.empty() && !m_loading) {
        const std::coroutine_handle<> waiter = m_waiting.front();
        m_waiting.pop_front();
        waiter.resume();
        if (!self) co_return;
    }
}

QCoro::Task<> SearchHistoryNotifier::loaded() {
    if (m_loaded && m_waiting.empty()) co_return;
    if (!m_loaded && !m_loading) loadStored();
    LoadWait wait(*this);
    co_await wait;
    if (!m_loaded) std::rethrow_exception(m_loadFailure);
}

QCoro::Task<> SearchHistoryNotifier::replaceAndSave(SearchHistoryList list) {
    m_state = std::move(list);
    // The write is requested before anyone reacts to the change, so writes follow the order of changes.
    QCoro::Task<> saving = m_store.save(m_state);
    emit changed();
    co_await saving;
}

QCoro::Task<> SearchHistoryNotifier::record(QString query, qint64 resultCount, QStringList topLang1s) {
    co_await loaded();
    const QString trimmed = trimmedText(query);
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
    co_await loaded();
    SearchHistoryList list;
    list.reserve(m_state.size());
    for (const SearchHistoryEntry& entry : std::as_const(m_state)) {
        if (entry.query() != query) list.append(entry);
    }
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SearchHistoryNotifier::clear() {
    co_await loaded();
    SearchHistoryList empty;
    co_await replaceAndSave(std::move(empty));
}
