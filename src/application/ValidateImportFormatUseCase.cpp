/*
 * Sorts the cells of a header row into source, target, memo and category positions by exact header
 * names. One pass records the positions and gathers the headers it cannot place; the row is then
 * either turned into a result or rejected with those headers.
 */
#include "application/ValidateImportFormatUseCase.h"

using namespace Qt::StringLiterals;

namespace {

bool isSourceHeader(const QString& header) {
    return header == u"ソース言語"_s || header == u"日本語"_s;
}

bool isTargetHeader(const QString& header) {
    return header == u"ターゲット言語"_s || header == u"中国語"_s;
}

bool isMemoHeader(const QString& header) {
    return header == u"メモ"_s || header == u"説明"_s || header == u"備考"_s;
}

bool isCategoryHeader(const QString& header) {
    return header == u"カテゴリ"_s;
}

}  // namespace

FormatValidationResult ValidateImportFormatUseCase::execute(const QStringList& headerRow) const {
    std::optional<int> source;
    std::optional<int> target;
    std::optional<int> memo;
    QList<int> categories;
    QStringList unrecognized;
    for (int i = 0; i < headerRow.size(); ++i) {
        const QString header = headerRow.at(i).trimmed();
        if (isSourceHeader(header)) {
            // With "日本語" in column 0 and "ソース言語" in column 2, source stays 0 and column 2 is
            // neither used nor reported as unrecognized.
            if (!source) source = i;
        } else if (isTargetHeader(header)) {
            if (!target) target = i;
        } else if (isMemoHeader(header)) {
            if (!memo) memo = i;
        } else if (isCategoryHeader(header)) {
            categories.append(i);
        } else if (!header.isEmpty()) {
            unrecognized.append(header);
        }
    }
    // Tests whether a position was found, not its value, so column 0 counts.
    if (!source || !target) throw ImportValidationError(unrecognized);
    return FormatValidationResult{
        .sourceColumn = *source, .targetColumn = *target, .memoColumn = memo, .categoryColumns = categories};
}
