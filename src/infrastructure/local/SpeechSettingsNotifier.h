#pragma once

#include "domain/SpeechSettings.h"
#include "infrastructure/local/FirstLoadGate.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>
#include <QObject>

// The voices and rate of the speaker buttons, stored under `speech_settings_v1`. Updates wait for the stored
// settings to have been read and then run in the order they were made; while the stored value cannot be read it
// is never written over.
class SpeechSettingsNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeechSettingsNotifier)

public:
    static const QString storageKey;

    // Starts with the defaults and starts reading the stored settings at once, without waiting for them.
    explicit SpeechSettingsNotifier(KeyValueStore& prefs, QObject* parent = nullptr);

    const SpeechSettings& state() const { return m_state; }

    // Shows `settings` and stores them. Throws StorageException when the stored settings could not be read (the
    // state then stays) or the write failed (the state keeps the change).
    QCoro::Task<> update(SpeechSettings settings);
    // Reads the stored settings again, after the operations made before, as after a restore.
    QCoro::Task<> reload();

signals:
    void changed();

private:
    QCoro::Task<> loadStored();

    KeyValueStore& m_prefs;
    SpeechSettings m_state;
    FirstLoadGate m_firstLoad;
};
