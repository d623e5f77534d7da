/*
 * Tests the dictionary search, which merges the user's own words with the built-in entries and
 * adds a candidate built from the query. A query is first normalized; a blank one ends there
 * without asking a source. execute gives the first tier, and executeTiered adds the user words
 * that are found only through character folding or readings, each with a record of what to
 * highlight. The fixtures wire real sources together with a fake user repository, and the tests
 * compare the outcome as id:lang1 strings, so the order counts as well.
 */
#include "application/SearchEntriesUseCase.h"
#include "application/WordReadingsService.h"
#include "domain/AppException.h"
#include "domain/SearchQuery.h"
#include "infrastructure/external/hokujiro/HokujiroApiClient.h"
#include "infrastructure/local/InMemoryDictionaryRepository.h"
#include "infrastructure/local/WordReadingsStore.h"
#include "infrastructure/reading/LocalReadingDictionaries.h"
#include "support/FakeUserDictionaryRepository.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Counts the searches that reach the built-in dictionary.
class CountingDictionary final : public DictionaryRepository {
public:
    // Only a reference is kept, so the wrapped dictionary must outlive this object.
    explicit CountingDictionary(DictionaryRepository& inner) : m_inner(inner) {}

    // The query is taken by value since a coroutine can outlast the call that started it; a
    // reference might dangle by the time the inner search resumes.
    QCoro::Task<DictionaryEntryList> search(SearchQuery query) override {
        ++searchCount;
        co_return co_await m_inner.search(std::move(query));
    }
    QCoro::Task<std::optional<DictionaryEntry>> getById(QString id) override {
        co_return co_await m_inner.getById(std::move(id));
    }
    QCoro::Task<> saveAll(DictionaryEntryList entries) override { co_await m_inner.saveAll(std::move(entries)); }

    int searchCount = 0;

private:
    DictionaryRepository& m_inner;
};

// "id:lang1:memo:category/category", trailing parts optional.
DictionaryEntryList words(const QStringList& specs) {
    // value() gives an empty string past the last part, so a spec of just an id works. The spec
    // user-3:鍋::台所/生活 has an empty memo and two categories. A field cannot hold a colon itself.
    DictionaryEntryList out;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split(u':');
        DictionaryEntryFields f;
        f.id = parts.value(0);
        f.lang1 = parts.value(1);
        f.lang2 = u"-"_s;
        f.memo = parts.value(2);
        if (parts.size() > 3) f.categories = parts.at(3).split(u'/');
        out.append(DictionaryEntry(std::move(f)));
    }
    return out;
}

// Leaves out lang2 and the memo, so two entries that differ only there look the same in a
// comparison.
QStringList describe(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(e.id() + u':' + e.lang1());
    return out;
}

// Members are built in the order written and destroyed in reverse, and the later ones hold
// references to the earlier ones. Moving a member up would hand out a reference to something not
// yet constructed.
struct Fixture {
    QNetworkAccessManager http;
    HokujiroApiClient hokujiro{http};
    InMemoryDictionaryRepository builtIn{hokujiro};
    CountingDictionary dictionary{builtIn};
    FakeUserDictionaryRepository userEntries;
    SearchEntriesUseCase search{dictionary, userEntries};
};

// The same sources with the second tier behind them.
struct TieredFixture {
    QNetworkAccessManager http;
    HokujiroApiClient hokujiro{http};
    InMemoryDictionaryRepository builtIn{hokujiro};
    FakeUserDictionaryRepository userEntries;
    InMemoryKeyValueStore prefs;
    WordReadingsStore readingsStore{prefs};
    // Must stand before search, which receives its address, and after readingsStore, which it
    // refers to.
    WordReadingsService readings{std::make_shared<LocalReadingDictionaries>(), readingsStore};
    SearchEntriesUseCase search{builtIn, userEntries, &readings};
};

// Memo and categories stay empty, so a match can come from the two terms or from what is derived
// from them.
DictionaryEntry pair(const QString& id, const QString& lang1, const QString& lang2) {
    DictionaryEntryFields f;
    f.id = id;
    f.lang1 = lang1;
    f.lang2 = lang2;
    return DictionaryEntry(std::move(f));
}

}  // namespace

