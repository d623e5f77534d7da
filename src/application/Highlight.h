#pragma once

#include <QList>
#include <QStringView>

// One highlighted span, in UTF-16 positions of the text it was found in.
struct HighlightRange {
    qsizetype start = 0;
    qsizetype length = 0;

    friend bool operator==(const HighlightRange&, const HighlightRange&) = default;
};
using HighlightRanges = QList<HighlightRange>;

// The occurrences of `query` in `text` regardless of letter case, from the start; each search resumes after
// the previous occurrence, so spans never overlap. Spans are positions in `text` itself, also where
// lower-casing makes a character longer; an occurrence that starts or ends inside such a character covers
// all of it. An empty query has none. The query is used as given: callers trim it.
HighlightRanges highlightRanges(QStringView text, QStringView query);
