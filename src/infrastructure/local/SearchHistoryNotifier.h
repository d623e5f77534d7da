#pragma once

#include "domain/Clock.h"
#include "domain/SearchHistoryEntry.h"
#include "infrastructure/local/FirstLoadGate.h"
#include "infrastructure/local/SearchHistoryStore.h"

#include <QCoroTask>
#include <QObject>

// The keyword history that screens watch. Operations issued before the stored history has been read wait for
// it and then run in the order they were issued, so neither the stored records nor the change is lost.
class SearchHistoryNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchHistoryNotifier)

public:
    // Starts reading the stored history at once, without waiting for it.
    SearchHistoryNotifier(SearchHistoryStore& store, const Clock& clock, QObject* parent = nullptr);

    // Newest first; replaced as a whole on every change.
    const SearchHistoryList& state() const { return m_state; }

    // Puts the trimmed keyword at the front, dropping earlier records of it in any letter case or outer spacing,
    // and writes. Write failures propagate; the list keeps the change.
    QCoro::Task<> record(QString query, qint64 resultCount, QStringList topLang1s);
    // Drops the records whose query equals `query` exactly, and writes.
    QCoro::Task<> remove(QString query);
    QCoro::Task<> clear();
    // Reads the stored history again once the operations made before have run, as after a restore.
    QCoro::Task<> reload();

signals:
    void changed();

private:
    QCoro::Task<> loadStored();
    QCoro::Task<> replaceAndSave(SearchHistoryList list);

    SearchHistoryStore& m_store;
    const Clock& m_clock;
    SearchHistoryList m_state;
    FirstLoadGate m_firstLoad;
};
