/*
 * Runs one fixed list of ranked entries through visibleResults with varying options and field
 * texts, then compares the ids that remain. The table's options are decoded from JSON, so its rows
 * also exercise LibrarySearchOptions::fromJson. Comparing lists of ids checks both which entries
 * stay and in what order.
 */
#include "application/VisibleResults.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Arguments are taken by value and moved into the entry. The designated initialisers have to
// follow the member order of the struct they fill.
DictionaryEntry word(QString id, QString lang1, QString lang2, QString memo, QStringList categories,
                     EntrySourceType source = EntrySourceType::manual) {
    return DictionaryEntry({.id = std::move(id),
                            .lang1 = std::move(lang1),
                            .lang2 = std::move(lang2),
                            .memo = std::move(memo),
                            .categories = std::move(categories),
                            .sourceType = source});
}

// What a search for "apple" might have ranked: two user words, a built-in entry, and the candidate.
DictionaryEntryList rankedResults() {
    // The texts searched for below hit known places: "apple" is all of lang1 in u1, the tail of it
    // in u2, and in the candidate too; "fruit" occurs only in u1's memo, 果物 only in u2's
    // categories, 电锅 only in entry 1. A change here can alter the expected ids.
    return {
        word(u"u1"_s, u"apple"_s, u"苹果"_s, u"red fruit"_s, {}),
        word(u"u2"_s, u"pineapple"_s, u"菠萝"_s, QString(), {u"果物"_s}),
        word(u"1"_s, u"炊飯器"_s, u"电锅"_s, QString(), {u"生活"_s}, EntrySourceType::userSheet),
        word(u"hokujiro-apple"_s, u"apple"_s, u"apple(北辞郎候補)"_s, u"北辞郎API候補"_s, {u"API"_s},
             EntrySourceType::hokujiro),
    };
}

QStringList ids(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(e.id());
    return out;
}

}  // namespace

class TestVisibleResults : public QObject {
    Q_OBJECT

private slots:
    void theOptionsDecideWhichResultsShow_data() {
        QTest::addColumn<QString>("storedOptions");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QStringList>("expected");
        // Trimming leaves nothing, so no filter applies, not even the default that hides the
        // candidate.
        QTest::newRow("a blank field shows every result, the candidate too")
            << u"{}"_s << u" \u3000"_s << QStringList{u"u1"_s, u"u2"_s, u"1"_s, u"hokujiro-apple"_s};
        QTest::newRow("default options hide the candidate") << u"{}"_s << u"apple"_s << QStringList{u"u1"_s, u"u2"_s};
        QTest::newRow("the candidate shows when the options let it in")
            << u"{\"includeHokujiroWhenSearching\":true}"_s << u"apple"_s
            << QStringList{u"u1"_s, u"u2"_s, u"hokujiro-apple"_s};
        // The candidate has no "fruit" in any field, so letting it in does not make it show.
        QTest::newRow("a candidate let in must still match")
            << u"{\"includeHokujiroWhenSearching\":true}"_s << u"fruit"_s << QStringList{u"u1"_s};
        QTest::newRow("the field text is trimmed, ideographic space included")
            << u"{}"_s << u"\u3000 APPLE \u3000"_s << QStringList{u"u1"_s, u"u2"_s};
        QTest::newRow("a memo-only match shows while memos are searched")
            << u"{}"_s << u"fruit"_s << QStringList{u"u1"_s};
        QTest::newRow("a memo-only match hides when memos are not searched")
            << u"{\"searchMemo\":false}"_s << u"fruit"_s << QStringList{};
        QTest::newRow("a category-only match hides when categories are not searched")
            << u"{\"searchCategory\":false}"_s << u"果物"_s << QStringList{};
        QTest::newRow("prefix mode drops words that only contain the text")
            << u"{\"matchMode\":\"prefix\"}"_s << u"apple"_s << QStringList{u"u1"_s};
        QTest::newRow("exact mode ignores letter case")
            << u"{\"matchMode\":\"exact\"}"_s << u"Apple"_s << QStringList{u"u1"_s};
        QTest::newRow("the target-language term matches") << u"{}"_s << u"电锅"_s << QStringList{u"1"_s};
        QTest::newRow("with every field off nothing shows")
            << u"{\"searchLang1\":false,\"searchLang2\":false,\"searchMemo\":false,\"searchCategory\":false}"_s
            << u"apple"_s << QStringList{};
    }

    void theOptionsDecideWhichResultsShow() {
        QFETCH(QString, storedOptions);
        QFETCH(QString, fieldText);
        QFETCH(QStringList, expected);
        const auto options = LibrarySearchOptions::fromJson(nlohmann::ordered_json::parse(storedOptions.toStdString()));
        // The dereference below needs a value; a failed QVERIFY leaves the slot before that
        // happens.
        QVERIFY(options);
        QCOMPARE(ids(visibleResults(rankedResults(), fieldText, *options)), expected);
    }

    void theRankedOrderIsKept() {
        DictionaryEntryList results = rankedResults();
        std::reverse(results.begin(), results.end());
        // Reversed input puts the pineapple entry ahead of the apple one, so u2 is expected before
        // u1, with no sorting in between. The extra parentheses keep the macro from splitting the
        // braced list at its comma.
        QCOMPARE(ids(visibleResults(results, u"apple"_s, LibrarySearchOptions::defaults)),
                 (QStringList{u"u2"_s, u"u1"_s}));
    }
};

QTEST_GUILESS_MAIN(TestVisibleResults)
#include "tst_VisibleResults.moc"
