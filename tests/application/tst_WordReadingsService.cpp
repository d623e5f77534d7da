/*
 * Runs WordReadingsService against small table dictionaries and an in-memory key-value store, so
 * that computed readings, cached readings and readings typed by the user can be told apart. A test
 * builds a Fixture, waits for the service's coroutine tasks with testing::waitFor, and then checks
 * the search hits, the number of dictionary lookups or the map that reached the store. The store
 * is polled, because a finished index does not promise that the readings have been written yet.
 */
#include "application/WordReadingsService.h"
#include "infrastructure/local/WordReadingsStore.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Readings from two small tables, counting what it is asked.
class TableDictionaries final : public ReadingDictionaries {
public:
    void load() override {}
    FoldedText fold(QStringView text) const override {
        // The origin table needs one entry more than the text has characters, so that the end of a
        // match can be mapped back too: "abc" gives 0, 1, 2, 3. The identity mapping fits because
        // lowercasing keeps the length of the texts used here.
        FoldedText folded{text.toString().toLower(), {}};
        for (qsizetype i = 0; i <= text.size(); ++i) folded.origin.append(i);
        return folded;
    }
    QStringList japaneseReadings(const QString& term) override {
        // Only Japanese lookups are counted. A term missing from the table, such as "-", still
        // counts and gives an empty list.
        ++asked;
        return japanese.value(term);
    }
    QStringList pinyin(const QString& term) override { return chinese.value(term); }

    QHash<QString, QStringList> japanese{{u"銀行"_s, {u"ぎんこう"_s}}, {u"今日"_s, {u"きょう"_s, u"こんにち"_s}}};
    QHash<QString, QStringList> chinese{{u"银行"_s, {u"yín háng"_s}}};
    std::atomic<int> asked = 0;
};

DictionaryEntry word(const QString& id, const QString& lang1, const QString& lang2) {
    DictionaryEntryFields f;
    f.id = id;
    f.lang1 = lang1;
    f.lang2 = lang2;
    return DictionaryEntry(std::move(f));
}

// Hits carry positions in the index's own entries, so the ids are read from there and come back in
// hit order. The index is used without a null check, so the service has to stay alive until the
// wait ends.
QStringList found(WordReadingsService& service, const DictionaryEntryList& words, quint64 revision,
                  const QString& query) {
    const auto index = testing::waitFor(service.indexFor(words, revision));
    QStringList ids;
    for (const auto& hit : index->search(query, service.dictionaries())) ids.append(index->entries()[hit.index].id());
    return ids;
}

// The order of the members matters: the store is built on prefs, and the service on the store and
// the dictionaries. Destruction runs backwards, so the service goes before what it was given.
struct Fixture {
    InMemoryKeyValueStore prefs;
    WordReadingsStore store{prefs};
    std::shared_ptr<TableDictionaries> dictionaries = std::make_shared<TableDictionaries>();
    std::unique_ptr<WordReadingsService> service = std::make_unique<WordReadingsService>(dictionaries, store);

    // Reads the raw value past the store object. A missing key and an unreadable value both give
    // an empty map, so a polling check simply goes on until the write arrives.
    WordReadingsMap stored() const {
        return decodeWordReadings(prefs.value(u"word_readings_v1"_s).value_or(QString())).value_or(WordReadingsMap{});
    }
};

}  // namespace

class TestWordReadingsService : public QObject {
    Q_OBJECT

private slots:
    void computesMissingReadingsOnceAndKeepsThem() {
        Fixture f;
        const DictionaryEntryList words{word(u"a"_s, u"銀行"_s, u"银行"_s), word(u"b"_s, u"今日"_s, u"-"_s)};
        QCOMPARE(found(*f.service, words, 1, u"こんにち"_s), QStringList{u"b"_s});
        QCOMPARE(found(*f.service, words, 1, u"yinhang"_s), QStringList{u"a"_s});
        // Two words, one Japanese lookup each: the second search at revision 1 must add none.
        QCOMPARE(f.dictionaries->asked.load(), 2);
        QTRY_COMPARE(f.stored().value(u"a"_s).japanese, QStringList{u"ぎんこう"_s});

        // A later run finds them in the cache and computes nothing.
        auto again = std::make_shared<TableDictionaries>();
        WordReadingsService next(again, f.store);
        QCOMPARE(found(next, words, 1, u"ぎんこう"_s), QStringList{u"a"_s});
        QCOMPARE(again->asked.load(), 0);
    }

