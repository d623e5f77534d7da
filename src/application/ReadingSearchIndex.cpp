/*
 * Lays the folded fields and readings of the words end to end in one text, so that a search is a
 * substring scan over a single buffer. build() writes two such texts, a full one and one with only
 * what folding changed, each with a table of where its words start. search() picks one of the
 * pairs, finds the field of a match from the end character behind it and the word from the table,
 * then gathers flags per word into scores. The flags and the touched list are shared scratch that
 * each search leaves cleared for the next.
 */
#include "application/ReadingSearchIndex.h"

#include "application/PinyinText.h"
#include "application/SubstringFinder.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t firstEnd = u'\uE000';

char16_t endOf(ReadingSearchIndex::Field field) {
    return char16_t(firstEnd + char16_t(field));
}

// Relies on pinyin being the last Field: a field added after it would not be seen as an end.
bool isEnd(char16_t unit) {
    return unit >= firstEnd && unit <= firstEnd + char16_t(ReadingSearchIndex::Field::pinyin);
}

// The end is written even for an empty field, so the kind of a field can be read from the
// character that closes it.
void appendField(QString& out, QStringView folded, ReadingSearchIndex::Field field) {
    const qsizetype at = out.size();
    out += folded;
    // A folded text could hold one of the ends itself; it must not end a field early.
    for (qsizetype i = at; i < out.size(); ++i) {
        if (isEnd(out[i].unicode())) out[i] = u' ';
    }
    out += QChar(endOf(field));
}

// The order and the dropping of duplicates fix the reading numbers that search() reports.
QStringList japaneseOf(const WordReadings* r) {
    QStringList out;
    if (!r) return out;
    const QString user = splitUserReading(r->userReading).japanese;
    if (!user.isEmpty()) out.append(user);
    for (const QString& reading : r->japanese) {
        if (!out.contains(reading)) out.append(reading);
    }
    return out;
}

// Readings that differ only in tone share a key: "háng" and "hàng" both give "hang", kept once. A
// pinyin reading number therefore counts distinct keys, not positions in r->pinyin.
QStringList pinyinKeysOf(const WordReadings* r) {
    QStringList out;
    if (!r) return out;
    const auto add = [&out](const QString& pinyin) {
        const QString key = pinyinSearchKey(pinyin);
        if (!key.isEmpty() && !out.contains(key)) out.append(key);
    };
    add(splitUserReading(r->userReading).pinyin);
    for (const QString& reading : r->pinyin) add(reading);
    return out;
}

}  // namespace

ReadingSearchIndex ReadingSearchIndex::build(DictionaryEntryList entries, const WordReadingsMap& readings,
                                             const ReadingDictionaries& dictionaries) {
    ReadingSearchIndex index;
    index.m_entries = std::move(entries);
    index.m_entryStarts.reserve(size_t(index.m_entries.size()) + 1);
    index.m_changedStarts.reserve(size_t(index.m_entries.size()) + 1);
    QString& text = index.m_text;
    QString& changed = index.m_changed;
    text.reserve(index.m_entries.size() * 48);
    changed.reserve(index.m_entries.size() * 16);
    for (const DictionaryEntry& entry : std::as_const(index.m_entries)) {
        index.m_entryStarts.push_back(quint32(text.size()));
        index.m_changedStarts.push_back(quint32(changed.size()));
        const QString categories = entry.categories().join(u' ');
        const std::pair<const QString*, Field> fields[] = {{&entry.lang1(), Field::lang1},
                                                           {&entry.lang2(), Field::lang2},
                                                           {&entry.memo(), Field::memo},
                                                           {&categories, Field::categories}};
        for (const auto& [field, kind] : fields) {
            const QString folded = dictionaries.foldedText(*field);
            appendField(text, folded, kind);
            // A field that folding leaves as lower-casing does is the first tier's to find.
            appendField(changed, folded == field->toLower() ? QString() : folded, kind);
        }
        // A word without readings still gets its four text fields and is searched by those alone.
        const auto found = readings.constFind(entry.id());
        const WordReadings* r = found == readings.cend() ? nullptr : &*found;
        for (const QString& reading : japaneseOf(r)) {
            // Folded as the query will be, so that kana of either kind meet. The pinyin keys below
            // are already in their compared form.
            const QString folded = dictionaries.foldedText(reading);
            appendField(text, folded, Field::japaneseReading);
            appendField(changed, folded, Field::japaneseReading);
        }
        for (const QString& key : pinyinKeysOf(r)) {
            appendField(text, key, Field::pinyin);
            appendField(changed, key, Field::pinyin);
        }
    }
    // Closes the last word: its end is read from the entry after it, as for the others.
    index.m_entryStarts.push_back(quint32(text.size()));
    index.m_changedStarts.push_back(quint32(changed.size()));
    text.squeeze();
    changed.squeeze();
    return index;
}

// Gives the readings in their folded form, in the order build() wrote them, so Hit::reading for a
// Japanese reading is a position in this list. `index` must be that of a word in entries().
QStringList ReadingSearchIndex::japaneseReadingsAt(qsizetype index) const {
    QStringList out;
    const QStringView word = QStringView(m_text).sliced(
        m_entryStarts[size_t(index)], m_entryStarts[size_t(index) + 1] - m_entryStarts[size_t(index)]);
    qsizetype start = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (!isEnd(word[i].unicode())) continue;
        if (word[i] == QChar(endOf(Field::japaneseReading))) out.append(word.sliced(start, i - start).toString());
        // Moves on past every end, whatever its field, so that a reading starts right after the
        // field before it.
        start = i + 1;
    }
    return out;
}

