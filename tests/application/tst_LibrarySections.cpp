/*
 * Checks how the library screen's two sections are filled: the user's own words that match a
 * filter, and Hokujiro entries from the dictionary search as reference. The first is a filter over
 * the stored words; the second needs its option switched on and a filter that is not blank. The
 * load tests run both through loadLibrarySections with a fake word store and a scripted dictionary
 * that records its queries, so they also show when no search takes place. Options are written as
 * JSON text in the rows, and the remaining tests pin the texts of a row and of a section count.
 */
#include "application/LibrarySections.h"
#include "application/SearchEntriesUseCase.h"
#include "domain/AppException.h"
#include "support/FakeUserDictionaryRepository.h"
#include "support/TestAsync.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds an entry from the fields these tests care about; a row can stop after the two terms and
// gets an empty memo, no categories and the manual source.
DictionaryEntry word(QString id, QString lang1, QString lang2, QString memo = {}, QStringList categories = {},
                     EntrySourceType source = EntrySourceType::manual) {
    return DictionaryEntry({.id = std::move(id),
                            .lang1 = std::move(lang1),
                            .lang2 = std::move(lang2),
                            .memo = std::move(memo),
                            .categories = std::move(categories),
                            .sourceType = source});
}

// Stored order on purpose: the memo match comes before the term match.
DictionaryEntryList storedWords() {
    // For the filter rice, u1 matches by its memo and u2 by its first term, which lets the tests
    // tell stored order from an order by relevance. u3 contains it nowhere.
    return {
        word(u"u1"_s, u"炊飯器"_s, u"电饭锅"_s, u"rice cooker"_s, {u"台所"_s}),
        word(u"u2"_s, u"Rice"_s, u"米饭"_s, {}, {u"食べ物"_s}, EntrySourceType::userSheet),
        word(u"u3"_s, u"旅券"_s, u"护照"_s, {}, {u"生活"_s, u"旅行"_s}),
    };
}

// A fragment names just the options that a row changes. Malformed JSON throws in parse, while JSON
// that fromJson turns down becomes the default options, so a wrong fragment may test the defaults
// without a sign of it.
LibrarySearchOptions optionsFrom(const QString& json) {
    const std::optional<LibrarySearchOptions> options =
        LibrarySearchOptions::fromJson(nlohmann::ordered_json::parse(json.toStdString()));
    return options.value_or(LibrarySearchOptions::defaults);
}

QStringList ids(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(e.id());
    return out;
}

// A built-in dictionary that answers every query with the same ranked list and remembers what it was asked.
class ScriptedDictionary final : public DictionaryRepository {
public:
    QCoro::Task<DictionaryEntryList> search(SearchQuery query) override {
        // The query is noted before the failure check, so a search that fails still counts as
        // asked. As this is a coroutine, the exception reaches the caller when the task is
        // awaited.
        queries.append(query.text());
        if (fails) throw StorageException(u"辞書を読めません"_s);
        // Returns a copy, so the same list is there for the next query.
        co_return DictionaryEntryList(answer);
    }
    QCoro::Task<std::optional<DictionaryEntry>> getById(QString) override { co_return std::nullopt; }
    QCoro::Task<> saveAll(DictionaryEntryList) override { co_return; }

    // One built-in word and one Hokujiro entry, so that a reference section which let built-in
    // words through would show the id 1.
    DictionaryEntryList answer{
        word(u"1"_s, u"炊飯器"_s, u"电锅"_s, {}, {u"生活"_s}, EntrySourceType::userSheet),
        word(u"hokujiro-rice"_s, u"rice"_s, u"rice(北辞郎候補)"_s, u"北辞郎API候補"_s, {u"API"_s},
             EntrySourceType::hokujiro),
    };
    QStringList queries;
    bool fails = false;
};

}  // namespace

class TestLibrarySections : public QObject {
    Q_OBJECT

private slots:
    void keepsTheMatchingWordsInStoredOrder_data();
    void keepsTheMatchingWordsInStoredOrder();
    void onlyHokujiroResultsAreReferenceEntries();
    void asksTheSearchOnlyForAReferenceSection_data();
    void asksTheSearchOnlyForAReferenceSection();
    void aFailureOfEitherSourceFailsTheLoad_data();
    void aFailureOfEitherSourceFailsTheLoad();
    void aRowShowsItsTermsAndOneOtherText_data();
    void aRowShowsItsTermsAndOneOtherText();
    void aCountIsTheNumberAndItsUnit();
};