    void aChangedTermIsReadAgainAndKeepsTheUsersReading() {
        Fixture f;
        const DictionaryEntryList before{word(u"a"_s, u"銀行"_s, u"银行"_s)};
        QCOMPARE(found(*f.service, before, 1, u"ぎんこう"_s), QStringList{u"a"_s});
        // The revision stays at 1, so the next search shows that a new user reading takes effect
        // without the word list changing.
        testing::waitFor(f.service->setUserReading(u"a"_s, u"ぎんこー"_s));
        QCOMPARE(found(*f.service, before, 1, u"ぎんこー"_s), QStringList{u"a"_s});

        // Same id, other terms, next revision: the computed reading follows the terms, while the
        // user's reading stays with the id.
        const DictionaryEntryList after{word(u"a"_s, u"今日"_s, u"-"_s)};
        QCOMPARE(found(*f.service, after, 2, u"きょう"_s), QStringList{u"a"_s});
        QCOMPARE(found(*f.service, after, 2, u"ぎんこう"_s), QStringList());
        QCOMPARE(found(*f.service, after, 2, u"ぎんこー"_s), QStringList{u"a"_s});
        QTRY_COMPARE(f.stored().value(u"a"_s).termHash, termHashOf(u"今日", u"-"));
        QCOMPARE(f.stored().value(u"a"_s).userReading, u"ぎんこー"_s);
    }

    void readingsOfRemovedWordsLeaveTheCache() {
        Fixture f;
        QCOMPARE(found(*f.service, {word(u"a"_s, u"銀行"_s, u"-"_s), word(u"b"_s, u"今日"_s, u"-"_s)}, 1, u"きょう"_s),
                 QStringList{u"b"_s});
        // Word "b" was found at revision 1 and is absent from the list at revision 2, so it must
        // leave both the index and the stored map.
        QCOMPARE(found(*f.service, {word(u"a"_s, u"銀行"_s, u"-"_s)}, 2, u"きょう"_s), QStringList());
        QTRY_COMPARE(f.stored().keys(), QStringList{u"a"_s});
    }

    void oneWordsReadingsComeFromTheCacheWhenTheyFit() {
        Fixture f;
        const DictionaryEntry bank = word(u"a"_s, u"銀行"_s, u"银行"_s);
        // No index was asked for before, so a single word's readings must be computed on their
        // own.
        const WordReadings computed = testing::waitFor(f.service->readingsOf(bank));
        QCOMPARE(shownJapaneseReading(computed), u"ぎんこう"_s);
        QCOMPARE(shownPinyin(computed), u"yín háng"_s);
        testing::waitFor(f.service->setUserReading(u"a"_s, u"yinhang2"_s));
        QCOMPARE(testing::waitFor(f.service->readingsOf(bank)).userReading, u"yinhang2"_s);
    }

    void aSearchAfterTheServiceIsGoneDoesNothing() {
        Fixture f;
        // The task is kept instead of awaited, so the service can be destroyed while the search is
        // under way. The waiting caller then gets a null index.
        QCoro::Task<std::shared_ptr<const ReadingSearchIndex>> pending =
            f.service->indexFor({word(u"a"_s, u"銀行"_s, u"-"_s)}, 1);
        f.service.reset();
        QCOMPARE(testing::waitFor(std::move(pending)), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestWordReadingsService)
#include "tst_WordReadingsService.moc"
