#pragma once

#include "domain/DictionaryEntry.h"

#include <QtGlobal>

// A deterministic word list for benchmarks: the same seed gives the same words on every machine.
// About two thirds are words registered in the app ("user-" ids, `manual`), the rest rows of a few imported
// spreadsheets ("sheet2-" ids with source URL and import session). Terms are Japanese, Chinese or Latin; memos
// are empty for about half the words and may hold line breaks and quotes; some words are favourites.
class WordListGenerator {
public:
    explicit WordListGenerator(quint64 seed);

    DictionaryEntryList generate(int count);
    DictionaryEntry next();

private:
    quint64 nextRandom();
    int below(int bound);  // uniform in [0, bound)
    bool chance(int percent);

    QString japaneseTerm();
    QString chineseTerm();
    QString latinTerm();
    QString memo();
    QStringList categories();
    LocalDateTime dateTime(qint64 microsecondsSinceEpoch, bool keepMicroseconds);

    quint64 m_state;
    int m_index = 0;
};
