/*
 * Holds the review settings in memory and writes changes back as JSON. The first read starts in
 * the constructor; update(), change() and reload() queue on the gate behind it. update() replaces
 * the whole value, change() edits the current one, and both request the write before emitting
 * changed() and finish when the write does.
 */
#include "infrastructure/local/ReviewSettingsNotifier.h"

#include "domain/JsonText.h"

#include <QPointer>

using namespace Qt::StringLiterals;

const QString ReviewSettingsNotifier::storageKey = u"review_settings_v1"_s;

ReviewSettingsNotifier::ReviewSettingsNotifier(KeyValueStore& prefs, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_firstLoad([this] { return loadStored(); }) {
    m_firstLoad.start();
}

QCoro::Task<> ReviewSettingsNotifier::loadStored() {
    QPointer self(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception& e) {
        qWarning("ReviewSettingsNotifier: the stored review settings could not be read: %s", e.what());
        throw;
    }
    if (!self) co_return;
    std::optional<ReviewSettings> decoded;
    if (stored) {
        if (const auto json = jsonText::parse(*stored)) decoded = ReviewSettings::fromJson(*json);
    }
    ReviewSettings next = decoded.value_or(ReviewSettings());
    // A reload that finds the same settings emits nothing.
    if (next == m_state) co_return;
    m_state = std::move(next);
    emit changed();
}

QCoro::Task<> ReviewSettingsNotifier::update(ReviewSettings settings) {
    co_await m_firstLoad.ready();
    m_state = std::move(settings);
    // Requested before anyone reacts to the change, so the writes follow the order of the changes.
    QCoro::Task<> writing = m_prefs.write(storageKey, jsonText::dump(m_state.toJson()));
    emit changed();
    co_await writing;
}

// The edit runs on the state left by earlier operations, not on a copy the caller took: if one
// call sets field A and the next field B, the second write holds both.
QCoro::Task<> ReviewSettingsNotifier::change(std::function<void(ReviewSettings&)> edit) {
    co_await m_firstLoad.ready();
    // Applied here, in this turn: going through update() would queue behind changes that read the old state.
    edit(m_state);
    QCoro::Task<> writing = m_prefs.write(storageKey, jsonText::dump(m_state.toJson()));
    emit changed();
    co_await std::move(writing);
}

QCoro::Task<> ReviewSettingsNotifier::reload() {
    co_await m_firstLoad.ready();
    co_await loadStored();
}