class TestSearchEntriesUseCase : public QObject {
    Q_OBJECT

private slots:
    void normalizesTheQuery_data();
    void normalizesTheQuery();
    void blankQueryAsksNeitherSource_data();
    void blankQueryAsksNeitherSource();
    void putsUserWordsBeforeBuiltInEntries_data();
    void putsUserWordsBeforeBuiltInEntries();
    void followsChangesOfTheWordList();
    void storeFailurePassesThrough();
    void theFirstTierIsUnchangedBehindTheSecond_data();
    void theFirstTierIsUnchangedBehindTheSecond();
    void secondTierHitsFollowWithWhatToHighlight_data();
    void secondTierHitsFollowWithWhatToHighlight();
};

void TestSearchEntriesUseCase::normalizesTheQuery_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");

    QTest::newRow("ASCII spaces at both ends are removed") << u"  Denki  "_s << u"denki"_s;
    QTest::newRow("ideographic spaces at both ends are removed") << u"\u3000炊飯器\u3000"_s << u"炊飯器"_s;
    QTest::newRow("no-break spaces at both ends are removed") << u"\u00A0abc\u00A0"_s << u"abc"_s;
    QTest::newRow("query with ideographic space is collapsed") << u"a\u3000b"_s << u"a b"_s;
    QTest::newRow("a run of mixed white space becomes one space") << u"a \t\n\u3000\u00A0b"_s << u"a b"_s;
    QTest::newRow("other Unicode spaces and separators count")
        << u"\u2003a\u1680\u2028\u2029b\u0085c\u202F\u205F"_s << u"a b c"_s;
    QTest::newRow("zero-width space is not white space") << u"a\u200Bb"_s << u"a\u200Bb"_s;
    QTest::newRow("full-width Latin is lowered, not narrowed") << u"ＤＥＮＫＩ"_s << u"ｄｅｎｋｉ"_s;
    QTest::newRow("Greek and Cyrillic are lowered") << u"ΑΒΓ ПРИВЕТ"_s << u"αβγ привет"_s;
    // One character becomes two here, so lowering cannot rely on the length staying the same.
    QTest::newRow("dotted capital I gets its combining dot") << u"İ"_s << u"i\u0307"_s;
    QTest::newRow("capital sharp s is lowered") << u"ẞ"_s << u"ß"_s;
    // Each of these letters takes two UTF-16 units, so lowering has to work on whole code points;
    // neither unit alone has a lower-case form.
    QTest::newRow("letters beyond the basic plane are lowered") << u"\U00010400"_s << u"\U00010428"_s;
    QTest::newRow("kana, Chinese and half-width katakana stay") << u"カナかな汉字ｶﾅ"_s << u"カナかな汉字ｶﾅ"_s;
    QTest::newRow("only white space gives nothing") << u"\u3000 \t\u00A0"_s << QString();
}

void TestSearchEntriesUseCase::normalizesTheQuery() {
    QFETCH(QString, text);
    QFETCH(QString, normalized);

    const SearchQuery query(text);
    // The typed text has to survive next to the normalized one, because the candidate entry is
    // built from it.
    QCOMPARE(query.text(), text);
    QCOMPARE(query.normalized(), normalized);
}

void TestSearchEntriesUseCase::blankQueryAsksNeitherSource_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("empty query") << QString();
    QTest::newRow("ASCII spaces only") << u"   "_s;
    QTest::newRow("ideographic, no-break and control white space only") << u"\u3000\u00A0\t\n"_s;
}

void TestSearchEntriesUseCase::blankQueryAsksNeitherSource() {
    QFETCH(QString, text);

    Fixture f;
    // A word is present so that the counters mean something: the list must not even be read for a
    // blank query, and no candidate is added to the empty result.
    f.userEntries.setEntries(words({u"user-1:炊飯器"_s}));
    QCOMPARE(describe(testing::waitFor(f.search.execute(text))), QStringList());
    QCOMPARE(f.userEntries.listAllCount(), 0);
    QCOMPARE(f.dictionary.searchCount, 0);
}

