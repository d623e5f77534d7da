#pragma once

#include "application/Backup.h"

#include <QCoroTask>

#include <variant>

class AppContainer;

// Backing up and restoring the stored values of the app, with the holders in memory kept in step. The files are
// read, decoded, written and counted on a worker, so the window stays responsive with a list of any size.
namespace backupRestore {

// Larger than any word list a person keeps; a bigger file is not read into memory.
inline constexpr qint64 maxFileBytes = 512LL * 1024 * 1024;

// The backup file's UTF-8 text for what is stored now, once the changes made so far have been written.
QCoro::Task<QByteArray> create(AppContainer& container);

// Writes the backup file at `path` in place of any file there. Throws StorageException when it was not written, with
// the system's reason as its detail.
QCoro::Task<> save(AppContainer& container, QString path);

// The backup at `path` with every value decoded, or the reason in Japanese why it cannot be restored.
QCoro::Task<std::variant<backup::Document, QString>> open(QString path);

// Replaces the stored values of the keys the backup holds in one transaction, then has every state holder read
// them again, so that none writes its older state over them; keys the backup lacks stay as they are. Throws
// StorageException when nothing was replaced.
QCoro::Task<> restore(AppContainer& container, backup::Document document);

}  // namespace backupRestore