void TestLibrarySections::keepsTheMatchingWordsInStoredOrder_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("an empty filter keeps every word") << u"{}"_s << QString() << QStringList{u"u1"_s, u"u2"_s, u"u3"_s};
    // U+3000 is the ideographic space, which has to count as white space just like the ASCII one.
    QTest::newRow("a filter of white space only keeps every word")
        << u"{}"_s << u" \u3000 "_s << QStringList{u"u1"_s, u"u2"_s, u"u3"_s};
    QTest::newRow("a memo match stays before a later term match")
        << u"{}"_s << u"rice"_s << QStringList{u"u1"_s, u"u2"_s};
    // Trimming leaves RICE, which equals the term Rice of u2 when case is ignored. The memo of u1,
    // rice cooker, merely contains it, and that is not enough for an exact match.
    QTest::newRow("the filter is trimmed before it is matched")
        << u"{\"matchMode\":\"exact\"}"_s << u"\u3000 RICE "_s << QStringList{u"u2"_s};
    // The default options do search the memo, as the row above shows; switching it off drops u1
    // and leaves the term match u2.
    QTest::newRow("a field that is not searched does not match")
        << u"{\"searchMemo\":false}"_s << u"rice"_s << QStringList{u"u2"_s};
    QTest::newRow("a later category can be the one that matches")
        << u"{\"matchMode\":\"prefix\"}"_s << u"旅"_s << QStringList{u"u3"_s};
    // No field is left that could match, so the result is empty and not the unfiltered list. The
    // next row has the same options with no filter text, where all words stay: the empty filter
    // has to be handled before the fields are looked at.
    QTest::newRow("with every field off a filter matches nothing")
        << u"{\"searchLang1\":false,\"searchLang2\":false,\"searchMemo\":false,\"searchCategory\":false}"_s << u"rice"_s
        << QStringList{};
    QTest::newRow("with every field off an empty filter still keeps every word")
        << u"{\"searchLang1\":false,\"searchLang2\":false,\"searchMemo\":false,\"searchCategory\":false}"_s << QString()
        << QStringList{u"u1"_s, u"u2"_s, u"u3"_s};
}

void TestLibrarySections::keepsTheMatchingWordsInStoredOrder() {
    QFETCH(QString, options);
    QFETCH(QString, filterText);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(matchingUserWords(storedWords(), optionsFrom(options), filterText)), expected);
}

// The ranked list has hokujiro-b ahead of hokujiro-a with other sources between them. The result
// must keep that ranking, so sorting by id or by term would fail here.
void TestLibrarySections::onlyHokujiroResultsAreReferenceEntries() {
    const DictionaryEntryList ranked{
        word(u"hokujiro-b"_s, u"b"_s, u"b"_s, {}, {}, EntrySourceType::hokujiro),
        word(u"u1"_s, u"a"_s, u"a"_s),
        word(u"1"_s, u"c"_s, u"c"_s, {}, {}, EntrySourceType::userSheet),
        word(u"hokujiro-a"_s, u"a"_s, u"a"_s, {}, {}, EntrySourceType::hokujiro),
    };
    QCOMPARE(ids(hokujiroEntries(ranked)), QStringList({u"hokujiro-b"_s, u"hokujiro-a"_s}));
    QVERIFY(hokujiroEntries({}).isEmpty());
}

void TestLibrarySections::asksTheSearchOnlyForAReferenceSection_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QStringList>("myWords");
    QTest::addColumn<QStringList>("reference");
    QTest::addColumn<QStringList>("searched");
    QTest::newRow("the default options never search")
        << u"{}"_s << u"rice"_s << QStringList{u"u1"_s, u"u2"_s} << QStringList{} << QStringList{};
    // Two spaces trim to nothing, so all words are kept and the dictionary sees no query, although
    // the option is on.
    QTest::newRow("an empty filter does not search even when the section is wanted")
        << u"{\"includeHokujiroWhenSearching\":true}"_s << u"  "_s << QStringList{u"u1"_s, u"u2"_s, u"u3"_s}
        << QStringList{} << QStringList{};
    // The dictionary answers with its built-in word and its Hokujiro entry, and just the latter
    // may appear. The recorded query is rice without the spaces, so the trimmed text is what gets
    // searched.
    QTest::newRow("user words and built-in words the search returns stay out of the reference section")
        << u"{\"includeHokujiroWhenSearching\":true}"_s << u" rice "_s << QStringList{u"u1"_s, u"u2"_s}
        << QStringList{u"hokujiro-rice"_s} << QStringList{u"rice"_s};
    // With the first term and the memo switched off, neither u1 nor u2 can match rice, yet the
    // query still goes out: the two sections are decided separately.
    QTest::newRow("the search runs even when no user word matches")
        << u"{\"includeHokujiroWhenSearching\":true,\"searchLang1\":false,\"searchMemo\":false}"_s << u"rice"_s
        << QStringList{} << QStringList{u"hokujiro-rice"_s} << QStringList{u"rice"_s};
}

