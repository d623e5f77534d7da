#include "application/Highlight.h"

#include "domain/SearchQuery.h"

#include <QString>

#include <algorithm>

namespace {

// The lower-case copy of `text` and, for each of its code units, the span in `text` of the character it
// came from.
struct LoweredText {
    QString text;
    QList<qsizetype> sourceStart;
    QList<qsizetype> sourceEnd;
};

LoweredText lowerWithSources(QStringView text) {
    LoweredText lowered;
    lowered.text.reserve(text.size());
    lowered.sourceStart.reserve(text.size());
    lowered.sourceEnd.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const QString piece = lowerCased(text.mid(i, width));
        for (qsizetype k = 0; k < piece.size(); ++k) {
            lowered.sourceStart.append(i);
            lowered.sourceEnd.append(i + width);
        }
        lowered.text += piece;
        i += width;
    }
    return lowered;
}

}  // namespace

HighlightRanges highlightRanges(QStringView text, QStringView query) {
    const QString needle = lowerCased(query);
    if (needle.isEmpty() || text.isEmpty()) return {};
    const LoweredText lowered = lowerWithSources(text);
    HighlightRanges ranges;
    qsizetype covered = 0;
    for (qsizetype at = lowered.text.indexOf(needle); at >= 0; at = lowered.text.indexOf(needle, at + needle.size())) {
        // Two occurrences inside one expanded character would otherwise share it.
        const qsizetype start = std::max(lowered.sourceStart[at], covered);
        const qsizetype end = lowered.sourceEnd[at + needle.size() - 1];
        if (end <= start) continue;
        ranges.append({start, end - start});
        covered = end;
    }
    return ranges;
}
