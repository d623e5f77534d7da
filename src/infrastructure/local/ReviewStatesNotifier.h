#pragma once

#include "application/ReviewStates.h"
#include "infrastructure/local/FirstLoadGate.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <memory>
#include <optional>

// The schedule of spaced review and its log, stored under `review_states_v1` (the form is ReviewStates::encode's).
// The stored value is read once, on a worker; operations wait for it and then take effect in the order they were
// called. A value that cannot be read is never written over: the operations fail with StorageException until a
// read succeeds. Changes are kept in memory at once and stored in the background, encoded on a worker from a copy;
// changes made while a write runs are stored together by the next one.
class ReviewStatesNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewStatesNotifier)

public:
    static const QString storageKey;

    explicit ReviewStatesNotifier(KeyValueStore& prefs, QObject* parent = nullptr);
    ~ReviewStatesNotifier() override;

    // Empty until the stored value has been read.
    const ReviewStates& state() const { return *m_state; }
    bool isLoaded() const { return m_loaded; }

    // Returns once the stored value has been read; throws StorageException when it cannot be.
    QCoro::Task<> ready();
    // Sets the card's new state and logs the rating; completes when that has been stored.
    QCoro::Task<> rate(QString wordId, ReviewDirection direction, FsrsCard card, ReviewLogEntry entry);
    // Takes back the last rating: the card gets `previous` back (none: it had no state) and the log loses its last
    // entry.
    QCoro::Task<> undoRating(QString wordId, ReviewDirection direction, std::optional<FsrsCard> previous);
    // Drops the cards of words no longer in the list; stores only when one was dropped.
    QCoro::Task<> keepOnlyWords(QSet<QString> wordIds);
    // Reads the stored value again, after the operations made before, as after a restore.
    QCoro::Task<> reload();
    // Returns once every change made so far has been stored (or failed to be).
    QCoro::Task<> flush();

signals:
    void changed();

private:
    QCoro::Task<> loadStored();
    void throwIfUnread() const;
    QCoro::Task<> persist();
    QCoro::Task<> writeChanges();

    KeyValueStore& m_prefs;
    std::unique_ptr<ReviewStates> m_state = std::make_unique<ReviewStates>();
    bool m_loaded = false;
    bool m_readFailed = false;
    FirstLoadGate m_firstLoad;
    std::optional<QPromise<void>> m_nextWrite;
    QFuture<void> m_nextWriteDone;
    bool m_writing = false;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
