/*
 * Turns the stored preference values into one backup text and puts a backup's values back while
 * the app is running. Both directions walk backup::keys(), so a key outside that list is neither
 * saved nor replaced. Creating first flushes pending word changes and then reads the preferences.
 * Restoring writes all values in one call, makes the holders already in memory reload, and finally
 * announces the restore.
 */
#include "app/BackupRestore.h"

#include "app/AppContainer.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/local/SpeechSettingsNotifier.h"

#include <QDebug>

namespace backupRestore {

namespace {

// Changes the word store has not written yet go to the preferences before anything reads or replaces them.
QCoro::Task<> settleWords(AppContainer& container) {
    // Reading the provider would create the repository; one that was not created has no pending
    // changes to write.
    if (!container.userRepositoryProvider.isCreated()) co_return;
    SharedPrefsUserDictionaryRepository& words = container.userRepositoryProvider.read();
    try {
        co_await words.listAll();
    } catch (const std::exception& e) {
        qWarning("backup: the word list could not be read: %s", e.what());
    }
    // Runs even when the list could not be read. A failure here is not caught, so it reaches the
    // caller of create and no backup text is made.
    co_await words.flush();
}

// A failed reload is only logged: the stored values have already been replaced, and the remaining
// holders still need their turn.
template <typename Holder>
QCoro::Task<> reloadIfCreated(Provider<Holder>& provider, const char* what) {
    if (!provider.isCreated()) co_return;
    try {
        co_await provider.read().reload();
    } catch (const std::exception& e) {
        qWarning("backup: the restored %s could not be read again: %s", what, e.what());
    }
}

}  // namespace

QCoro::Task<QString> create(AppContainer& container) {
    co_await settleWords(container);
    KeyValueStore& prefs = *container.platform().preferences;
    QHash<QString, std::optional<QString>> values;
    // A key without a stored value still gets an entry, holding none.
    for (const QString& key : backup::keys()) values.insert(key, co_await prefs.read(key));
    co_return backup::write(values, container.settings().appVersion, container.platform().clock->now());
}

QCoro::Task<> restore(AppContainer& container, backup::Document document) {
    QList<KeyValueChange> changes;
    // A key the document lacks still gets a change, with a default value, so the write covers the
    // whole key list.
    for (const QString& key : backup::keys()) changes.append({key, document.values.value(key)});
    KeyValueStore& prefs = *container.platform().preferences;
    // Nothing is written until this is called. It owns the list of changes, so it can be handed
    // on.
    auto replace = [&prefs, changes = std::move(changes)] { return prefs.writeAll(changes); };
    if (container.userRepositoryProvider.isCreated()) {
        // A live word repository runs the write itself, so its words in memory are not bypassed.
        co_await container.userRepositoryProvider.read().replaceStored(std::move(replace));
    } else {
        co_await replace();
    }
    co_await reloadIfCreated(container.searchHistoryProvider, "search history");
    co_await reloadIfCreated(container.aiHistoryProvider, "AI history");
    co_await reloadIfCreated(container.dictLinkSettingsProvider, "link settings");
    co_await reloadIfCreated(container.speechSettingsProvider, "speech settings");
    co_await reloadIfCreated(container.savedUrlsProvider, "saved URLs");
    // Counting up gives a new value after each restore, 0 to 1 to 2, where a flag would stay true
    // the second time. It comes last so that watchers find the holders reloaded.
    container.backupRestoredProvider.set(container.backupRestoredProvider.value() + 1);
}

}  // namespace backupRestore
