/*
 * Writes dictionary entries as compact JSON text and reads such text back, in several parts at
 * once if asked. encode() estimates the length, then putEntry() sends each entry through a Writer.
 * decode() runs one Reader over the array; readEntry() tries the stored key order first and falls
 * back to general JSON reading, and one unacceptable entry fails the whole text.
 * decodeInParallel() guesses cut points, gives each part its own Reader, and keeps the guesses
 * only when each part but the last ends exactly where the next one starts; otherwise the text is
 * read in order.
 */
#include "infrastructure/local/EntryListCodec.h"

#include <QHash>
#include <QLocale>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr char16_t hexDigits[] = u"0123456789abcdef";

// The mask keeps the top five bits, which are 11011 for D800 to DFFF and for nothing else. The two
// tests below keep six bits to tell high halves (D800 to DBFF) from low ones (DC00 to DFFF).
bool isSurrogate(char16_t c) {
    return (c & 0xF800) == 0xD800;
}
bool isHighSurrogate(char16_t c) {
    return (c & 0xFC00) == 0xD800;
}
bool isLowSurrogate(char16_t c) {
    return (c & 0xFC00) == 0xDC00;
}

// Characters that a plain copy cannot carry: quote, backslash, controls and surrogates (whose pairing is checked).
bool needsCare(char16_t c) {
    // Backslash (0x5C) is the highest of the characters tested below, so above it only surrogates
    // remain to check. Lower-case Latin letters, kana and kanji leave by this branch.
    if (c > u'\\') return isSurrogate(c);
    return c < 0x20 || c == u'"' || c == u'\\';
}

// The first character at or after `p` that needsCare() picks, or `end`. Eight at a time where SSE2 is there.
const char16_t* skipPlain(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i lastControl = _mm_set1_epi16(0x1F);
    const __m128i surrogateMask = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
        // An unaligned load, as p may point anywhere in a string; the loop condition keeps all
        // eight characters inside the text.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash));
        // Saturating subtraction leaves zero for 0x00 to 0x1F and a positive rest for everything
        // above: 0x1F - 0x1F = 0, 0x20 - 0x1F = 1. SSE2 has no unsigned 16-bit less-than, and the
        // signed one would take units from 0x8000 up for negative numbers.
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_subs_epu16(v, lastControl), zero));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_and_si128(v, surrogateMask), surrogate));
        const unsigned mask = unsigned(_mm_movemask_epi8(hit));
        // The byte mask has two bits per character, so the lowest set bit is halved to get the
        // index: a hit in character 3 sets bits 6 and 7, and 6 / 2 = 3.
        if (mask != 0) return p + std::countr_zero(mask) / 2;
        p += 8;
    }
#endif
    while (p < end && !needsCare(*p)) ++p;
    return p;
}

