/*
 * Checks how the in-memory dictionary stores, finds and ranks entries, and how it fills short
 * results with a candidate from HokujiroApiClient. A search scores the stored entries, lists the
 * best first and adds the candidate at the end when fewer than ten match. Tests build their own
 * objects, so saved words do not carry over, but the two built-in entries are there in each new
 * repository and can turn up in any search. Results are compared as ordered ids, which is how
 * scores and list positions become visible.
 */
#include "infrastructure/external/hokujiro/HokujiroApiClient.h"
#include "infrastructure/local/InMemoryDictionaryRepository.h"
#include "support/TestAsync.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The default "-" for lang2 matches none of the queries used with these words, so a hit comes from
// the text a test sets itself.
DictionaryEntry word(QString id, QString lang1, QString lang2 = u"-"_s, QString memo = {},
                     QStringList categories = {}) {
    return DictionaryEntry({.id = std::move(id),
                            .lang1 = std::move(lang1),
                            .lang2 = std::move(lang2),
                            .memo = std::move(memo),
                            .categories = std::move(categories),
                            .sourceType = EntrySourceType::manual});
}

QStringList ids(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(e.id());
    return out;
}

// Members are initialised in the order declared, and each is passed to the constructor of the
// next, so this order must stay.
struct Fixture {
    QNetworkAccessManager http;
    HokujiroApiClient hokujiro{http};
    InMemoryDictionaryRepository dictionary{hokujiro};

    // The search is asynchronous; waitFor turns it into a plain result.
    DictionaryEntryList search(const QString& text) { return testing::waitFor(dictionary.search(SearchQuery(text))); }
};

// Fields that the caller leaves out of expected are compared with the defaults of
// DictionaryEntryFields, so an entry with an unexpected memo or score fails too.
void compareFields(const DictionaryEntry& entry, const DictionaryEntryFields& expected) {
    const DictionaryEntryFields& f = entry.fields();
    QCOMPARE(f.id, expected.id);
    QCOMPARE(f.lang1, expected.lang1);
    QCOMPARE(f.lang2, expected.lang2);
    QCOMPARE(f.memo, expected.memo);
    QCOMPARE(f.categories, expected.categories);
    QCOMPARE(f.isFavorite, expected.isFavorite);
    QCOMPARE(f.reviewScore, expected.reviewScore);
    QCOMPARE(f.sourceType, expected.sourceType);
    // Checked against absence and not against expected: neither the built-in entries nor the
    // candidate may carry a source URL, import session or timestamps.
    QVERIFY(!f.sourceUrl && !f.importSessionId && !f.createdAt && !f.updatedAt);
}

}  // namespace

class TestInMemoryDictionaryRepository : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheTwoBuiltInEntries();
    void candidateIsBuiltFromTheTextAsGiven();
    void searchesTermsAndMemoButNotCategories_data();
    void searchesTermsAndMemoButNotCategories();
    void ranksByScoreKeepingListOrderAmongEquals();
    void addsTheCandidateOnlyBelowTenMatches_data();
    void addsTheCandidateOnlyBelowTenMatches();
    void saveAllReplacesInPlaceOrAppends();
};

void TestInMemoryDictionaryRepository::startsWithTheTwoBuiltInEntries() {
    Fixture f;
    const auto first = testing::waitFor(f.dictionary.getById(u"1"_s));
    const auto second = testing::waitFor(f.dictionary.getById(u"2"_s));
    // Must come before the dereferences below, as an unknown id gives an empty result.
    QVERIFY(first && second);
    compareFields(*first, {.id = u"1"_s,
                           .lang1 = u"炊飯器"_s,
                           .lang2 = u"电锅"_s,
                           .categories = {u"生活"_s},
                           .sourceType = EntrySourceType::userSheet});
    compareFields(*second, {.id = u"2"_s,
                            .lang1 = u"湯たんぽ"_s,
                            .lang2 = u"热水袋"_s,
                            .categories = {u"生活"_s},
                            .sourceType = EntrySourceType::userSheet});
    // An unknown id is not an error, and it shows that no third entry with the next id exists.
    QVERIFY(!testing::waitFor(f.dictionary.getById(u"3"_s)));
}

// Asks the client directly, without the repository. The outer spaces must survive in the id and in
// both terms, so the client does no trimming of its own.
void TestInMemoryDictionaryRepository::candidateIsBuiltFromTheTextAsGiven() {
    QNetworkAccessManager http;
    const HokujiroApiClient client(http);
    const DictionaryEntryList candidates = testing::waitFor(client.search(u" Denki "_s));
    QCOMPARE(candidates.size(), 1);
    compareFields(candidates.front(), {.id = u"hokujiro- Denki "_s,
                                       .lang1 = u" Denki "_s,
                                       .lang2 = u" Denki (北辞郎候補)"_s,
                                       .memo = u"北辞郎API候補"_s,
                                       .categories = {u"API"_s},
                                       .sourceType = EntrySourceType::hokujiro});
}

void TestInMemoryDictionaryRepository::searchesTermsAndMemoButNotCategories_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("source-language term") << u"炊飯器"_s << QStringList{u"1"_s, u"hokujiro-炊飯器"_s};
    QTest::newRow("target-language term") << u"热水"_s << QStringList{u"2"_s, u"hokujiro-热水"_s};
    QTest::newRow("inside a term") << u"たんぽ"_s << QStringList{u"2"_s, u"hokujiro-たんぽ"_s};
    // Both built-in entries have this category, yet neither is found.
    QTest::newRow("category alone does not match") << u"生活"_s << QStringList{u"hokujiro-生活"_s};
    // The ideographic space in front and the plain space behind are ignored for matching, so entry
    // 1 is found, but the candidate keeps both.
    QTest::newRow("query normalised, candidate from the text as typed")
        << u"\u3000炊飯器 "_s << QStringList{u"1"_s, u"hokujiro-\u3000炊飯器 "_s};
    QTest::newRow("no match, only the candidate") << u"Denki"_s << QStringList{u"hokujiro-Denki"_s};
}

