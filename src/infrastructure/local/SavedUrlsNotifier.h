#pragma once

#include "domain/SavedSyncUrl.h"
#include "infrastructure/local/FirstLoadGate.h"
#include "infrastructure/local/SavedUrlsStore.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class Clock;

// The saved spreadsheet URLs that the sync screen and the saved URLs screen watch, in insertion order.
// Operations issued while the stored list is still being read wait for it and then run in the order they were
// issued; every operation writes the whole list and completes once its own write has finished. Write failures
// propagate, and the list keeps the change.
class SavedUrlsNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavedUrlsNotifier)

public:
    // Starts reading the stored list at once, without waiting for it.
    SavedUrlsNotifier(SavedUrlsStore& store, const Clock& clock, QObject* parent = nullptr);

    // Empty until the stored list has been read; replaced as a whole on every change.
    const SavedSyncUrlList& state() const { return m_state; }

    // Completes once the stored list has been read and the operations issued earlier have had their turn; throws
    // when it cannot be read.
    QCoro::Task<> loaded();
    // Appends `record` at the end; duplicates are not checked.
    QCoro::Task<> add(SavedSyncUrl record);
    // Drops every record with that id.
    QCoro::Task<> remove(QString id);
    // Every record with that id gets the title; nothing else changes.
    QCoro::Task<> updateTitle(QString id, QString title);
    // Every record with that id gets the title and URL; its id, creation and last times stay.
    QCoro::Task<> updateTitleAndUrl(QString id, QString title, QString url);
    // The first record with exactly that URL gets the title as given (even empty); without one, a new record
    // is appended, titled "（タイトル未取得）" when `title` is empty.
    QCoro::Task<> upsertByUrl(QString url, QString title);
    // Reads the stored list again after earlier operations, as after a restore from a backup.
    QCoro::Task<> reload();
    // Every record with exactly that URL gets the current time as its last import.
    QCoro::Task<> updateLastImportedAt(QString url);
    // Every record with exactly that URL gets the current time as its last export.
    QCoro::Task<> updateLastExportedAt(QString url);

signals:
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> replaceAndSave(SavedSyncUrlList list);
    SavedSyncUrlList mapped(const std::function<bool(const SavedSyncUrl&)>& affected,
                            const SavedSyncUrlChanges& changes) const;

    SavedUrlsStore& m_store;
    const Clock& m_clock;
    SavedSyncUrlList m_state;
    FirstLoadGate m_firstLoad;
};
