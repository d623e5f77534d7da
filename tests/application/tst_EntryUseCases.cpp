/*
 * Runs the use cases for registering, looking up, searching and listing words against an in-memory
 * dictionary and a fake word list. A Fixture wires them together so that all use cases see the
 * same word list, and each test builds its own, so nothing carries over. A test fills the list
 * directly or by registering, waits for each asynchronous call with testing::waitFor, and compares
 * entries as "id:lang1" text. Between them the tests keep the two stores apart: registered words
 * belong to the word list alone, and the dictionary must not pick them up.
 */
#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "application/GetEntryDetailUseCase.h"
#include "application/ListFlashcardsUseCase.h"
#include "application/SearchEntriesUseCase.h"
#include "domain/AppException.h"
#include "infrastructure/external/hokujiro/HokujiroApiClient.h"
#include "infrastructure/local/InMemoryDictionaryRepository.h"
#include "support/FakeUserDictionaryRepository.h"
#include "support/TestAsync.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The second language is a fixed placeholder, because the comparisons here look only at id and
// first language.
DictionaryEntry word(QString id, QString lang1, EntrySourceType source = EntrySourceType::manual) {
    return DictionaryEntry({.id = std::move(id), .lang1 = std::move(lang1), .lang2 = u"-"_s, .sourceType = source});
}

// Keeps the order of the entries, so comparing two descriptions checks their sequence as well as
// their content.
QStringList describe(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(e.id() + u':' + e.lang1());
    return out;
}

// An absent entry becomes "none", which lets a missing result be compared, and printed on failure,
// like a found one.
QString describe(const std::optional<DictionaryEntry>& entry) {
    return entry ? entry->id() + u':' + entry->lang1() : u"none"_s;
}

// The order of the members matters. They are constructed from top to bottom, and each one refers
// to members above it: the client to the network manager, the dictionary to the client, the use
// cases to both stores. Destruction runs in reverse, so no member outlives what it refers to.
struct Fixture {
    QNetworkAccessManager http;
    HokujiroApiClient hokujiro{http};
    InMemoryDictionaryRepository dictionary{hokujiro};
    FakeUserDictionaryRepository userEntries;
    CreateOrUpdateUserEntryUseCase createOrUpdate{userEntries};
    GetEntryDetailUseCase detail{dictionary, userEntries};
    ListFlashcardsUseCase flashcards{userEntries};
    SearchEntriesUseCase search{dictionary, userEntries};
};

}  // namespace

class TestEntryUseCases : public QObject {
    Q_OBJECT

private slots:
    void registeringStoresTheWordAndLeavesTheDictionaryAlone();
    void registeringAgainReplacesInPlace();
    void aDeletedWordIsGoneFromTheSearchAndTheDetail();
    void registeringLeavesTheDictionaryAloneWhenStoringFails();
    void detailAsksTheDictionaryThenTheWordList();
    void detailFollowsEditsMadeInTheWordList();
    void flashcardsAreTheWordListInStoredOrder();
    void failuresOfTheWordListPassThrough();
};

void TestEntryUseCases::registeringStoresTheWordAndLeavesTheDictionaryAlone() {
    Fixture f;
    f.userEntries.setEntries({word(u"user-1"_s, u"鍋"_s)});
    const DictionaryEntry registered = word(u"user-2"_s, u"急須"_s);

    testing::waitFor(f.createOrUpdate.execute(registered));

    QCOMPARE(describe(f.userEntries.entries()), (QStringList{u"user-1:鍋"_s, u"user-2:急須"_s}));
    // Asked of the dictionary itself and not through the detail use case, which would find the
    // word in the word list and hide a copy made here.
    QCOMPARE(describe(testing::waitFor(f.dictionary.getById(u"user-2"_s))), u"none"_s);
    // The user's own word comes first, followed by the dictionary's candidate, whose id is the
    // search term with a prefix.
    QCOMPARE(describe(testing::waitFor(f.search.execute(u"急須"_s))),
             (QStringList{u"user-2:急須"_s, u"hokujiro-急須:急須"_s}));
}

void TestEntryUseCases::registeringAgainReplacesInPlace() {
    Fixture f;
    f.userEntries.setEntries({word(u"user-1"_s, u"鍋"_s), word(u"user-2"_s, u"急須"_s)});
    // The first word is replaced twice, with a new word registered in between. It must keep its
    // place at the front instead of moving behind the words added later.
    testing::waitFor(f.createOrUpdate.execute(word(u"user-1"_s, u"土鍋"_s)));
    testing::waitFor(f.createOrUpdate.execute(word(u"user-3"_s, u"石鍋"_s)));
    testing::waitFor(f.createOrUpdate.execute(word(u"user-1"_s, u"鉄鍋"_s)));

    QCOMPARE(describe(f.userEntries.entries()), (QStringList{u"user-1:鉄鍋"_s, u"user-2:急須"_s, u"user-3:石鍋"_s}));
    // The word list now holds two words containing 鍋, yet the dictionary offers only its own
    // candidate, so no registered version has leaked into it.
    QCOMPARE(describe(testing::waitFor(f.dictionary.search(SearchQuery(u"鍋"_s)))), (QStringList{u"hokujiro-鍋:鍋"_s}));
}

