#pragma once

#include "domain/AiHistoryEntry.h"
#include "infrastructure/local/AiHistoryStore.h"

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <deque>
#include <exception>

// The AI answer history that screens watch. The first answer of a run may arrive while the stored history is
// still being read: operations wait for it and then run in the order they were issued, so neither the stored
// records nor the change is lost.
class AiHistoryNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiHistoryNotifier)

public:
    // Starts reading the stored history at once, without waiting for it.
    explicit AiHistoryNotifier(AiHistoryStore& store, QObject* parent = nullptr);

    // Newest first; replaced as a whole on every change.
    const AiHistoryList& state() const { return m_state; }

    // Puts `entry` at the front (the same word asked twice gives two records) and writes. Write failures
    // propagate; the list keeps the change.
    QCoro::Task<> add(AiHistoryEntry entry);
    // Drops every record with that id, and writes.
    QCoro::Task<> remove(QString id);
    QCoro::Task<> clear();

signals:
    void changed();

private:
    class LoadWait;

    // Returns once the stored history is in `m_state` and earlier operations have had their turn; rethrows a read
    // failure, so that no operation overwrites records it could not read.
    QCoro::Task<> loaded();
    QCoro::Task<> loadStored();
    QCoro::Task<> replaceAndSave(AiHistoryList list);

    AiHistoryStore& m_store;
    AiHistoryList m_state;
    bool m_loaded = false;
    bool m_loading = false;
    std::exception_ptr m_loadFailure;
    std::deque<std::coroutine_handle<>> m_waiting;
};
