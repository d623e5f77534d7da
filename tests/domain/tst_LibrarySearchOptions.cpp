/*
 * Checks how search options are decoded from JSON, changed by copying and written back, and how
 * they steer matching and the summary text. Table rows describe options as JSON, so the matching
 * and summary tests also pass through fromJson and depend on its defaults for keys a row leaves
 * out. Decoding rows compare the rewritten text, while matching rows build a fresh entry and ask
 * whether the query hits it. Two shared JSON constants hold the full default form and a form with
 * the four field flags off.
 */
#include "domain/LibrarySearchOptions.h"

#include <QTest>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

QString dumped(const ordered_json& json) {
    return QString::fromStdString(json.dump());
}

// Options described by the JSON they would be stored as, so that table rows stay readable.
LibrarySearchOptions optionsFrom(const QString& json) {
    // Keys left out of the text take their defaults, so a row names just what it changes:
    // {"matchMode":"exact"} still searches all four fields.
    const auto options = LibrarySearchOptions::fromJson(ordered_json::parse(json.toStdString()));
    // Options that do not decode are a mistake in a row, not a result to compare, so the whole
    // test program is aborted.
    if (!options) qFatal("the test's options do not decode");
    return *options;
}

// Several decoding rows derive their expected text from this by replacing a single piece, so its
// spelling and key order must match toJson exactly.
const QString defaultsJson =
    uR"({"matchMode":"contains","searchLang1":true,"searchLang2":true,"searchMemo":true,"searchCategory":true,)"
    uR"("includeHokujiroWhenSearching":false,"showExternalLinks":true})"_s;

// matchMode is absent, so these options use contains.
const QString allFieldsOff =
    uR"({"searchLang1":false,"searchLang2":false,"searchMemo":false,"searchCategory":false})"_s;

}  // namespace

class TestLibrarySearchOptions : public QObject {
    Q_OBJECT

private slots:
    void defaultsMatchContainsOverEveryFieldWithoutHokujiroAndWithLinks() {
        const LibrarySearchOptions& d = LibrarySearchOptions::defaults;
        QCOMPARE(d.matchMode(), LibraryMatchMode::contains);
        QVERIFY(d.searchLang1() && d.searchLang2() && d.searchMemo() && d.searchCategory());
        QVERIFY(!d.includeHokujiroWhenSearching());
        QVERIFY(d.showExternalLinks());
        QCOMPARE(dumped(d.toJson()), defaultsJson);
    }

    void copyWithReplacesTheGivenFieldsAndKeepsHokujiro() {
        // Hokujiro is on here, the opposite of its default, so a copy that fell back to the
        // default would be noticed.
        const LibrarySearchOptions stored = optionsFrom(uR"({"includeHokujiroWhenSearching":true})"_s);
        // searchMemo and showExternalLinks are set to false: a given false must count as a change
        // and not as a field left out.
        const LibrarySearchOptions changed =
            stored.copyWith({.matchMode = LibraryMatchMode::exact, .searchMemo = false, .showExternalLinks = false});
        QCOMPARE(dumped(changed.toJson()),
                 uR"({"matchMode":"exact","searchLang1":true,"searchLang2":true,"searchMemo":false,)"
                 uR"("searchCategory":true,"includeHokujiroWhenSearching":true,"showExternalLinks":false})"_s);
        QVERIFY(stored.copyWith({}) == stored);
        QCOMPARE(stored.matchMode(), LibraryMatchMode::contains);
    }

    void readsObjects_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("rewritten");  // null when the object must be refused

