#pragma once

#include "application/Backup.h"

// The stored values a backup holds, in the order the file lists them, each decoded as its own store reads it.
// A new stored value joins backups as one row here.
namespace backupValues {

const backup::StoredValues& all();

}  // namespace backupValues
