#include "application/UserEntrySearchIndex.h"

#include "application/SubstringFinder.h"
#include "domain/SearchQuery.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <bit>

namespace {

// Each field ends with one of these. They are white space, which a normalised query holds none of but single
// ASCII spaces, so no hit can span a field's end; the fields' own white space of these kinds is stored as a tab,
// which no query matches either.
constexpr char16_t lang1End = u'\n';
constexpr char16_t lang2End = u'\v';
constexpr char16_t memoEnd = u'\f';
constexpr char16_t categoriesEnd = u'\r';
constexpr char16_t otherSpace = u'\t';
// What the texts of a removed or shortened word are overwritten with: no query meets it.
constexpr char16_t padding = categoriesEnd;

bool endsField(char16_t unit) {
    return unit >= lang1End && unit <= categoriesEnd;
}

enum Flag : unsigned { startsWithQuery = 1, containsQuery = 2, memoContainsQuery = 4, categoriesContainQuery = 8 };

constexpr int maxScore = 180;

constexpr std::array<quint8, 16> scoreOfFlags = [] {
    std::array<quint8, 16> table{};
    for (unsigned flags = 0; flags < table.size(); ++flags) {
        int score = 0;
        if (flags & startsWithQuery) score += 100;
        if (flags & containsQuery) score += 50;
        if (flags & memoContainsQuery) score += 10;
        if (flags & categoriesContainQuery) score += 20;
        table[flags] = quint8(score);
    }
    return table;
}();

constexpr int blockShift = 6;

// Past this many removed words the slots are numbered again: one pass over them, every thousand removals.
constexpr size_t renumberAfter = 1024;

enum UnitClass : quint8 { fullMapping = 1, asciiCapital = 2, otherWhiteSpace = 4 };

// What each code unit of the basic plane needs, looked up once per process: Qt's per-character queries are
// calls into the library, too slow for every code unit of a large list.
const std::array<quint8, 0x10000>& unitClasses() {
    static const auto table = [] {
        std::array<quint8, 0x10000> classes{};
        for (char32_t unit = 0; unit < 0x10000; ++unit) {
            quint8 c = 0;
            if (unit >= U'A' && unit <= U'Z') {
                c |= asciiCapital;
            } else if (unit >= 0x80 && (QChar::isSurrogate(unit) || QChar::isUpper(unit) || QChar::isTitleCase(unit) ||
                                        QChar::toLower(unit) != unit)) {
                // Capitals (the dotted capital I maps to two code units), surrogates, anything with a lower case.
                c |= fullMapping;
            }
            if (unit != U' ' && QChar::isSpace(unit)) c |= otherWhiteSpace;
            classes[unit] = c;
        }
        return classes;
    }();
    return table;
}

// Appends `text` lower-cased exactly as lowerCased() would, with its white space other than the ASCII space
// stored as a tab. Most texts are ASCII or hold no letter with a lower case and skip the full mapping.
void appendLowered(QString& out, QStringView text, const std::array<quint8, 0x10000>& classes) {
    quint8 found = 0;
    for (const QChar c : text) found |= classes[c.unicode()];
    const qsizetype at = out.size();
    if (found & fullMapping) {
        out += lowerCased(text);
    } else {
        out += text;
    }
    if (!(found & (fullMapping | asciiCapital | otherWhiteSpace))) return;
    QChar* const end = out.data() + out.size();
    for (QChar* c = out.data() + at; c != end; ++c) {
        char16_t& unit = c->unicode();
        const quint8 unitClass = classes[unit];
        if (unitClass & asciiCapital) unit = char16_t(unit + (u'a' - u'A'));
        if (unitClass & otherWhiteSpace) unit = otherSpace;
    }
}

void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

// Copying an entry into the result touches its reference count, which make_shared keeps just before the
// fields; asking for that line early lets the misses of many results overlap.
void prefetchCount(const DictionaryEntry& entry) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(reinterpret_cast<const char*>(&entry.fields()) - sizeof(void*), 1);
#else
    Q_UNUSED(entry);
#endif
}

}  // namespace

void UserEntrySearchIndex::update(const DictionaryEntryList& entries, quint64 revision) {
    if (m_revision == revision) return;
    if (m_revision && applySingleChange(entries)) {
        m_revision = revision;
        return;
    }
    build(entries, revision);
}

void UserEntrySearchIndex::build(const DictionaryEntryList& entries, std::optional<quint64> revision) {
    m_entries = DictionaryEntryList(entries.cbegin(), entries.cend());
    m_revision = revision;
    rebuild();
}