        QTest::newRow("an empty object gives the defaults") << u"{}"_s << defaultsJson;
        QTest::newRow("nulls give the defaults")
            << uR"({"matchMode":null,"searchLang1":null,"searchLang2":null,"searchMemo":null,"searchCategory":null,)"
               uR"("includeHokujiroWhenSearching":null,"showExternalLinks":null})"_s
            << defaultsJson;
        // Neighbouring search flags differ, so a mix-up of searchLang1 with searchLang2, say,
        // changes the rewritten text.
        QTest::newRow("the written form reads back unchanged")
            << uR"({"matchMode":"prefix","searchLang1":false,"searchLang2":true,"searchMemo":false,)"
               uR"("searchCategory":true,"includeHokujiroWhenSearching":true,"showExternalLinks":false})"_s
            << uR"({"matchMode":"prefix","searchLang1":false,"searchLang2":true,"searchMemo":false,)"
               uR"("searchCategory":true,"includeHokujiroWhenSearching":true,"showExternalLinks":false})"_s;
        // QString::replace changes a string in place, hence the copy of the constant. The output
        // uses the newer key alone; searchJapanese is not written back.
        QTest::newRow("an older searchJapanese false turns searchLang1 off")
            << uR"({"searchJapanese":false})"_s
            << QString(defaultsJson).replace(u"\"searchLang1\":true"_s, u"\"searchLang1\":false"_s);
        QTest::newRow("an older searchChinese false turns searchLang2 off")
            << uR"({"searchChinese":false})"_s
            << QString(defaultsJson).replace(u"\"searchLang2\":true"_s, u"\"searchLang2\":false"_s);
        // Both older flags say false and both newer ones true, so a reader that combined them or
        // let the older key win would give false.
        QTest::newRow("the newer key wins over the older one")
            << uR"({"searchLang1":true,"searchJapanese":false,"searchLang2":true,"searchChinese":false})"_s
            << defaultsJson;
        // A null counts as missing, so the lookup goes on to searchJapanese before it reaches the
        // default of true.
        QTest::newRow("a null newer key falls back to the older one")
            << uR"({"searchLang1":null,"searchJapanese":false})"_s
            << QString(defaultsJson).replace(u"\"searchLang1\":true"_s, u"\"searchLang1\":false"_s);
        // An unknown name is tolerated, whereas a value of the wrong type, such as the 2 further
        // down, rejects the whole object.
        QTest::newRow("a matchMode that names no mode reads as contains")
            << uR"({"matchMode":"fuzzy"})"_s << defaultsJson;
        QTest::newRow("a matchMode in capitals names no mode") << uR"({"matchMode":"EXACT"})"_s << defaultsJson;
        QTest::newRow("exact is read by its name")
            << uR"({"matchMode":"exact"})"_s << QString(defaultsJson).replace(u"contains"_s, u"exact"_s);

