#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// A text after folding, with where each of its code units came from.
struct FoldedText {
    QString text;
    // For each code unit of `text`, the position in the source of the character it came from; one more entry
    // at the end holds the source's length.
    QList<qsizetype> origin;
};

// The span of the source that the folded span [start, start + length) came from.
struct SourceSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};
SourceSpan sourceSpanOf(const FoldedText& folded, qsizetype start, qsizetype length);

// The language data behind the second tier of the search: folding and the readings of terms.
// load() must have returned before any other call. After it, fold() may be called from any thread; the readings
// from one thread at a time.
class ReadingDictionaries {
public:
    virtual ~ReadingDictionaries() = default;
    // Reads the dictionaries; slow (about a second), so it runs on a worker. Later calls return at once.
    virtual void load() = 0;
    // Compatibility forms, width and letter case folded (NFKC with case folding), katakana as hiragana,
    // traditional and Japanese Chinese characters as simplified ones.
    virtual FoldedText fold(QStringView text) const = 0;
    // fold(text).text, without the positions: what the index is built from, so it may take a faster path.
    virtual QString foldedText(QStringView text) const { return fold(text).text; }
    // Of a Japanese term, in hiragana, the likeliest first; empty when none is known.
    virtual QStringList japaneseReadings(const QString& term) = 0;
    // Of a Chinese term, with tone marks and a space between syllables, the likeliest first; empty for a term
    // without Chinese characters.
    virtual QStringList pinyin(const QString& term) = 0;
};