bool UserEntrySearchIndex::applySingleChange(const DictionaryEntryList& entries, std::optional<ListChange> change) {
    // While ids repeat, a change moves the first of a group, which only a rebuild gets right.
    if (!m_idGroup.empty()) return false;
    const qsizetype had = m_entries.size();
    const qsizetype has = entries.size();
    if (change && change->index >= 0) {
        const qsizetype at = change->index;
        // The words on either side must be the ones the index holds there, or the owner's word is not to be taken.
        const auto sameAround = [&](qsizetype shift) {
            return (at == 0 || m_entries.at(at - 1).isSameRecord(entries.at(at - 1))) &&
                   (at + 1 >= had || at + 1 - shift >= has ||
                    m_entries.at(at + 1).isSameRecord(entries.at(at + 1 - shift)));
        };
        switch (change->kind) {
            case ListChange::Kind::removed:
                if (has == had - 1 && at < had && sameAround(1)) {
                    removeAt(at);
                    return true;
                }
                break;
            case ListChange::Kind::replaced:
                // A word said to be replaced that is still the same record was not the one replaced.
                if (has == had && at < had && sameAround(0) && !m_entries.at(at).isSameRecord(entries.at(at)) &&
                    entries.at(at).id() == m_entries.at(at).id()) {
                    replaceAt(at, entries.at(at));
                    return true;
                }
                break;
            case ListChange::Kind::appended:
                if (has == had + 1 && at == had && (at == 0 || m_entries.at(at - 1).isSameRecord(entries.at(at - 1))))
                    return append(entries.at(had));
                break;
        }
    }
    // Records compare by identity, so this walks two arrays of pointers without touching a word's fields.
    qsizetype same = 0;
    const qsizetype common = std::min(had, has);
    while (same < common && m_entries.at(same).isSameRecord(entries.at(same))) ++same;
    if (has == had) {
        if (same == had) return true;
        for (qsizetype i = same + 1; i < had; ++i) {
            if (!m_entries.at(i).isSameRecord(entries.at(i))) return false;
        }
        if (entries.at(same).id() != m_entries.at(same).id()) return false;
        replaceAt(same, entries.at(same));
        return true;
    }
    if (has == had + 1) return same == had && append(entries.at(had));
    if (has == had - 1) {
        for (qsizetype i = same; i < has; ++i) {
            if (!m_entries.at(i + 1).isSameRecord(entries.at(i))) return false;
        }
        removeAt(same);
        return true;
    }
    return false;
}

void UserEntrySearchIndex::replaceAt(qsizetype index, const DictionaryEntry& entry) {
    QString texts;
    appendTexts(texts, entry, unitClasses());
    const qsizetype start = m_entryStarts[size_t(index)];
    const qsizetype oldLength = qsizetype(m_entryStarts[size_t(index) + 1]) - start;
    m_entries[index] = entry;
    if (texts.size() <= oldLength) {
        // In place, the rest padded: nothing after it moves.
        QChar* const at = m_text.data() + start;
        std::copy(texts.cbegin(), texts.cend(), at);
        std::fill(at + texts.size(), at + oldLength, QChar(padding));
        m_padding += oldLength - texts.size();
        return;
    }
    m_text.replace(start, oldLength, texts);
    const auto delta = quint32(texts.size() - oldLength);
    for (size_t k = size_t(index) + 1; k < m_entryStarts.size(); ++k) m_entryStarts[k] += delta;
    indexBlocks(start);
}

bool UserEntrySearchIndex::append(const DictionaryEntry& entry) {
    if (firstIndexOf(entry.id()) >= 0) return false;
    const qsizetype index = m_entries.size();
    const qsizetype start = m_text.size();
    m_entries.append(entry);
    if (size_t(index + 1) * 2 > m_idSlots.size()) growIdSlots();
    insertId(index, idHash(entry.id()));
    ++m_nextRecord;
    appendTexts(m_text, entry, unitClasses());
    m_entryStarts.push_back(quint32(m_text.size()));
    indexBlocks(start);
    return true;
}

