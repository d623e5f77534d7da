#pragma once

#include "domain/AiServiceSettings.h"
#include "infrastructure/local/FirstLoadGate.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>
#include <QObject>

// The AI service chosen on the settings screen, stored under `ai_service_settings_v1`. Updates wait for the
// stored settings to have been read and then run in the order they were made; while the stored value cannot be
// read it is never written over.
class AiServiceSettingsNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiServiceSettingsNotifier)

public:
    static const QString storageKey;

    // Starts with `defaults` and starts reading the stored settings at once, without waiting for them.
    AiServiceSettingsNotifier(KeyValueStore& prefs, AiServiceSettings defaults, QObject* parent = nullptr);

    const AiServiceSettings& state() const { return m_state; }
    // Completes once the stored settings have been read (or could not be).
    QCoro::Task<> loaded();

    // Shows `settings` and stores them. Throws StorageException when the stored settings could not be read (the
    // state then stays) or the write failed (the state keeps the change).
    QCoro::Task<> update(AiServiceSettings settings);
    // Reads the stored settings again, after the operations made before, as after a restore.
    QCoro::Task<> reload();

signals:
    void changed();

private:
    QCoro::Task<> loadStored();

    KeyValueStore& m_prefs;
    AiServiceSettings m_defaults;
    AiServiceSettings m_state;
    FirstLoadGate m_firstLoad;
};