// The expected order is user words, then built-in entries, then the candidate, whose id is
// hokujiro- followed by the query. The built-in dictionary has an entry with id 1 for 炊飯器, on
// which several rows depend.
void TestSearchEntriesUseCase::putsUserWordsBeforeBuiltInEntries_data() {
    QTest::addColumn<QStringList>("userWords");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("built-in match, then the candidate")
        << QStringList() << u"炊飯器"_s << QStringList{u"1:炊飯器"_s, u"hokujiro-炊飯器:炊飯器"_s};
    QTest::newRow("a user word comes before the built-in entry")
        << QStringList{u"user-1:炊飯器"_s} << u"炊飯器"_s
        << QStringList{u"user-1:炊飯器"_s, u"1:炊飯器"_s, u"hokujiro-炊飯器:炊飯器"_s};
    // The user word carries id 1 like the built-in entry and takes its place, although its term is
    // a different one.
    QTest::newRow("a user word with a built-in id appears once, as the user word")
        << QStringList{u"1:炊飯器と鍋"_s} << u"炊飯器"_s << QStringList{u"1:炊飯器と鍋"_s, u"hokujiro-炊飯器:炊飯器"_s};
    // The user word matches in its memo alone, yet stands before a built-in entry whose term is
    // exactly the query.
    QTest::newRow("user words come first whatever their scores")
        << QStringList{u"user-2:鍋:炊飯器の横"_s} << u"炊飯器"_s
        << QStringList{u"user-2:鍋"_s, u"1:炊飯器"_s, u"hokujiro-炊飯器:炊飯器"_s};
    QTest::newRow("categories count for user words only")
        << QStringList{u"user-3:鍋::台所/生活"_s} << u"生活"_s << QStringList{u"user-3:鍋"_s, u"hokujiro-生活:生活"_s};
    // Matching uses the trimmed query, but the candidate keeps both spaces in its id and its term.
    QTest::newRow("the candidate is built from the query as typed")
        << QStringList() << u" 炊飯器\u3000"_s << QStringList{u"1:炊飯器"_s, u"hokujiro- 炊飯器\u3000: 炊飯器\u3000"_s};
    QTest::newRow("a query that matches nothing still gets the candidate")
        << QStringList{u"user-1:炊飯器"_s} << u"Xyz"_s << QStringList{u"hokujiro-Xyz:Xyz"_s};
}

void TestSearchEntriesUseCase::putsUserWordsBeforeBuiltInEntries() {
    QFETCH(QStringList, userWords);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    Fixture f;
    f.userEntries.setEntries(words(userWords));
    QCOMPARE(describe(testing::waitFor(f.search.execute(text))), expected);
}

void TestSearchEntriesUseCase::followsChangesOfTheWordList() {
    Fixture f;
    f.userEntries.setEntries(words({u"user-1:apple"_s}));
    const QStringList candidateOnly{u"hokujiro-cherry:cherry"_s};
    // Searching before the first change matters: whatever is kept from this run would be out of
    // date after the upsert that follows.
    QCOMPARE(describe(testing::waitFor(f.search.execute(u"cherry"_s))), candidateOnly);

    testing::waitFor(f.userEntries.upsert(words({u"user-2:Cherry"_s}).front()));
    QCOMPARE(describe(testing::waitFor(f.search.execute(u"cherry"_s))),
             (QStringList{u"user-2:Cherry"_s, u"hokujiro-cherry:cherry"_s}));

    // The same id as before, so the word is replaced and the result still holds a single user-2,
    // now with the new term.
    testing::waitFor(f.userEntries.upsert(words({u"user-2:Cherry pie"_s}).front()));
    QCOMPARE(describe(testing::waitFor(f.search.execute(u"cherry"_s))),
             (QStringList{u"user-2:Cherry pie"_s, u"hokujiro-cherry:cherry"_s}));

    f.userEntries.removeById(u"user-2"_s);
    QCOMPARE(describe(testing::waitFor(f.search.execute(u"cherry"_s))), candidateOnly);
}

void TestSearchEntriesUseCase::storeFailurePassesThrough() {
    Fixture f;
    f.userEntries.failOperations = true;
    // The failure has to reach the caller as it is. An empty or built-in-only result would look as
    // if the user had no such word.
    QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(f.search.execute(u"炊飯器"_s)));
}

void TestSearchEntriesUseCase::theFirstTierIsUnchangedBehindTheSecond_data() {
    // QTest finds the rows by the name of the test function, so this one needs its own _data
    // function; passing the call on keeps both tests on the same rows.
    putsUserWordsBeforeBuiltInEntries_data();
}