// Gives 1 for 0, as putDigits() also writes one digit for it.
int decimalDigits(quint64 v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Negating in unsigned arithmetic also works for the smallest qint64, where -v would overflow: it
// gives 9223372036854775808.
quint64 magnitude(qint64 v) {
    return v < 0 ? quint64(0) - quint64(v) : quint64(v);
}

// 23 is the length of YYYY-MM-DDTHH:MM:SS.mmm. A year outside 0 to 9999 has a sign and at least
// six digits in place of the four: 12345 becomes +012345, 1 + 6 - 4 = 3 more. These cases must
// follow putDateTime(), or the estimate drifts.
qsizetype dateTimeLength(const LocalDateTime& t) {
    qsizetype n = 23;
    if (t.year() < 0 || t.year() > 9999) n += 1 + std::max(6, decimalDigits(magnitude(t.year()))) - 4;
    if (t.microsecond() % 1000 != 0) n += 3;
    if (t.isUtc()) n += 1;
    return n;
}

// The text length of an entry when none of its strings needs an escape.
qsizetype plainLength(const DictionaryEntryFields& f) {
    // {"id":"","lang1":"","lang2":"","memo":"","categories":[],"isFavorite":false,"reviewScore":,"sourceType":""}
    qsizetype n = 107 + f.id.size() + f.lang1.size() + f.lang2.size() + f.memo.size();
    // Two quotes and a comma each; the last category has no comma, so a list with entries is
    // counted one too long.
    for (const QString& c : f.categories) n += c.size() + 3;
    n += decimalDigits(magnitude(f.reviewScore)) + (f.reviewScore < 0 ? 1 : 0);
    n += 9;  // the longest source type name
    // 15 and 21 count the comma, the quoted name, the colon and the value's two quotes:
    // ,"sourceUrl":"" has 15 characters, and so have the two dates.
    if (f.sourceUrl) n += 15 + f.sourceUrl->size();
    if (f.importSessionId) n += 21 + f.importSessionId->size();
    if (f.createdAt) n += 15 + dateTimeLength(*f.createdAt);
    if (f.updatedAt) n += 15 + dateTimeLength(*f.updatedAt);
    return n;
}

// Every put makes its own room, so an estimate that falls short costs a reallocation, never a fault.
class Writer {
public:
    // The pointers are still null here, so grow() finds nothing used and starts at the front.
    explicit Writer(qsizetype capacity) { grow(capacity); }

    void put(char16_t c) {
        reserve(1);
        *m_p++ = c;
    }

    template <std::size_t N>
    void put(const char16_t (&text)[N]) {
        // N counts the literal's closing zero, which must not be copied.
        reserve(N - 1);
        std::memcpy(m_p, text, (N - 1) * sizeof(char16_t));
        m_p += N - 1;
    }

    void putString(QStringView s) {
        const char16_t* const begin = s.utf16();
        const char16_t* const end = begin + s.size();
        reserve(s.size() + 2);
        *m_p++ = u'"';
        // Characters that need no escape are gathered in a run and copied in one piece; run is
        // where the current one starts. For a"b the pieces are a, then \", then b.
        const char16_t* run = begin;
        for (const char16_t* q = skipPlain(begin, end); q < end; q = skipPlain(q + 1, end)) {
            const char16_t c = *q;
            // A proper pair stays in the run and is copied as it is; q now stands on the low half
            // and the loop goes on after it. A lone half falls through to putCaredFor().
            if (isHighSurrogate(c) && q + 1 < end && isLowSurrogate(q[1])) {
                ++q;
                continue;
            }
            // The rest of the string plus the longest escape and the closing quote.
            reserve((end - run) + 6);
            putRun(run, q);
            run = q + 1;
            putCaredFor(c);
        }
        putRun(run, end);
        *m_p++ = u'"';
    }

    void putInteger(qint64 value) {
        // The smallest value needs all 20: a minus and 19 digits.
        reserve(20);
        quint64 v = magnitude(value);
        if (value < 0) *m_p++ = u'-';
        putDigits(v, 1);
    }

    // The same text as LocalDateTime::toIso8601.
    void putDateTime(const LocalDateTime& t) {
        // Enough for the longest form: two quotes, a sign, a ten-digit year, 19 characters from
        // -MM to .mmm, three more digits and Z make 36.
        reserve(48);
        *m_p++ = u'"';
        const int year = t.year();
        if (year >= 0 && year <= 9999) {
            putDigits(quint64(year), 4);
        } else {
            *m_p++ = year < 0 ? u'-' : u'+';
            putDigits(magnitude(year), 6);
        }
        *m_p++ = u'-';
        putDigits(quint64(t.month()), 2);
        *m_p++ = u'-';
        putDigits(quint64(t.day()), 2);
        *m_p++ = u'T';
        putDigits(quint64(t.hour()), 2);
        *m_p++ = u':';
        putDigits(quint64(t.minute()), 2);
        *m_p++ = u':';
        putDigits(quint64(t.second()), 2);
        *m_p++ = u'.';
        putDigits(quint64(t.microsecond() / 1000), 3);
        // The last three digits are written only when they are not all zero: 123456 gives .123456
        // and 123000 gives .123. Width 3 keeps 123004 from becoming .1234.
        if (t.microsecond() % 1000 != 0) putDigits(quint64(t.microsecond() % 1000), 3);
        if (t.isUtc()) *m_p++ = u'Z';
        *m_p++ = u'"';
    }

    // Cuts the buffer to the text written. Spare room is given back only when it is more than a
    // sixteenth of the text plus 1024 characters, since squeezing may copy the text. The Writer is
    // spent afterwards: its pointers still refer to the string that was moved out.
    QString finish() {
        const qsizetype used = m_p - m_begin;
        const qsizetype capacity = m_end - m_begin;
        m_out.resize(used);
        if (capacity - used > used / 16 + 1024) m_out.squeeze();
        return std::move(m_out);
    }

private:
    // Must come before any write through m_p, which has no check of its own. Growth takes the
    // larger of the need and a quarter more, so many small puts cost few reallocations: a full
    // buffer of 1000 goes to 1250 for one more character.
    void reserve(qsizetype more) {
        if (m_end - m_p < more) grow(std::max<qsizetype>((m_p - m_begin) + more, (m_end - m_begin) * 5 / 4));
    }

    // Resizing may move the characters, so the write position is kept as an offset and all three
    // pointers are set anew.
    void grow(qsizetype capacity) {
        const qsizetype used = m_p - m_begin;
        m_out.resize(capacity);
        m_begin = reinterpret_cast<char16_t*>(m_out.data());
        m_p = m_begin + used;
        m_end = m_begin + capacity;
    }

    void putRun(const char16_t* from, const char16_t* to) {
        if (from == to) return;  // an empty QString may have no data at all
        std::memcpy(m_p, from, std::size_t(to - from) * sizeof(char16_t));
        m_p += to - from;
    }

    // Room for six characters has been made.
    void putCaredFor(char16_t c) {
        const char16_t* escape = nullptr;
        switch (c) {
            case u'"':
                escape = u"\\\"";
                break;
            case u'\\':
                escape = u"\\\\";
                break;
            case u'\b':
                escape = u"\\b";
                break;
            case u'\t':
                escape = u"\\t";
                break;
            case u'\n':
                escape = u"\\n";
                break;
            case u'\f':
                escape = u"\\f";
                break;
            case u'\r':
                escape = u"\\r";
                break;
            default:
                break;
        }
        if (escape) {
            *m_p++ = escape[0];
            *m_p++ = escape[1];
        } else if (isSurrogate(c)) {
            *m_p++ = u'?';
        } else {
            *m_p++ = u'\\';
            *m_p++ = u'u';
            *m_p++ = u'0';
            *m_p++ = u'0';
            *m_p++ = hexDigits[c >> 4];
            *m_p++ = hexDigits[c & 0xF];
        }
    }

    // Room has been made.
    void putDigits(quint64 value, int width) {
        // Digits come out lowest first and are written backwards; 20 places hold the largest
        // quint64. The width only pads: 7 at width 2 gives 07, while 12345 at width 4 stays whole.
        char16_t digits[20];
        int n = 0;
        do {
            digits[n++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = n; i < width; ++i) *m_p++ = u'0';
        while (n > 0) *m_p++ = digits[--n];
    }

    // The text and three pointers into it: its start, the next write position and the end of the
    // room. They hold only until m_out is resized, so resizing during writing belongs in grow().
    QString m_out;
    char16_t* m_begin = nullptr;
    char16_t* m_p = nullptr;
    char16_t* m_end = nullptr;
};

// Writes the members in the order that storedKeys lists. plainLength() counts these same names and
// signs, so a new member has to be added in all three places.
void putEntry(Writer& w, const DictionaryEntryFields& f) {
    w.put(u"{\"id\":");
    w.putString(f.id);
    w.put(u",\"lang1\":");
    w.putString(f.lang1);
    w.put(u",\"lang2\":");
    w.putString(f.lang2);
    w.put(u",\"memo\":");
    w.putString(f.memo);
    w.put(u",\"categories\":[");
    for (qsizetype i = 0; i < f.categories.size(); ++i) {
        if (i > 0) w.put(u',');
        w.putString(f.categories[i]);
    }
    // The bracket that closes the categories is part of this literal.
    if (f.isFavorite) {
        w.put(u"],\"isFavorite\":true");
    } else {
        w.put(u"],\"isFavorite\":false");
    }
    w.put(u",\"reviewScore\":");
    w.putInteger(f.reviewScore);
    switch (f.sourceType) {
        case EntrySourceType::hokujiro:
            w.put(u",\"sourceType\":\"hokujiro\"");
            break;
        case EntrySourceType::userSheet:
            w.put(u",\"sourceType\":\"userSheet\"");
            break;
        case EntrySourceType::manual:
            w.put(u",\"sourceType\":\"manual\"");
            break;
    }
    // An absent optional is left out, not written as null; the reader accepts both and gives no
    // value for either.
    if (f.sourceUrl) {
        w.put(u",\"sourceUrl\":");
        w.putString(*f.sourceUrl);
    }
    if (f.importSessionId) {
        w.put(u",\"importSessionId\":");
        w.putString(*f.importSessionId);
    }
    if (f.createdAt) {
        w.put(u",\"createdAt\":");
        w.putDateTime(*f.createdAt);
    }
    if (f.updatedAt) {
        w.put(u",\"updatedAt\":");
        w.putDateTime(*f.updatedAt);
    }
    w.put(u'}');
}

// Only these four count as white space in JSON; an ideographic space between values makes the text
// invalid.
bool isJsonSpace(char16_t c) {
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Names that are not known map to other; their values are checked and skipped.
enum class Key : quint8 {
    other,
    id,
    lang1,
    lang2,
    memo,
    categories,
    isFavorite,
    reviewScore,
    sourceType,
    sourceUrl,
    importSessionId,
    createdAt,
    updatedAt,
};

// Compares N - 1 units without looking at the length of s, so keyOf() selects by length first.
// Upper and lower case differ.
template <std::size_t N>
bool equals(const char16_t* s, const char16_t (&literal)[N]) {
    return std::memcmp(s, literal, (N - 1) * sizeof(char16_t)) == 0;
}

Key keyOf(QStringView name) {
    const char16_t* s = name.utf16();
    switch (name.size()) {
        case 2:
            return equals(s, u"id") ? Key::id : Key::other;
        case 4:
            return equals(s, u"memo") ? Key::memo : Key::other;
        case 5:
            if (equals(s, u"lang1")) return Key::lang1;
            if (equals(s, u"lang2")) return Key::lang2;
            return Key::other;
        case 9:
            if (equals(s, u"createdAt")) return Key::createdAt;
            if (equals(s, u"updatedAt")) return Key::updatedAt;
            if (equals(s, u"sourceUrl")) return Key::sourceUrl;
            return Key::other;
        case 10:
            if (equals(s, u"categories")) return Key::categories;
            if (equals(s, u"isFavorite")) return Key::isFavorite;
            if (equals(s, u"sourceType")) return Key::sourceType;
            return Key::other;
        case 11:
            return equals(s, u"reviewScore") ? Key::reviewScore : Key::other;
        case 15:
            return equals(s, u"importSessionId") ? Key::importSessionId : Key::other;
        default:
            return Key::other;
    }
}

// Text as the stored form writes it: a member name with its quotes and the colon, or a quoted value.
struct Literal {
    const char16_t* text;
    qsizetype size;
};

template <std::size_t N>
constexpr Literal literal(const char16_t (&text)[N]) {
    return {text, qsizetype(N - 1)};
}

// readEntry() predicts the next key from the position here, so another order than the writer's
// costs speed but not correctness. Each key except other must be present, or positionOf() answers
// 0 and the prediction starts over from the top.
constexpr std::pair<Key, Literal> storedKeys[] = {
    {Key::id, literal(u"\"id\":")},
    {Key::lang1, literal(u"\"lang1\":")},
    {Key::lang2, literal(u"\"lang2\":")},
    {Key::memo, literal(u"\"memo\":")},
    {Key::categories, literal(u"\"categories\":")},
    {Key::isFavorite, literal(u"\"isFavorite\":")},
    {Key::reviewScore, literal(u"\"reviewScore\":")},
    {Key::sourceType, literal(u"\"sourceType\":")},
    {Key::sourceUrl, literal(u"\"sourceUrl\":")},
    {Key::importSessionId, literal(u"\"importSessionId\":")},
    {Key::createdAt, literal(u"\"createdAt\":")},
    {Key::updatedAt, literal(u"\"updatedAt\":")},
};

constexpr std::pair<EntrySourceType, Literal> quotedSourceTypes[] = {
    {EntrySourceType::manual, literal(u"\"manual\"")},
    {EntrySourceType::userSheet, literal(u"\"userSheet\"")},
    {EntrySourceType::hokujiro, literal(u"\"hokujiro\"")},
};

int positionOf(Key key) {
    for (int i = 0; i < int(std::size(storedKeys)); ++i) {
        if (storedKeys[i].first == key) return i;
    }
    return 0;
}

// What the last occurrence of a key gave.
enum class Slot : quint8 { missing, null, value, wrongType };

// "YYYY-MM-DDTHH:MM:SS.mmm" with optional microseconds, the form the app writes, read without the general parser;
// anything else goes to LocalDateTime::parse, which gives the same value for this form.
std::optional<LocalDateTime> parseDateTime(QStringView text) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    auto digits = [s](qsizetype at, int count, int& value) {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = s[at + i];
            if (!isDigit(c)) return false;
            v = v * 10 + (c - u'0');
        }
        value = v;
        return true;
    };
    // The length test comes first, so the fixed positions are inside the text. Text ending in Z
    // has 24 or 27 characters and goes to the general parser.
    if ((n == 23 || n == 26) && s[4] == u'-' && s[7] == u'-' && s[10] == u'T' && s[13] == u':' && s[16] == u':' &&
        s[19] == u'.') {
        int year, month, day, hour, minute, second, fraction, micro = 0;
        if (digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day) && digits(11, 2, hour) &&
            digits(14, 2, minute) && digits(17, 2, second) && digits(20, 3, fraction) &&
            (n == 23 || digits(23, 3, micro))) {
            // The two groups of digits are joined: .123456 gives 123 * 1000 + 456 = 123456, and
            // with 23 characters micro stays 0.
            return LocalDateTime::fromFields(year, month, day, hour, minute, second, fraction * 1000 + micro);
        }
    }
    return LocalDateTime::parse(text);
}