void UserEntrySearchIndex::removeAt(qsizetype index) {
    // Out of the open addressing by shifting back the slots after it that would otherwise be cut off.
    const size_t mask = m_idSlots.size() - 1;
    const quint32 hash = idHash(m_entries.at(index).id());
    size_t hole = hash & mask;
    while (m_idSlots[hole].hash != hash || indexOfRecord(m_idSlots[hole].recordPlusOne - 1) != index)
        hole = (hole + 1) & mask;
    const quint32 record = m_idSlots[hole].recordPlusOne - 1;
    for (size_t next = (hole + 1) & mask; m_idSlots[next].recordPlusOne != 0; next = (next + 1) & mask) {
        const size_t home = m_idSlots[next].hash & mask;
        // Whether `home` lies cyclically in (hole, next]: then the slot stays reachable where it is.
        const bool reachable = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (reachable) continue;
        m_idSlots[hole] = m_idSlots[next];
        hole = next;
    }
    m_idSlots[hole] = IdSlot{0, 0};
    m_removedRecords.insert(std::upper_bound(m_removedRecords.begin(), m_removedRecords.end(), record), record);

    // The texts become padding of the word before (of the word after for the first), so that nothing moves.
    const qsizetype start = m_entryStarts[size_t(index)];
    const qsizetype end = m_entryStarts[size_t(index) + 1];
    std::fill(m_text.data() + start, m_text.data() + end, QChar(padding));
    m_padding += end - start;
    const auto merged = quint32(std::max<qsizetype>(index, 1));
    m_entryStarts.erase(m_entryStarts.begin() + merged);
    for (quint32& entry : m_entryOfBlock) entry -= entry >= merged ? 1 : 0;
    m_entries.removeAt(index);
    if (m_removedRecords.size() > renumberAfter) renumberRecords();
    if (m_padding > m_text.size() / 4 + 64) dropPadding();
}

qsizetype UserEntrySearchIndex::indexOfRecord(quint32 record) const {
    if (m_removedRecords.empty()) return record;
    const auto before = std::lower_bound(m_removedRecords.begin(), m_removedRecords.end(), record);
    return qsizetype(record) - (before - m_removedRecords.begin());
}

void UserEntrySearchIndex::renumberRecords() {
    std::vector<quint32> indexOf(m_nextRecord);
    quint32 index = 0;
    auto removed = m_removedRecords.cbegin();
    for (quint32 record = 0; record < m_nextRecord; ++record) {
        if (removed != m_removedRecords.cend() && *removed == record) {
            ++removed;
            continue;
        }
        indexOf[record] = index++;
    }
    for (IdSlot& slot : m_idSlots) {
        if (slot.recordPlusOne != 0) slot.recordPlusOne = indexOf[slot.recordPlusOne - 1] + 1;
    }
    m_removedRecords.clear();
    m_nextRecord = index;
}

void UserEntrySearchIndex::dropPadding() {
    QString text;
    text.reserve(m_text.size() - m_padding);
    const char16_t* const units = reinterpret_cast<const char16_t*>(m_text.constData());
    for (size_t e = 0; e + 1 < m_entryStarts.size(); ++e) {
        const qsizetype end = m_entryStarts[e + 1];
        qsizetype from = m_entryStarts[e];
        // A word's own texts hold no padding unit but their last, and do not start with one.
        while (from < end && units[from] == padding) ++from;
        qsizetype to = from;
        while (to < end && units[to] != padding) ++to;
        m_entryStarts[e] = quint32(text.size());
        text.append(QStringView(units + from, std::min(to + 1, end) - from));
    }
    m_entryStarts.back() = quint32(text.size());
    m_text = std::move(text);
    m_padding = 0;
    indexBlocks();
}

void UserEntrySearchIndex::growIdSlots() {
    // The slots keep each id's hash, so moving them reads no word.
    std::vector<IdSlot> old(m_idSlots.size() * 2, IdSlot{0, 0});
    old.swap(m_idSlots);
    const size_t mask = m_idSlots.size() - 1;
    for (const IdSlot& slot : old) {
        if (slot.recordPlusOne == 0) continue;
        size_t s = slot.hash & mask;
        while (m_idSlots[s].recordPlusOne != 0) s = (s + 1) & mask;
        m_idSlots[s] = slot;
    }
}