        // Flags take JSON booleans and nothing that merely resembles one: "false", 0 and 1 reject
        // the object instead of being converted.
        QTest::newRow("a flag written as text fails") << uR"({"searchMemo":"false"})"_s << QString();
        QTest::newRow("a flag written as a number fails") << uR"({"showExternalLinks":0})"_s << QString();
        QTest::newRow("a Hokujiro flag written as a number fails")
            << uR"({"includeHokujiroWhenSearching":1})"_s << QString();
        QTest::newRow("an older key that is no boolean fails") << uR"({"searchChinese":"no"})"_s << QString();
        QTest::newRow("a numeric matchMode fails") << uR"({"matchMode":2})"_s << QString();
        QTest::newRow("an array instead of an object fails") << u"[true]"_s << QString();
    }

    void readsObjects() {
        QFETCH(QString, json);
        QFETCH(QString, rewritten);
        const auto options = LibrarySearchOptions::fromJson(ordered_json::parse(json.toStdString()));
        QCOMPARE(options.has_value(), !rewritten.isNull());
        if (options) QCOMPARE(dumped(options->toJson()), rewritten);
    }

    void matchesEntries_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("lang1");
        QTest::addColumn<QString>("lang2");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");

        const QString exact = uR"({"matchMode":"exact"})"_s;
        const QString prefix = uR"({"matchMode":"prefix"})"_s;
        const QStringList none;
        // The x in lang2 keeps that field from matching apple, so the outcome rests on lang1.
        // Trimming and lower case turn " Apple " into apple.
        QTest::newRow("exact matches a padded query in other letter case")
            << exact << u"apple"_s << u"x"_s << QString() << none << u" Apple "_s << true;
        QTest::newRow("exact puts the word in lower case too")
            << exact << u"APPLE"_s << u"x"_s << QString() << none << u"apple"_s << true;
        QTest::newRow("exact does not match a longer word")
            << exact << u"apples"_s << u"x"_s << QString() << none << u" Apple "_s << false;
        QTest::newRow("contains matches inside a word")
            << u"{}"_s << u"pineapple"_s << u"x"_s << QString() << none << u"APPLE"_s << true;
        QTest::newRow("prefix does not match inside a word")
            << prefix << u"pineapple"_s << u"x"_s << QString() << none << u"apple"_s << false;
        QTest::newRow("prefix matches the start of a word")
            << prefix << u"applesauce"_s << u"x"_s << QString() << none << u"apple"_s << true;
        // Letter case is levelled within the full-width forms; the row says nothing of matching
        // them with plain ABC.
        QTest::newRow("full-width letters are put in lower case")
            << exact << u"ＡＢＣ"_s << u"x"_s << QString() << none << u"ａｂｃ"_s << true;
        // Trimming touches the ends alone: two spaces inside the query do not match the single one
        // in the word.
        QTest::newRow("inner white space of the query is kept")
            << u"{}"_s << u"ice cream"_s << u"x"_s << QString() << none << u"ice  cream"_s << false;
        QTest::newRow("lang2 is compared")
            << u"{}"_s << u"炊飯器"_s << u"电锅"_s << QString() << none << u"锅"_s << true;
        QTest::newRow("lang2 is skipped when its option is off")
            << uR"({"searchLang2":false})"_s << u"炊飯器"_s << u"电锅"_s << QString() << none << u"锅"_s << false;
        QTest::newRow("lang1 is skipped when its option is off")
            << uR"({"searchLang1":false})"_s << u"apple"_s << u"x"_s << QString() << none << u"apple"_s << false;
        QTest::newRow("a memo over several lines is compared")
            << u"{}"_s << u"a"_s << u"b"_s << u"first\nsecond line"_s << none << u"SECOND"_s << true;
        QTest::newRow("the memo is skipped when its option is off")
            << uR"({"searchMemo":false})"_s << u"a"_s << u"b"_s << u"second"_s << none << u"second"_s << false;
        // Each category is compared by itself. 生活 does not begin with 旅 but 旅行 does, and one
        // joined text would begin with 生活 and miss it.
        QTest::newRow("prefix matches through the second category")
            << prefix << u"a"_s << u"b"_s << QString() << QStringList{u"生活"_s, u"旅行"_s} << u"旅"_s << true;
        QTest::newRow("categories are skipped when their option is off")
            << uR"({"matchMode":"prefix","searchCategory":false})"_s << u"a"_s << u"b"_s << QString()
            << QStringList{u"生活"_s, u"旅行"_s} << u"旅"_s << false;
        // Every searchable field holds the query, so the flags alone can make this false.
        QTest::newRow("every field off matches nothing for a query")
            << allFieldsOff << u"apple"_s << u"apple"_s << u"apple"_s << QStringList{u"apple"_s} << u"apple"_s << false;
        // The empty query has to be accepted whatever the flags say, since no field is left that
        // could match it.
        QTest::newRow("every field off still matches an empty query")
            << allFieldsOff << u"apple"_s << u"x"_s << QString() << none << QString() << true;
        // U+3000 is the ideographic space and is trimmed like the plain space and the tab. Left in
        // place, it would equal neither apple nor x in exact mode.
        QTest::newRow("a query of spaces only matches everything")
            << exact << u"apple"_s << u"x"_s << QString() << none << u" \u3000\t"_s << true;
    }

    void matchesEntries() {
        QFETCH(QString, options);
        QFETCH(QString, lang1);
        QFETCH(QString, lang2);
        QFETCH(QString, memo);
        QFETCH(QStringList, categories);
        QFETCH(QString, query);
        QFETCH(bool, matches);
        const DictionaryEntry entry(
            {.id = u"1"_s, .lang1 = lang1, .lang2 = lang2, .memo = memo, .categories = categories});
        QCOMPARE(entryMatchesQuery(optionsFrom(options), entry, query), matches);
    }

    void summarisesModeAndFields_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("summary");

        // U+00B7 between mode and fields, U+30FB between fields.
        QTest::newRow("the defaults name the mode and all four fields")
            << u"{}"_s << u"部分 \u00B7 ソース言語\u30FBターゲット言語\u30FBメモ\u30FBカテゴリ"_s;
        // The separator with its trailing space stays even when no field name follows.
        QTest::newRow("prefix with every field off ends after the separator")
            << uR"({"matchMode":"prefix","searchLang1":false,"searchLang2":false,"searchMemo":false,)"
               uR"("searchCategory":false})"_s
            << u"前方 \u00B7 "_s;
        QTest::newRow("exact over memo and category")
            << uR"({"matchMode":"exact","searchLang1":false,"searchLang2":false})"_s
            << u"完全一致 \u00B7 メモ\u30FBカテゴリ"_s;
        // Both extra flags differ from their defaults, yet the text shows just the mode and the
        // three remaining fields.
        QTest::newRow("Hokujiro and the link chips do not appear")
            << uR"({"searchLang2":false,"includeHokujiroWhenSearching":true,"showExternalLinks":false})"_s
            << u"部分 \u00B7 ソース言語\u30FBメモ\u30FBカテゴリ"_s;
    }

    void summarisesModeAndFields() {
        QFETCH(QString, options);
        QFETCH(QString, summary);
        QCOMPARE(librarySearchOptionsSummary(optionsFrom(options)), summary);
    }
};

QTEST_GUILESS_MAIN(TestLibrarySearchOptions)
#include "tst_LibrarySearchOptions.moc"