void TestInMemoryDictionaryRepository::searchesTermsAndMemoButNotCategories() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    Fixture f;
    QCOMPARE(ids(f.search(text)), expected);
}

// The words are saved roughly from worst to best, so the expected order cannot come from
// insertion. "starts" is saved last but precedes the words that hold the query further in, and
// "memo" is saved first but follows them. "inside" and "inside-too" match in different languages
// with equal score and keep their saved order. "category" is missing because categories are not
// searched.
void TestInMemoryDictionaryRepository::ranksByScoreKeepingListOrderAmongEquals() {
    Fixture f;
    testing::waitFor(f.dictionary.saveAll({
        word(u"memo"_s, u"鍋"_s, u"-"_s, u"炊飯器の横"_s),
        word(u"category"_s, u"鍋"_s, u"-"_s, QString(), {u"炊飯器"_s}),
        word(u"inside"_s, u"小型炊飯器"_s),
        word(u"inside-too"_s, u"-"_s, u"IH炊飯器"_s),
        word(u"starts"_s, u"-"_s, u"炊飯器具"_s),
    }));
    QCOMPARE(ids(f.search(u"炊飯器"_s)),
             (QStringList{u"1"_s, u"starts"_s, u"inside"_s, u"inside-too"_s, u"memo"_s, u"hokujiro-炊飯器"_s}));
}

void TestInMemoryDictionaryRepository::addsTheCandidateOnlyBelowTenMatches_data() {
    QTest::addColumn<int>("added");
    QTest::addColumn<QStringList>("expected");

    // Each added word starts with the query and so outranks "1", which only contains it.
    QTest::newRow("nine matches end with the candidate")
        << 8 << QStringList{u"w0"_s, u"w1"_s, u"w2"_s, u"w3"_s, u"w4"_s,
                            u"w5"_s, u"w6"_s, u"w7"_s, u"1"_s,  u"hokujiro-器"_s};
    // Nine added words and entry 1 already fill the ten places.
    QTest::newRow("ten matches have no candidate")
        << 9 << QStringList{u"w0"_s, u"w1"_s, u"w2"_s, u"w3"_s, u"w4"_s, u"w5"_s, u"w6"_s, u"w7"_s, u"w8"_s, u"1"_s};
    // Entry 1 is the eleventh match and drops out although it is first in the dictionary, so the
    // cut has to follow the ranking.
    QTest::newRow("eleven matches keep the ten best")
        << 10 << QStringList{u"w0"_s, u"w1"_s, u"w2"_s, u"w3"_s, u"w4"_s, u"w5"_s, u"w6"_s, u"w7"_s, u"w8"_s, u"w9"_s};
}

void TestInMemoryDictionaryRepository::addsTheCandidateOnlyBelowTenMatches() {
    QFETCH(int, added);
    QFETCH(QStringList, expected);

    Fixture f;
    DictionaryEntryList words;
    // Each term is the query plus a digit, so all added words score the same and stay in the order
    // w0, w1 and so on.
    for (int i = 0; i < added; ++i) words.append(word(u"w%1"_s.arg(i), u"器%1"_s.arg(i)));
    // Waits for the save to finish, since the search below depends on the words being stored.
    testing::waitFor(f.dictionary.saveAll(words));
    QCOMPARE(ids(f.search(u"器"_s)), expected);
}

// After the three calls the dictionary holds 1, 2, a, b, c in that order. Removing and appending
// on replacement would put "a" behind "b" and "1" at the end.
void TestInMemoryDictionaryRepository::saveAllReplacesInPlaceOrAppends() {
    Fixture f;
    testing::waitFor(f.dictionary.saveAll({word(u"a"_s, u"鍋1"_s), word(u"b"_s, u"鍋2"_s)}));
    // A repeated id within one call: the first is appended, the second replaces it.
    testing::waitFor(f.dictionary.saveAll({word(u"a"_s, u"鍋3"_s), word(u"c"_s, u"鍋4"_s), word(u"c"_s, u"鍋5"_s)}));
    // Built-in entries can be replaced like saved ones.
    testing::waitFor(f.dictionary.saveAll({word(u"1"_s, u"鍋料理"_s)}));

    QCOMPARE(testing::waitFor(f.dictionary.getById(u"a"_s))->lang1(), u"鍋3"_s);
    QCOMPARE(testing::waitFor(f.dictionary.getById(u"c"_s))->lang1(), u"鍋5"_s);
    QCOMPARE(testing::waitFor(f.dictionary.getById(u"1"_s))->lang1(), u"鍋料理"_s);
    // Equal scores list in the dictionary's order, which shows where each entry sits.
    QCOMPARE(ids(f.search(u"鍋"_s)), (QStringList{u"1"_s, u"a"_s, u"b"_s, u"c"_s, u"hokujiro-鍋"_s}));
}

// Creates the QCoreApplication that the QNetworkAccessManager in these tests relies on, without
// needing a display.
QTEST_GUILESS_MAIN(TestInMemoryDictionaryRepository)
#include "tst_InMemoryDictionaryRepository.moc"
