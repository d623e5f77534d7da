#pragma once

#include "domain/ReviewSettings.h"
#include "infrastructure/local/FirstLoadGate.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

// The settings of spaced review, stored under `review_settings_v1`. Updates wait for the stored
// settings to have been read and then run in the order they were made; while the stored value cannot be read it
// is never written over.
class ReviewSettingsNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewSettingsNotifier)

public:
    static const QString storageKey;

    // Starts with the defaults and starts reading the stored settings at once, without waiting for them.
    explicit ReviewSettingsNotifier(KeyValueStore& prefs, QObject* parent = nullptr);

    const ReviewSettings& state() const { return m_state; }

    // Shows `settings` and stores them. Throws StorageException when the stored settings could not be read (the
    // state then stays) or the write failed (the state keeps the change).
    QCoro::Task<> update(ReviewSettings settings);
    // Applies `edit` to the settings as they are once the earlier updates have taken effect, and stores them, so
    // that quick changes of two fields both survive.
    QCoro::Task<> change(std::function<void(ReviewSettings&)> edit);
    // Reads the stored settings again, after the operations made before, as after a restore.
    QCoro::Task<> reload();

signals:
    void changed();

private:
    QCoro::Task<> loadStored();

    KeyValueStore& m_prefs;
    ReviewSettings m_state;
    FirstLoadGate m_firstLoad;
};
