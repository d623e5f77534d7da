/*
 * Feeds the planned tables in order into a single import run, then reads the writes, deletions,
 * outcome and counts from it once the last table is booked.
 */
#include "application/FileImport.h"

namespace fileImport {

bool hasDataRows(const ImportedSheet& sheet) {
    return sheet.rows.size() >= 2;
}

Result run(const QString& sourceUrl, ImportConflictMode mode, const QString& sessionId,
           const DictionaryEntryList& existing, const QList<PlannedSheet>& sheets, const LocalDateTime& convertedAt,
           const LocalDateTime& finishedAt) {
    SheetImportRun importRun(sourceUrl, mode, sessionId, existing);
    for (const PlannedSheet& planned : sheets) {
        // The mapping is dereferenced further down, so a table without one must leave the loop
        // here. The run is still told the name of a skipped table.
        if (!planned.mapping || !hasDataRows(planned.sheet)) {
            importRun.skipSheet(planned.sheet.name);
            continue;
        }
        importRun.addSheet(planned.sheet.name, planned.sheet.rows, *planned.mapping, convertedAt);
    }
    return Result{.toWrite = importRun.entriesToWrite(),
                  .toDelete = importRun.idsToDelete(),
                  .outcome = importRun.outcome(finishedAt),
                  .newCount = importRun.newCount(),
                  .overwrittenCount = importRun.overwrittenCount()};
}

}  // namespace fileImport
