/*
 * Moves the stored values between the preferences and a backup file. create() collects the rows of
 * backupValues::all() and has them turned into bytes, save() writes those bytes to a path, open()
 * reads a file into a document, and restore() puts such a document into the preferences and
 * refreshes the holders already in use. File access, writing and parsing run on QtConcurrent
 * workers, while the container is used only in the coroutines, which hold it by reference and need
 * it to outlive them. open() changes no stored value, so a document can be looked at before
 * restore() is called.
 */
#include "app/BackupRestore.h"

#include "app/AppContainer.h"
#include "application/WordReadingsService.h"
#include "domain/AppException.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
#include "infrastructure/local/BackupValues.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/local/SpeechSettingsNotifier.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace backupRestore {

namespace {

// Changes the word store has not written yet go to the preferences before anything reads or replaces them.
QCoro::Task<> settleWords(AppContainer& container) {
    // A word store that was never made has no unwritten changes, and reading the provider would
    // make one just for this.
    if (!container.userRepositoryProvider.isCreated()) co_return;
    SharedPrefsUserDictionaryRepository& words = container.userRepositoryProvider.read();
    try {
        co_await words.listAll();
    } catch (const std::exception& e) {
        // Only logged, so the flush below still runs. An exception from the flush itself is not
        // caught and ends the backup.
        qWarning("backup: the word list could not be read: %s", e.what());
    }
    co_await words.flush();
}

// Refreshes a holder only if it exists, since one not yet made has no old state to replace. A
// failed reload is logged and not passed on, so the holders after it still get their turn.
template <typename Holder>
QCoro::Task<> reloadIfCreated(Provider<Holder>& provider, const char* what) {
    if (!provider.isCreated()) co_return;
    try {
        co_await provider.read().reload();
    } catch (const std::exception& e) {
        qWarning("backup: the restored %s could not be read again: %s", what, e.what());
    }
}

// The workers are built outside the coroutines: lambdas made inside one are mishandled by the compiler.
QFuture<QByteArray> writeOnWorker(QHash<QString, std::optional<QString>> values, const QString& appVersion,
                                  const LocalDateTime& now) {
    // Everything is captured by value, because the worker may still be running when the caller's
    // arguments are gone.
    return QtConcurrent::run([values = std::move(values), appVersion, now] {
        return backup::write(backupValues::all(), values, appVersion, now);
    });
}

// The reason the file was not written, or a null text.
QFuture<QString> saveOnWorker(QByteArray bytes, const QString& path) {
    return QtConcurrent::run([bytes = std::move(bytes), path] {
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target only in commit(). If any of
        // the three steps fails, a file already at the path keeps its old content.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            return file.errorString();
        }
        return QString();
    });
}

QFuture<std::variant<backup::Document, QString>> openOnWorker(const QString& path) {
    using Result = std::variant<backup::Document, QString>;
    return QtConcurrent::run([path]() -> Result {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return u"ファイルを開けませんでした。"_s;
        // Turns away a file that reports too large a size before any of it is read.
        if (file.size() > maxFileBytes) return u"ファイルが大きすぎます。"_s;
        // Never more than the limit, whatever the file claims to be.
        const QByteArray bytes = file.read(maxFileBytes + 1);
        // One byte more than the limit was asked for, which tells a file of exactly maxFileBytes,
        // still accepted, from a longer one.
        if (bytes.size() > maxFileBytes) return u"ファイルが大きすぎます。"_s;
        return backup::read(bytes, backupValues::all());
    });
}

}  // namespace

QCoro::Task<QByteArray> create(AppContainer& container) {
    co_await settleWords(container);
    KeyValueStore& prefs = *container.platform().preferences;
    QHash<QString, std::optional<QString>> values;
    // A key with nothing stored still gets its entry, with no value in it.
    for (const backup::StoredValue& row : backupValues::all()) values.insert(row.key, co_await prefs.read(row.key));
    QFuture<QByteArray> written =
        writeOnWorker(std::move(values), container.settings().appVersion, container.platform().clock->now());
    // Awaited before takeResult(), which would otherwise block this thread until the worker is
    // done.
    co_await written;
    co_return written.takeResult();
}

// The path is taken by value, since a reference could dangle once the coroutine is suspended.
QCoro::Task<> save(AppContainer& container, QString path) {
    QByteArray bytes = co_await create(container);
    QFuture<QString> saved = saveOnWorker(std::move(bytes), path);
    const QString failure = co_await saved;
    // Qt's own text of the failure is English; it is the detail only.
    if (!failure.isNull()) {
        throw StorageException(u"ファイルに書き込めませんでした。保存先のフォルダと空き容量を確認してください。"_s,
                               failure);
    }
}

QCoro::Task<std::variant<backup::Document, QString>> open(QString path) {
    QFuture<std::variant<backup::Document, QString>> opened = openOnWorker(path);
    co_await opened;
    // Taken out, so that freeing the future later does not free megabytes of text on this thread.
    co_return opened.takeResult();
}

QCoro::Task<> restore(AppContainer& container, backup::Document document) {
    QList<KeyValueChange> changes;
    for (const backup::StoredValue& row : backupValues::all()) {
        // A key that the document lacks gets no change, so its stored value stays as it is.
        if (document.values.contains(row.key)) changes.append({row.key, document.values.value(row.key)});
    }
    KeyValueStore& prefs = *container.platform().preferences;
    // All changes go to the preferences in a single writeAll() call.
    auto replace = [&prefs, changes = std::move(changes)] { return prefs.writeAll(changes); };
    if (container.userRepositoryProvider.isCreated()) {
        // An existing word store holds words of its own, so it is given the replacement to run and
        // nothing is written behind its back. If the write throws here or in the other branch, the
        // reloads and the counter below are not reached.
        co_await container.userRepositoryProvider.read().replaceStored(std::move(replace));
    } else {
        co_await replace();
    }
    co_await reloadIfCreated(container.searchHistoryProvider, "search history");
    co_await reloadIfCreated(container.aiHistoryProvider, "AI history");
    co_await reloadIfCreated(container.dictLinkSettingsProvider, "link settings");
    co_await reloadIfCreated(container.speechSettingsProvider, "speech settings");
    co_await reloadIfCreated(container.savedUrlsProvider, "saved URLs");
    co_await reloadIfCreated(container.aiServiceSettingsProvider, "AI service settings");
    if (container.wordReadingsProvider.isCreated()) container.wordReadingsProvider.read().forgetForRestore();
    // Comes last, so that a screen reacting to the new number finds the holders above already
    // reloaded. Adding one makes each restore a new value, even when the same file is restored
    // twice.
    container.backupRestoredProvider.set(container.backupRestoredProvider.value() + 1);
}

}  // namespace backupRestore
