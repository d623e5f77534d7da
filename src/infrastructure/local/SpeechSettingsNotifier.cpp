/*
 * Holds the speech settings in memory and keeps them in step with one JSON text in the key-value
 * store. The constructor starts the first read through the gate, and update and reload wait at
 * that gate before they touch the state. The first read and every reload share loadStored.
 */
#include "infrastructure/local/SpeechSettingsNotifier.h"

#include "domain/JsonText.h"

#include <QPointer>

using namespace Qt::StringLiterals;

const QString SpeechSettingsNotifier::storageKey = u"speech_settings_v1"_s;

SpeechSettingsNotifier::SpeechSettingsNotifier(KeyValueStore& prefs, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_firstLoad([this] { return loadStored(); }) {
    m_firstLoad.start();
}

QCoro::Task<> SpeechSettingsNotifier::loadStored() {
    QPointer self(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception& e) {
        qWarning("SpeechSettingsNotifier: the stored speech settings could not be read: %s", e.what());
        throw;
    }
    // The notifier may have been destroyed during the read, so members are touched only after this
    // check.
    if (!self) co_return;
    std::optional<SpeechSettings> decoded;
    if (stored) {
        if (const auto json = jsonText::parse(*stored)) decoded = SpeechSettings::fromJson(*json);
    }
    // A missing value, or text that does not decode, gives the defaults, so a reload can also
    // reset the state.
    SpeechSettings next = decoded.value_or(SpeechSettings());
    if (next == m_state) co_return;
    m_state = std::move(next);
    emit changed();
}

QCoro::Task<> SpeechSettingsNotifier::update(SpeechSettings settings) {
    co_await m_firstLoad.ready();
    m_state = std::move(settings);
    // Requested before anyone reacts to the change, so the writes follow the order of the changes.
    QCoro::Task<> writing = m_prefs.write(storageKey, jsonText::dump(m_state.toJson()));
    emit changed();
    co_await writing;
}

QCoro::Task<> SpeechSettingsNotifier::reload() {
    co_await m_firstLoad.ready();
    co_await loadStored();
}