// A cursor over one stretch of text. Its methods start at m_p and move past what they accept; when
// a read or skip method refuses the text, the cursor may be left anywhere, so reading cannot go on
// from there. The text must stay unchanged while the Reader lives, because its pools hold views
// into it.
class Reader {
public:
    Reader(const char16_t* begin, const char16_t* end) : m_p(begin), m_end(end) {}

    const char16_t* position() const { return m_p; }
    bool atEnd() const { return m_p == m_end; }

    void skipSpace() {
        while (m_p < m_end && isJsonSpace(*m_p)) ++m_p;
    }

    bool consume(char16_t c) {
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    bool peekIs(char16_t c) const { return m_p < m_end && *m_p == c; }

    // Moves only on a full match. A word such as true is not checked for what follows: truex
    // passes here and fails when the caller looks for a comma or a bracket.
    bool consumeLiteral(const Literal& text) {
        if (m_end - m_p < text.size || std::memcmp(m_p, text.text, std::size_t(text.size) * sizeof(char16_t)) != 0)
            return false;
        m_p += text.size;
        return true;
    }

    // At an object's opening brace: the entry it makes, or none when the text or the object is not acceptable.
    std::optional<DictionaryEntry> readEntry() {
        if (!consume(u'{')) return std::nullopt;
        DictionaryEntryFields f;
        // There is one slot per key except sourceType, whose unusable values fall back to
        // userSheet. A repeated key overwrites both value and slot, so the last one counts: a memo
        // of 1 followed by a memo of "a" is accepted.
        Slot id = Slot::missing, lang1 = Slot::missing, lang2 = Slot::missing;
        Slot memo = Slot::missing, categories = Slot::missing, isFavorite = Slot::missing;
        Slot reviewScore = Slot::missing, sourceUrl = Slot::missing, importSessionId = Slot::missing;
        Slot createdAt = Slot::missing, updatedAt = Slot::missing;

        skipSpace();
        if (!consume(u'}')) {
            QString keyBuffer;
            int expected = 0;
            for (;;) {
                // The stored form has the keys in a fixed order, written compactly: try the next one as a
                // literal before reading a name in general.
                Key key = Key::other;
                if (expected < int(std::size(storedKeys)) && consumeLiteral(storedKeys[expected].second)) {
                    key = storedKeys[expected].first;
                } else {
                    if (!peekIs(u'"')) return std::nullopt;
                    QStringView name;
                    if (!readKey(name, keyBuffer)) return std::nullopt;
                    skipSpace();
                    if (!consume(u':')) return std::nullopt;
                    key = keyOf(name);
                }
                // The next guess is the key after the one just read; an unknown key leaves the
                // guess as it is. After sourceType (7) the guess is sourceUrl (8); if createdAt
                // comes instead, its name is read in general and its position 10 makes updatedAt
                // (11) the next guess.
                expected = key == Key::other ? expected : positionOf(key) + 1;
                skipSpace();
                bool ok = true;
                switch (key) {
                    case Key::id:
                        ok = readText(f.id, id);
                        break;
                    case Key::lang1:
                        ok = readText(f.lang1, lang1);
                        break;
                    case Key::lang2:
                        ok = readText(f.lang2, lang2);
                        break;
                    case Key::memo:
                        ok = readText(f.memo, memo);
                        break;
                    case Key::categories:
                        ok = readCategories(f.categories, categories);
                        break;
                    case Key::isFavorite:
                        ok = readFlag(f.isFavorite, isFavorite);
                        break;
                    case Key::reviewScore:
                        ok = readScore(f.reviewScore, reviewScore);
                        break;
                    case Key::sourceType:
                        ok = readSourceType(f.sourceType);
                        break;
                    case Key::sourceUrl:
                        ok = readOptionalText(f.sourceUrl, sourceUrl);
                        break;
                    case Key::importSessionId:
                        ok = readOptionalText(f.importSessionId, importSessionId);
                        break;
                    case Key::createdAt:
                        ok = readDateTime(f.createdAt, createdAt);
                        break;
                    case Key::updatedAt:
                        ok = readDateTime(f.updatedAt, updatedAt);
                        break;
                    case Key::other:
                        ok = skipValue();
                        break;
                }
                if (!ok) return std::nullopt;
                skipSpace();
                if (consume(u'}')) break;
                if (!consume(u',')) return std::nullopt;
                skipSpace();
            }
        }
        // Decided only after the whole object has been read, as a later duplicate may still change
        // a slot. These three texts must be present and not null, though an empty string will do;
        // the others may be missing or null and keep their defaults.
        if (id != Slot::value || lang1 != Slot::value || lang2 != Slot::value) return std::nullopt;
        for (Slot s : {memo, categories, isFavorite, reviewScore, sourceUrl, importSessionId, createdAt, updatedAt}) {
            if (s == Slot::wrongType) return std::nullopt;
        }
        return DictionaryEntry(std::move(f));
    }

    // Validates one value of any kind and steps over it. Nesting is tracked on the heap, so no depth overflows
    // the stack.
    bool skipValue() {
        // The closing brackets still awaited, innermost last. For {"a":[1,2]} it holds } and then
        // } ], loses the ] after the 2 and the } at the end.
        std::vector<char16_t> open;
        for (;;) {
            skipSpace();
            if (atEnd()) return false;
            // An empty container leaves the switch with this still true and counts as a complete
            // value; an opened one sets it to false, as its first element comes next.
            bool finished = true;
            switch (*m_p) {
                case u'{':
                    ++m_p;
                    skipSpace();
                    if (consume(u'}')) break;
                    if (!skipMemberName()) return false;
                    open.push_back(u'}');
                    finished = false;
                    break;
                case u'[':
                    ++m_p;
                    skipSpace();
                    if (consume(u']')) break;
                    open.push_back(u']');
                    finished = false;
                    break;
                case u'"':
                    if (!skipString()) return false;
                    break;
                default:
                    if (!skipScalar()) return false;
                    break;
            }
            if (!finished) continue;
            // After a complete value: close containers, or go on with the next element.
            for (;;) {
                // A closed container is itself a finished value of the one around it, so this
                // repeats until a comma asks for more or nothing is open.
                if (open.empty()) return true;
                skipSpace();
                if (consume(open.back())) {
                    open.pop_back();
                    continue;
                }
                if (!consume(u',')) return false;
                // After a comma an object needs another name, so a trailing comma fails here; in
                // an array it fails when the outer loop meets the bracket as a value.
                if (open.back() == u'}') {
                    skipSpace();
                    if (!skipMemberName()) return false;
                }
                break;
            }
        }
    }

private:
    // At the opening quote. Leaves `start`/`stop` around the raw content; `escaped` tells whether it needs
    // unescaping. Checks everything the content must satisfy except the escapes' own rules.
    bool scanString(const char16_t*& start, const char16_t*& stop, bool& escaped) {
        // The quote is stepped over unchecked; the callers have seen it before.
        ++m_p;
        start = m_p;
        escaped = false;
        const char16_t* p = m_p;
        const char16_t* const end = m_end;
        for (;;) {
            p = skipPlain(p, end);
            if (p == end) return false;
            const char16_t c = *p;
            if (c == u'"') break;
            if (c == u'\\') {
                escaped = true;
                // Stepping over both characters keeps an escaped quote from ending the string; a
                // backslash as the last character has no partner.
                if (p + 1 == end) return false;
                p += 2;  // the escape is checked while unescaping
                continue;
            }
            // Raw controls are not allowed in JSON strings; a line break must come as \n.
            if (c < 0x20) return false;
            // A surrogate: only a high one followed by a low one is text.
            if (!isHighSurrogate(c) || p + 1 == end || !isLowSurrogate(p[1])) return false;
            p += 2;
        }
        stop = p;
        m_p = p + 1;
        return true;
    }

    // Unescapes [start, stop), which scanString accepted, into `out`.
    static bool unescape(const char16_t* start, const char16_t* stop, QString& out) {
        out.resize(stop - start);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        char16_t* const first = o;
        for (const char16_t* p = start; p < stop;) {
            const char16_t c = *p++;
            if (c != u'\\') {
                *o++ = c;
                continue;
            }
            // The character after the backslash needs no bounds check, as scanString() steps over
            // both together and accepts no content that ends in half an escape.
            switch (*p++) {
                case u'"':
                    *o++ = u'"';
                    break;
                case u'\\':
                    *o++ = u'\\';
                    break;
                case u'/':
                    *o++ = u'/';
                    break;
                case u'b':
                    *o++ = u'\b';
                    break;
                case u'f':
                    *o++ = u'\f';
                    break;
                case u'n':
                    *o++ = u'\n';
                    break;
                case u'r':
                    *o++ = u'\r';
                    break;
                case u't':
                    *o++ = u'\t';
                    break;
                case u'u': {
                    int unit = readHex4(p, stop);
                    if (unit < 0) return false;
                    p += 4;
                    if (isLowSurrogate(char16_t(unit))) return false;
                    if (isHighSurrogate(char16_t(unit))) {
                        if (stop - p < 6 || p[0] != u'\\' || p[1] != u'u') return false;
                        const int low = readHex4(p + 2, stop);
                        if (low < 0 || !isLowSurrogate(char16_t(low))) return false;
                        p += 6;
                        *o++ = char16_t(unit);
                        unit = low;
                    }
                    *o++ = char16_t(unit);
                    break;
                }
                default:
                    return false;
            }
        }
        out.resize(o - first);
        return true;
    }

    // Gives -1 when fewer than four characters are left before stop or one of them is no hex
    // digit; letters may be of either case.
    static int readHex4(const char16_t* p, const char16_t* stop) {
        if (stop - p < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(p[i]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    }

    bool readString(QString& out) {
        const char16_t *start, *stop;
        bool escaped;
        if (!scanString(start, stop, escaped)) return false;
        if (!escaped) {
            out = QString(reinterpret_cast<const QChar*>(start), stop - start);
            return true;
        }
        return unescape(start, stop, out);
    }

    // For texts that many words share (categories, source URLs, import sessions): equal texts share one QString,
    // which saves an allocation per word and the memory of the copies.
    bool readPooledString(QString& out) {
        const char16_t *start, *stop;
        bool escaped;
        if (!scanString(start, stop, escaped)) return false;
        // Escaped texts stay out of the pool and get a QString of their own.
        if (escaped) return unescape(start, stop, out);
        const QStringView raw(start, stop - start);
        const auto it = m_texts.constFind(raw);
        if (it != m_texts.constEnd()) {
            out = *it;
            return true;
        }
        out = raw.toString();
        // A full pool is still searched, but new texts are no longer added, which bounds its size
        // when almost every text differs.
        if (m_texts.size() < poolLimit) m_texts.insert(raw, out);
        return true;
    }

    // Just past the closing bracket of the array of strings that opens at `open`, found without checking the
    // escapes; null when the array holds anything else or is cut short.
    const char16_t* endOfStringArray(const char16_t* open) const {
        const char16_t* p = open + 1;
        auto skipSpaceAt = [&] {
            while (p < m_end && isJsonSpace(*p)) ++p;
        };
        skipSpaceAt();
        for (;;) {
            if (p == m_end || *p != u'"') return nullptr;
            ++p;
            for (;;) {
                p = skipPlain(p, m_end);
                if (p == m_end) return nullptr;
                if (*p == u'"') break;
                // A backslash or a high surrogate at the very end is a cut-off text, not a pair to step over.
                if (p + 1 < m_end && (*p == u'\\' || (isHighSurrogate(*p) && isLowSurrogate(p[1])))) {
                    p += 2;
                    continue;
                }
                return nullptr;
            }
            ++p;
            skipSpaceAt();
            if (p == m_end) return nullptr;
            if (*p == u']') return p + 1;
            if (*p != u',') return nullptr;
            ++p;
            skipSpaceAt();
        }
    }

    // A member name as a view, unescaped into `buffer` only when it has escapes.
    bool readKey(QStringView& name, QString& buffer) {
        const char16_t *start, *stop;
        bool escaped;
        if (!scanString(start, stop, escaped)) return false;
        if (!escaped) {
            name = QStringView(start, stop - start);
            return true;
        }
        if (!unescape(start, stop, buffer)) return false;
        // The view holds only until the buffer changes again.
        name = buffer;
        return true;
    }

    bool skipString() {
        const char16_t *start, *stop;
        bool escaped;
        if (!scanString(start, stop, escaped)) return false;
        if (!escaped) return true;
        // Unescaping is done only for its checks; scanString() lets a bad escape such as \x
        // through.
        QString scratch;
        return unescape(start, stop, scratch);
    }

    // Takes the colon too, leaving the cursor before the member's value.
    bool skipMemberName() {
        if (!peekIs(u'"') || !skipString()) return false;
        skipSpace();
        return consume(u':');
    }

    template <std::size_t N>
    bool consumeLiteral(const char16_t (&word)[N]) {
        return consumeLiteral(literal(word));
    }

    struct Number {
        bool isInteger = false;  // no fraction, no exponent, and within 64 signed bits
        qint64 value = 0;
    };

    // A number by the JSON grammar that is finite as a double, as any conforming reader requires.
    bool readNumber(Number& number) {
        const char16_t* const start = m_p;
        const bool negative = consume(u'-');
        const char16_t* const intBegin = m_p;
        // A leading zero stands alone: in 012 only the 0 is taken, and the caller then fails on
        // the 1.
        if (consume(u'0')) {
        } else if (m_p < m_end && *m_p >= u'1' && *m_p <= u'9') {
            while (m_p < m_end && isDigit(*m_p)) ++m_p;
        } else {
            return false;
        }
        const char16_t* const intEnd = m_p;
        const char16_t* fracBegin = m_p;
        const char16_t* fracEnd = m_p;
        bool plain = true;
        if (consume(u'.')) {
            plain = false;
            fracBegin = m_p;
            if (m_p == m_end || !isDigit(*m_p)) return false;
            while (m_p < m_end && isDigit(*m_p)) ++m_p;
            fracEnd = m_p;
        }
        qint64 exponent = 0;
        if (m_p < m_end && (*m_p == u'e' || *m_p == u'E')) {
            plain = false;
            ++m_p;
            bool negativeExponent = false;
            if (m_p < m_end && (*m_p == u'+' || *m_p == u'-')) negativeExponent = *m_p++ == u'-';
            if (m_p == m_end || !isDigit(*m_p)) return false;
            while (m_p < m_end && isDigit(*m_p)) {
                // Digits beyond this are read but not added, so a very long exponent cannot
                // overflow; the value stays below 10,000,000,000.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (*m_p - u'0');
                ++m_p;
            }
            if (negativeExponent) exponent = -exponent;
        }
        number = Number{};
        // 19 digits cannot wrap a quint64: they reach 9999999999999999999 at most, below
        // 18446744073709551615. The limit is one higher for negative numbers, so
        // -9223372036854775808 is an integer, while 9223372036854775808 is a valid number that
        // readScore() does not take as one.
        if (plain && intEnd - intBegin <= 19) {
            quint64 v = 0;
            for (const char16_t* p = intBegin; p < intEnd; ++p) v = v * 10 + quint64(*p - u'0');
            const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
            if (v <= limit) {
                number.isInteger = true;
                number.value = negative ? qint64(quint64(0) - v) : qint64(v);
                return true;
            }
            return true;  // beyond 64 bits but far from the double range
        }
        return isFiniteAsDouble(start, m_p, intBegin, intEnd, fracBegin, fracEnd, exponent);
    }

    static bool isFiniteAsDouble(const char16_t* start, const char16_t* stop, const char16_t* intBegin,
                                 const char16_t* intEnd, const char16_t* fracBegin, const char16_t* fracEnd,
                                 qint64 exponent) {
        // The value lies in [10^(e-1), 10^e); the largest double is about 1.8e308.
        qint64 e = 0;
        // The exponent e comes from the place of the first digit that is not zero, moved by the
        // written exponent: 123 gives 3, 0.05 gives -1 and 1.5e308 gives 309.
        const char16_t* firstNonZero = intBegin;
        while (firstNonZero < intEnd && *firstNonZero == u'0') ++firstNonZero;
        if (firstNonZero < intEnd) {
            e = (intEnd - firstNonZero) + exponent;
        } else {
            firstNonZero = fracBegin;
            while (firstNonZero < fracEnd && *firstNonZero == u'0') ++firstNonZero;
            if (firstNonZero == fracEnd) return true;  // zero
            e = -(firstNonZero - fracBegin) + exponent;
        }
        // Up to 308 the value is under 1e308, from 310 on it is at least 1e309; only 309 depends
        // on the digits themselves. There 1.7e308 is finite and 1.8e308 is not, so the number is
        // converted.
        if (e < 309) return true;
        if (e > 309) return false;
        bool ok = false;
        const double d = QLocale::c().toDouble(QStringView(start, stop - start), &ok);
        return !qIsInf(d);
    }

    bool skipScalar() {
        if (m_p == m_end) return false;
        switch (*m_p) {
            case u't':
                return consumeLiteral(u"true");
            case u'f':
                return consumeLiteral(u"false");
            case u'n':
                return consumeLiteral(u"null");
            default: {
                Number ignored;
                return readNumber(ignored);
            }
        }
    }

    // Returns false only for text that is not JSON; a value of the wrong kind marks the slot.
    bool readText(QString& target, Slot& slot) {
        if (peekIs(u'"')) {
            slot = Slot::value;
            return readString(target);
        }
        // Clears what an earlier duplicate may have left, so null means an empty text.
        target = QString();
        if (consumeLiteral(u"null")) {
            slot = Slot::null;
            return true;
        }
        slot = Slot::wrongType;
        return skipValue();
    }

    bool readOptionalText(std::optional<QString>& target, Slot& slot) {
        if (peekIs(u'"')) {
            slot = Slot::value;
            // Empty text is kept apart from no text: "" gives an optional that holds an empty
            // string, null gives one without a value.
            target.emplace();
            return readPooledString(*target);
        }
        target.reset();
        if (consumeLiteral(u"null")) {
            slot = Slot::null;
            return true;
        }
        slot = Slot::wrongType;
        return skipValue();
    }

    bool readCategories(QStringList& target, Slot& slot) {
        target.clear();
        if (consumeLiteral(u"null")) {
            slot = Slot::null;
            return true;
        }
        if (!peekIs(u'[')) {
            slot = Slot::wrongType;
            return skipValue();
        }
        // The start stays on the bracket because the raw text from there on is the key in m_lists.
        const char16_t* const open = m_p++;
        slot = Slot::value;
        skipSpace();
        if (consume(u']')) return true;
        // A list seen before is taken whole: equal text was read and checked then.
        if (const char16_t* close = endOfStringArray(open)) {
            const auto it = m_lists.constFind(QStringView(open, close - open));
            if (it != m_lists.constEnd()) {
                target = *it;
                m_p = close;
                return true;
            }
        }
        // Without a known list m_p still stands at the first element, and the names are read one
        // by one with the full checks, escapes included.
        QVarLengthArray<QString, 8> names;
        for (;;) {
            if (peekIs(u'"')) {
                names.emplace_back();
                if (!readPooledString(names.back())) return false;
            } else {
                // Goes on reading so that a syntax error further on is still found; later names do
                // not set the slot back, and the target stays empty.
                slot = Slot::wrongType;
                if (!skipValue()) return false;
            }
            skipSpace();
            if (consume(u']')) break;
            if (!consume(u',')) return false;
            skipSpace();
        }
        // A list with a wrong element must not enter the pool, or a later equal text would be
        // taken as valid.
        if (slot != Slot::value) return true;
        // Words repeat the same few category lists; equal array texts share one list.
        const QStringView raw(open, m_p - open);
        const auto it = m_lists.constFind(raw);
        if (it != m_lists.constEnd()) {
            target = *it;
            return true;
        }
        target = QStringList(names.begin(), names.end());
        if (m_lists.size() < poolLimit) m_lists.insert(raw, target);
        return true;
    }

    bool readFlag(bool& target, Slot& slot) {
        target = false;
        if (consumeLiteral(u"true")) {
            target = true;
            slot = Slot::value;
            return true;
        }
        if (consumeLiteral(u"false")) {
            slot = Slot::value;
            return true;
        }
        if (consumeLiteral(u"null")) {
            slot = Slot::null;
            return true;
        }
        slot = Slot::wrongType;
        return skipValue();
    }

    bool readScore(qint64& target, Slot& slot) {
        target = 0;
        if (m_p < m_end && (*m_p == u'-' || isDigit(*m_p))) {
            Number number;
            if (!readNumber(number)) return false;
            // 1.0 and 1e2 are valid numbers but do not count as integers here, so they mark the
            // slot wrong and the entry is refused unless a later duplicate is right.
            slot = number.isInteger ? Slot::value : Slot::wrongType;
            target = number.value;
            return true;
        }
        if (consumeLiteral(u"null")) {
            slot = Slot::null;
            return true;
        }
        slot = Slot::wrongType;
        return skipValue();
    }

    bool readSourceType(EntrySourceType& target) {
        // The three names as the stored form writes them, before reading a string in general.
        for (const auto& [type, quoted] : quotedSourceTypes) {
            if (consumeLiteral(quoted)) {
                target = type;
                return true;
            }
        }
        // Stays in place for null, for values that are not text and for names that
        // entrySourceTypeFromName() does not know, so this key refuses an entry only when its
        // value is broken JSON.
        target = EntrySourceType::userSheet;
        if (!peekIs(u'"')) return skipValue();
        const char16_t *start, *stop;
        bool escaped;
        if (!scanString(start, stop, escaped)) return false;
        // Declared before the name, which may be a view into it until the lookup below.
        QString unescaped;
        QStringView name(start, stop - start);
        if (escaped) {
            if (!unescape(start, stop, unescaped)) return false;
            name = unescaped;
        }
        target = entrySourceTypeFromName(name).value_or(EntrySourceType::userSheet);
        return true;
    }

    bool readDateTime(std::optional<LocalDateTime>& target, Slot& slot) {
        target.reset();
        if (peekIs(u'"')) {
            const char16_t *start, *stop;
            bool escaped;
            if (!scanString(start, stop, escaped)) return false;
            // The slot tells only that text was there. If the parser gives no date for it, the
            // target stays empty and the entry is still acceptable.
            slot = Slot::value;
            if (!escaped) {
                target = parseDateTime(QStringView(start, stop - start));
                return true;
            }
            QString unescaped;
            if (!unescape(start, stop, unescaped)) return false;
            target = parseDateTime(unescaped);
            return true;
        }
        if (consumeLiteral(u"null")) {
            slot = Slot::null;
            return true;
        }
        slot = Slot::wrongType;
        return skipValue();
    }

    static constexpr qsizetype poolLimit = 4096;

    const char16_t* m_p;
    const char16_t* const m_end;
    // Keys point into the text being read, which outlives the reader.
    QHash<QStringView, QString> m_texts;
    // Keyed by the raw text from bracket to bracket, so the same names with different spacing are
    // held twice.
    QHash<QStringView, QStringList> m_lists;
};

enum class RunEnd : quint8 {
    invalid,   // the text or an entry is not acceptable
    closed,    // the array's closing bracket
    atStop,    // the next element starts exactly at the stop
    pastStop,  // the stop lay inside an element, or after the array
};

// Reads array elements from an element's opening brace until the array closes or, when `stopAt` is set, until the
// next element would start there.
RunEnd readElements(Reader& reader, const char16_t* stopAt, DictionaryEntryList& out) {
    for (;;) {
        // No space is skipped before the first element: callers start on its brace. A comma before
        // the closing bracket fails here, as no brace follows it.
        auto entry = reader.readEntry();
        if (!entry) return RunEnd::invalid;
        out.append(std::move(*entry));
        reader.skipSpace();
        // Closing with a stop still set means that the guessed start lies behind the array or
        // inside the element just read.
        if (reader.consume(u']')) return stopAt ? RunEnd::pastStop : RunEnd::closed;
        if (!reader.consume(u',')) return RunEnd::invalid;
        reader.skipSpace();
        // Checked only between elements: an entry that crosses the stop is read to its end, and
        // the position beyond the stop then shows that the guess was wrong.
        if (stopAt && reader.position() >= stopAt)
            return reader.position() == stopAt ? RunEnd::atStop : RunEnd::pastStop;
    }
}

// Enough room for typical words, so that the list seldom grows while reading: a word with a memo, two
// categories and its dates takes about 250 characters.
qsizetype estimatedEntries(qsizetype characters) {
    // Dividing by 200 leaves a margin: 1,000,000 characters reserve 5001 places for about 4000
    // words.
    return characters / 200 + 1;
}

const char16_t* skipLeadingMark(const char16_t* p, const char16_t* end) {
    // U+FEFF, the byte order mark, is not JSON white space, so it has to go first; only one is
    // taken.
    return p < end && *p == 0xFEFF ? p + 1 : p;
}

bool isTrailingSpaceOnly(Reader& reader) {
    reader.skipSpace();
    return reader.atEnd();
}

// A position after `from` where an element plausibly starts: a brace after a comma after a closing brace.
// It may lie inside a string; the part before it proves or disproves it.
const char16_t* nextElementStart(const char16_t* from, const char16_t* end) {
    // Finds a brace, then looks back over white space, but not before the given start: a closing
    // brace and comma cut off there are missed and a later element is found instead. In },{ with
    // the search starting on the first brace, the result is two characters on.
    for (const char16_t* p = from; p < end; ++p) {
        if (*p != u'{') continue;
        const char16_t* q = p;
        while (q > from && isJsonSpace(q[-1])) --q;
        if (q == from || q[-1] != u',') continue;
        --q;
        while (q > from && isJsonSpace(q[-1])) --q;
        if (q > from && q[-1] == u'}') return p;
    }
    return nullptr;
}

struct PartResult {
    RunEnd end = RunEnd::invalid;
    DictionaryEntryList entries;
};

// Runs on workers and on the calling thread alike. Each call has its own Reader and pools, so the
// parts share nothing but the text, which is only read.
PartResult readPart(const char16_t* start, const char16_t* stopAt, const char16_t* end) {
    PartResult result;
    result.entries.reserve(estimatedEntries((stopAt ? stopAt : end) - start));
    // The Reader gets the real end of the text, not the stop, so that an element crossing the stop
    // can still be read through and recognised.
    Reader reader(start, end);
    result.end = readElements(reader, stopAt, result.entries);
    // Only a part without a stop can close the array; anything but white space behind the bracket
    // makes the text invalid.
    if (result.end == RunEnd::closed && !isTrailingSpaceOnly(reader)) result.end = RunEnd::invalid;
    return result;
}

}  // namespace

namespace entryListCodec {

QString encode(const DictionaryEntryList& entries) {
    // Two brackets and a comma between entries: 3 entries give 4 before their own lengths are
    // added.
    qsizetype length = 2 + (entries.isEmpty() ? 0 : entries.size() - 1);
    for (const DictionaryEntry& e : entries) length += plainLength(e.fields());
    // A sixty-fourth plus 64 characters is spare for escapes: 64,000 gives room for 65,064.
    Writer w(length + length / 64 + 64);
    w.put(u'[');
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) w.put(u',');
        putEntry(w, entries[i].fields());
    }
    w.put(u']');
    return w.finish();
}

// No value stands for text that is not acceptable, empty text included, while [] gives an empty
// list. Entries read before a failure are dropped, so the caller does not get half a list.
std::optional<DictionaryEntryList> decode(QStringView text) {
    const char16_t* const end = text.utf16() + text.size();
    Reader reader(skipLeadingMark(text.utf16(), end), end);
    reader.skipSpace();
    if (!reader.consume(u'[')) return std::nullopt;
    reader.skipSpace();
    DictionaryEntryList entries;
    entries.reserve(estimatedEntries(end - reader.position()));
    if (!reader.consume(u']') && readElements(reader, nullptr, entries) != RunEnd::closed) return std::nullopt;
    if (!isTrailingSpaceOnly(reader)) return std::nullopt;
    // The estimate is too high for long entries, so a list with more than a quarter to spare gives
    // the room back.
    if (entries.capacity() > entries.size() + entries.size() / 4) entries.squeeze();
    return entries;
}

// Gives the same list as decode(), in the same order. The thread count limits the number of parts;
// the calling thread reads the first part itself and then waits for the others, so it blocks until
// all are done.
std::optional<DictionaryEntryList> decodeInParallel(QStringView text, int threads) {
    const char16_t* const end = text.utf16() + text.size();
    // Only finds the array's first element; the parts get Readers of their own.
    Reader head(skipLeadingMark(text.utf16(), end), end);
    head.skipSpace();
    if (!head.consume(u'[')) return std::nullopt;
    head.skipSpace();
    if (head.peekIs(u']') || threads < 2) return decode(text);

    // Cut points, each a plausible element start beyond the previous one.
    const char16_t* const first = head.position();
    std::vector<const char16_t*> starts{first};
    for (int i = 1; i < threads; ++i) {
        // Even shares of the text: 4 threads on 1000 characters search from 250, 500 and 750. The
        // second argument keeps the cuts rising when an element is longer than a share.
        const char16_t* from = std::max(first + (end - first) * i / threads, starts.back() + 1);
        const char16_t* start = nextElementStart(from, end);
        // No further start up to the end means fewer parts; with only one left the text is read in
        // order.
        if (!start) break;
        starts.push_back(start);
    }
    const std::size_t parts = starts.size();
    if (parts < 2) return decode(text);

    std::vector<QFuture<PartResult>> others;
    for (std::size_t i = 1; i < parts; ++i) {
        // The last part has no stop and must find the closing bracket itself.
        const char16_t* stopAt = i + 1 < parts ? starts[i + 1] : nullptr;
        others.push_back(QtConcurrent::run(readPart, starts[i], stopAt, end));
    }
    std::vector<PartResult> results;
    results.push_back(readPart(first, starts[1], end));
    // The results are all taken before the first is judged, so no worker still reads the caller's
    // text when a verdict returns early.
    for (auto& f : others) results.push_back(f.takeResult());

    // The first part starts where the array does; each part that ends exactly where the next begins proves that
    // start. What a part with a proven start finds wrong is wrong; a cut inside a string means reading in order.
    qsizetype total = 0;
    for (const PartResult& r : results) {
        // The order of the loop matters: part 2 is looked at only when parts 0 and 1 ended at
        // their stops, so its start is proven and its failure is final. A memo holding },{ can
        // produce a false start; the part before it then ends past its stop, and the text is read
        // again from the beginning.
        if (r.end == RunEnd::invalid) return std::nullopt;
        if (r.end == RunEnd::pastStop) return decode(text);
        total += r.entries.size();
    }
    DictionaryEntryList entries;
    entries.reserve(total);
    // The parts are appended in text order, which keeps the order of the words.
    for (PartResult& r : results) entries.append(std::move(r.entries));
    return entries;
}

}  // namespace entryListCodec
