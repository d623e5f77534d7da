#pragma once

#include "domain/DictLinkSettings.h"
#include "infrastructure/local/FirstLoadGate.h"
#include "platform/KeyValueStore.h"

#include <QCoroTask>
#include <QObject>

// The link chip settings that screens watch, stored under `dict_link_settings_v1`.
class DictLinkSettingsNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictLinkSettingsNotifier)

public:
    // Starts with the defaults and starts reading the stored settings at once, without waiting for them.
    explicit DictLinkSettingsNotifier(KeyValueStore& prefs, QObject* parent = nullptr);

    const DictLinkSettings& state() const { return m_state; }

    // Shows `settings` at once, then stores them; an update made before the stored settings have been read wins
    // over them. Nothing is written until a read has succeeded: after a failed read the update reads again first,
    // and when that fails too it throws its StorageException without writing. A write failure propagates as
    // StorageException; the state keeps the change either way.
    QCoro::Task<> update(DictLinkSettings settings);
    // Shows the stored settings again, as after a restore.
    QCoro::Task<> reload();

signals:
    void changed();

private:
    QCoro::Task<> loadStored();

    KeyValueStore& m_prefs;
    DictLinkSettings m_state;
    bool m_updatedBeforeLoad = false;
    bool m_loaded = false;
    FirstLoadGate m_firstLoad;
};
