#pragma once

#include "domain/EntrySourceType.h"
#include "domain/LocalDateTime.h"

#include <QString>

// "2025/03/07 09:05": the fields as the value carries them, so a UTC value is not moved into local time.
QString formatDateTime(const LocalDateTime& t);

// How a word's origin is named on screen.
QString entrySourceLabel(EntrySourceType type);
