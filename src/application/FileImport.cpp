/*
 * Turns the planned tables of one file into the words to write and the ids to delete. run first
 * books each usable table into a SheetImportRun and takes the resulting words, then adds row
 * categories, split tags and readings, matched to the words by id. In overwrite mode it finally
 * collects older words filed under a table's former names. That step has to come last, since it
 * spares the ids being written and those already marked for deletion.
 */
#include "application/FileImport.h"

#include "application/SheetImportRows.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

struct RowExtras {
    QStringList categories;
    QString reading;
};

// The tags column when it was chosen for the categories; its cell is split into tags instead of being one.
std::optional<int> chosenTagsColumn(const fileImport::PlannedSheet& planned) {
    const std::optional<int>& column = planned.sheet.tagsColumn;
    if (!planned.mapping || !column || !planned.mapping->categoryColumns.contains(*column)) return std::nullopt;
    return column;
}

// Matches anywhere in the header, so "Word Reading" counts. "furigana" needs its own test because
// it does not contain "kana".
bool namesAReading(const QString& header) {
    const QString name = header.toLower();
    return name.contains(u"reading"_s) || name.contains(u"kana"_s) || name.contains(u"furigana"_s) ||
           name.contains(u"読み"_s) || name.contains(u"よみ"_s);
}

// What the file says about a row beyond its cells: the categories it adds and the reading of its terms.
QHash<QString, RowExtras> rowExtras(const QString& sourceUrl, const fileImport::PlannedSheet& planned) {
    static const QRegularExpression space(u"\\s+"_s);
    QHash<QString, RowExtras> extras;
    const ImportedSheet& sheet = planned.sheet;
    const std::optional<int> tagsColumn = chosenTagsColumn(planned);
    if (!planned.mapping || (sheet.rowCategories.isEmpty() && sheet.readings.isEmpty() && !tagsColumn)) return extras;
    QList<int> termColumns = planned.mapping->sourceColumns + planned.mapping->targetColumns;
    // Only fields named as readings: an example sentence in furigana form is no reading of the term.
    QList<int> readingColumns;
    for (int column : planned.mapping->memoColumns)
        if (namesAReading(sheetImport::valueAt(sheet.rows.constFirst(), column))) readingColumns.append(column);
    // Position 0 is the header. rowCategories and readings share this index but may be shorter
    // than the rows, hence the size checks.
    for (int position = 1; position < sheet.rows.size(); ++position) {
        RowExtras row;
        if (position < sheet.rowCategories.size())
            for (const QString& category : sheet.rowCategories[position])
                if (!category.isEmpty() && category != sheet.name && !row.categories.contains(category))
                    row.categories.append(category);
        if (tagsColumn)
            for (const QString& tag :
                 sheetImport::valueAt(sheet.rows[position], *tagsColumn).split(space, Qt::SkipEmptyParts))
                if (tag != sheet.name && !row.categories.contains(tag)) row.categories.append(tag);
        if (position < sheet.readings.size()) {
            row.reading = sheetImport::joinedTerm(sheet.readings[position], termColumns);
            // A Reading field in furigana form ("日本[にほん]") shows only its base in the memo; its kana is the
            // reading the terms lack.
            if (row.reading.isEmpty()) row.reading = sheetImport::joinedTerm(sheet.readings[position], readingColumns);
        }
        // Rows with nothing to add get no entry. The key is built from the source, table name and
        // row position, and run looks it up by the word's id.
        if (!row.categories.isEmpty() || !row.reading.isEmpty())
            extras.insert(sheetImport::importIdentifier(sourceUrl, sheet.name, position), std::move(row));
    }
    return extras;
}

// A memo line already gives the reading, as a deck's own Reading field does.
bool showsReading(const QString& memo, const QString& reading) {
    // With the reading "にほん", a line "にほん" or "Reading: にほん" counts, but "にほんご" does not.
    const QString labelled = u": "_s + reading;
    for (const QString& line : memo.split(u'\n'))
        if (line == reading || line.endsWith(labelled)) return true;
    return false;
}

}  // namespace

