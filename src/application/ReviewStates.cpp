/*
 * Keeps review cards in slots that are found by word id and direction through a hash index, keeps
 * a log of ratings beside them, and turns both into compact JSON and back. The id bytes sit in one
 * string and a slot holds an offset and length into it, while the index maps a hash to a slot. Ids
 * and index are held by shared pointers and copied before a write when another object holds them
 * too. Removing a card only marks its slot dead; rebuild() later packs slots, ids and index
 * together, which changes slot positions. Encoding and decoding must agree on the order of fields.
 */
#include "application/ReviewStates.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

namespace {

// A word's two cards share an id, so the direction is mixed in to start their searches at
// different places. Direction value 0 leaves the string's hash as it is.
size_t hashOf(std::string_view id, ReviewDirection direction) {
    // Only within a run: the index is rebuilt on every load, so the hash need not be stable across builds.
    return std::hash<std::string_view>()(id) ^ (size_t(direction) * 0x9E3779B97F4A7C15ull);
}

// Writes the shortest text that reads back as the same double, so 0.1 becomes "0.1" and a card's
// values survive encoding and decoding unchanged. That text is at most 24 characters, so the
// buffer cannot run out and `ec` needs no check.
void appendNumber(std::string& out, double v) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, end);
}

// The longest value, the lowest qint64, takes 20 characters with its sign, which fits the buffer.
void appendNumber(std::string& out, qint64 v) {
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, end);
}

void appendString(std::string& out, std::string_view s) {
    out.push_back('"');
    // Read as unsigned, so that the bytes of a multi-byte UTF-8 character, 0x80 and up, are not
    // taken for control characters. They are copied unescaped.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
    out.push_back('"');
}

