#include "infrastructure/local/AiHistoryNotifier.h"

#include <QDebug>
#include <QPointer>

class AiHistoryNotifier::LoadWait {
public:
    explicit LoadWait(AiHistoryNotifier& notifier) : m_notifier(notifier) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { m_notifier.m_waiting.push_back(waiter); }
    void await_resume() const noexcept {}

private:
    AiHistoryNotifier& m_notifier;
};

AiHistoryNotifier::AiHistoryNotifier(AiHistoryStore& store, QObject* parent) : QObject(parent), m_store(store) {
    loadStored();
}

QCoro::Task<> AiHistoryNotifier::loadStored() {
    QPointer self(this);
    m_loading = true;
    std::optional<AiHistoryList> stored;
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
        qWarning("AiHistoryNotifier: the stored AI history could not be read");
    }
    // A waiter may start a new read after a failure; the rest then wait for that one.
    while (!m_waiting.empty() && !m_loading) {
        const std::coroutine_handle<> waiter = m_waiting.front();
        m_waiting.pop_front();
        waiter.resume();
        if (!self) co_return;
    }
}

QCoro::Task<> AiHistoryNotifier::loaded() {
    if (m_loaded && m_waiting.empty()) co_return;
    if (!m_loaded && !m_loading) loadStored();
    LoadWait wait(*this);
    co_await wait;
    if (!m_loaded) std::rethrow_exception(m_loadFailure);
}

QCoro::Task<> AiHistoryNotifier::replaceAndSave(AiHistoryList list) {
    m_state = std::move(list);
    // The write is requested before anyone reacts to the change, so writes follow the order of changes.
    QCoro::Task<> saving = m_store.save(m_state);
    emit changed();
    co_await saving;
}

QCoro::Task<> AiHistoryNotifier::add(AiHistoryEntry entry) {
    co_await loaded();
    AiHistoryList list;
    list.reserve(m_state.size() + 1);
    list.append(std::move(entry));
    list.append(m_state);
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> AiHistoryNotifier::remove(QString id) {
    co_await loaded();
    AiHistoryList list;
    list.reserve(m_state.size());
    for (const AiHistoryEntry& entry : std::as_const(m_state)) {
        if (entry.id() != id) list.append(entry);
    }
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> AiHistoryNotifier::clear() {
    co_await loaded();
    AiHistoryList empty;
    co_await replaceAndSave(std::move(empty));
}
