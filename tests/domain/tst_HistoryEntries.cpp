/*
 * Checks that both kinds of history record are written as exact JSON text and read back, with
 * faulty input turned away. Rows give an input and the text expected after reading and rewriting
 * it, so one comparison covers the decoded values, the defaults filled in and the key order. A
 * null expected text marks input for which fromJson must return nothing. Two small helpers convert
 * between QString and JSON on the way in and out.
 */
#include "domain/AiHistoryEntry.h"
#include "domain/SearchHistoryEntry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

// With no indent argument dump gives compact text on one line, and ordered_json keeps keys in the
// order they were inserted. A changed key order in toJson therefore fails a comparison even when
// the values are right.
QString dumped(const ordered_json& json) {
    return QString::fromStdString(json.dump());
}

// ordered_json::parse throws on malformed text, so each row has to be valid JSON and a refusal
// comes from fromJson, not from the parser.
ordered_json parsed(const QString& text) {
    return ordered_json::parse(text.toStdString());
}

}  // namespace

class TestHistoryEntries : public QObject {
    Q_OBJECT

private slots:
    void writesTheStoredFormsInKeyOrder() {
        // LocalDateTime::parse returns an optional that is dereferenced unchecked, so this text
        // must be a valid date.
        const SearchHistoryEntry keyword(u"炊飯器"_s, 3, {u"炊飯器"_s, u"炊飯"_s},
                                         *LocalDateTime::parse(u"2024-05-06T07:08:09.010"_s));
        QCOMPARE(
            dumped(keyword.toJson()),
            uR"({"query":"炊飯器","resultCount":3,"topLang1s":["炊飯器","炊飯"],"searchedAt":"2024-05-06T07:08:09.010"})"_s);

        // Six fraction digits go in here and three above; each must come out at the length it went
        // in, .010011 and .010.
        const AiHistoryEntry answer(u"1715000000000123"_s, u"电锅"_s, u"一行目\n二行目"_s,
                                    *LocalDateTime::parse(u"2024-05-06T07:08:09.010011"_s));
        // In the raw string \n is a backslash and an n, the JSON escape for the real line break
        // given above.
        QCOMPARE(
            dumped(answer.toJson()),
            uR"({"id":"1715000000000123","word":"电锅","response":"一行目\n二行目","createdAt":"2024-05-06T07:08:09.010011"})"_s);
    }

    void readsKeywordRecords_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("rewritten");  // null when the object must be refused

        // No braces here, so that a row can add further keys before closing the object.
        const QString required = uR"("query":"Apple","searchedAt":"2024-05-06T07:08:09.010")"_s;
        const QString defaults =
            uR"({"query":"Apple","resultCount":0,"topLang1s":[],"searchedAt":"2024-05-06T07:08:09.010"})"_s;
        QTest::newRow("a record without resultCount and topLang1s reads with 0 and no terms")
            << u"{%1}"_s.arg(required) << defaults;
        QTest::newRow("null resultCount and topLang1s read as missing")
            << u"{%1,\"resultCount\":null,\"topLang1s\":null}"_s.arg(required) << defaults;
        QTest::newRow("a full record reads back unchanged")
            << uR"({"query":"Apple","resultCount":12,"topLang1s":["apple","apples"],"searchedAt":"2024-05-06T07:08:09.010"})"_s
            << uR"({"query":"Apple","resultCount":12,"topLang1s":["apple","apples"],"searchedAt":"2024-05-06T07:08:09.010"})"_s;
        QTest::newRow("a searchedAt with a space for T and no fraction is accepted")
            << uR"({"query":"Apple","searchedAt":"2024-05-06 07:08:09"})"_s
            << uR"({"query":"Apple","resultCount":0,"topLang1s":[],"searchedAt":"2024-05-06T07:08:09.000"})"_s;
        QTest::newRow("a searchedAt in UTC stays UTC")
            << uR"({"query":"Apple","searchedAt":"2024-05-06T07:08:09.010Z"})"_s
            << uR"({"query":"Apple","resultCount":0,"topLang1s":[],"searchedAt":"2024-05-06T07:08:09.010Z"})"_s;
        QTest::newRow("unknown keys are ignored") << u"{%1,\"extra\":{}}"_s.arg(required) << defaults;

