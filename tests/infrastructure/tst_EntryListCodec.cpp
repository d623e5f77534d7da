/*
 * Checks the stored JSON form of the entry list by comparing entryListCodec with a reference built
 * on the general JSON library. `encode` must give the same text as `referenceEncode`, and `decode`
 * must accept, reject and understand the same texts as `referenceDecode`. `decodeInParallel` must
 * in turn agree with `decode` for several thread counts. The helpers build lists with chosen
 * members or many entries, and FencedText places cut-off input right before unreadable memory so
 * that reading past the end shows up. Most tests are tables, where a `_data` function fills the
 * rows for the function of the same name.
 */
#include "infrastructure/local/EntryListCodec.h"

#include "domain/JsonText.h"
#include "support/ReferenceEntryJson.h"

#include <QTest>

#include <cstring>
#include <limits>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

// Makes the list known to the meta-type system through which `QTest::addColumn` and `QFETCH` pass
// values. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(DictionaryEntryList)

namespace {

// UTF-8 text as QString; raw literals keep JSON readable.
QString operator""_j(const char* utf8, std::size_t size) {
    // The literal's size counts bytes, which is what `fromUtf8` expects; a character such as 活
    // takes three of them.
    return QString::fromUtf8(utf8, qsizetype(size));
}

// What the stored list means when the general JSON library reads it by the same rules.
std::optional<DictionaryEntryList> referenceDecode(const QString& text) {
    const auto parsed = jsonText::parse(text);
    // Text that is no JSON and JSON that is no array give the same answer, no list.
    if (!parsed || !parsed->is_array()) return std::nullopt;
    DictionaryEntryList entries;
    for (const auto& element : *parsed) {
        auto entry = referenceEntryJson::fromJson(element);
        // One bad element rejects the whole list; the entries read before it are not handed out.
        if (!entry) return std::nullopt;
        entries.append(*entry);
    }
    return entries;
}

QString referenceEncode(const DictionaryEntryList& entries) {
    // The ordered variant keeps members in the order they were added. The library's default type
    // sorts them by name, and the text could then not be compared with the codec's.
    auto array = ordered_json::array();
    for (const DictionaryEntry& e : entries) array.push_back(referenceEntryJson::toJson(e));
    return jsonText::dump(array);
}

// Every field of every entry, in a form that compares.
QStringList contents(const DictionaryEntryList& entries) {
    // One text per entry lets a failed QCOMPARE show the first index that differs.
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(jsonText::dump(referenceEntryJson::toJson(e)));
    return out;
}

QString withLone(char16_t unit, const QString& before, const QString& after) {
    // Puts a single surrogate between two texts. A string literal cannot name one with an escape,
    // and `fromUtf8` would replace it, so it has to be added as a QChar.
    return before + QChar(unit) + after;
}

DictionaryEntry plain(const QString& id, const QString& lang1 = u"a"_s, const QString& lang2 = u"b"_s) {
    return DictionaryEntry({.id = id, .lang1 = lang1, .lang2 = lang2});
}

// A one-entry list whose object has the three required members followed by `members`.
QString listWith(const QString& members) {
    // `members` is either empty or starts with a comma. As it comes after the required three, a
    // `lang1` given here is the later duplicate.
    return R"([{"id":"x","lang1":"l1","lang2":"l2")"_j + members + u"}]"_s;
}

QString nested(int depth) {
    // `nested(3)` gives `[[[]]]`.
    return QString(depth, u'[') + QString(depth, u']');
}

// Makes entries with distinct ids and scores that cycle from -2 to 4 (0 gives -2, 6 gives 4, 7
// gives -2 again), so negative, zero and positive scores all occur in a list of at least three.
DictionaryEntryList manyEntries(int count, const QString& memo) {
    DictionaryEntryList out;
    for (int i = 0; i < count; ++i) {
        out.append(DictionaryEntry({.id = u"user-"_s + QString::number(1'700'000'000'000'000LL + i),
                                    .lang1 = u"電気"_s + QString::number(i),
                                    .lang2 = u"电"_s,
                                    .memo = memo,
                                    .categories = {u"生活"_s},
                                    .reviewScore = i % 7 - 2}));
    }
    return out;
}

// Holds a text so that its last character ends right before memory that may not be read: an unreadable page
// where the system has them, so that a read past the end crashes in every build, not only under AddressSanitizer.
class FencedText {
public:
    explicit FencedText(QStringView text) : m_size(text.size()) {
        // `m_size` counts UTF-16 units, while the page arithmetic below needs bytes.
        const std::size_t bytes = std::size_t(m_size) * sizeof(char16_t);
#if defined(Q_OS_UNIX)
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        // Rounds the text up to whole pages and adds one page for the fence. With pages of 4096
        // bytes, 10 bytes need 4096 + 4096 = 8192. An empty text needs no page of its own, which
        // leaves the fence alone.
        m_mapped = (bytes + page - 1) / page * page + page;
        void* base = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // The destructor unmaps `m_base` without a check, so no object may exist without a
        // mapping.
        if (base == MAP_FAILED) qFatal("FencedText: no memory");
        m_base = static_cast<char*>(base);
        // Closes the last page to every access. The copy below ends where this page starts, so it
        // still succeeds.
        mprotect(m_base + m_mapped - page, page, PROT_NONE);
        // Pushes the text up against the fence: 10 bytes in a mapping of 8192 start at 8192 - 4096
        // - 10 = 4086 and end at 4096. Page size and byte count are both even, so the address
        // suits a char16_t.
        m_text = reinterpret_cast<char16_t*>(m_base + m_mapped - page - bytes);
#else
        // Has exactly the text's length, without a terminator, so AddressSanitizer can report the
        // first unit read beyond it.
        m_owned = std::make_unique<char16_t[]>(std::size_t(m_size));
        m_text = m_owned.get();
#endif
        // An empty view may hold a null pointer, which `memcpy` must not be given even for zero
        // bytes.
        if (bytes > 0) std::memcpy(m_text, text.utf16(), bytes);
    }
    ~FencedText() {
#if defined(Q_OS_UNIX)
        // The length covers the fence page too, so the whole mapping goes at once.
        munmap(m_base, m_mapped);
#endif
    }
    // A copy would share the mapping, and both destructors would unmap it.
    FencedText(const FencedText&) = delete;
    FencedText& operator=(const FencedText&) = delete;

    QStringView view() const {
        // The view points into memory owned by this object and must not outlive it.
        return QStringView(m_text, m_size);
    }

private:
    qsizetype m_size;
    // Points into the memory held by the members below and is never freed through this pointer.
    char16_t* m_text = nullptr;
#if defined(Q_OS_UNIX)
    char* m_base = nullptr;
    // Length of the whole mapping in bytes, fence included, as `munmap` needs it.
    std::size_t m_mapped = 0;
#else
    std::unique_ptr<char16_t[]> m_owned;
#endif
};

}  // namespace

class TestEntryListCodec : public QObject {
    Q_OBJECT

private slots:
    void writesTheStoredFormInKeyOrder() {
        // This local hides the helper `plain` inside the test. With only the required fields set,
        // the source URL, import session and both dates are left out of the text, while the other
        // optional fields are written with their defaults.
        const DictionaryEntry plain({.id = u"user-1"_s, .lang1 = u"炊飯器"_s, .lang2 = u"电锅"_s});
        QCOMPARE(entryListCodec::encode({plain}),
                 QString::fromUtf8(
                     R"([{"id":"user-1","lang1":"炊飯器","lang2":"电锅","memo":"","categories":[],"isFavorite":false,)"
                     R"("reviewScore":0,"sourceType":"userSheet"}])"));

        // The two times differ only in their last three digits, to show both forms: a fraction of
        // whole milliseconds is written with three digits (`.010`), any other with six
        // (`.010011`).
        const DictionaryEntry full({.id = u"sheet2-x"_s,
                                    .lang1 = u"a"_s,
                                    .lang2 = u"b"_s,
                                    .memo = u"line\nbreak"_s,
                                    .categories = {u"生活"_s, u"旅行"_s},
                                    .isFavorite = true,
                                    .reviewScore = -3,
                                    .sourceType = EntrySourceType::manual,
                                    .sourceUrl = u"https://example.invalid/s"_s,
                                    .importSessionId = u"1700000000000"_s,
                                    .createdAt = LocalDateTime::parse(u"2024-05-06T07:08:09.010"_s),
                                    .updatedAt = LocalDateTime::parse(u"2024-05-06T07:08:09.010011"_s)});
        const QString written = entryListCodec::encode({full});
        QCOMPARE(
            written,
            QString::fromUtf8(
                R"([{"id":"sheet2-x","lang1":"a","lang2":"b","memo":"line\nbreak","categories":["生活","旅行"],)"
                R"("isFavorite":true,"reviewScore":-3,"sourceType":"manual","sourceUrl":"https://example.invalid/s",)"
                R"("importSessionId":"1700000000000","createdAt":"2024-05-06T07:08:09.010",)"
                R"("updatedAt":"2024-05-06T07:08:09.010011"}])"));
        const auto back = entryListCodec::decode(written);
        QVERIFY(back);
        // Encoding the decoded list again compares every field at once, because each one is set
        // and shows in the text.
        QCOMPARE(entryListCodec::encode(*back), written);
    }

