/*
 * Maps source types to their text names and back. The two functions spell the names separately, so
 * a new type or a changed name must be entered in both.
 */
#include "domain/EntrySourceType.h"

using namespace Qt::StringLiterals;

QString entrySourceTypeName(EntrySourceType type) {
    switch (type) {
        case EntrySourceType::hokujiro:
            return u"hokujiro"_s;
        case EntrySourceType::userSheet:
            return u"userSheet"_s;
        case EntrySourceType::manual:
            return u"manual"_s;
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast.
    return u"userSheet"_s;
}

std::optional<EntrySourceType> entrySourceTypeFromName(QStringView name) {
    if (name == u"hokujiro") return EntrySourceType::hokujiro;
    if (name == u"userSheet") return EntrySourceType::userSheet;
    if (name == u"manual") return EntrySourceType::manual;
    return std::nullopt;
}
