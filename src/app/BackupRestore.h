#pragma once

#include "application/Backup.h"

#include <QCoroTask>

class AppContainer;

// Backing up and restoring every stored value of the app, with the holders in memory kept in step.
namespace backupRestore {

// The backup file's text for what is stored now, once the changes made so far have been written.
QCoro::Task<QString> create(AppContainer& container);

// Replaces the stored values with the backup's in one transaction, then has every state holder read them
// again, so that none writes its older state over them. Throws StorageException when nothing was replaced.
QCoro::Task<> restore(AppContainer& container, backup::Document document);

}  // namespace backupRestore