void TestLibrarySections::asksTheSearchOnlyForAReferenceSection() {
    QFETCH(QString, options);
    QFETCH(QString, filterText);
    QFETCH(QStringList, myWords);
    QFETCH(QStringList, reference);
    QFETCH(QStringList, searched);
    FakeUserDictionaryRepository words(storedWords());
    ScriptedDictionary dictionary;
    // The same word store serves the search and the own-words section, so the search results can
    // hold user words too; those must not turn up again as reference entries.
    SearchEntriesUseCase search(dictionary, words);
    const LibrarySections sections =
        testing::waitFor(loadLibrarySections(words, search, optionsFrom(options), filterText));
    QCOMPARE(ids(sections.myWords), myWords);
    QCOMPARE(ids(sections.referenceEntries), reference);
    // Comparing the whole query list checks the number of searches as well as their text; an empty
    // list means the dictionary was not asked.
    QCOMPARE(dictionary.queries, searched);
}

void TestLibrarySections::aFailureOfEitherSourceFailsTheLoad_data() {
    QTest::addColumn<bool>("wordStoreFails");
    QTest::addColumn<bool>("dictionaryFails");
    QTest::addColumn<QString>("message");
    QTest::newRow("the word store fails") << true << false << u"単語帳を読み書きできません"_s;
    QTest::newRow("the search fails") << false << true << u"辞書を読めません"_s;
}

void TestLibrarySections::aFailureOfEitherSourceFailsTheLoad() {
    QFETCH(bool, wordStoreFails);
    QFETCH(bool, dictionaryFails);
    QFETCH(QString, message);
    FakeUserDictionaryRepository words(storedWords());
    words.failOperations = wordStoreFails;
    ScriptedDictionary dictionary;
    dictionary.fails = dictionaryFails;
    SearchEntriesUseCase search(dictionary, words);
    // The option and the filter rice are both needed here, since otherwise the dictionary would
    // not be asked and its failure could not show.
    const LibrarySearchOptions options = optionsFrom(u"{\"includeHokujiroWhenSearching\":true}"_s);
    // Stays empty when nothing is thrown, so a load that swallowed the error and returned half the
    // sections fails the comparison at the end.
    QString caught;
    try {
        testing::waitFor(loadLibrarySections(words, search, options, u"rice"_s));
    } catch (const AppException& e) {
        caught = e.message();
    }
    QCOMPARE(caught, message);
}

void TestLibrarySections::aRowShowsItsTermsAndOneOtherText_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("subtitle");
    // The category A is present as well, which shows that the memo replaces the categories and is
    // not joined to them.
    QTest::newRow("the memo comes first") << u"朝に使う"_s << QStringList{u"A"_s} << u"朝に使う"_s;
    QTest::newRow("without a memo the categories are joined by a comma and a space")
        << QString() << QStringList{u"A"_s, u"B"_s} << u"A, B"_s;
    QTest::newRow("without either an em dash stands in") << QString() << QStringList{} << u"\u2014"_s;
}

void TestLibrarySections::aRowShowsItsTermsAndOneOtherText() {
    QFETCH(QString, memo);
    QFETCH(QStringList, categories);
    QFETCH(QString, subtitle);
    const DictionaryEntry entry = word(u"u9"_s, u"鍋"_s, u"锅"_s, memo, categories);
    // The separator is the full-width slash U+FF0F with a plain space on each side. The title is
    // the same for all rows because neither memo nor categories may affect it.
    QCOMPARE(libraryEntryTitle(entry), u"鍋 \uFF0F 锅"_s);
    QCOMPARE(libraryEntrySubtitle(entry), subtitle);
}

void TestLibrarySections::aCountIsTheNumberAndItsUnit() {
    QCOMPARE(librarySectionCount(0), u"0 件"_s);
    // Four digits show that no thousands separator is added, and the unit follows after one space.
    QCOMPARE(librarySectionCount(1234), u"1234 件"_s);
}

QTEST_GUILESS_MAIN(TestLibrarySections)
#include "tst_LibrarySections.moc"
