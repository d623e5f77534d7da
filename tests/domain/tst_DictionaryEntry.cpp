#include "domain/DictionaryEntry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

std::vector<std::string> keysOf(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

}  // namespace

class TestDictionaryEntry : public QObject {
    Q_OBJECT

private slots:
    void writesTheStoredFormInKeyOrder() {
        const DictionaryEntry plain({.id = u"user-1"_s, .lang1 = u"炊飯器"_s, .lang2 = u"电锅"_s});
        QCOMPARE(keysOf(plain.toJson()), (std::vector<std::string>{"id", "lang1", "lang2", "memo", "categories",
                                                                   "isFavorite", "reviewScore", "sourceType"}));
        QCOMPARE(QString::fromStdString(plain.toJson().dump()),
                 QString::fromUtf8(
                     R"({"id":"user-1","lang1":"炊飯器","lang2":"电锅","memo":"","categories":[],"isFavorite":false,)"
                     R"("reviewScore":0,"sourceType":"userSheet"})"));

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
        QCOMPARE(
            QString::fromStdString(full.toJson().dump()),
            QString::fromUtf8(
                R"({"id":"sheet2-x","lang1":"a","lang2":"b","memo":"line\nbreak","categories":["生活","旅行"],)"
                R"("isFavorite":true,"reviewScore":-3,"sourceType":"manual","sourceUrl":"https://example.invalid/s",)"
                R"("importSessionId":"1700000000000","createdAt":"2024-05-06T07:08:09.010",)"
                R"("updatedAt":"2024-05-06T07:08:09.010011"})"));
        const auto back = DictionaryEntry::fromJson(full.toJson());
        QVERIFY(back);
        QCOMPARE(back->toJson().dump(), full.toJson().dump());
    }

    void readsObjects_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("rewritten");

        const QString base = u"\"id\":\"1\",\"lang1\":\"a\",\"lang2\":\"b\""_s;
        const QString defaults =
            uR"({"id":"1","lang1":"a","lang2":"b","memo":"","categories":[],"isFavorite":false,"reviewScore":0,"sourceType":"userSheet"})"_s;
        QTest::newRow("only the required keys take the defaults") << u"{%1}"_s.arg(base) << true << defaults;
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
        QTest::newRow("a score written as 2.0 fails") << u"{%1,\"reviewScore\":2.0}"_s.arg(base) << false << QString();
        QTest::newRow("a score with an exponent fails")
            << u"{%1,\"reviewScore\":1e2}"_s.arg(base) << false << QString();
        QTest::newRow("a score past 64 bits fails")
            << u"{%1,\"reviewScore\":18446744073709551615}"_s.arg(base) << false << QString();
        QTest::newRow("a category that is no string fails")
            << u"{%1,\"categories\":[\"a\",1]}"_s.arg(base) << false << QString();
        QTest::newRow("isFavorite as a string fails")
            << u"{%1,\"isFavorite\":\"true\"}"_s.arg(base) << false << QString();
        QTest::newRow("a createdAt that is a number fails")
            << u"{%1,\"createdAt\":5}"_s.arg(base) << false << QString();
    }

    void readsObjects() {
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        QFETCH(QString, rewritten);
        const auto entry = DictionaryEntry::fromJson(ordered_json::parse(json.toStdString()));
        QCOMPARE(entry.has_value(), accepted);
        if (entry) QCOMPARE(QString::fromStdString(entry->toJson().dump()), rewritten);
    }

    void copyWithReplacesOnlyTheGivenFields() {
        const auto created = LocalDateTime::parse(u"2024-01-01T00:00:00.000"_s);
        const DictionaryEntry entry({.id = u"user-1"_s,
                                     .lang1 = u"a"_s,
                                     .lang2 = u"b"_s,
                                     .categories = {u"x"_s},
                                     .sourceType = EntrySourceType::manual,
                                     .importSessionId = u"s"_s,
                                     .createdAt = created});
        const auto changed = entry.copyWith({.isFavorite = true, .reviewScore = 4});
        QCOMPARE(changed.id(), u"user-1"_s);
        QCOMPARE(changed.lang1(), u"a"_s);
        QCOMPARE(changed.categories(), QStringList{u"x"_s});
        QCOMPARE(changed.sourceType(), EntrySourceType::manual);
        QCOMPARE(changed.importSessionId(), std::optional(u"s"_s));
        QCOMPARE(changed.createdAt(), created);
        QVERIFY(changed.isFavorite());
        QCOMPARE(changed.reviewScore(), 4);
        QVERIFY(!entry.isFavorite());
        QVERIFY(!changed.isSameRecord(entry));
    }
};

QTEST_GUILESS_MAIN(TestDictionaryEntry)
#include "tst_DictionaryEntry.moc"
