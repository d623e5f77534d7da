#pragma once

#include "domain/DictionaryEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The session identifier that gathers imported words which carry none.
inline const QString unknownImportSessionId = QStringLiteral("_unknown");

// One import run as the settings screen lists it.
struct ImportSession {
    QString sessionId;
    qsizetype count = 0;
    // Both taken from the session's first word.
    std::optional<QString> sourceUrl;
    std::optional<LocalDateTime> importedAt;

    friend bool operator==(const ImportSession&, const ImportSession&) = default;
};

// The user's words split by where they came from.
struct WordsByOrigin {
    DictionaryEntryList all;
    DictionaryEntryList imported;
    DictionaryEntryList manual;
};

WordsByOrigin splitByOrigin(const DictionaryEntryList& entries);

// The latest `updatedAt` (or `createdAt` where a word has no `updatedAt`); none when no word has either.
std::optional<LocalDateTime> latestTime(const DictionaryEntryList& entries);

// The imported words of `entries` grouped by import session, newest first; sessions without a time come last.
QList<ImportSession> buildSessions(const DictionaryEntryList& entries);

// Imported words that carry no import session: what deleting the "_unknown" session removes.
QStringList idsImportedWithoutSession(const DictionaryEntryList& entries);

// The ids of the words registered by hand.
QStringList manualIds(const DictionaryEntryList& entries);

// A short form of a spreadsheet address: "ID: " and the start of the document id, else the host.
QString trimUrl(const QString& url);
