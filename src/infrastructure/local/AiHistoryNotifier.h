#pragma once

#include "domain/AiHistoryEntry.h"
#include "infrastructure/local/AiHistoryStore.h"
#include "infrastructure/local/FirstLoadGate.h"

#include <QCoroTask>
#include <QObject>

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
    // Reads the stored history again once the operations made before have run, as after a restore.
    QCoro::Task<> reload();

signals:
    void changed();

private:
    QCoro::Task<> loadStored();
    QCoro::Task<> replaceAndSave(AiHistoryList list);

    AiHistoryStore& m_store;
    AiHistoryList m_state;
    FirstLoadGate m_firstLoad;
};