void TestSearchEntriesUseCase::theFirstTierIsUnchangedBehindTheSecond() {
    QFETCH(QStringList, userWords);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    TieredFixture f;
    // Words that only folding or a reading finds sit among those of the row, so that the second tier has hits.
    DictionaryEntryList list = words(userWords);
    // スイハンキ is the reading of 炊飯器, and the full-width letters below equal Xyz once width and case
    // are folded. Neither may show up in the first tier.
    list.append(pair(u"kana"_s, u"スイハンキ"_s, u"-"_s));
    list.append(pair(u"wide"_s, u"ＸＹＺ"_s, u"-"_s));
    f.userEntries.setEntries(list);
    const TieredSearchResult tiered = testing::waitFor(f.search.executeTiered(text, true));
    // The entries form one list with the first tier in front, and firstTierCount marks where the
    // second begins.
    QCOMPARE(describe(tiered.entries.first(tiered.firstTierCount)), expected);
    QCOMPARE(describe(testing::waitFor(f.search.execute(text))), expected);
    // There is one match record for each entry behind the first tier, so the two can be walked
    // side by side.
    QCOMPARE(tiered.secondTier.size(), tiered.entries.size() - tiered.firstTierCount);
    // The fixture is destroyed at the end of this function, so the background work on readings is
    // waited for first.
    f.readings.waitForWorker();
}

// In the rows with a second-tier hit, that hit comes after the candidate. start and length refer
// to the text named by field, which is either the reading or one of the two terms. The enum is
// stored as an int so that -1 can stand for no second-tier match.
void TestSearchEntriesUseCase::secondTierHitsFollowWithWhatToHighlight_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("field");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("reading");

    using Field = ReadingSearchIndex::Field;
    QTest::newRow("a kana reading finds the kanji term and marks the reading")
        << u"ぎんこう"_s << QStringList{u"hokujiro-ぎんこう:ぎんこう"_s, u"bank:銀行"_s} << int(Field::japaneseReading)
        << qsizetype(0) << qsizetype(4) << u"ぎんこう"_s;
    // Seven letters are typed, but the span covers eight characters, as it is measured in the
    // stored reading with its space and tone marks.
    QTest::newRow("toneless pinyin finds the Chinese term")
        << u"yinhang"_s << QStringList{u"hokujiro-yinhang:yinhang"_s, u"bank:銀行"_s} << int(Field::pinyin)
        << qsizetype(0) << qsizetype(8) << u"yín háng"_s;
    // 樂 is matched to 楽, the second character of 音楽, hence start 1 and length 1. No reading was
    // involved, so that column is empty.
    QTest::newRow("a traditional form marks the character of the Japanese form where it stands")
        << u"樂"_s << QStringList{u"hokujiro-樂:樂"_s, u"music:音楽"_s} << int(Field::lang1) << qsizetype(1)
        << qsizetype(1) << QString();
    // 東 does not occur in カントン; it is matched to 东 at index 1 of 广东, so the highlight belongs to
    // lang2.
    QTest::newRow("a Japanese form marks the simplified term where it stands")
        << u"東"_s << QStringList{u"hokujiro-東:東"_s, u"canton:カントン"_s} << int(Field::lang2) << qsizetype(1)
        << qsizetype(1) << QString();
    // 銀 stands in 銀行 as typed, which makes bank a first-tier hit placed before the candidate.
    QTest::newRow("a first-tier hit is not repeated by the second")
        << u"銀"_s << QStringList{u"bank:銀行"_s, u"hokujiro-銀:銀"_s} << -1 << qsizetype(0) << qsizetype(0)
        << QString();
}

void TestSearchEntriesUseCase::secondTierHitsFollowWithWhatToHighlight() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(int, field);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(QString, reading);

    TieredFixture f;
    f.userEntries.setEntries({pair(u"bank"_s, u"銀行"_s, u"银行"_s), pair(u"music"_s, u"音楽"_s, u"音乐"_s),
                              pair(u"canton"_s, u"カントン"_s, u"广东"_s)});
    const TieredSearchResult tiered = testing::waitFor(f.search.executeTiered(text, true));
    QCOMPARE(describe(tiered.entries), expected);
    if (field < 0) {
        QVERIFY(tiered.secondTier.isEmpty());
    } else {
        // A failed comparison returns from the function, so the element access below is reached
        // only when there is a match to read.
        QCOMPARE(tiered.secondTier.size(), 1);
        const SecondTierMatch& match = tiered.secondTier[0];
        QCOMPARE(int(match.field), field);
        QCOMPARE(match.span.start, start);
        QCOMPARE(match.span.length, length);
        QCOMPARE(match.reading, reading);
    }
    f.readings.waitForWorker();
}

// Runs the tests under a QCoreApplication without a GUI, which the network access manager in the
// fixtures needs.
QTEST_GUILESS_MAIN(TestSearchEntriesUseCase)
#include "tst_SearchEntriesUseCase.moc"
