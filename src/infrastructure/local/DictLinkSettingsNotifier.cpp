#include "infrastructure/local/DictLinkSettingsNotifier.h"

#include "domain/JsonText.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"dict_link_settings_v1"_s;

}  // namespace

DictLinkSettingsNotifier::DictLinkSettingsNotifier(KeyValueStore& prefs, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_state(DictLinkSettings::defaults()) {
    loadStored();
}

QCoro::Task<> DictLinkSettingsNotifier::loadStored() {
    QPointer self(this);
    std::optional<QString> stored;
    bool readFailed = false;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception& e) {
        readFailed = true;
        qWarning("DictLinkSettingsNotifier: the stored link settings could not be read: %s", e.what());
    }
    if (!self) co_return;
    m_loaded = true;
    // What the user chose meanwhile is newer than what was stored, and has already been written.
    if (m_updatedBeforeLoad || readFailed) co_return;
    m_state = DictLinkSettings::fromJsonString(stored.value_or(QString()));
    emit changed();
}

QCoro::Task<> DictLinkSettingsNotifier::update(DictLinkSettings settings) {
    if (!m_loaded) m_updatedBeforeLoad = true;
    m_state = std::move(settings);
    // Requested before anyone reacts to the change, so the writes follow the order of the changes.
    QCoro::Task<> writing = m_prefs.write(storageKey, jsonText::dump(m_state.toJson()));
    emit changed();
    co_await writing;
}

QCoro::Task<> DictLinkSettingsNotifier::reload() {
    QPointer self(this);
    const std::optional<QString> stored = co_await m_prefs.read(storageKey);
    if (!self) co_return;
    m_loaded = true;
    m_updatedBeforeLoad = false;
    m_state = DictLinkSettings::fromJsonString(stored.value_or(QString()));
    emit changed();
}