        // From here on the expected text is QString(), which is null and not merely empty.
        QTest::newRow("a missing query fails") << uR"({"searchedAt":"2024-05-06T07:08:09.010"})"_s << QString();
        QTest::newRow("a numeric query fails")
            << uR"({"query":5,"searchedAt":"2024-05-06T07:08:09.010"})"_s << QString();
        // A fraction must not be cut down to 2.
        QTest::newRow("a resultCount of 2.5 fails") << u"{%1,\"resultCount\":2.5}"_s.arg(required) << QString();
        QTest::newRow("a resultCount given as text fails")
            << u"{%1,\"resultCount\":\"3\"}"_s.arg(required) << QString();
        QTest::newRow("a topLang1s holding a number fails")
            << u"{%1,\"topLang1s\":[\"a\",1]}"_s.arg(required) << QString();
        QTest::newRow("a topLang1s that is one text fails") << u"{%1,\"topLang1s\":\"a\"}"_s.arg(required) << QString();
        QTest::newRow("a missing searchedAt fails") << uR"({"query":"Apple"})"_s << QString();
        QTest::newRow("a null searchedAt fails") << uR"({"query":"Apple","searchedAt":null})"_s << QString();
        QTest::newRow("a searchedAt that is no date fails")
            << uR"({"query":"Apple","searchedAt":"yesterday"})"_s << QString();
        // 2024 is a leap year, yet February still ends on the 29th; the day must not roll over
        // into March.
        QTest::newRow("a searchedAt with an impossible day fails")
            << uR"({"query":"Apple","searchedAt":"2024-02-30T07:08:09.010"})"_s << QString();
        QTest::newRow("a numeric searchedAt fails") << uR"({"query":"Apple","searchedAt":1715000000})"_s << QString();
        QTest::newRow("an array instead of an object fails") << u"[\"Apple\"]"_s << QString();
    }

    void readsKeywordRecords() {
        QFETCH(QString, json);
        QFETCH(QString, rewritten);
        const auto entry = SearchHistoryEntry::fromJson(parsed(json));
        // Compares the outcome with the row's expectation first. QCOMPARE leaves the function on a
        // mismatch, so the line below meets either two present values or two absent ones.
        QCOMPARE(entry.has_value(), !rewritten.isNull());
        if (entry) QCOMPARE(dumped(entry->toJson()), rewritten);
    }

    void readsAnswerRecords_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("rewritten");  // null when the object must be refused

        const QString full =
            uR"({"id":"1715000000000123","word":"电锅","response":"一行目\n二行目","createdAt":"2024-05-06T07:08:09.010"})"_s;
        QTest::newRow("a full record reads back unchanged") << full << full;
        // An empty response is a value and is kept, unlike the null one refused below. Missing
        // seconds are written out as 00.000.
        QTest::newRow("a createdAt with a space for T is accepted")
            << uR"({"id":"1","word":"w","response":"","createdAt":"2024-05-06 07:08"})"_s
            << uR"({"id":"1","word":"w","response":"","createdAt":"2024-05-06T07:08:00.000"})"_s;

        QTest::newRow("a missing word fails")
            << uR"({"id":"1","response":"r","createdAt":"2024-05-06T07:08:09.010"})"_s << QString();
        // An id is text even when it looks like a number; 1 is not converted to "1".
        QTest::newRow("a numeric id fails")
            << uR"({"id":1,"word":"w","response":"r","createdAt":"2024-05-06T07:08:09.010"})"_s << QString();
        QTest::newRow("a null response fails")
            << uR"({"id":"1","word":"w","response":null,"createdAt":"2024-05-06T07:08:09.010"})"_s << QString();
        QTest::newRow("a missing createdAt fails") << uR"({"id":"1","word":"w","response":"r"})"_s << QString();
        QTest::newRow("a createdAt that is no date fails")
            << uR"({"id":"1","word":"w","response":"r","createdAt":"soon"})"_s << QString();
        QTest::newRow("a numeric createdAt fails")
            << uR"({"id":"1","word":"w","response":"r","createdAt":1715000000})"_s << QString();
    }

    void readsAnswerRecords() {
        QFETCH(QString, json);
        QFETCH(QString, rewritten);
        const auto entry = AiHistoryEntry::fromJson(parsed(json));
        QCOMPARE(entry.has_value(), !rewritten.isNull());
        if (entry) QCOMPARE(dumped(entry->toJson()), rewritten);
    }
};

QTEST_GUILESS_MAIN(TestHistoryEntries)
#include "tst_HistoryEntries.moc"