std::vector<ReadingSearchIndex::Hit> ReadingSearchIndex::search(QStringView normalizedQuery,
                                                                const ReadingDictionaries& dictionaries) const {
    std::vector<Flags>& flags = m_flags;
    std::vector<quint32>& touched = m_touched;
    touched.clear();
    const QString folded = dictionaries.fold(normalizedQuery).text;
    const QString pinyinKey = pinyinSearchKey(normalizedQuery);
    // A query that folding leaves as it is meets a field that folding leaves alone only where the first tier
    // does too, so the texts that folding changed and the readings are all there is to search.
    const bool onlyChanged = folded == normalizedQuery;
    // The buffer and its starts must come from the same pair, as the offsets of one mean nothing
    // in the other.
    const QString& buffer = onlyChanged ? m_changed : m_text;
    const std::vector<quint32>& starts = onlyChanged ? m_changedStarts : m_entryStarts;

    enum class Fields { allButPinyin, pinyinOnly, all };
    const auto scan = [&](const QString& needle, Fields which) {
        if (needle.isEmpty()) return;
        const SubstringFinder finder(needle);
        const QStringView text(buffer);
        for (qsizetype at = finder.indexIn(text); at >= 0; at = finder.indexIn(text, at + 1)) {
            // Matches are found without regard to fields; the next end character after the match
            // tells which field it lies in.
            qsizetype end = at + needle.size();
            while (end < text.size() && !isEnd(text[end].unicode())) ++end;
            if (end >= text.size()) break;
            const auto field = Field(text[end].unicode() - firstEnd);
            if (which != Fields::all && (field == Field::pinyin) != (which == Fields::pinyinOnly)) continue;
            // The last start not beyond the match: with starts 0, 10, 25, 40 and a match at 12,
            // upper_bound stops at 25 (position 2), which gives word 1.
            const auto word = quint32(std::upper_bound(starts.begin(), starts.end(), quint32(at)) - starts.begin() - 1);
            // The field starts after the previous end, or where the word starts.
            qsizetype fieldStart = at;
            while (fieldStart > qsizetype(starts[word]) && !isEnd(text[fieldStart - 1].unicode())) --fieldStart;
            if (flags.size() != size_t(m_entries.size())) flags.assign(size_t(m_entries.size()), Flags{});
            Flags& f = flags[word];
            // Tested before a flag is set, so a word enters the list once even when both scans
            // find it.
            if (!f.prefix && !f.contains && !f.memo && !f.categories) touched.push_back(word);
            const bool term = field != Field::memo && field != Field::categories;
            if (term) {
                f.contains = true;
                // Testing the first occurrence in a field is enough: one at the field's start
                // would be the first.
                if (at == fieldStart) f.prefix = true;
            } else if (field == Field::memo) {
                f.memo = true;
            } else {
                f.categories = true;
            }
            // Strictly less, so of several matching readings of one kind the first stays the
            // located one.
            if (!f.located || field < f.hit.field) {
                qsizetype reading = 0;
                // The reading's number is how many fields of its kind end earlier in the word: two
                // Japanese ends before it make it reading 2, the third.
                if (field == Field::japaneseReading || field == Field::pinyin) {
                    for (qsizetype i = starts[word]; i < fieldStart; ++i) {
                        if (text[i] == QChar(endOf(field))) ++reading;
                    }
                }
                f.located = true;
                f.hit = Hit{word, 0, field, at - fieldStart, needle.size(), reading};
            }
            // Later occurrences in the same field add nothing.
            at = end;
        }
    };
    // A query of plain letters is its own pinyin key: one pass over the text serves both.
    if (pinyinKey == folded) {
        scan(folded, Fields::all);
    } else {
        // The key has lost its spaces and tones, so it may meet only pinyin fields: "yin hang" is
        // looked for as typed in the terms and as "yinhang" in the keys. For a query that is not
        // pinyin the key is empty and the second scan returns at once.
        scan(folded, Fields::allButPinyin);
        scan(pinyinKey, Fields::pinyinOnly);
    }

    std::vector<Hit> hits;
    hits.reserve(touched.size());
    for (const quint32 word : touched) {
        const Flags& f = flags[word];
        Hit hit = f.hit;
        // A prefix also counts as contained, so a term starting with the query gives 150, and 160
        // with a memo match. The highest sum, 180, fits a quint8.
        hit.score = quint8((f.prefix ? 100 : 0) + (f.contains ? 50 : 0) + (f.memo ? 10 : 0) + (f.categories ? 20 : 0));
        hits.push_back(hit);
        // The next search takes the flags as cleared. Only touched words are reset, which spares a
        // pass over the whole list.
        flags[word] = Flags{};
    }
    // The index has to be compared too: after two scans the touched words need not be in stored
    // order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    });
    return hits;
}

// Counts capacity, not size, and leaves out the entries and the search scratch.
size_t ReadingSearchIndex::memoryBytes() const {
    size_t bytes = size_t(m_text.capacity() + m_changed.capacity()) * sizeof(QChar) +
                   (m_entryStarts.capacity() + m_changedStarts.capacity()) * sizeof(quint32);
    return bytes;
}

// With origin {0, 0, 1, 2} the first source character became two units; start 0 and length 1 still
// give that character whole, {0, 1}. A start outside the folded text gives an empty span.
SourceSpan sourceSpanOf(const FoldedText& folded, qsizetype start, qsizetype length) {
    if (folded.origin.isEmpty() || start < 0 || start >= folded.origin.size() - 1) return {};
    const qsizetype from = folded.origin[start];
    qsizetype last = std::min(start + length, folded.origin.size() - 1);
    // The span ends where the next source character begins, so that a character folded into several units is
    // covered whole.
    while (last < folded.origin.size() - 1 && folded.origin[last] == folded.origin[last - 1]) ++last;
    const qsizetype to = folded.origin[last];
    return {from, std::max<qsizetype>(to - from, 0)};
}
