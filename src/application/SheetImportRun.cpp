/*
 * Works out in memory what importing one spreadsheet changes and how to report it; writing to the
 * store is left to the caller. The constructor takes a snapshot of the existing words, addSheet
 * turns one sheet's rows into entries and notes stale ids, and skipSheet records a name for the
 * final message. Read the results after the last sheet, since a later sheet can replace an entry
 * or make an id that looked stale before.
 */
#include "application/SheetImportRun.h"

#include "application/DisplayFormats.h"

using namespace Qt::StringLiterals;

// m_spreadsheetId is computed from the member because the parameter has been moved from by then;
// m_importUrl must therefore be declared before it.
SheetImportRun::SheetImportRun(QString importUrl, ImportConflictMode mode, QString sessionId,
                               const DictionaryEntryList& existing)
    : m_importUrl(std::move(importUrl)),
      m_spreadsheetId(sheetImport::spreadsheetIdFrom(m_importUrl)),
      m_mode(mode),
      m_sessionId(std::move(sessionId)) {
    m_existing.reserve(existing.size());
    m_existingInOrder.reserve(existing.size());
    for (const DictionaryEntry& entry : existing) {
        // The first of two words with one id is the one the store's look-ups find.
        if (!m_existing.contains(entry.id())) m_existing.insert(entry.id(), entry);
        m_existingInOrder.append(entry);
        if (mode == ImportConflictMode::addOnly) m_knownSourceTerms.insert(entry.lang1());
    }
}

// Rows become entries in a first pass, and a second one merges them into the run's list and
// counts. The return value covers this sheet's words, new and replaced together.
int SheetImportRun::addSheet(const QString& sheetName, const QList<QStringList>& rows,
                             const ColumnMappingResult& mapping, const LocalDateTime& convertedAt) {
    const sheetImport::SheetContext context{
        .importUrl = m_importUrl,
        .sheetName = sheetName,
        .mapping = mapping,
        .sessionId = m_sessionId,
        .convertedAt = convertedAt,
    };
    const QStringList header = rows.isEmpty() ? QStringList() : rows.first();
    QList<DictionaryEntry> made;
    QSet<QString> replacing;
    for (qsizetype position = 1; position < rows.size(); ++position) {
        if (m_mode == ImportConflictMode::addOnly &&
            m_knownSourceTerms.contains(sheetImport::joinedTerm(rows[position], mapping.sourceColumns)))
            continue;
        const QString id = sheetImport::importIdentifier(m_importUrl, sheetName, int(position));
        auto found = m_existing.constFind(id);
        if (found == m_existing.constEnd()) {
            // A word stored before sheet names were escaped, if it really is this sheet's row.
            found = m_existing.constFind(sheetImport::legacyImportIdentifier(m_importUrl, sheetName, int(position)));
            // A legacy id can equal another sheet's escaped one: the legacy id for sheet "A%2DB"
            // is the current id for sheet "A-B". Without this check the row would take over that
            // word's session and creation time.
            if (found != m_existing.constEnd() && !isFromSheet(*found, sheetName)) found = m_existing.constEnd();
        }
        auto entry = sheetImport::entryFromRow(
            context, header, rows[position], int(position),
            found == m_existing.constEnd() ? std::nullopt : std::optional<DictionaryEntry>(*found));
        if (!entry) continue;
        // Keyed by the new id, so a word found under its legacy id also counts as overwritten.
        if (found != m_existing.constEnd()) replacing.insert(entry->id());
        made.append(std::move(*entry));
    }

    QSet<QString> madeIds;
    for (const DictionaryEntry& entry : std::as_const(made)) {
        madeIds.insert(entry.id());
        const auto at = m_entryIndex.constFind(entry.id());
        if (at == m_entryIndex.constEnd()) {
            m_entryIndex.insert(entry.id(), m_entries.size());
            m_entries.append(entry);
        } else {
            // An id comes again when the same sheet is added twice: the later entry wins and keeps
            // the earlier one's place.
            m_entries[*at] = entry;
        }
        // Terms become known only after the whole sheet, so two rows of one sheet with one term are both kept.
        if (m_mode == ImportConflictMode::addOnly) m_knownSourceTerms.insert(entry.lang1());
        if (replacing.contains(entry.id())) {
            ++m_overwrittenCount;
        } else {
            ++m_newCount;
        }
    }

    if (m_mode == ImportConflictMode::overwrite) {
        // Stored words of this sheet that its rows no longer produce are stale: with five data
        // rows before and three now, the words at positions 4 and 5 go. So does a word under a
        // legacy id once its row is made under the escaped one.
        for (const DictionaryEntry& word : std::as_const(m_existingInOrder)) {
            if (!isFromSheet(word, sheetName)) continue;
            if (madeIds.contains(word.id()) || m_staleSeen.contains(word.id())) continue;
            m_staleSeen.insert(word.id());
            m_stale.append(word.id());
        }
    }
    return int(made.size());
}

