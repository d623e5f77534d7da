/*
 * Keeps one settings value in memory and mirrors it as JSON in the key-value store. Construction
 * starts the first read through the gate, and update() and reload() pass that gate before they
 * touch the state, so the first read cannot arrive late and undo a change. Listeners hear of a
 * change through changed().
 */
#include "infrastructure/local/AiServiceSettingsNotifier.h"

#include "domain/JsonText.h"

#include <QPointer>

using namespace Qt::StringLiterals;

const QString AiServiceSettingsNotifier::storageKey = u"ai_service_settings_v1"_s;

AiServiceSettingsNotifier::AiServiceSettingsNotifier(KeyValueStore& prefs, AiServiceSettings defaults, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_defaults(std::move(defaults)), m_state(m_defaults), m_firstLoad([this] {
          return loadStored();
      }) {
    m_firstLoad.start();
}

QCoro::Task<> AiServiceSettingsNotifier::loadStored() {
    // The notifier may be destroyed while the read is suspended; the guard then turns null and no
    // member may be touched.
    QPointer self(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception& e) {
        qWarning("AiServiceSettingsNotifier: the stored AI settings could not be read: %s", e.what());
        throw;
    }
    if (!self) co_return;
    std::optional<AiServiceSettings> decoded;
    if (stored) {
        if (const auto json = jsonText::parse(*stored)) decoded = AiServiceSettings::fromJson(*json);
    }
    // A missing, unparsable or rejected value gives the defaults, so a reload can also reset
    // earlier settings.
    AiServiceSettings next = decoded.value_or(m_defaults);
    if (next == m_state) co_return;
    m_state = std::move(next);
    emit changed();
}

QCoro::Task<> AiServiceSettingsNotifier::loaded() {
    try {
        co_await m_firstLoad.ready();
    } catch (const std::exception&) {
        // The defaults stay in place; update() reports the failure.
    }
}

QCoro::Task<> AiServiceSettingsNotifier::update(AiServiceSettings settings) {
    co_await m_firstLoad.ready();
    m_state = std::move(settings);
    // Requested before anyone reacts to the change, so the writes follow the order of the changes.
    QCoro::Task<> writing = m_prefs.write(storageKey, jsonText::dump(m_state.toJson()));
    emit changed();
    co_await writing;
}

QCoro::Task<> AiServiceSettingsNotifier::reload() {
    co_await m_firstLoad.ready();
    co_await loadStored();
}