    void readsRecords_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");
        // Left empty in rows that are rejected, where it is not compared.
        QTest::addColumn<QString>("rewritten");

        // The required members without braces, so that each row can append its own before closing
        // the object.
        const QString base = u"\"id\":\"1\",\"lang1\":\"a\",\"lang2\":\"b\""_s;
        const QString defaults =
            uR"({"id":"1","lang1":"a","lang2":"b","memo":"","categories":[],"isFavorite":false,"reviewScore":0,"sourceType":"userSheet"})"_s;
        QTest::newRow("only the required keys take the defaults") << u"{%1}"_s.arg(base) << true << defaults;
        // Null counts as absent for optional members only; the required ones have to be strings.
        QTest::newRow("nulls take the defaults")
            << u"{%1,\"memo\":null,\"categories\":null,\"isFavorite\":null,\"reviewScore\":null,\"sourceType\":null,"
               "\"sourceUrl\":null,\"createdAt\":null}"_s.arg(base)
            << true << defaults;
        QTest::newRow("an unknown source type reads as userSheet")
            << u"{%1,\"sourceType\":\"web\"}"_s.arg(base) << true << defaults;
        QTest::newRow("a createdAt that is no date reads as none")
            << u"{%1,\"createdAt\":\"someday\"}"_s.arg(base) << true << defaults;
        QTest::newRow("unknown keys are ignored") << u"{%1,\"extra\":[1,2]}"_s.arg(base) << true << defaults;
        QTest::newRow("a missing id fails") << u"{\"lang1\":\"a\",\"lang2\":\"b\"}"_s << false << QString();
        QTest::newRow("a numeric lang2 fails") << u"{\"id\":\"1\",\"lang1\":\"a\",\"lang2\":2}"_s << false << QString();
        QTest::newRow("a score with a fraction fails") << u"{%1,\"reviewScore\":2.5}"_s.arg(base) << false << QString();
        // The spelling decides, not the value: 2.0 equals a whole number but is written as a
        // fraction, and 1e2 below fails likewise.
        QTest::newRow("a score written as 2.0 fails") << u"{%1,\"reviewScore\":2.0}"_s.arg(base) << false << QString();
        QTest::newRow("a score with an exponent fails")
            << u"{%1,\"reviewScore\":1e2}"_s.arg(base) << false << QString();
        // This is 2^64 - 1. It would fit an unsigned 64-bit integer, but scores are signed and end
        // at 2^63 - 1.
        QTest::newRow("a score past 64 bits fails")
            << u"{%1,\"reviewScore\":18446744073709551615}"_s.arg(base) << false << QString();
        QTest::newRow("a category that is no string fails")
            << u"{%1,\"categories\":[\"a\",1]}"_s.arg(base) << false << QString();
        QTest::newRow("isFavorite as a string fails")
            << u"{%1,\"isFavorite\":\"true\"}"_s.arg(base) << false << QString();
        QTest::newRow("a createdAt that is a number fails")
            << u"{%1,\"createdAt\":5}"_s.arg(base) << false << QString();
    }

