#include "infrastructure/local/DictLinkSettingsNotifier.h"

#include "domain/JsonText.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString storageKey = u"dict_link_settings_v1"_s;

}  // namespace

DictLinkSettingsNotifier::DictLinkSettingsNotifier(KeyValueStore& prefs, QObject* parent)
    : QObject(parent),
      m_prefs(prefs),
      m_state(DictLinkSettings::defaults()),
      m_firstLoad([this] { return loadStored(); }) {
    m_firstLoad.start();
}

QCoro::Task<> DictLinkSettingsNotifier::loadStored() {
    QPointer self(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception& e) {
        // Not the defaults: the gate keeps every write back until a read succeeds.
        qWarning("DictLinkSettingsNotifier: the stored link settings could not be read: %s", e.what());
        throw;
    }
    if (!self) co_return;
    m_loaded = true;
    // What the user chose meanwhile is newer than what was stored.
    if (m_updatedBeforeLoad) co_return;
    m_state = DictLinkSettings::fromJsonString(stored.value_or(QString()));
    emit changed();
}

QCoro::Task<> DictLinkSettingsNotifier::update(DictLinkSettings settings) {
    if (!m_loaded) m_updatedBeforeLoad = true;
    m_state = settings;
    // Our turn is taken, and once loaded the write requested, before anyone reacts to the change, so the writes
    // follow the order of the changes.
    QCoro::Task<> turn = m_firstLoad.ready();
    if (turn.isReady()) {
        co_await turn;
        QCoro::Task<> writing = m_prefs.write(storageKey, jsonText::dump(settings.toJson()));
        emit changed();
        co_await writing;
        co_return;
    }
    QPointer self(this);
    emit changed();
    co_await turn;
    if (!self) co_return;
    co_await m_prefs.write(storageKey, jsonText::dump(settings.toJson()));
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