void UserEntrySearchIndex::rebuild() {
    const qsizetype count = m_entries.size();
    // The last build's size is a good guess: lists change little between searches.
    const qsizetype expected = std::max(m_text.size(), count * 32);
    m_text.clear();
    m_text.reserve(expected);
    m_padding = 0;
    m_entryStarts.clear();
    m_entryStarts.reserve(size_t(count) + 1);
    m_idGroup.clear();
    m_idSlots.assign(std::bit_ceil(size_t(std::max<qsizetype>(count * 2, 16))), IdSlot{0, 0});
    m_removedRecords.clear();
    m_nextRecord = quint32(count);
    m_idSeed = QHashSeed::globalSeed();

    // The texts of one word lie in separate allocations; asking for the words ahead in steps hides most of the
    // memory latency.
    constexpr qsizetype fieldsAhead = 8;
    constexpr qsizetype textsAhead = 4;
    constexpr qsizetype slotAhead = 2;
    std::array<quint32, slotAhead + 1> hashes{};
    const size_t slotMask = m_idSlots.size() - 1;
    const auto& classes = unitClasses();
    for (qsizetype i = 0; i < count; ++i) {
        if (i + fieldsAhead < count) prefetch(&m_entries.at(i + fieldsAhead).fields());
        if (i + textsAhead < count) {
            const DictionaryEntryFields& f = m_entries.at(i + textsAhead).fields();
            for (const QString* text : {&f.id, &f.lang1, &f.lang2, &f.memo}) prefetch(text->constData());
            prefetch(f.categories.constData());
        }
        if (i + slotAhead < count) {
            const quint32 hash = idHash(m_entries.at(i + slotAhead).id());
            hashes[size_t((i + slotAhead) % (slotAhead + 1))] = hash;
            prefetch(&m_idSlots[hash & slotMask]);
        }
        if (i < slotAhead) hashes[size_t(i)] = idHash(m_entries.at(i).id());

        m_entryStarts.push_back(quint32(m_text.size()));
        appendTexts(m_text, m_entries.at(i), classes);
        const qsizetype first = insertId(i, hashes[size_t(i % (slotAhead + 1))]);
        if (first == i) continue;
        if (m_idGroup.empty()) {
            m_idGroup.resize(size_t(count));
            for (qsizetype k = 0; k < count; ++k) m_idGroup[size_t(k)] = quint32(k);
        }
        m_idGroup[size_t(i)] = quint32(first);
    }
    m_entryStarts.push_back(quint32(m_text.size()));
    indexBlocks();
    m_kept.assign(m_idGroup.empty() ? 0 : size_t(count), 0);
}

void UserEntrySearchIndex::appendTexts(QString& out, const DictionaryEntry& entry,
                                       const std::array<quint8, 0x10000>& classes) {
    appendLowered(out, entry.lang1(), classes);
    out += lang1End;
    appendLowered(out, entry.lang2(), classes);
    out += lang2End;
    appendLowered(out, entry.memo(), classes);
    out += memoEnd;
    const QStringList& names = entry.categories();
    for (qsizetype c = 0; c < names.size(); ++c) {
        if (c > 0) out += u' ';
        appendLowered(out, names.at(c), classes);
    }
    out += categoriesEnd;
}

void UserEntrySearchIndex::indexBlocks(qsizetype fromPosition) {
    const qsizetype blocks = (m_text.size() >> blockShift) + 1;
    const qsizetype firstBlock = std::min<qsizetype>(fromPosition >> blockShift, qsizetype(m_entryOfBlock.size()));
    m_entryOfBlock.resize(size_t(blocks));
    size_t entry = firstBlock > 0 ? m_entryOfBlock[size_t(firstBlock - 1)] : 0;
    // A removed word can leave the previous block pointing past the end.
    entry = std::min(entry, m_entryStarts.size() >= 2 ? m_entryStarts.size() - 2 : 0);
    for (qsizetype b = firstBlock; b < blocks; ++b) {
        const auto position = quint32(b << blockShift);
        while (entry + 2 < m_entryStarts.size() && m_entryStarts[entry + 1] <= position) ++entry;
        m_entryOfBlock[size_t(b)] = quint32(entry);
    }
}

quint32 UserEntrySearchIndex::idHash(const QString& id) const {
    return quint32(qHash(id, m_idSeed));
}

qsizetype UserEntrySearchIndex::insertId(qsizetype index, quint32 hash) {
    const QString& id = m_entries.at(index).id();
    const size_t mask = m_idSlots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        IdSlot& slot = m_idSlots[s];
        if (slot.recordPlusOne == 0) {
            // The word at `index` is the newest one, whose record is the next unused.
            slot = {hash, quint32(index + m_removedRecords.size()) + 1};
            return index;
        }
        if (slot.hash != hash) continue;
        const qsizetype existing = indexOfRecord(slot.recordPlusOne - 1);
        if (m_entries.at(existing).id() == id) return existing;
    }
}

qsizetype UserEntrySearchIndex::firstIndexOf(const QString& id) const {
    if (m_idSlots.empty()) return -1;
    const quint32 hash = idHash(id);
    const size_t mask = m_idSlots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const IdSlot& slot = m_idSlots[s];
        if (slot.recordPlusOne == 0) return -1;
        if (slot.hash != hash) continue;
        const qsizetype existing = indexOfRecord(slot.recordPlusOne - 1);
        if (m_entries.at(existing).id() == id) return existing;
    }
}