    void readsRecords() {
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        QFETCH(QString, rewritten);
        // Rows hold one record each, so the brackets of a list are added here and again around the
        // expected text.
        const auto entries = entryListCodec::decode(u"["_s + json + u"]"_s);
        QCOMPARE(entries.has_value(), accepted);
        if (entries) QCOMPARE(entryListCodec::encode(*entries), u"["_s + rewritten + u"]"_s);
    }

    void writesWhatACompactDumpOfToJsonWrites_data() {
        QTest::addColumn<DictionaryEntryList>("entries");

        QString controls;
        // Covers 0x00 to 0x1F, the characters JSON requires to be escaped. The null character is
        // among them, so the text must be handled by its length and not up to a terminator.
        for (char16_t c = 0; c < 0x20; ++c) controls += QChar(c);
        // Two UTF-16 units in a QString, so rows using it test a valid surrogate pair.
        const QString emoji = u"\U0001F600"_s;

        QTest::newRow("an empty list") << DictionaryEntryList{};
        QTest::newRow("an entry with only the required fields") << DictionaryEntryList{plain(u"user-1"_s)};
        QTest::newRow("an entry with every field set") << DictionaryEntryList{
            DictionaryEntry({.id = u"sheet2-abc-単語-2"_s,
                             .lang1 = u"炊飯器"_s,
                             .lang2 = u"电锅"_s,
                             .memo = u"line\nbreak"_s,
                             .categories = {u"生活"_s, u"家電"_s, u""_s},
                             .isFavorite = true,
                             .reviewScore = -3,
                             .sourceType = EntrySourceType::hokujiro,
                             .sourceUrl = u"https://docs.google.com/spreadsheets/d/abc/edit#gid=0"_s,
                             .importSessionId = u"1700000000000"_s,
                             .createdAt = LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 123456),
                             .updatedAt = LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 120000)})};
        QTest::newRow("quotes, backslashes and slashes")
            << DictionaryEntryList{plain(u"q"_s, R"(say "hi" \ back\\slash / ok)"_j, R"(\")"_j)};
        QTest::newRow("every control character and DEL") << DictionaryEntryList{plain(u"c"_s, controls, u"\u007f"_s)};
        QTest::newRow("non-ASCII text written as it is")
            << DictionaryEntryList{plain(u"u"_s, u"é\u2028\u2029\ufeff"_s + emoji, u"湯たんぽ热水袋"_s)};
        // Puts unpaired halves where looking at a neighbour could go wrong: a high one before
        // ordinary text, a high one at the very end with nothing after it, and a low one directly
        // before a valid pair, which must stay whole.
        QTest::newRow("lone surrogates") << DictionaryEntryList{
            plain(u"s"_s, withLone(0xD83D, u"high "_s, u" then text"_s), withLone(0xDE00, u"low "_s, u""_s)),
            plain(u"t"_s, withLone(0xD800, u"ends high"_s, u""_s), withLone(0xDC00, u""_s, emoji))};
        // The smallest score has no positive counterpart in 64 bits, so writing it by negating
        // first and then printing digits would overflow.
        QTest::newRow("extreme review scores") << DictionaryEntryList{
            DictionaryEntry(
                {.id = u"min"_s, .lang1 = u"a"_s, .lang2 = u"b"_s, .reviewScore = std::numeric_limits<qint64>::min()}),
            DictionaryEntry(
                {.id = u"max"_s, .lang1 = u"a"_s, .lang2 = u"b"_s, .reviewScore = std::numeric_limits<qint64>::max()})};
        // Years 1, 9999, 10000 and -44 lie on both sides of what four plain digits can hold, and
        // one microsecond needs leading zeros in the fraction. The last entry takes its time from
        // text with an offset.
        QTest::newRow("date-times at the edges of their forms") << DictionaryEntryList{
            DictionaryEntry({.id = u"d1"_s,
                             .lang1 = u"a"_s,
                             .lang2 = u"b"_s,
                             .createdAt = LocalDateTime::fromFields(1, 1, 1, 0, 0, 0, 1),
                             .updatedAt = LocalDateTime::fromFields(9999, 12, 31, 23, 59, 59, 999999, true)}),
            DictionaryEntry({.id = u"d2"_s,
                             .lang1 = u"a"_s,
                             .lang2 = u"b"_s,
                             .createdAt = LocalDateTime::fromFields(10000, 1, 1),
                             .updatedAt = LocalDateTime::fromFields(-44, 3, 15, 12, 0, 0, 0, true)}),
            DictionaryEntry({.id = u"d3"_s,
                             .lang1 = u"a"_s,
                             .lang2 = u"b"_s,
                             .createdAt = LocalDateTime::parse(u"2024-02-29T10:00:00+09:00"_s)})};
        // The source URL and import session are set but empty here, which is a different case from
        // not set at all.
        QTest::newRow("empty texts everywhere") << DictionaryEntryList{DictionaryEntry({.id = u""_s,
                                                                                        .lang1 = u""_s,
                                                                                        .lang2 = u""_s,
                                                                                        .categories = {u""_s},
                                                                                        .sourceUrl = u""_s,
                                                                                        .importSessionId = u""_s})};
        // The id "1" occurs twice and the ids are not sorted: the writer must neither drop
        // duplicates nor reorder.
        QTest::newRow("several entries in list order")
            << DictionaryEntryList{plain(u"3"_s), plain(u"1"_s), plain(u"2"_s), plain(u"1"_s)};
    }

    void writesWhatACompactDumpOfToJsonWrites() {
        QFETCH(DictionaryEntryList, entries);
        // An exact text comparison, so member order, spacing and the choice of escapes all count.
        QCOMPARE(entryListCodec::encode(entries), referenceEncode(entries));
    }

    void readsBackWhatItWrote() {
        // Lone surrogates have no UTF-8 form; both sides write "?" for them.
        const DictionaryEntryList entries{
            DictionaryEntry({.id = u"user-1715000000000001"_s,
                             .lang1 = u"湯たんぽ \"\\\n\t\u0001"_s,
                             .lang2 = u"热水袋\U0001F600"_s + QChar(0xD800),
                             .memo = u"複数行の\nメモ"_s,
                             .categories = {u"生活"_s, u"冬"_s},
                             .isFavorite = true,
                             .reviewScore = 7,
                             .sourceType = EntrySourceType::manual,
                             .createdAt = LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 123456),
                             .updatedAt = LocalDateTime::fromFields(2024, 5, 6, 7, 8, 9, 0, true)}),
            plain(u"2"_s)};
        const auto decoded = entryListCodec::decode(entryListCodec::encode(entries));
        QVERIFY(decoded);
        // Compares through `contents`, where the unpaired half of the original and the "?" read
        // back come out the same.
        QCOMPARE(contents(*decoded), contents(entries));
    }

    void readsAsTheJsonLibraryAndFromJsonDo_data() {
        // Every row is read by both decoders, so a row also states what the general library does
        // with the text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expectedCount");  // -1: not a stored list

        // Lists and white space.
        QTest::newRow("an empty array") << u"[]"_s << 0;
        QTest::newRow("white space around and inside")
            << u" \t\r\n[ \n{ \"id\" : \"1\" , \"lang1\":\"a\",\"lang2\" :\"b\" } ]\n"_s << 1;
        // The mark is skipped at the very start only; the next row shows that elsewhere it is an
        // error.
        QTest::newRow("a leading byte order mark") << u"\ufeff[]"_s << 0;
        QTest::newRow("a byte order mark after the array starts") << u"[\ufeff]"_s << -1;
        QTest::newRow("vertical tab is no JSON white space") << u"[\v]"_s << -1;
        QTest::newRow("ideographic space is no JSON white space") << u"[\u3000]"_s << -1;
        QTest::newRow("two entries") << R"([{"id":"1","lang1":"a","lang2":"b"},{"id":"2","lang1":"c","lang2":"d"}])"_j
                                     << 2;

        // Members.
        QTest::newRow("only the required members") << listWith(u""_s) << 1;
        QTest::newRow("members in another order")
            << R"([{"sourceType":"manual","lang2":"b","memo":"m","id":"1","reviewScore":3,"lang1":"a"}])"_j << 1;
        QTest::newRow("unknown members of every kind are ignored")
            << listWith(R"(,"extra":{"a":[1,-0,2.5e-3,true,false,null,"s\n",{}],"b":{}},"more":[],"x":"\u00e9")"_j)
            << 1;
        // Here `lang1` ends up as "second", and the later null takes `memo` back to its default.
        QTest::newRow("a duplicate member: the last wins")
            << listWith(R"(,"lang1":"second","memo":"m","memo":null)"_j) << 1;
        // Since the last duplicate counts, a wrong value must not reject the entry at once. The
        // verdict on a member has to wait until its object ends: 2.5 is forgiven when 3 follows,
        // and the next row shows the reverse.
        QTest::newRow("a wrong value replaced by a later right one")
            << listWith(R"(,"reviewScore":2.5,"reviewScore":3,"isFavorite":"yes","isFavorite":true)"_j) << 1;
        QTest::newRow("a right value replaced by a later wrong one")
            << listWith(R"(,"reviewScore":3,"reviewScore":2.5)"_j) << -1;
        QTest::newRow("every optional member null")
            << listWith(R"(,"memo":null,"categories":null,"isFavorite":null,"reviewScore":null,"sourceType":null,)"
                        R"("sourceUrl":null,"importSessionId":null,"createdAt":null,"updatedAt":null)"_j)
            << 1;
        QTest::newRow("a member name written with escapes")
            << R"([{"\u0069d":"1","lang\u0031":"a","lang2":"b"}])"_j << 1;
        QTest::newRow("an empty object") << u"[{}]"_s << -1;
        QTest::newRow("no id") << R"([{"lang1":"a","lang2":"b"}])"_j << -1;
        QTest::newRow("a null id") << R"([{"id":null,"lang1":"a","lang2":"b"}])"_j << -1;
        QTest::newRow("a numeric id") << R"([{"id":1,"lang1":"a","lang2":"b"}])"_j << -1;
        QTest::newRow("no lang2") << R"([{"id":"1","lang1":"a"}])"_j << -1;
        QTest::newRow("a memo that is a number") << listWith(R"(,"memo":5)"_j) << -1;
        QTest::newRow("categories that are one string") << listWith(R"(,"categories":"生活")"_j) << -1;
        QTest::newRow("categories holding a number") << listWith(R"(,"categories":["生活",1])"_j) << -1;
        QTest::newRow("categories with escapes") << listWith(R"(,"categories":["a\/b","\u751f\u6d3b",""])"_j) << 1;
        QTest::newRow("a favourite mark written as text") << listWith(R"(,"isFavorite":"true")"_j) << -1;
        QTest::newRow("a favourite mark written as a number") << listWith(R"(,"isFavorite":1)"_j) << -1;
        QTest::newRow("a source URL that is a number") << listWith(R"(,"sourceUrl":1)"_j) << -1;
        QTest::newRow("an import session that is an array") << listWith(R"(,"importSessionId":[])"_j) << -1;

        // Source types.
        QTest::newRow("each known source type") << R"([{"id":"1","lang1":"a","lang2":"b","sourceType":"manual"},)"
                                                   R"({"id":"2","lang1":"a","lang2":"b","sourceType":"hokujiro"},)"
                                                   R"({"id":"3","lang1":"a","lang2":"b","sourceType":"userSheet"}])"_j
                                                << 3;
        QTest::newRow("an unknown source type") << listWith(R"(,"sourceType":"web")"_j) << 1;
        QTest::newRow("a source type of another case") << listWith(R"(,"sourceType":"Manual")"_j) << 1;
        // Unlike other members, the source type may hold a value of any kind, even an object,
        // without the entry being rejected. The value must still be valid JSON and be skipped up
        // to its end.
        QTest::newRow("a source type that is a number") << listWith(R"(,"sourceType":2)"_j) << 1;
        QTest::newRow("a source type that is an object") << listWith(R"(,"sourceType":{"a":[]})"_j) << 1;
        QTest::newRow("a source type written with escapes") << listWith(R"(,"sourceType":"m\u0061nual")"_j) << 1;

        // Date-times.
        QTest::newRow("the written form with and without microseconds")
            << listWith(R"(,"createdAt":"2024-05-06T07:08:09.123","updatedAt":"2024-05-06T07:08:09.123456")"_j) << 1;
        QTest::newRow("other forms the parser knows")
            << listWith(R"(,"createdAt":"2024-05-06 07:08:09","updatedAt":"2024-05-06T07:08:09.5+09:00")"_j) << 1;
        QTest::newRow("UTC and a date alone")
            << listWith(R"(,"createdAt":"2024-05-06T07:08:09Z","updatedAt":"2024-05-06")"_j) << 1;
        // A string that cannot be read as a time leaves the field unset, while a value that is no
        // string rejects the entry, as the rows with a number and a truth value show.
        QTest::newRow("texts that are no date-times")
            << listWith(R"(,"createdAt":"no date","updatedAt":"2024-13-45T99:00:00.000")"_j) << 1;
        QTest::newRow("an empty date-time") << listWith(R"(,"createdAt":"")"_j) << 1;
        QTest::newRow("a date-time written with escapes")
            << listWith(R"(,"createdAt":"2024-05-06\u005407:08:09.000")"_j) << 1;
        QTest::newRow("a date-time that is a number") << listWith(R"(,"createdAt":1715000000)"_j) << -1;
        QTest::newRow("a date-time that is a truth value") << listWith(R"(,"updatedAt":true)"_j) << -1;

        // Review scores.
        QTest::newRow("the smallest and largest 64-bit scores")
            << R"([{"id":"1","lang1":"a","lang2":"b","reviewScore":-9223372036854775808},)"
               R"({"id":"2","lang1":"a","lang2":"b","reviewScore":9223372036854775807}])"_j
            << 2;
        // The sign does not make it a fraction: it is an integer and reads as 0.
        QTest::newRow("minus zero") << listWith(R"(,"reviewScore":-0)"_j) << 1;
        // 2^63, one more than the largest score in the row of extremes above. An overflow check
        // that accepts the digits of the negative limit must not accept them without the minus.
        QTest::newRow("a score just above 64 bits") << listWith(R"(,"reviewScore":9223372036854775808)"_j) << -1;
        QTest::newRow("a score just below 64 bits") << listWith(R"(,"reviewScore":-9223372036854775809)"_j) << -1;
        QTest::newRow("a score with a fraction") << listWith(R"(,"reviewScore":2.5)"_j) << -1;
        QTest::newRow("a whole score with a fraction") << listWith(R"(,"reviewScore":2.0)"_j) << -1;
        QTest::newRow("a score with an exponent") << listWith(R"(,"reviewScore":1e2)"_j) << -1;
        QTest::newRow("a score with a signed exponent") << listWith(R"(,"reviewScore":1E+2)"_j) << -1;
        QTest::newRow("a score written as text") << listWith(R"(,"reviewScore":"3")"_j) << -1;

        // Numbers elsewhere.
        QTest::newRow("a number too large for a double") << listWith(R"(,"x":1e400)"_j) << -1;
        QTest::newRow("a number too small for a double is zero") << listWith(R"(,"x":-1e-400)"_j) << 1;
        QTest::newRow("the largest double") << listWith(R"(,"x":1.7976931348623157e308)"_j) << 1;
        QTest::newRow("just beyond the largest double") << listWith(R"(,"x":1.8e308)"_j) << -1;
        // An integer too long for 64 bits is read as a double. 300 nines are just under 1e300 and
        // fit below the limit of about 1.8e308; the 400 nines of the next row do not.
        QTest::newRow("a 300-digit integer") << listWith(u",\"x\":"_s + QString(300, u'9')) << 1;
        QTest::newRow("a 400-digit integer") << listWith(u",\"x\":"_s + QString(400, u'9')) << -1;
        // Neither the digits nor the exponent settles the range alone: the 1 stands at the 401st
        // decimal place, so the value is 10^(300 - 401) = 10^-101, well within a double.
        QTest::newRow("a long fraction of a small number")
            << listWith(u",\"x\":0."_s + QString(400, u'0') + u"1e300"_s) << 1;
        // The exponent has too many digits for a 64-bit counter, yet the value stays zero, so
        // overflowing exponents cannot be rejected without looking at the digits.
        QTest::newRow("a huge exponent of zero") << listWith(R"(,"x":0.0e99999999999999999999)"_j) << 1;
        // Must end as a rejection and not wrap round to some small number that passes for a score.
        QTest::newRow("an enormous number as the score")
            << listWith(u",\"reviewScore\":1"_s + QString(5000, u'0')) << -1;
        QTest::newRow("a leading zero") << listWith(R"(,"x":01)"_j) << -1;
        QTest::newRow("a point without digits") << listWith(R"(,"x":1.)"_j) << -1;
        QTest::newRow("a fraction without integer part") << listWith(R"(,"x":.5)"_j) << -1;
        QTest::newRow("a plus sign") << listWith(R"(,"x":+1)"_j) << -1;
        QTest::newRow("a lone minus") << listWith(R"(,"x":-)"_j) << -1;
        QTest::newRow("an exponent without digits") << listWith(R"(,"x":1e+)"_j) << -1;
        QTest::newRow("infinity and not-a-number") << listWith(R"(,"x":[Infinity,NaN])"_j) << -1;

        // Strings.
        QTest::newRow("every escape")
            << listWith(
                   u",\"memo\":\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\u00E9 \\u3042 \\ud83d\\ude00 "
                   u"\\uD83D\\uDE00 \\u0000\""_s)
            << 1;
        QTest::newRow("a raw surrogate pair") << listWith(u",\"memo\":\"\U0001F600\""_s) << 1;
        QTest::newRow("a raw control character") << listWith(u",\"memo\":\"a\u0001b\""_s) << -1;
        QTest::newRow("a raw tab") << listWith(u",\"memo\":\"a\tb\""_s) << -1;
        QTest::newRow("a raw DEL is text") << listWith(u",\"memo\":\"a\u007fb\""_s) << 1;
        QTest::newRow("an unknown escape") << listWith(R"(,"memo":"\x41")"_j) << -1;
        QTest::newRow("a short unicode escape") << listWith(R"(,"memo":"\u12")"_j) << -1;
        QTest::newRow("a unicode escape with a non-hex digit") << listWith(R"(,"memo":"\u12G4")"_j) << -1;
        // An escape for half a pair is an error in itself. The rows after it vary what follows a
        // high half: another letter's escape, raw text and a second high half.
        QTest::newRow("a lone high surrogate escape") << listWith(R"(,"memo":"\ud800")"_j) << -1;
        QTest::newRow("a lone low surrogate escape") << listWith(R"(,"memo":"\udc00")"_j) << -1;
        QTest::newRow("a high surrogate escape before a letter") << listWith(R"(,"memo":"\ud800\u0041")"_j) << -1;
        QTest::newRow("a high surrogate escape before raw text") << listWith(R"(,"memo":"\ud800x")"_j) << -1;
        QTest::newRow("two high surrogate escapes") << listWith(R"(,"memo":"\ud800\ud800")"_j) << -1;
        // Strings that are skipped need the same checks as strings that are kept.
        QTest::newRow("a lone surrogate escape in an unknown member") << listWith(R"(,"x":"\udc00")"_j) << -1;
        // The text stops right after the backslash, so the character that would complete the
        // escape does not exist.
        QTest::newRow("a backslash at the end of the text") << u"[{\"id\":\"\\"_s << -1;
        QTest::newRow("a single-quoted string") << R"([{'id':'1','lang1':'a','lang2':'b'}])"_j << -1;

        // Structure.
        QTest::newRow("text that is no JSON") << u"not json"_s << -1;
        QTest::newRow("empty text") << u""_s << -1;
        QTest::newRow("white space only") << u"  "_s << -1;
        QTest::newRow("an object instead of an array") << R"({"id":"1","lang1":"a","lang2":"b"})"_j << -1;
        QTest::newRow("null") << u"null"_s << -1;
        QTest::newRow("a string") << u"\"[]\""_s << -1;
        QTest::newRow("an array holding a number") << u"[1]"_s << -1;
        QTest::newRow("an array holding null") << u"[null]"_s << -1;
        QTest::newRow("an array holding an array") << u"[[]]"_s << -1;
        QTest::newRow("a number after an entry") << R"([{"id":"1","lang1":"a","lang2":"b"},1])"_j << -1;
        // A reader that calls itself for each level could run out of stack here. The text is valid
        // JSON but its element is an array instead of an entry, so it is refused.
        QTest::newRow("deeply nested arrays") << nested(100000) << -1;
        // The same depth is accepted as an ignored value, which has to be skipped to its end
        // without recursion per level exhausting the stack.
        QTest::newRow("deeply nested arrays inside an unknown member") << listWith(u",\"x\":"_s + nested(100000)) << 1;
        QTest::newRow("unclosed nesting inside an unknown member")
            << listWith(u",\"x\":"_s + QString(1000, u'[')) << -1;
        // Counting the depth alone is not enough; the kind of each open bracket must be remembered
        // to refuse this.
        QTest::newRow("mismatched brackets inside an unknown member") << listWith(R"(,"x":[1})"_j) << -1;
        QTest::newRow("truncated text") << R"([{"id":"1","lang1":"a","lang2":"b"},{"id":"2","lang1":"c")"_j << -1;
        QTest::newRow("an unclosed array") << R"([{"id":"1","lang1":"a","lang2":"b"})"_j << -1;
        QTest::newRow("an unclosed empty array") << u"["_s << -1;
        QTest::newRow("a trailing comma in the array") << R"([{"id":"1","lang1":"a","lang2":"b"},])"_j << -1;
        QTest::newRow("a trailing comma in an object") << R"([{"id":"1","lang1":"a","lang2":"b",}])"_j << -1;
        QTest::newRow("a missing comma between entries")
            << R"([{"id":"1","lang1":"a","lang2":"b"} {"id":"2","lang1":"a","lang2":"b"}])"_j << -1;
        QTest::newRow("a member without a colon") << R"([{"id" "1","lang1":"a","lang2":"b"}])"_j << -1;
        QTest::newRow("an unquoted member name") << R"([{id:"1","lang1":"a","lang2":"b"}])"_j << -1;
        QTest::newRow("a leading comma") << u"[,]"_s << -1;
        QTest::newRow("text after the array") << R"([] x)"_j << -1;
        QTest::newRow("two arrays") << u"[][]"_s << -1;
        QTest::newRow("a comment") << u"[] // words"_s << -1;
        QTest::newRow("literals of another case") << listWith(R"(,"isFavorite":True)"_j) << -1;
        QTest::newRow("a truncated literal") << listWith(R"(,"x":nul)"_j) << -1;
        // The null character is neither white space nor the end of the text.
        QTest::newRow("a nul character between tokens") << u"[\u0000]"_s << -1;
    }

    void readsAsTheJsonLibraryAndFromJsonDo() {
        QFETCH(QString, text);
        QFETCH(int, expectedCount);
        const auto reference = referenceDecode(text);
        const auto decoded = entryListCodec::decode(text);
        // Tests the table against the general library first, so a wrong expectation fails here and
        // a wrong codec on the next line.
        QCOMPARE(reference ? int(reference->size()) : -1, expectedCount);
        QCOMPARE(decoded ? int(decoded->size()) : -1, expectedCount);
        // A failed QCOMPARE leaves the function, so past the two counts `decoded` holds a list
        // whenever `reference` does.
        if (reference) QCOMPARE(contents(*decoded), contents(*reference));
    }

    void rejectsTextThatIsNotUnicode_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("a lone high surrogate") << listWith(withLone(0xD83D, u",\"memo\":\""_s, u"x\""_s));
        QTest::newRow("a lone low surrogate") << listWith(withLone(0xDE00, u",\"memo\":\"x"_s, u"\""_s));
        // A reader that takes the unit after a high surrogate as its partner would swallow the
        // quote and run on.
        QTest::newRow("a high surrogate before the closing quote")
            << listWith(withLone(0xD83D, u",\"x\":\""_s, u"\""_s));
        // Here the bad unit sits in the name of a member that is otherwise ignored.
        QTest::newRow("a lone surrogate in a member name") << listWith(withLone(0xDC00, u",\""_s, u"\":1"_s));
    }

    void rejectsTextThatIsNotUnicode() {
        // Such text has no UTF-8 form, so no stored list can hold it; the general library never sees it as it is.
        QFETCH(QString, text);
        QVERIFY(!entryListCodec::decode(text));
    }

    void refusesEveryCutOffPrefixWithoutReadingPastIt_data() {
        QTest::addColumn<QString>("text");
        // Backslashes written as '|' and escaped quotes as '|^', swapped in after: moc reads raw strings as plain
        // ones and loses its way at a backslash in them.
        const auto withBackslashes = [](const char* utf8) {
            // The bar goes first and the caret second, so `a|^b` becomes `a\"b`. Texts passed in
            // can therefore not contain either character for its own sake.
            return QString::fromUtf8(utf8).replace(u'|', u'\\').replace(u'^', u'"');
        };
        QTest::newRow("escapes in every string and in the categories") << withBackslashes(
            R"([{"id":"x||1","lang1":"a|^b|u00e9|ud83d|ude00","lang2":"l2","memo":"m|n|t",)"
            R"("categories":["a||","|^b"],"isFavorite":true,"reviewScore":-12,"sourceType":"manual",)"
            R"("sourceUrl":"https:|/|/e.invalid","importSessionId":"s",)"
            R"("createdAt":"2024-05-06T07:08:09.010","updatedAt":"+012345-01-01T00:00Z"},)"
            R"({"id":"y","lang1":"b","lang2":"c","categories":["a||","|^b"]}])");
        // Both entries have the same categories. A reader that recognises a repeated list by
        // comparing it with the earlier one must stop where the shortened text does.
        QTest::newRow("a category list seen before, cut after its backslash")
            << withBackslashes(R"([{"id":"x","lang1":"l1","lang2":"l2","categories":["a||"]},)"
                               R"({"id":"y","lang1":"l1","lang2":"l2","categories":["a||"]}])");
        // The score appears twice, first as 1e2 and then as 3, so cuts also fall between a wrong
        // value and the one that replaces it.
        QTest::newRow("surrogate pairs, unknown members and numbers")
            << u"[{\"id\":\"1\",\"lang1\":\"\U0001F600\",\"lang2\":\"\U00020000\",\"categories\":[\"\U0001F600\"],"
               "\"extra\":{\"a\":[1,-0,2.5e-3,true,false,null,\"s\\n\",{}]},\"reviewScore\":1e2,\"reviewScore\":3} ]"_s;
        QTest::newRow("a stored list as the store writes it")
            << entryListCodec::encode(manyEntries(3, u"メモ\n\"引用\""_s));
    }

    void refusesEveryCutOffPrefixWithoutReadingPastIt() {
        QFETCH(QString, text);
        // Without this, a text with a mistake in it would pass, since all its prefixes would be
        // refused as well.
        QVERIFY(entryListCodec::decode(text));
        for (qsizetype length = 0; length < text.size(); ++length) {
            // A new fence for each length puts the end of that prefix against the unreadable page.
            // Within the text itself, the next character would be there to read and the error
            // would stay hidden.
            const FencedText prefix(QStringView(text).left(length));
            // Losing only white space after the list does no harm: `[] ` cut to `[]` is still
            // whole. Each row above ends in a bracket, so for them every cut is to be refused.
            const bool whole = QStringView(text).mid(length).trimmed().isEmpty();
            QCOMPARE(entryListCodec::decode(prefix.view()).has_value(), whole);
            // The parallel reader has to respect the same end, even for prefixes far too short to
            // be worth dividing.
            QCOMPARE(entryListCodec::decodeInParallel(prefix.view(), 2).has_value(), whole);
        }
    }

    void readsInPartsAsInOrder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expectedCount");

        // 300 entries give the parallel reader enough text to divide among its threads.
        const DictionaryEntryList plainEntries = manyEntries(300, u"メモ"_s);
        QTest::newRow("entries with nothing unusual") << entryListCodec::encode(plainEntries) << 300;
        // The opening bracket is cut off and put back with spaces, and each `},{` is spread over
        // two lines. The memo does not contain that sequence, so only real boundaries change.
        QTest::newRow("white space between entries")
            << u" [ "_s + entryListCodec::encode(plainEntries).mid(1).replace(u"},{"_s, u"} ,\n { "_s) << 300;

        // A memo that looks like element boundaries, long enough that every cut falls inside it.
        QString fakeBoundaries;
        // Each piece has 41 characters, so the memo holds 82,000 while the rest of the list has a
        // few hundred. Cutting the text into 2, 3 or 8 equal parts therefore lands in the memo,
        // where `},{` is no boundary.
        for (int i = 0; i < 2000; ++i) fakeBoundaries += R"(},{"id":"fake","lang1":"x","lang2":"y"},{)"_j;
        const DictionaryEntryList tricky{
            plain(u"1"_s), DictionaryEntry({.id = u"2"_s, .lang1 = u"a"_s, .lang2 = u"b"_s, .memo = fakeBoundaries}),
            plain(u"3"_s)};
        QTest::newRow("cuts inside a string that holds braces") << entryListCodec::encode(tricky) << 3;

        const QString good = entryListCodec::encode(plainEntries);
        // Drops the final bracket and appends a bad entry, so everything before the last part is
        // good and the failure of that part alone must reject the list.
        QTest::newRow("a bad entry near the end")
            << good.left(good.size() - 1) + R"(,{"id":"x","lang1":"a","lang2":"b","reviewScore":2.5}])"_j << -1;
        // The reverse case: a failure in the first part must not be lost when the later parts
        // succeed.
        QTest::newRow("a bad entry at the start")
            << R"([{"id":"x","lang1":"a","lang2":"b","reviewScore":2.5},)"_j + good.mid(1) << -1;
        // Damage outside the entries, here and in the next row, can be missed if each part only
        // checks its own entries.
        QTest::newRow("text after the array") << good + u"x"_s << -1;
        QTest::newRow("a missing closing bracket") << good.left(good.size() - 1) << -1;
        // With a single entry, and with none in the next row, there are more threads than entries
        // to hand out.
        QTest::newRow("one entry") << listWith(u""_s) << 1;
        QTest::newRow("an empty array") << u"[ ]"_s << 0;
    }

    void readsInPartsAsInOrder() {
        QFETCH(QString, text);
        QFETCH(int, expectedCount);
        // The reading in order is checked against the table first and then serves as the standard
        // for the parallel ones.
        const auto inOrder = entryListCodec::decode(text);
        QCOMPARE(inOrder ? int(inOrder->size()) : -1, expectedCount);
        // Different counts move the cuts to different places in the text; 3 does not divide it at
        // the same points as 2 and 8.
        for (int threads : {2, 3, 8}) {
            const auto inParts = entryListCodec::decodeInParallel(text, threads);
            QCOMPARE(inParts ? int(inParts->size()) : -1, expectedCount);
            // `contents` keeps the list order, so parts joined in the order their threads finish
            // would show up here.
            if (inOrder) QCOMPARE(contents(*inParts), contents(*inOrder));
        }
    }
};

QTEST_GUILESS_MAIN(TestEntryListCodec)
#include "tst_EntryListCodec.moc"