void TestEntryUseCases::aDeletedWordIsGoneFromTheSearchAndTheDetail() {
    Fixture f;
    testing::waitFor(f.createOrUpdate.execute(word(u"user-1"_s, u"急須"_s)));
    // The word is stored, renamed and then removed, so an older copy remembered anywhere would
    // reappear in the search or the detail below.
    testing::waitFor(f.userEntries.upsert(word(u"user-1"_s, u"急須の蓋"_s)));
    f.userEntries.setEntries({});

    QCOMPARE(describe(testing::waitFor(f.search.execute(u"急須"_s))), (QStringList{u"hokujiro-急須:急須"_s}));
    QCOMPARE(describe(testing::waitFor(f.detail.execute(u"user-1"_s))), u"none"_s);
}

void TestEntryUseCases::registeringLeavesTheDictionaryAloneWhenStoringFails() {
    Fixture f;
    f.userEntries.failOperations = true;

    // The failure surfaces while waiting for the result, so the wait has to be inside the macro.
    QVERIFY_THROWS_EXCEPTION(StorageException,
                             testing::waitFor(f.createOrUpdate.execute(word(u"user-9"_s, u"急須"_s))));
    QCOMPARE(describe(testing::waitFor(f.dictionary.getById(u"user-9"_s))), u"none"_s);
}

void TestEntryUseCases::detailAsksTheDictionaryThenTheWordList() {
    Fixture f;
    f.userEntries.setEntries({word(u"user-1"_s, u"鍋"_s)});

    // This id belongs to a built-in entry that is not in the word list, so the answer can only
    // come from the dictionary.
    QCOMPARE(describe(testing::waitFor(f.detail.execute(u"1"_s))), u"1:炊飯器"_s);
    QCOMPARE(describe(testing::waitFor(f.detail.execute(u"user-1"_s))), u"user-1:鍋"_s);
    QCOMPARE(describe(testing::waitFor(f.detail.execute(u"user-404"_s))), u"none"_s);
    // The candidate is offered by a search but never stored.
    testing::waitFor(f.search.execute(u"急須"_s));
    QCOMPARE(describe(testing::waitFor(f.detail.execute(u"hokujiro-急須"_s))), u"none"_s);
}

void TestEntryUseCases::detailFollowsEditsMadeInTheWordList() {
    Fixture f;
    testing::waitFor(f.createOrUpdate.execute(word(u"user-1"_s, u"鍋"_s)));
    // The detail screen writes to the word list directly.
    testing::waitFor(f.userEntries.upsert(word(u"user-1"_s, u"土鍋"_s)));
    QCOMPARE(describe(testing::waitFor(f.detail.execute(u"user-1"_s))), u"user-1:土鍋"_s);

    // A built-in entry that was favourited is stored under its own id.
    const auto builtIn = testing::waitFor(f.dictionary.getById(u"1"_s));
    QVERIFY(builtIn);
    // The stored copy keeps the id 1, so both stores now hold that id. The favourite flag exists
    // only on the stored copy, and finding it set below shows that this copy wins over the
    // built-in entry.
    testing::waitFor(f.userEntries.upsert(builtIn->copyWith({.isFavorite = true})));
    const auto shown = testing::waitFor(f.detail.execute(u"1"_s));
    QVERIFY(shown);
    QVERIFY(shown->isFavorite());
}

void TestEntryUseCases::flashcardsAreTheWordListInStoredOrder() {
    Fixture f;
    QCOMPARE(describe(testing::waitFor(f.flashcards.execute())), QStringList());

    // Stored with user-2 ahead of user-1, so a deck sorted by id would fail the comparison.
    f.userEntries.setEntries({word(u"user-2"_s, u"急須"_s), word(u"user-1"_s, u"鍋"_s)});
    const DictionaryEntryList deck = testing::waitFor(f.flashcards.execute());
    QCOMPARE(describe(deck), (QStringList{u"user-2:急須"_s, u"user-1:鍋"_s}));
    // The text comparison covers only id and first language, so the first card is also held
    // against the stored entry itself.
    QVERIFY(deck.front().isSameRecord(f.userEntries.entries().front()));
}

void TestEntryUseCases::failuresOfTheWordListPassThrough() {
    Fixture f;
    f.userEntries.failOperations = true;
    QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(f.flashcards.execute()));
    // A failing word list must not look like a missing word: the exception reaches the caller
    // instead of an empty result.
    QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(f.detail.execute(u"user-1"_s)));
}

// Supplies the core application that the network manager and the asynchronous calls depend on; the
// fixtures are built inside the tests, after it exists.
QTEST_GUILESS_MAIN(TestEntryUseCases)
#include "tst_EntryUseCases.moc"