qsizetype UserEntrySearchIndex::entryAt(qsizetype previousEntry, qsizetype position) const {
    auto entry = std::max<qsizetype>(previousEntry, m_entryOfBlock[size_t(position >> blockShift)]);
    while (m_entryStarts[size_t(entry + 1)] <= position) ++entry;
    return entry;
}

void UserEntrySearchIndex::scan(QStringView q) {
    m_matches.clear();
    const QStringView text(m_text);
    const char16_t* const units = text.utf16();
    const qsizetype textSize = text.size();
    const qsizetype qSize = q.size();
    const SubstringFinder finder(q);

    qsizetype from = 0;
    qsizetype current = -1;
    qsizetype currentEnd = 0;
    unsigned flags = 0;
    while (from < textSize) {
        const qsizetype hit = finder.indexIn(text, from);
        if (hit < 0 || hit >= textSize) break;
        // The text ends with a field's end, so this stops.
        qsizetype end = hit;
        while (!endsField(units[end])) ++end;
        // Only the first hit of a field counts.
        from = end + 1;
        if (end < hit + qSize) continue;

        if (hit >= currentEnd) {
            if (current >= 0) m_matches.push_back({quint32(current), scoreOfFlags[flags]});
            current = entryAt(std::max<qsizetype>(current, 0), hit);
            currentEnd = m_entryStarts[size_t(current + 1)];
            flags = 0;
        }
        const bool atStart = hit == 0 || endsField(units[hit - 1]);
        switch (units[end]) {
            case lang1End:
            case lang2End:
                flags |= containsQuery;
                if (atStart) flags |= startsWithQuery;
                break;
            case memoEnd:
                flags |= memoContainsQuery;
                break;
            default:
                flags |= categoriesContainQuery;
                break;
        }
    }
    if (current >= 0) m_matches.push_back({quint32(current), scoreOfFlags[flags]});
}

void UserEntrySearchIndex::rank() {
    // A counting sort by score keeps stored order among equal scores.
    std::array<qsizetype, maxScore + 1> next{};
    for (const Match& m : m_matches) ++next[m.score];
    qsizetype position = 0;
    for (int score = maxScore; score > 0; --score) {
        const qsizetype count = next[size_t(score)];
        next[size_t(score)] = position;
        position += count;
    }
    m_ranked.resize(m_matches.size());
    for (const Match& m : m_matches) m_ranked[size_t(next[m.score]++)] = m;
}

const std::vector<UserEntrySearchIndex::Match>& UserEntrySearchIndex::rankedMatches(QStringView normalizedQuery) {
    scan(normalizedQuery);
    rank();
    return m_ranked;
}

UserEntrySearchIndex::Result UserEntrySearchIndex::search(QStringView normalizedQuery,
                                                          const DictionaryEntryList& after) {
    rankedMatches(normalizedQuery);

    Result result;
    result.entries.reserve(qsizetype(m_ranked.size()) + after.size());
    result.userScores.reserve(m_ranked.size());
    const bool uniqueIds = m_idGroup.empty();
    // Two steps ahead: first the list's slot of an entry, later the reference count that slot points to.
    constexpr size_t slotAhead = 32;
    constexpr size_t countAhead = 16;
    for (size_t k = 0; k < m_ranked.size(); ++k) {
        const Match& m = m_ranked[k];
        if (k + slotAhead < m_ranked.size()) prefetch(m_entries.constData() + m_ranked[k + slotAhead].index);
        if (k + countAhead < m_ranked.size()) prefetchCount(m_entries.at(m_ranked[k + countAhead].index));
        if (!uniqueIds) {
            quint8& kept = m_kept[m_idGroup[m.index]];
            if (kept) continue;
            kept = 1;
        }
        result.entries.append(m_entries.at(m.index));
        result.userScores.push_back(m.score);
    }

    const auto keptUserWord = [&](const QString& id) {
        const qsizetype first = firstIndexOf(id);
        if (first < 0) return false;
        if (!uniqueIds) return m_kept[size_t(first)] != 0;
        // m_matches is in stored order.
        return std::binary_search(m_matches.begin(), m_matches.end(), Match{quint32(first), 0},
                                  [](const Match& a, const Match& b) { return a.index < b.index; });
    };
    const qsizetype userCount = result.entries.size();
    for (const DictionaryEntry& entry : after) {
        if (keptUserWord(entry.id())) continue;
        bool seen = false;
        for (qsizetype k = userCount; k < result.entries.size() && !seen; ++k) {
            seen = result.entries.at(k).id() == entry.id();
        }
        if (!seen) result.entries.append(entry);
    }

    if (!uniqueIds) {
        for (const Match& m : m_ranked) m_kept[m_idGroup[m.index]] = 0;
    }
    return result;
}
