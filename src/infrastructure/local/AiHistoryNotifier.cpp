/*
 * Keeps the answer list in memory and mirrors it to the store. The constructor starts the first
 * read; add(), remove() and clear() wait for it, build a new list and pass it to replaceAndSave(),
 * which swaps it in, requests the write and emits changed(). reload() waits too, then reads the
 * store again.
 */
#include "infrastructure/local/AiHistoryNotifier.h"

#include <QDebug>
#include <QPointer>

AiHistoryNotifier::AiHistoryNotifier(AiHistoryStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_firstLoad([this] { return loadStored(); }) {
    m_firstLoad.start();
}

QCoro::Task<> AiHistoryNotifier::loadStored() {
    // The notifier may be destroyed while the read is suspended; self then turns null and no
    // member is touched.
    QPointer self(this);
    try {
        AiHistoryList stored = co_await m_store.load();
        if (!self) co_return;
        m_state = std::move(stored);
        emit changed();
    } catch (...) {
        qWarning("AiHistoryNotifier: the stored AI history could not be read");
        throw;
    }
}

QCoro::Task<> AiHistoryNotifier::replaceAndSave(AiHistoryList list) {
    m_state = std::move(list);
    // The write is requested before anyone reacts to the change, so writes follow the order of changes.
    QCoro::Task<> saving = m_store.save(m_state);
    emit changed();
    co_await saving;
}

QCoro::Task<> AiHistoryNotifier::add(AiHistoryEntry entry) {
    co_await m_firstLoad.ready();
    AiHistoryList list;
    list.reserve(m_state.size() + 1);
    list.append(std::move(entry));
    list.append(m_state);
    co_await replaceAndSave(std::move(list));
}

// An id that matches nothing still causes a write and changed().
QCoro::Task<> AiHistoryNotifier::remove(QString id) {
    co_await m_firstLoad.ready();
    AiHistoryList list;
    list.reserve(m_state.size());
    for (const AiHistoryEntry& entry : std::as_const(m_state)) {
        if (entry.id() != id) list.append(entry);
    }
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> AiHistoryNotifier::clear() {
    co_await m_firstLoad.ready();
    AiHistoryList empty;
    co_await replaceAndSave(std::move(empty));
}

QCoro::Task<> AiHistoryNotifier::reload() {
    co_await m_firstLoad.ready();
    co_await loadStored();
}
