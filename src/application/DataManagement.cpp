/*
 * Splits, groups and dates a list of words without changing it, and shortens source addresses.
 * Origin is read from sourceType(): userSheet means imported, manual means registered by hand, and
 * a word of another type is in neither group. Words without a session share one id in
 * buildSessions(), while idsImportedWithoutSession() finds them by the absent session itself.
 */
#include "application/DataManagement.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype shownIdLength = 12;

QString sessionIdOf(const DictionaryEntry& entry) {
    return entry.importSessionId().value_or(unknownImportSessionId);
}

}  // namespace

WordsByOrigin splitByOrigin(const DictionaryEntryList& entries) {
    WordsByOrigin words;
    words.all = entries;
    for (const DictionaryEntry& entry : entries) {
        if (entry.sourceType() == EntrySourceType::userSheet) words.imported.append(entry);
        if (entry.sourceType() == EntrySourceType::manual) words.manual.append(entry);
    }
    return words;
}

std::optional<LocalDateTime> latestTime(const DictionaryEntryList& entries) {
    std::optional<LocalDateTime> latest;
    for (const DictionaryEntry& entry : entries) {
        // updatedAt wins even where createdAt is later. The strict comparison keeps the first of
        // equal times.
        const std::optional<LocalDateTime>& time = entry.updatedAt() ? entry.updatedAt() : entry.createdAt();
        // Compared as instants: a value read with a zone designator is UTC, the rest local.
        if (time && (!latest || time->toMicrosecondsSinceEpoch() > latest->toMicrosecondsSinceEpoch())) latest = time;
    }
    return latest;
}

QList<ImportSession> buildSessions(const DictionaryEntryList& entries) {
    QList<ImportSession> sessions;
    for (const DictionaryEntry& entry : entries) {
        if (entry.sourceType() != EntrySourceType::userSheet) continue;
        const QString id = sessionIdOf(entry);
        // A linear search keeps the sessions in the order their first words appear, which the
        // stable sort below preserves for equal times.
        auto found = std::find_if(sessions.begin(), sessions.end(),
                                  [&id](const ImportSession& session) { return session.sessionId == id; });
        if (found != sessions.end()) {
            ++found->count;
        } else {
            // Later words of the session only raise the count, so the address and time stay those
            // of this word.
            sessions.append(ImportSession{id, 1, entry.sourceUrl(), entry.createdAt()});
        }
    }
    std::stable_sort(sessions.begin(), sessions.end(), [](const ImportSession& a, const ImportSession& b) {
        // A session with a time goes before one without; two without compare as equal, as the
        // strict weak ordering needed by the sort requires.
        if (!a.importedAt || !b.importedAt) return a.importedAt.has_value() && !b.importedAt.has_value();
        return a.importedAt->toMicrosecondsSinceEpoch() > b.importedAt->toMicrosecondsSinceEpoch();
    });
    return sessions;
}

QStringList idsImportedWithoutSession(const DictionaryEntryList& entries) {
    QStringList ids;
    for (const DictionaryEntry& entry : entries) {
        if (entry.sourceType() == EntrySourceType::userSheet && !entry.importSessionId()) ids.append(entry.id());
    }
    return ids;
}

QStringList manualIds(const DictionaryEntryList& entries) {
    QStringList ids;
    for (const DictionaryEntry& entry : entries) {
        if (entry.sourceType() == EntrySourceType::manual) ids.append(entry.id());
    }
    return ids;
}

QString trimUrl(const QString& url) {
    // Strict parsing rejects malformed text, which is then returned unchanged.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return url;
    const QStringList segments = parsed.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    const qsizetype d = segments.indexOf(u"d"_s);
    // The id is the segment after "d", so a path without "d", or ending in it, has none to show.
    if (d < 0 || d == segments.size() - 1) {
        // A bare relative text has no host; showing it beats an empty line.
        return parsed.host().isEmpty() ? url : parsed.host();
    }
    const QString id = segments[d + 1];
    // The segments "d", "ABCDEFGHIJKLMNOP", "edit" give "ID: ABCDEFGHIJKL…"; an id of exactly 12
    // characters is shown whole, without the ellipsis.
    return u"ID: "_s + (id.size() > shownIdLength ? id.left(shownIdLength) + u"…"_s : id);
}
