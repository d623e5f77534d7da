#pragma once

#include <QString>
#include <QStringView>

#include <optional>

enum class EntrySourceType { hokujiro, userSheet, manual };

QString entrySourceTypeName(EntrySourceType type);
// None when the text names no source type.
std::optional<EntrySourceType> entrySourceTypeFromName(QStringView name);
