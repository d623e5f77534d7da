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
    m_entries = DictionaryEntryList(entries.cbegin(), entries.cend());
    m_revision = revision;
    rebuild();
}

void UserEntrySearchIndex::rebuild() {
    const qsizetype count = m_entries.size();
    // The last build's size is a good guess: lists change little between searches.
    const qsizetype expected = std::max(m_text.size(), count * 32);
    m_text.clear();
    m_text.reserve(expected);
    m_entryStarts.clear();
    m_entryStarts.reserve(size_t(count) + 1);
    m_idGroup.clear();
    m_idSlots.assign(std::bit_ceil(size_t(std::max<qsizetype>(count * 2, 16))), IdSlot{0, 0});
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
        appendTexts(m_entries.at(i), classes);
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

void UserEntrySearchIndex::appendTexts(const DictionaryEntry& entry, const std::array<quint8, 0x10000>& classes) {
    appendLowered(m_text, entry.lang1(), classes);
    m_text += lang1End;
    appendLowered(m_text, entry.lang2(), classes);
    m_text += lang2End;
    appendLowered(m_text, entry.memo(), classes);
    m_text += memoEnd;
    const QStringList& names = entry.categories();
    for (qsizetype c = 0; c < names.size(); ++c) {
        if (c > 0) m_text += u' ';
        appendLowered(m_text, names.at(c), classes);
    }
    m_text += categoriesEnd;
}

void UserEntrySearchIndex::indexBlocks() {
    const qsizetype blocks = (m_text.size() >> blockShift) + 1;
    m_entryOfBlock.resize(size_t(blocks));
    size_t entry = 0;
    for (qsizetype b = 0; b < blocks; ++b) {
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
        if (slot.indexPlusOne == 0) {
            slot = {hash, quint32(index + 1)};
            return index;
        }
        if (slot.hash == hash && m_entries.at(slot.indexPlusOne - 1).id() == id) return slot.indexPlusOne - 1;
    }
}

qsizetype UserEntrySearchIndex::firstIndexOf(const QString& id) const {
    if (m_idSlots.empty()) return -1;
    const quint32 hash = idHash(id);
    const size_t mask = m_idSlots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const IdSlot& slot = m_idSlots[s];
        if (slot.indexPlusOne == 0) return -1;
        if (slot.hash == hash && m_entries.at(slot.indexPlusOne - 1).id() == id) return slot.indexPlusOne - 1;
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

UserEntrySearchIndex::Result UserEntrySearchIndex::search(QStringView normalizedQuery,
                                                          const DictionaryEntryList& after) {
    scan(normalizedQuery);
    rank();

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