bool SheetImportRun::isFromSheet(const DictionaryEntry& word, const QString& sheetName) const {
    // Spreadsheet ids are compared rather than URLs, so links to one spreadsheet with different
    // endings match.
    return word.sourceType() == EntrySourceType::userSheet && !word.categories().isEmpty() &&
           word.categories().first() == sheetName &&
           sheetImport::spreadsheetIdFrom(word.sourceUrl().value_or(QString())) == m_spreadsheetId;
}

// Adds no stale ids, so skipping a sheet does not put its stored words up for deletion.
void SheetImportRun::skipSheet(const QString& sheetName) {
    m_skipped.append(sheetName);
}

DictionaryEntryList SheetImportRun::entriesToWrite() const {
    return m_entries;
}

QStringList SheetImportRun::idsToDelete() const {
    QStringList ids;
    for (const QString& id : m_stale) {
        // An id that is stale for one sheet may have been made by another; this keeps it from
        // being both written and deleted.
        if (!m_entryIndex.contains(id)) ids.append(id);
    }
    return ids;
}

ImportOutcome SheetImportRun::outcome(const LocalDateTime& finishedAt) const {
    const QString note = importTexts::skipNote(m_skipped);
    // The counts run over all added sheets, so one word is enough for the success text, with
    // skipped sheets named in the note.
    if (m_newCount + m_overwrittenCount > 0) {
        const QString result = importTexts::summary(m_mode, m_newCount, m_overwrittenCount) + u"（"_s +
                               formatDateTime(finishedAt) + u"）"_s + note;
        return {ImportOutcome::Kind::imported, u"完了: "_s + result, u"インポート完了: "_s + result, {}};
    }
    if (m_mode == ImportConflictMode::addOnly) {
        const QString text = u"追加対象なし（全件が既存データと重複）"_s + note;
        return {ImportOutcome::Kind::nothingNew, text, text, {}};
    }
    return {ImportOutcome::Kind::nothingImportable, u"取り込める行が見つかりませんでした"_s + note,
            u"取り込める行が見つかりませんでした。"_s + note, u"列の割り当てとシートの内容を確認してください。"_s};
}

namespace importTexts {

QString skipNote(const QStringList& skippedSheets) {
    if (skippedSheets.isEmpty()) return {};
    return u"（スキップ: "_s + skippedSheets.join(u", "_s) + u"）"_s;
}

QString summary(ImportConflictMode mode, int newCount, int overwrittenCount) {
    if (mode == ImportConflictMode::addOnly) return u"新規 %1 件を追加"_s.arg(newCount);
    // Two zero counts would read "0 件を上書き", but outcome() asks for a summary only when their sum
    // is above zero.
    if (newCount == 0) return u"%1 件を上書き"_s.arg(overwrittenCount);
    if (overwrittenCount == 0) return u"新規 %1 件"_s.arg(newCount);
    return u"新規 %1 件・上書き %2 件"_s.arg(newCount).arg(overwrittenCount);
}

QString fetching(const QString& sheetName, int number, int sheetCount) {
    // Concatenation shows a sheet name holding "%1" as it is. Sheet "単語", number 2 of 5, gives
    // "「単語」を取得中… (2/5)".
    return u"「"_s + sheetName + u"」を取得中… ("_s + QString::number(number) + u'/' + QString::number(sheetCount) +
           u')';
}

QString assigningColumns(const QString& sheetName, int number, int sheetCount) {
    return u"「"_s + sheetName + u"」の列設定中… ("_s + QString::number(number) + u'/' + QString::number(sheetCount) +
           u')';
}

QString fetchFailed(const QString& sheetName) {
    return u"「"_s + sheetName + u"」の取得に失敗しました。"_s;
}

}  // namespace importTexts
