#pragma once

#include "application/SheetImportRows.h"
#include "domain/DictionaryEntry.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

enum class ImportConflictMode {
    overwrite,  // existing words are replaced; words the sheet no longer has are deleted
    addOnly,    // rows whose source term is already known are left out; nothing is deleted
};

// What the screen shows when a run has finished without being aborted.
struct ImportOutcome {
    enum class Kind { imported, nothingNew, nothingImportable };
    Kind kind;
    QString statusLine;
    // The snackbar text for `imported` and `nothingNew`; the report's message for `nothingImportable`.
    QString message;
    // The report's hint, for `nothingImportable` only.
    QString hint;
};

// The bookkeeping of one import run over one or more sheets of one spreadsheet: the entries collected so far, the
// counts, the skipped sheets and the stale words to delete. Nothing is written until the caller takes
// entriesToWrite() and idsToDelete() after the last sheet, so an abort leaves the word list untouched.
class SheetImportRun {
public:
    // `existing` is the word list as read at the start; `importUrl` is trimmed by the caller.
    SheetImportRun(QString importUrl, ImportConflictMode mode, QString sessionId, const DictionaryEntryList& existing);

    const QString& sessionId() const { return m_sessionId; }

    // Turns the data rows (positions 1 on) of a sheet with at least two rows into entries and books them; gives how
    // many rows became entries. In overwrite mode it also marks the sheet's stale words, even when no row qualified.
    int addSheet(const QString& sheetName, const QList<QStringList>& rows, const ColumnMappingResult& mapping,
                 const LocalDateTime& convertedAt);
    // Lists the sheet in the skip note.
    void skipSheet(const QString& sheetName);

    // Every entry of the run, in order of first insertion; a later entry of the same id replaced the earlier one.
    DictionaryEntryList entriesToWrite() const;
    // The stale words to delete that are not being written again; empty in addOnly mode.
    QStringList idsToDelete() const;

    int newCount() const { return m_newCount; }
    int overwrittenCount() const { return m_overwrittenCount; }
    const QStringList& skippedSheets() const { return m_skipped; }

    // The finished run's texts; `finishedAt` is the time shown in them.
    ImportOutcome outcome(const LocalDateTime& finishedAt) const;

private:
    // A word this run made from `sheetName` of its spreadsheet, in this or an earlier import.
    bool isFromSheet(const DictionaryEntry& word, const QString& sheetName) const;

    QString m_importUrl;
    QString m_spreadsheetId;
    ImportConflictMode m_mode;
    QString m_sessionId;
    QHash<QString, DictionaryEntry> m_existing;
    QList<DictionaryEntry> m_existingInOrder;
    QSet<QString> m_knownSourceTerms;
    QList<DictionaryEntry> m_entries;
    QHash<QString, qsizetype> m_entryIndex;
    QStringList m_stale;
    QSet<QString> m_staleSeen;
    QStringList m_skipped;
    int m_newCount = 0;
    int m_overwrittenCount = 0;
};

// The texts of an import, as pure functions.
namespace importTexts {

// "（スキップ: A, B）", or "" when nothing was skipped.
QString skipNote(const QStringList& skippedSheets);
// "新規 3 件・上書き 2 件", "新規 3 件", "2 件を上書き" (overwrite) or "新規 3 件を追加" (addOnly).
QString summary(ImportConflictMode mode, int newCount, int overwrittenCount);
// "「Sheet1」を取得中… (1/3)"
QString fetching(const QString& sheetName, int number, int sheetCount);
// "「Sheet1」の列設定中… (1/3)"
QString assigningColumns(const QString& sheetName, int number, int sheetCount);
// "「Sheet1」の取得に失敗しました。"
QString fetchFailed(const QString& sheetName);

}  // namespace importTexts