// A reader of exactly the JSON that encode() writes (any white space between tokens allowed), several times faster
// than a general parser on a log of a million ratings.
class Reader {
public:
    // Keeps pointers into `text` without copying it, so the text must outlive the reader.
    explicit Reader(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() {
        skip();
        return m_p == m_end;
    }
    // Moves past `c` only when it is next. On a mismatch nothing but white space is consumed, so a
    // caller can try something else, as decode() does with ']' for an empty list.
    bool take(char c) {
        skip();
        if (m_p == m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }
    bool peek(char c) {
        skip();
        return m_p != m_end && *m_p == c;
    }
    bool takeNull() {
        skip();
        // The length is checked first so that the comparison cannot read past the end of the text.
        if (m_end - m_p < 4 || std::memcmp(m_p, "null", 4) != 0) return false;
        m_p += 4;
        return true;
    }
    std::optional<double> number() {
        skip();
        double v = 0;
        const auto [ptr, ec] = std::from_chars(m_p, m_end, v);
        // from_chars also accepts "inf" and "nan", which are not JSON numbers; the finite test
        // turns them away.
        if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
        m_p = ptr;
        return v;
    }
    // Gives none for no digits and for a value outside qint64, and leaves the position before the
    // number in those cases.
    std::optional<qint64> integer() {
        skip();
        qint64 v = 0;
        const auto [ptr, ec] = std::from_chars(m_p, m_end, v);
        if (ec != std::errc()) return std::nullopt;
        // A fraction or exponent is not an integer.
        if (ptr != m_end && (*ptr == '.' || *ptr == 'e' || *ptr == 'E')) return std::nullopt;
        m_p = ptr;
        return v;
    }
    // A JSON string, its escapes decoded, as UTF-8.
    std::optional<std::string> string() {
        std::string out;
        if (!stringInto(out)) return std::nullopt;
        return out;
    }
    // The same into `out`, whose memory is reused.
    bool stringInto(std::string& out) {
        // `out` is cleared even when no string follows, and after a failure it may hold the part
        // read so far. Use it only when the result is true.
        out.clear();
        if (!take('"')) return false;
        while (m_p != m_end) {
            // Runs of plain characters are copied at once.
            const char* run = m_p;
            while (run != m_end && *run != '"' && *run != '\\' && static_cast<unsigned char>(*run) >= 0x20) ++run;
            out.append(m_p, run);
            m_p = run;
            if (m_p == m_end) return false;
            const char c = *m_p++;
            if (c == '"') return true;
            // A raw control character is not allowed inside a JSON string; appendString() writes
            // it as an escape.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_p == m_end) return false;
            const char e = *m_p++;
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    std::optional<char32_t> cp = hex4();
                    if (!cp) return false;
                    // A character above 0xFFFF is escaped as two surrogates, high then low, and
                    // the low one must follow at once. For example D83D and DE00 give 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600.
                    if (*cp >= 0xD800 && *cp < 0xDC00) {
                        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') return false;
                        m_p += 2;
                        const std::optional<char32_t> low = hex4();
                        if (!low || *low < 0xDC00 || *low >= 0xE000) return false;
                        cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (*cp >= 0xDC00 && *cp < 0xE000) {
                        // A low surrogate without a high one before it names no character, so the
                        // whole string is refused.
                        return false;
                    }
                    appendUtf8(out, *cp);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

private:
    void skip() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }
    // Reads exactly four hex digits of either case, four bits each: "00e9" gives 0xE9. A wrong
    // digit leaves the position in the middle of the escape, which does no harm because
    // stringInto() then fails as a whole.
    std::optional<char32_t> hex4() {
        if (m_end - m_p < 4) return std::nullopt;
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= char32_t(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }
    // Expects a code point with surrogates already joined. The first byte tells the length and
    // each later byte carries six bits: 0xE9 becomes C3 A9, and 0x3042 becomes E3 81 82.
    static void appendUtf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    const char* m_p;
    const char* m_end;
};

// An absent value counts as out of range, so one test covers both a failed read and a bad number.
// Both ends are included.
template <typename T>
bool within(std::optional<T> v, T lo, T hi) {
    return v && *v >= lo && *v <= hi;
}

}  // namespace

ReviewStates::ReviewStates() = default;

FsrsCard ReviewStates::cardOf(const Slot& s) {
    FsrsCard c;
    c.due = s.due;
    // `noReview` stands in the slot for a card without a last review, and becomes an empty
    // optional again here.
    if (s.lastReview != noReview) c.lastReview = s.lastReview;
    c.stability = s.stability;
    c.difficulty = s.difficulty;
    c.reps = s.reps;
    c.lapses = s.lapses;
    c.learningStep = s.learningStep;
    c.state = ReviewState(s.state);
    return c;
}

// Sets only the scheduling values. Id, direction and the dead mark stay untouched, so setCard()
// can update a slot in place without touching the index.
void ReviewStates::fill(Slot& s, const FsrsCard& card) {
    s.due = card.due;
    s.lastReview = card.lastReview.value_or(noReview);
    s.stability = card.stability;
    s.difficulty = card.difficulty;
    s.reps = card.reps;
    s.lapses = card.lapses;
    // Limited before it is narrowed to one byte: a step of 300 is kept as 255 and does not wrap
    // round to 44.
    s.learningStep = quint8(std::min<int>(card.learningStep, 255));
    s.state = quint8(card.state) & 3;
}

qint64 ReviewStates::find(std::string_view id, ReviewDirection direction) const {
    return find(id, direction, hashOf(id, direction));
}

// Gives the slot's position or -1. `hash` must be hashOf() of the same id and direction;
// positions() passes it in because it has already worked it out.
qint64 ReviewStates::find(std::string_view id, ReviewDirection direction, size_t hash) const {
    const std::vector<quint32>& index = *m_index;
    if (index.empty()) return -1;
    const size_t mask = index.size() - 1;
    const char* ids = m_ids->data();
    // Looks at one entry after another, wrapping at the end: with 16 entries the mask is 15, so 15
    // is followed by 0. The mask works because the size is a power of two, and the loop ends
    // because some entries are always empty.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint32 at = index[i];
        // Entries hold the position plus one, so that 0 can mean empty. An empty entry ends the
        // search, since insertIndex() would have used it.
        if (at == 0) return -1;
        const Slot& s = m_slots[at - 1];
        // A dead slot is passed over without ending the search, because cards added later may lie
        // behind it. Lengths are compared before the bytes, so memcmp stays within the stored id.
        if (!s.dead && s.direction == quint8(direction) && s.idLength == id.size() &&
            std::memcmp(ids + s.idOffset, id.data(), id.size()) == 0)
            return at - 1;
    }
}

// Does not look for an equal card, so the caller must know there is none. The slot and its id
// bytes must already be stored, as the hash is taken from them, and the index must have a free
// entry.
void ReviewStates::insertIndex(quint32 slot) {
    const Slot& s = m_slots[slot];
    std::vector<quint32>& index = ownIndex();
    const size_t mask = index.size() - 1;
    size_t i = hashOf(std::string_view(m_ids->data() + s.idOffset, s.idLength), ReviewDirection(s.direction)) & mask;
    while (index[i] != 0) i = (i + 1) & mask;
    index[i] = slot + 1;
}

std::string& ReviewStates::ownIds() {
    // Another object may still read this string, so it gets left as it is and the writer goes on
    // with its own copy. Pointers into the old string do not follow.
    if (m_ids.use_count() > 1) m_ids = std::make_shared<std::string>(*m_ids);
    return *m_ids;
}

std::vector<quint32>& ReviewStates::ownIndex() {
    // The same rule as for the ids: an entry written into a shared index would name a slot that
    // the other holder does not have.
    if (m_index.use_count() > 1) m_index = std::make_shared<std::vector<quint32>>(*m_index);
    return *m_index;
}

// Live cards keep their order, but those after a dead one move down, so positions obtained earlier
// from find() or positions() no longer hold.
void ReviewStates::rebuild() {
    // Drops the dead cards and their ids, and sizes the index to twice the cards or more.
    SharedChunks<Slot, 1024> live;
    auto ids = std::make_shared<std::string>();
    ids->reserve(m_ids->size());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        if (s.dead) continue;
        Slot copy = s;
        // The offset is taken before the append, when the new string's size is where this id will
        // start.
        copy.idOffset = quint32(ids->size());
        ids->append(*m_ids, s.idOffset, s.idLength);
        live.push_back(copy);
    }
    // Replaced only now, as the loop reads the old slots and ids. Both must be in place before
    // insertIndex() runs below.
    m_slots = std::move(live);
    m_ids = std::move(ids);
    m_dead = 0;
    // Doubling from 16 keeps the size a power of two. Seven cards need 7 * 2 + 2 = 16 entries and
    // fit; eight need 18 and get 32.
    size_t size = 16;
    while (size < m_slots.size() * 2 + 2) size *= 2;
    m_index = std::make_shared<std::vector<quint32>>(size, 0);
    for (quint32 i = 0; i < m_slots.size(); ++i) insertIndex(i);
}

std::optional<FsrsCard> ReviewStates::card(std::string_view wordIdUtf8, ReviewDirection direction) const {
    const qint64 at = find(wordIdUtf8, direction);
    if (at < 0) return std::nullopt;
    return cardOf(m_slots[size_t(at)]);
}

// Looks up many ids in one direction and gives a slot position, or -1, for each id at the same
// place in the result. The positions hold until the next rebuild().
std::vector<qint32> ReviewStates::positions(const std::vector<std::string_view>& wordIdsUtf8,
                                            ReviewDirection direction) const {
    const size_t n = wordIdsUtf8.size();
    std::vector<qint32> out(n, -1);
    const std::vector<quint32>& index = *m_index;
    if (index.empty()) return out;
    std::vector<size_t> hashes(n);
    // All hashes are worked out first, so that the loop below can fetch memory for ids it has not
    // reached yet.
    for (size_t i = 0; i < n; ++i) hashes[i] = hashOf(wordIdsUtf8[i], direction);
    const size_t mask = index.size() - 1;
    // Three stages ahead of the comparison: the index entry, then the card it names, then that card's id bytes.
    constexpr size_t ahead = 24;
    for (size_t i = 0; i < n; ++i) {
        // Entries are fetched 24 ids ahead, slots 12 ahead and id bytes 6 ahead, each stage
        // relying on what the one before has brought in. These are hints for speed: they follow
        // only the first entry of a search, and find() alone decides the result.
        if (i + ahead < n) __builtin_prefetch(&index[hashes[i + ahead] & mask]);
        if (i + ahead / 2 < n) {
            if (const quint32 at = index[hashes[i + ahead / 2] & mask]) __builtin_prefetch(&m_slots[at - 1]);
        }
        if (i + ahead / 4 < n) {
            if (const quint32 at = index[hashes[i + ahead / 4] & mask])
                __builtin_prefetch(m_ids->data() + m_slots[at - 1].idOffset);
        }
        out[i] = qint32(find(wordIdsUtf8[i], direction, hashes[i]));
    }
    return out;
}

// Appends to whatever `out` already holds. Resizing may move its memory, so views taken into it
// earlier must be renewed.
void appendUtf8(std::string& out, QStringView text) {
    const qsizetype n = text.size();
    const char16_t* p = text.utf16();
    // Ids are nearly always ASCII: written in one pass, without growing the string a byte at a time.
    const size_t start = out.size();
    out.resize(start + size_t(n));
    char* to = out.data() + start;
    qsizetype ascii = 0;
    while (ascii < n && p[ascii] < 0x80) {
        to[ascii] = char(p[ascii]);
        ++ascii;
    }
    // Cuts off the room that was reserved but not filled. With "ab" followed by U+00E9, three
    // bytes are reserved, two are kept, and the loop below appends C3 A9.
    out.resize(start + size_t(ascii));
    for (qsizetype i = ascii; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        // Two surrogates make one character, so the second is skipped. One without its partner
        // becomes U+FFFD, the replacement character, and the output stays valid UTF-8.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        // The last byte has the same form for two, three and four bytes, so it is written once for
        // all.
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::optional<FsrsCard> ReviewStates::card(const QString& wordId, ReviewDirection direction) const {
    // The bytes need a name of their own, because the view passed to find() points into them.
    const QByteArray id = wordId.toUtf8();
    const qint64 at = find(std::string_view(id.constData(), size_t(id.size())), direction);
    if (at < 0) return std::nullopt;
    return cardOf(m_slots[size_t(at)]);
}

// Replaces the card of this word and direction or adds one. Adding may rebuild and so move slots;
// replacing never does.
void ReviewStates::setCard(const QString& wordId, ReviewDirection direction, const FsrsCard& card) {
    const QByteArray id = wordId.toUtf8();
    const std::string_view key(id.constData(), size_t(id.size()));
    const qint64 at = find(key, direction);
    if (at >= 0) {
        fill(m_slots.change(size_t(at)), card);
        return;
    }
    Slot s{};
    fill(s, card);
    // Must be read before the append below, which moves the end of the string.
    s.idOffset = quint32(m_ids->size());
    s.idLength = quint16(std::min<size_t>(key.size(), 65535));
    s.direction = quint8(direction) & 1;
    s.dead = 0;
    ownIds().append(key.substr(0, s.idLength));
    m_slots.push_back(s);
    // The index stays at most half full, counting dead cards, whose places a rebuild frees.
    if (m_slots.size() * 2 + 2 > m_index->size()) {
        // The eighth slot needs 18 entries and no longer fits an index of 16. The first card of
        // all comes here too when the index is still empty, so this also creates the index. The
        // new slot is already stored, and rebuild() enters it with the others.
        rebuild();
    } else {
        insertIndex(quint32(m_slots.size() - 1));
    }
}

// The log keeps its ratings of the word; only the card goes. Gives false when there was no such
// card.
bool ReviewStates::removeCard(const QString& wordId, ReviewDirection direction) {
    const QByteArray id = wordId.toUtf8();
    const qint64 at = find(std::string_view(id.constData(), size_t(id.size())), direction);
    if (at < 0) return false;
    // The index entry stays, because emptying it would cut off searches for cards placed behind
    // it.
    m_slots.change(size_t(at)).dead = 1;
    ++m_dead;
    // Rebuilds once more than a quarter of the slots are dead, which spreads the cost over many
    // removals: of 8 slots, 2 dead are left alone and a third triggers it.
    if (m_dead * 4 > qsizetype(m_slots.size())) rebuild();
    return true;
}

// The result counts cards, so a word dropped with both directions adds 2. An empty set drops every
// card. The log is not changed.
qsizetype ReviewStates::keepOnlyWords(const QSet<QString>& wordIds) {
    QSet<QByteArray> kept;
    kept.reserve(wordIds.size());
    for (const QString& id : wordIds) kept.insert(id.toUtf8());
    qsizetype dropped = 0;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        if (s.dead) continue;
        // Wraps the stored bytes without copying them, which is enough for a lookup; the id string
        // does not change during this loop.
        if (kept.contains(QByteArray::fromRawData(m_ids->data() + s.idOffset, s.idLength))) continue;
        m_slots.change(i).dead = 1;
        ++m_dead;
        ++dropped;
    }
    // Done once after the loop, as a rebuild inside it would shift the slots being walked.
    if (dropped) rebuild();
    return dropped;
}

// Whatever `entry.word` held is replaced by the word's place in the list of logged words, so a
// long log stores each id once.
void ReviewStates::appendLog(const QString& wordId, ReviewLogEntry entry) {
    auto it = m_logWordIndex.constFind(wordId);
    if (it == m_logWordIndex.constEnd()) {
        // The size before the append is the place the word is about to take.
        it = m_logWordIndex.insert(wordId, qint32(m_logWords.size()));
        m_logWords.append(wordId);
    }
    entry.word = *it;
    m_log.push_back(entry);
}

void ReviewStates::removeLastLog() {
    // The word stays in the list of logged words even if this was its only rating, so the numbers
    // in the other entries remain right.
    if (!m_log.empty()) m_log.pop_back();
}

// Counts reserved memory, not just the part in use, and leaves out the log. Ids and index shared
// with another object are counted in full.
size_t ReviewStates::cardBytes() const {
    return m_slots.capacityBytes() + m_ids->capacity() + m_index->capacity() * sizeof(quint32);
}

std::string ReviewStates::encode() const {
    std::string out;
    // Only an estimate that saves growing the string; longer output still fits.
    out.reserve(size_t(cardCount()) * 96 + m_log.size() * 56 + 32);
    out += "{\"cards\":[";
    bool first = true;
    // A card is written as id, direction, due, stability, difficulty, state, step, reps, lapses
    // and last review, for example ["w1",0,1000,2.5,5,2,0,3,1,900]. decode() reads by place, so a
    // change of order must be made in both.
    forEachCard([&](std::string_view id, ReviewDirection direction, const FsrsCard& c) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back('[');
        appendString(out, id);
        out.push_back(',');
        appendNumber(out, qint64(direction));
        out.push_back(',');
        appendNumber(out, c.due);
        out.push_back(',');
        appendNumber(out, c.stability);
        out.push_back(',');
        appendNumber(out, c.difficulty);
        out.push_back(',');
        appendNumber(out, qint64(c.state));
        out.push_back(',');
        appendNumber(out, qint64(c.learningStep));
        out.push_back(',');
        appendNumber(out, qint64(c.reps));
        out.push_back(',');
        appendNumber(out, qint64(c.lapses));
        out.push_back(',');
        if (c.lastReview) {
            appendNumber(out, *c.lastReview);
        } else {
            out += "null";
        }
        out.push_back(']');
    });
    out += "],\"logWords\":[";
    // Order matters here: the first number of a log entry is a place in this list.
    for (qsizetype i = 0; i < m_logWords.size(); ++i) {
        if (i) out.push_back(',');
        appendString(out, m_logWords.at(i).toStdString());
    }
    out += "],\"log\":[";
    for (size_t i = 0; i < m_log.size(); ++i) {
        const ReviewLogEntry& e = m_log[i];
        if (i) out.push_back(',');
        // An entry is word, direction, time, rating, state before, elapsed days and answer time.
        // So [0,1,5000,3,2,4,1200] is a rating of 3 for the first logged word.
        out.push_back('[');
        appendNumber(out, qint64(e.word));
        out.push_back(',');
        appendNumber(out, qint64(e.direction));
        out.push_back(',');
        appendNumber(out, e.time);
        out.push_back(',');
        appendNumber(out, qint64(e.rating));
        out.push_back(',');
        appendNumber(out, qint64(e.stateBefore));
        out.push_back(',');
        appendNumber(out, qint64(e.elapsedDays));
        out.push_back(',');
        appendNumber(out, qint64(e.answerMs));
        out.push_back(']');
    }
    out += "]}";
    return out;
}

// Accepts the three lists only in the order encode() writes them, and gives none at the first
// thing that does not fit, so a caller never gets a partly read value.
std::optional<ReviewStates> ReviewStates::decode(std::string_view text) {
    Reader r(text);
    ReviewStates states;
    const auto key = [&](const char* name) {
        const std::optional<std::string> k = r.string();
        return k && *k == name && r.take(':');
    };
    if (!r.take('{') || !key("cards") || !r.take('[')) return std::nullopt;
    // Cards are collected here first, so the index can be sized once their number is known.
    std::vector<std::pair<std::string, std::pair<ReviewDirection, FsrsCard>>> cards;
    if (!r.take(']')) {
        // After a comma another card must follow, so a comma before the closing bracket is
        // refused.
        do {
            if (!r.take('[')) return std::nullopt;
            std::optional<std::string> id = r.string();
            if (!id || !r.take(',')) return std::nullopt;
            const std::optional<qint64> direction = r.integer();
            if (!within<qint64>(direction, 0, 1) || !r.take(',')) return std::nullopt;
            FsrsCard c;
            const std::optional<qint64> due = r.integer();
            if (!due || !r.take(',')) return std::nullopt;
            const std::optional<double> stability = r.number();
            if (!within(stability, 0.0, 1e6) || !r.take(',')) return std::nullopt;
            const std::optional<double> difficulty = r.number();
            if (!within(difficulty, 0.0, 10.0) || !r.take(',')) return std::nullopt;
            const std::optional<qint64> state = r.integer();
            if (!within<qint64>(state, 0, 3) || !r.take(',')) return std::nullopt;
            const std::optional<qint64> step = r.integer();
            if (!within<qint64>(step, 0, 255) || !r.take(',')) return std::nullopt;
            const std::optional<qint64> reps = r.integer();
            if (!within<qint64>(reps, 0, std::numeric_limits<qint32>::max()) || !r.take(',')) return std::nullopt;
            const std::optional<qint64> lapses = r.integer();
            if (!within<qint64>(lapses, 0, std::numeric_limits<qint32>::max()) || !r.take(',')) return std::nullopt;
            // Tried before the number, since takeNull() consumes nothing but white space when the
            // value is something else.
            if (!r.takeNull()) {
                const std::optional<qint64> last = r.integer();
                if (!last) return std::nullopt;
                c.lastReview = *last;
            }
            if (!r.take(']')) return std::nullopt;
            c.due = *due;
            c.stability = *stability;
            c.difficulty = *difficulty;
            c.state = ReviewState(*state);
            c.learningStep = quint16(*step);
            c.reps = qint32(*reps);
            c.lapses = qint32(*lapses);
            // A card that was reviewed needs a memory the scheduler can work from.
            if (c.state != ReviewState::newCard && (c.stability < 0.001 || c.difficulty < 1)) return std::nullopt;
            // A slot keeps the length in 16 bits, and a length of 65536 would be stored as 0.
            if (id->size() > 65535) return std::nullopt;
            cards.emplace_back(std::move(*id), std::make_pair(ReviewDirection(*direction), c));
        } while (r.take(','));
        if (!r.take(']')) return std::nullopt;
    }
    if (!r.take(',') || !key("logWords") || !r.take('[')) return std::nullopt;
    if (!r.take(']')) {
        std::string logId;
        do {
            if (!r.stringInto(logId)) return std::nullopt;
            const QString word = QString::fromStdString(logId);
            // Each word once: the log names it by its place.
            if (states.m_logWordIndex.contains(word)) return std::nullopt;
            states.m_logWordIndex.insert(word, qint32(states.m_logWords.size()));
            states.m_logWords.append(word);
        } while (r.take(','));
        if (!r.take(']')) return std::nullopt;
    }
    const qint64 logWordCount = states.m_logWords.size();
    if (!r.take(',') || !key("log") || !r.take('[')) return std::nullopt;
    if (!r.take(']')) {
        do {
            if (!r.take('[')) return std::nullopt;
            const std::optional<qint64> word = r.integer();
            // Without logged words the upper limit is -1, so no entry passes and the log has to be
            // empty.
            if (!within<qint64>(word, 0, logWordCount - 1) || !r.take(',')) return std::nullopt;
            ReviewLogEntry e;
            const std::optional<qint64> direction = r.integer();
            if (!within<qint64>(direction, 0, 1) || !r.take(',')) return std::nullopt;
            const std::optional<qint64> time = r.integer();
            if (!time || !r.take(',')) return std::nullopt;
            const std::optional<qint64> rating = r.integer();
            if (!within<qint64>(rating, 1, 4) || !r.take(',')) return std::nullopt;
            const std::optional<qint64> before = r.integer();
            if (!within<qint64>(before, 0, 3) || !r.take(',')) return std::nullopt;
            const std::optional<qint64> elapsed = r.integer();
            if (!within<qint64>(elapsed, -1000000, 1000000) || !r.take(',')) return std::nullopt;
            const std::optional<qint64> answer = r.integer();
            if (!within<qint64>(answer, 0, std::numeric_limits<qint32>::max()) || !r.take(']')) return std::nullopt;
            e.direction = ReviewDirection(*direction);
            e.time = *time;
            e.rating = ReviewRating(*rating);
            e.stateBefore = ReviewState(*before);
            e.elapsedDays = qint32(*elapsed);
            e.answerMs = qint32(*answer);
            e.word = qint32(*word);
            states.m_log.push_back(e);
        } while (r.take(','));
        if (!r.take(']')) return std::nullopt;
    }
    // Anything but white space after the closing brace makes the text invalid.
    if (!r.take('}') || !r.atEnd()) return std::nullopt;

    // Built in one go: the ids, then an index sized once.
    for (const auto& [id, value] : cards) {
        Slot s{};
        fill(s, value.second);
        s.direction = quint8(value.first);
        s.idOffset = quint32(states.m_ids->size());
        s.idLength = quint16(id.size());
        states.m_ids->append(id);
        states.m_slots.push_back(s);
    }
    // The same sizing as in rebuild(), so the index is at most half full and both the search and
    // the insertion below come to an end.
    size_t size = 16;
    while (size < states.m_slots.size() * 2 + 2) size *= 2;
    states.m_index = std::make_shared<std::vector<quint32>>(size, 0);
    for (quint32 i = 0; i < states.m_slots.size(); ++i) {
        // Slot i is stored but not yet in the index, so find() can only meet earlier cards.
        // Checking after insertIndex() would make every card find itself.
        const Slot& s = states.m_slots[i];
        // A card twice is not a value encode() writes.
        if (states.find(std::string_view(states.m_ids->data() + s.idOffset, s.idLength),
                        ReviewDirection(s.direction)) >= 0)
            return std::nullopt;
        states.insertIndex(i);
    }
    return states;
}

// Decodes the whole text to get the counts, so they are given only for a text that decode()
// accepts in full. An empty text gives none.
std::optional<ReviewStatesCount> decodeReviewStates(const QString& stored) {
    const QByteArray utf8 = stored.toUtf8();
    const std::optional<ReviewStates> states =
        ReviewStates::decode(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!states) return std::nullopt;
    return ReviewStatesCount{states->cardCount(), qsizetype(states->log().size())};
}