namespace fileImport {

bool hasDataRows(const ImportedSheet& sheet) {
    return sheet.rows.size() >= 2;
}

Result run(const QString& sourceUrl, ImportConflictMode mode, const QString& sessionId,
           const DictionaryEntryList& existing, const QList<PlannedSheet>& sheets, const LocalDateTime& convertedAt,
           const LocalDateTime& finishedAt) {
    SheetImportRun importRun(sourceUrl, mode, sessionId, existing);
    for (const PlannedSheet& planned : sheets) {
        if (!planned.mapping || !hasDataRows(planned.sheet)) {
            importRun.skipSheet(planned.sheet.name);
            continue;
        }
        ColumnMappingResult mapping = *planned.mapping;
        // Taken out so that a cell such as "verb n5" does not become one category; rowExtras adds
        // "verb" and "n5" separately. Only this copy of the mapping changes, because rowExtras
        // must still see the tags column as chosen.
        if (const std::optional<int> tags = chosenTagsColumn(planned)) mapping.categoryColumns.removeAll(*tags);
        importRun.addSheet(planned.sheet.name, planned.sheet.rows, mapping, convertedAt);
    }
    DictionaryEntryList toWrite = importRun.entriesToWrite();
    QHash<QString, RowExtras> extras;
    // Inserting replaces equal keys, so where two tables yield the same identifier the later one's
    // extras apply.
    for (const PlannedSheet& planned : sheets) extras.insert(rowExtras(sourceUrl, planned));
    if (!extras.isEmpty()) {
        for (DictionaryEntry& entry : toWrite) {
            const auto found = extras.constFind(entry.id());
            if (found == extras.cend()) continue;
            QStringList categories = entry.categories();
            // Appended at the end so that the first category stays first: the search under former
            // names compares that one with the table names.
            for (const QString& category : found->categories)
                if (!categories.contains(category)) categories.append(category);
            QString memo = entry.memo();
            if (!found->reading.isEmpty() && !showsReading(memo, found->reading))
                memo += (memo.isEmpty() ? u""_s : u"\n"_s) + u"読み: "_s + found->reading;
            DictionaryEntryChanges changes;
            changes.memo = std::move(memo);
            changes.categories = std::move(categories);
            entry = entry.copyWith(changes);
        }
    }
    QStringList toDelete = importRun.idsToDelete();
    QSet<QString> former;
    // Only tables that were really imported count, so skipping a table leaves the words under its
    // former names alone.
    for (const PlannedSheet& planned : sheets)
        if (planned.mapping && hasDataRows(planned.sheet))
            for (const QString& name : planned.sheet.formerNames) former.insert(name);
    if (mode == ImportConflictMode::overwrite && !former.isEmpty()) {
        // The ids that must not be appended below: those already to be deleted, those being
        // written and, as the loop goes on, those it has added itself.
        QSet<QString> kept(toDelete.cbegin(), toDelete.cend());
        for (const DictionaryEntry& entry : toWrite) kept.insert(entry.id());
        for (const DictionaryEntry& entry : existing) {
            // A word qualifies only if it was imported from this same source and its first
            // category is a former name; words from other sources stay even under an equal name.
            if (entry.sourceType() != EntrySourceType::userSheet || entry.sourceUrl() != sourceUrl ||
                entry.categories().isEmpty() || !former.contains(entry.categories().constFirst()) ||
                kept.contains(entry.id()))
                continue;
            kept.insert(entry.id());
            toDelete.append(entry.id());
        }
    }
    // The counts come from the run, which is not told of the ids appended for former names.
    return Result{.toWrite = std::move(toWrite),
                  .toDelete = std::move(toDelete),
                  .outcome = importRun.outcome(finishedAt),
                  .newCount = importRun.newCount(),
                  .overwrittenCount = importRun.overwrittenCount()};
}

}  // namespace fileImport
