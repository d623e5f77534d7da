/*
 * Checks a word list that is read from preferences once, changed in memory and written back as one
 * JSON value. Many operations may be under way at a time; they must act as if applied in the order
 * of the calls, share the first read and never write at the same time. A watched store counts
 * reads and writes and can delay or fail them, which opens the moments the tests need. Results are
 * checked both through the repository and in the stored text, and a simple model list serves as
 * the measure for random sequences.
 */
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"

#include "domain/AppException.h"
#include "domain/JsonText.h"
#include "infrastructure/local/EntryListCodec.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ReferenceEntryJson.h"
#include "support/TestAsync.h"

#include <QCoroTimer>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

namespace {

// UTF-8 text as QString; raw literals keep JSON readable.
QString operator""_j(const char* utf8, std::size_t size) {
    return QString::fromUtf8(utf8, qsizetype(size));
}

// Must be the key the repository uses: tests plant lists under it and compare what it holds
// afterwards.
const QString key = u"user_dictionary_v1"_s;

// The in-memory preferences, watched: how often the list was read, how many writes ran at once, and a
// way to hold writes back or make reads fail.
class WatchedStore final : public KeyValueStore {
public:
    // Counts attempts, failed ones included, which lets a test prove that several callers shared
    // one read.
    QCoro::Task<std::optional<QString>> read(QString k) override {
        ++reads;
        if (failReads) {
            // Suspends before throwing, so the failure arrives from the event loop. By then other
            // callers may have joined the read, or the repository may be gone.
            co_await QCoro::sleepFor(0ms);
            throw StorageException(u"読み込みに失敗しました"_s);
        }
        co_return co_await inner.read(k);
    }

    QCoro::Task<> write(QString k, QString value) override {
        // Raised before the first wait, so a test that sees 1 here knows the write has started
        // but, with a delay set, has not landed.
        ++writesUnderWay;
        // The highest number of overlapping writes; 1 means that they ran strictly one after
        // another.
        mostWritesAtOnce = std::max(mostWritesAtOnce, writesUnderWay);
        try {
            if (writeDelay > 0ms) co_await QCoro::sleepFor(writeDelay);
            co_await inner.write(k, value);
            // Runs when the value is stored but the writer has not yet got control back. A test
            // uses this gap to destroy the repository.
            if (afterWrite) afterWrite();
        } catch (...) {
            // A failed write has to be counted out as well, or writesUnderWay would stay raised
            // and later waits on it would be wrong. The exception still goes to the writer.
            --writesUnderWay;
            throw;
        }
        --writesUnderWay;
    }

    QCoro::Task<> remove(QString k) override { co_await inner.remove(k); }

    // Tests reach the real storage through this member, to plant or look at values without
    // touching the counters above.
    InMemoryKeyValueStore inner;
    int reads = 0;
    bool failReads = false;
    // Zero means no sleep at all, not a sleep of zero length.
    std::chrono::milliseconds writeDelay{0};
    int writesUnderWay = 0;
    int mostWritesAtOnce = 0;
    std::function<void()> afterWrite;
};

// The default texts differ from the l-<id> texts of storedObject, so a test can tell a word it
// wrote from one that was in the store.
DictionaryEntry entry(const QString& id, const QString& lang1 = u"電気"_s, const QString& lang2 = u"电"_s) {
    return DictionaryEntry({.id = id, .lang1 = lang1, .lang2 = lang2, .sourceType = EntrySourceType::manual});
}

QStringList idsOf(const DictionaryEntryList& entries) {
    QStringList ids;
    for (const DictionaryEntry& e : entries) ids.append(e.id());
    return ids;
}

QStringList lang1Of(const DictionaryEntryList& entries) {
    QStringList texts;
    for (const DictionaryEntry& e : entries) texts.append(e.lang1());
    return texts;
}

// The stored form of a list, written by the general JSON library.
QString storedFormOf(const DictionaryEntryList& entries) {
    // Built by separate code rather than by the repository's codec, so a fault in the codec cannot
    // hide by appearing on both sides of a comparison.
    auto array = ordered_json::array();
    for (const DictionaryEntry& e : entries) array.push_back(referenceEntryJson::toJson(e));
    return jsonText::dump(array);
}

// The placeholder is no JSON, so an absent value shows plainly in a failed comparison and also
// does not decode as a list.
QString storedText(const WatchedStore& store) {
    return store.inner.value(key).value_or(u"(nothing stored)"_s);
}

QString storedList(const QStringList& objects) {
    return u"["_s + objects.join(u',') + u"]"_s;
}

// Gives only the three keys id, lang1 and lang2, so a list that the repository has rewritten looks
// different from the planted one. Text passed in more has to start with a comma.
QString storedObject(const QString& id, const QString& more = {}) {
    return u"{\"id\":\""_s + id + u"\",\"lang1\":\"l-"_s + id + u"\",\"lang2\":\"b\""_s + more + u"}"_s;
}

// What the word list must be after the same calls, applied one by one in the order they were made.
struct ModelList {
    // May hold duplicates of an id only if a test puts them in; upsert adds none.
    DictionaryEntryList entries;

    // Replaces the first entry with the id and keeps its place, or else appends. The order of the
    // list is part of what the tests compare.
    void upsert(const DictionaryEntry& e) {
        for (DictionaryEntry& old : entries) {
            if (old.id() == e.id()) {
                old = e;
                return;
            }
        }
        entries.append(e);
    }
    template <typename Doomed>
    void removeIf(Doomed doomed) {
        entries.removeIf(doomed);
    }
    std::optional<QString> lang1Of(const QString& id) const {
        for (const DictionaryEntry& e : entries) {
            if (e.id() == id) return e.lang1();
        }
        return std::nullopt;
    }
};

// Every field that the operations change, in a form that compares.
QStringList summaryOf(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries)
        out.append(e.id() + u'/' + e.lang1() + u'/' + e.importSessionId().value_or(u""_s));
    return out;
}

// Takes pointers for what it shares and a copy of what it expects: the coroutine goes on after the
// caller has moved on, so repo and mismatches must outlive the task, while expected must stay as
// it was at the call.
QCoro::Task<> listAndCompare(SharedPrefsUserDictionaryRepository* repo, QStringList expected, int* mismatches) {
    const DictionaryEntryList got = co_await repo->listAll();
    if (summaryOf(got) != expected) ++*mismatches;
}

QCoro::Task<> getAndCompare(SharedPrefsUserDictionaryRepository* repo, QString id, std::optional<QString> expected,
                            int* mismatches) {
    const std::optional<DictionaryEntry> got = co_await repo->getById(id);
    // Compares optionals, so a missing word equals only an expected nullopt. The random test
    // numbers its texts, which makes lang1 show which change was last.
    if ((got ? std::optional(got->lang1()) : std::nullopt) != expected) ++*mismatches;
}

// A caller that changes a word once the list it asked for has arrived: the change is called only then.
QCoro::Task<> listThenUpsert(SharedPrefsUserDictionaryRepository* repo, ModelList* model, QStringList expected,
                             DictionaryEntry next, int* mismatches) {
    const DictionaryEntryList got = co_await repo->listAll();
    if (summaryOf(got) != expected) ++*mismatches;
    // Nothing is awaited between the change to the model and the call on the repository, so no
    // other operation can slip in between and both lists see the change at the same place in the
    // order.
    model->upsert(next);
    co_await repo->upsert(next);
}

// Calls one operation chosen by `rng` on the store and the same on the model, at the same moment.
QCoro::Task<> randomOperation(QRandomGenerator& rng, SharedPrefsUserDictionaryRepository& repo, ModelList& model,
                              int& version, int& mismatches) {
    // Five ids and two sessions are few enough that the operations keep hitting the same words.
    // The function is no coroutine itself: the model is changed, and expected answers are taken,
    // at the moment of the call, even though the task finishes later.
    const QStringList ids{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    const QStringList sessions{u"s1"_s, u"s2"_s};
    auto anyId = [&] { return ids.at(rng.bounded(int(ids.size()))); };
    auto newEntry = [&] {
        std::optional<QString> session;
        // About half of the entries get no session, so that deleting by session has words to leave
        // alone.
        if (rng.bounded(2) == 0) session = sessions.at(rng.bounded(int(sessions.size())));
        // The counter makes each text unique, such as v17, so a stale word is recognised by its
        // text.
        return DictionaryEntry(
            {.id = anyId(), .lang1 = u"v"_s + QString::number(++version), .lang2 = u"x"_s, .importSessionId = session});
    };
    // Ten equal chances spread unevenly: listing and single upserts get two each and the other
    // cases one each.
    switch (rng.bounded(10)) {
        case 0:
        case 1:
            // The summary is taken now, before later calls change the model. The answer must show
            // the list as of this call, however late it arrives.
            return listAndCompare(&repo, summaryOf(model.entries), &mismatches);
        case 2: {
            const QString id = anyId();
            return getAndCompare(&repo, id, model.lang1Of(id), &mismatches);
        }
        case 3: {
            const DictionaryEntry next = newEntry();
            // Leaves the model alone here; listThenUpsert changes it once the list has arrived,
            // since only then is the upsert called.
            return listThenUpsert(&repo, &model, summaryOf(model.entries), next, &mismatches);
        }
        case 4:
        case 5: {
            const DictionaryEntry e = newEntry();
            model.upsert(e);
            return repo.upsert(e);
        }
        case 6: {
            DictionaryEntryList batch;
            // Zero to eleven entries over five ids, so batches are sometimes empty and often name
            // an id more than once.
            for (int n = rng.bounded(12); n > 0; --n) batch.append(newEntry());
            for (const DictionaryEntry& e : batch) model.upsert(e);
            return repo.upsertMany(batch);
        }
        case 7: {
            const QString id = anyId();
            model.removeIf([&](const DictionaryEntry& e) { return e.id() == id; });
            return repo.deleteById(id);
        }
        case 8: {
            // One in four of these clears everything; the others delete by two ids.
            if (rng.bounded(4) == 0) {
                model.entries.clear();
                return repo.deleteAll();
            }
            // The two ids may be equal or absent from the list, and both have to be harmless.
            const QStringList doomed{anyId(), anyId()};
            model.removeIf([&](const DictionaryEntry& e) { return doomed.contains(e.id()); });
            return repo.deleteManyByIds(doomed);
        }
        default: {
            const QString session = sessions.at(rng.bounded(int(sessions.size())));
            // An entry without a session compares unequal to any session, so it stays.
            model.removeIf([&](const DictionaryEntry& e) { return e.importSessionId() == session; });
            return repo.deleteBySessionId(session);
        }
    }
}

// Has the form of a restore step for replaceStored. It sets the value directly, so it does not add
// to the write count.
QCoro::Task<> putStored(WatchedStore& store, QString text) {
    store.inner.setValue(key, text);
    co_return;
}

}  // namespace

class TestSharedPrefsUserDictionaryRepository : public QObject {
    Q_OBJECT

private slots:
    void aChangeCalledAfterTheFirstReadReturnedIsNotOvertakenByAnEarlierOne() {
        WatchedStore prefs;
        prefs.inner.setValue(key, storedFormOf({entry(u"x"_s)}));
        SharedPrefsUserDictionaryRepository repo(prefs);
        ModelList model;
        int mismatches = 0;
        // The task runs at once up to its wait for the list and calls its upsert only when the
        // list has come.
        QCoro::Task<> lister =
            listThenUpsert(&repo, &model, summaryOf({entry(u"x"_s)}), entry(u"x"_s, u"新しい"_s), &mismatches);
        // Called while the lister still waits, so it counts as earlier than the lister's upsert.
        // The word has to go and then come back with the new text; if the delete were applied
        // last, the list would end up empty.
        QCoro::Task<> deleting = repo.deleteById(u"x"_s);
        testing::waitFor(std::move(lister));
        testing::waitFor(std::move(deleting));
        // The lister asked before the delete was called, so it must still have been given the old
        // word.
        QCOMPARE(mismatches, 0);
        QCOMPARE(lang1Of(testing::waitFor(repo.listAll())), QStringList{u"新しい"_s});
        // The stored text is checked as well, since list and store could take the two changes in
        // different orders.
        QCOMPARE(lang1Of(*entryListCodec::decode(storedText(prefs))), QStringList{u"新しい"_s});
    }

    void appliesEveryOperationInTheOrderOfTheCalls() {
        // Seeded sequences of every operation, some waited for at once and some left running, from the first
        // read on; each answer and the end result must be what applying the calls one by one gives.
        int sequences = 0;
        int operations = 0;
        int mismatches = 0;
        for (quint32 seed = 1; seed <= 400; ++seed) {
            // Each sequence depends on its seed alone for its choices, so a failing one can be run
            // again.
            QRandomGenerator rng(seed);
            WatchedStore prefs;
            ModelList model;
            int version = 0;
            for (int n = rng.bounded(4); n > 0; --n) {
                // Goes through the model's upsert, so if the same letter is drawn twice the stored
                // list still holds it once.
                model.upsert(DictionaryEntry({.id = QString(QChar(u'a' + rng.bounded(5))),
                                              .lang1 = u"stored"_s + QString::number(n),
                                              .lang2 = u"x"_s}));
            }
            // With no starting words nothing is stored at all, so the sequences also cover a first
            // start.
            if (!model.entries.isEmpty()) prefs.inner.setValue(key, storedFormOf(model.entries));
            SharedPrefsUserDictionaryRepository repo(prefs);
            std::vector<QCoro::Task<>> running;
            // Between 10 and 39 operations.
            for (int step = 10 + rng.bounded(30); step > 0; --step) {
                QCoro::Task<> op = randomOperation(rng, repo, model, version, mismatches);
                ++operations;
                // About one in three is waited for at once; the others pile up and overlap, from
                // the first read onwards.
                if (rng.bounded(3) == 0) {
                    testing::waitFor(std::move(op));
                } else {
                    running.push_back(std::move(op));
                }
            }
            // Every task has to finish before the comparison, as some still have changes to store
            // or answers to check. Each may add to mismatches.
            for (QCoro::Task<>& op : running) testing::waitFor(std::move(op));
            const QStringList expected = summaryOf(model.entries);
            if (summaryOf(testing::waitFor(repo.listAll())) != expected) ++mismatches;
            const auto stored = entryListCodec::decode(storedText(prefs));
            // If the model ends up empty, the value may be absent because no change was ever
            // written. In all other cases it has to decode and match the model.
            if (!model.entries.isEmpty() || stored) {
                if (!stored || summaryOf(*stored) != expected) ++mismatches;
            }
            ++sequences;
        }
        qInfo("%d sequences, %d operations, %d mismatches", sequences, operations, mismatches);
        QCOMPARE(mismatches, 0);
    }

    void startsEmptyWithoutAStoredList_data() {
        QTest::addColumn<bool>("hasValue");
        QTest::newRow("no value under the key") << false;
        QTest::newRow("an empty string") << true;
    }

    void startsEmptyWithoutAStoredList() {
        QFETCH(bool, hasValue);
        WatchedStore store;
        // An empty string is a present value, unlike no value, but has to read as an empty list
        // just the same.
        if (hasValue) store.inner.setValue(key, u""_s);
        SharedPrefsUserDictionaryRepository repo(store);

        QVERIFY(testing::waitFor(repo.listAll()).isEmpty());
        QVERIFY(!testing::waitFor(repo.getById(u"user-1"_s)));
        // The first change on an empty list has to store a whole array, defaults included, not
        // just the fields that were given.
        testing::waitFor(repo.upsert(entry(u"user-1"_s)));
        QCOMPARE(storedText(store),
                 R"([{"id":"user-1","lang1":"電気","lang2":"电","memo":"","categories":[],"isFavorite":false,)"
                 R"("reviewScore":0,"sourceType":"manual"}])"_j);
        // One read serves the list, the look-up and the upsert, so an empty result has to be
        // remembered as loaded too.
        QCOMPARE(store.reads, 1);
    }

    // Fixes the exact text, key order included, because lists already stored have to stay
    // readable. The memo holds a line break and quotes to show how they are escaped.
    void writesEveryFieldInTheStoredForm() {
        WatchedStore store;
        SharedPrefsUserDictionaryRepository repo(store);
        // The two times differ only in their microseconds: 6 is written as .000006, while none is
        // written with three digits as .000.
        testing::waitFor(repo.upsert(DictionaryEntry({.id = u"sheet2-abc-単語-2"_s,
                                                      .lang1 = u"湯たんぽ"_s,
                                                      .lang2 = u"热水袋"_s,
                                                      .memo = u"冬に\n\"便利\""_s,
                                                      .categories = {u"生活"_s, u"冬"_s},
                                                      .isFavorite = true,
                                                      .reviewScore = -2,
                                                      .sourceType = EntrySourceType::userSheet,
                                                      .sourceUrl = u"https://docs.google.com/x"_s,
                                                      .importSessionId = u"1700000000000"_s,
                                                      .createdAt = LocalDateTime::fromFields(2024, 1, 2, 3, 4, 5, 6),
                                                      .updatedAt = LocalDateTime::fromFields(2024, 1, 2, 3, 4, 5)})));
        QCOMPARE(storedText(store),
                 R"([{"id":"sheet2-abc-単語-2","lang1":"湯たんぽ","lang2":"热水袋",)"
                 "\"memo\":\"冬に\\n\\\"便利\\\"\","
                 R"("categories":["生活","冬"],"isFavorite":true,"reviewScore":-2,"sourceType":"userSheet",)"
                 R"("sourceUrl":"https://docs.google.com/x","importSessionId":"1700000000000",)"
                 R"("createdAt":"2024-01-02T03:04:05.000006","updatedAt":"2024-01-02T03:04:05.000"}])"_j);
    }

    void writesEightKeysForAnEntryWithoutOptionalFields() {
        WatchedStore store;
        SharedPrefsUserDictionaryRepository repo(store);
        testing::waitFor(repo.upsert(entry(u"user-1"_s)));
        const auto parsed = jsonText::parse(storedText(store));
        QVERIFY(parsed && parsed->is_array() && parsed->size() == 1);
        std::vector<std::string> keys;
        for (const auto& item : (*parsed)[0].items()) keys.push_back(item.key());
        // Compares the order of the keys as well as their number. Source address, session and the
        // two times are left out when they have no value, rather than stored as null.
        QCOMPARE(keys, (std::vector<std::string>{"id", "lang1", "lang2", "memo", "categories", "isFavorite",
                                                 "reviewScore", "sourceType"}));
    }

    void readsStoredEntries_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("rewritten");  // the entry as the next write stores it

        QTest::newRow("an entry without source type reads as imported")
            << R"({"id":"1","lang1":"a","lang2":"b"})"_j
            << R"({"id":"1","lang1":"a","lang2":"b","memo":"","categories":[],"isFavorite":false,"reviewScore":0,)"
               R"("sourceType":"userSheet"})"_j;
        QTest::newRow("an entry of an unknown source type reads as imported")
            << R"({"id":"1","lang1":"a","lang2":"b","memo":"m","sourceType":"web"})"_j
            << R"({"id":"1","lang1":"a","lang2":"b","memo":"m","categories":[],"isFavorite":false,"reviewScore":0,)"
               R"("sourceType":"userSheet"})"_j;
        QTest::newRow("a creation time that is no date reads as none")
            << R"({"id":"1","lang1":"a","lang2":"b","sourceType":"manual","createdAt":"昨日"})"_j
            << R"({"id":"1","lang1":"a","lang2":"b","memo":"","categories":[],"isFavorite":false,"reviewScore":0,)"
               R"("sourceType":"manual"})"_j;
        // The second time uses a space and one decimal; it comes back with a T and as .500, so
        // reading is more lenient than writing.
        QTest::newRow("microseconds are kept")
            << R"({"id":"1","lang1":"a","lang2":"b","createdAt":"2024-05-06T07:08:09.123456",)"
               R"("updatedAt":"2024-05-06 07:08:09.5"})"_j
            << R"({"id":"1","lang1":"a","lang2":"b","memo":"","categories":[],"isFavorite":false,"reviewScore":0,)"
               R"("sourceType":"userSheet","createdAt":"2024-05-06T07:08:09.123456",)"
               R"("updatedAt":"2024-05-06T07:08:09.500"})"_j;
        // lang1 stands twice, and the later text "second" is the one kept; the nested value under
        // the unknown key must be skipped without upsetting the rest.
        QTest::newRow("unknown keys are dropped and the last of two equal keys wins")
            << R"({"lang2":"b","extra":{"x":[1,2]},"id":"1","lang1":"first","lang1":"second","isFavorite":true})"_j
            << R"({"id":"1","lang1":"second","lang2":"b","memo":"","categories":[],"isFavorite":true,)"
               R"("reviewScore":0,"sourceType":"userSheet"})"_j;
        // A null must not make the list unreadable, although other values of a wrong kind do in
        // the test after this one.
        QTest::newRow("null members take their defaults")
            << R"({"id":"1","lang1":"a","lang2":"b","memo":null,"categories":null,"isFavorite":null,)"
               R"("reviewScore":null,"sourceUrl":null,"importSessionId":null,"createdAt":null})"_j
            << R"({"id":"1","lang1":"a","lang2":"b","memo":"","categories":[],"isFavorite":false,"reviewScore":0,)"
               R"("sourceType":"userSheet"})"_j;
    }

    void readsStoredEntries() {
        QFETCH(QString, object);
        QFETCH(QString, rewritten);
        WatchedStore store;
        store.inner.setValue(key, storedList({object}));
        SharedPrefsUserDictionaryRepository repo(store);

        QCOMPARE(testing::waitFor(repo.listAll()).size(), 1);
        // Deleting an id that is not there changes no word but still writes, which makes the
        // repository store the entry in its own form.
        testing::waitFor(repo.deleteById(u"absent"_s));
        QCOMPARE(storedText(store), storedList({rewritten}));
    }

    // Any fault makes the whole list count as unreadable; there is no row in which the good
    // entries beside a bad one are kept.
    void readsAnUnreadableListAsEmptyAndReplacesIt_data() {
        QTest::addColumn<QString>("stored");

        QTest::newRow("text that is no JSON") << u"{not json"_s;
        QTest::newRow("an object instead of an array") << storedObject(u"1"_s);
        QTest::newRow("an array holding a number") << storedList({storedObject(u"1"_s), u"2"_s});
        // Cuts off the last five characters, "b"}] with its quotes, so the text ends right after
        // the colon of the last lang2.
        QTest::newRow("truncated text") << storedList({storedObject(u"1"_s), storedObject(u"2"_s)}).chopped(5);
        QTest::newRow("a lone surrogate escape") << storedList({storedObject(u"1"_s, R"(,"memo":"\ud800")"_j)});
        QTest::newRow("a lone surrogate character")
            << storedList({storedObject(u"1"_s, u",\"memo\":\""_s + QChar(0xDC00) + u"\""_s)});
        // A parser that calls itself for each level would run out of stack here; the text has to
        // be refused without a crash.
        QTest::newRow("deeply nested arrays") << QString(200000, u'[') + QString(200000, u']');
        QTest::newRow("deeply nested arrays inside an entry")
            << storedList({storedObject(u"1"_s, u",\"x\":"_s + QString(200000, u'['))});
        // A number of 100001 digits with a huge exponent under a key that is not used; it still
        // has to make the list unreadable, without trouble on the way.
        QTest::newRow("an enormous number")
            << storedList({storedObject(u"1"_s, u",\"x\":9"_s + QString(100000, u'9') + u"e99999999999"_s)});
        // Thirty digits do not fit in 64 bits, so the score must be refused rather than wrapped
        // round.
        QTest::newRow("an enormous review score")
            << storedList({storedObject(u"1"_s, u",\"reviewScore\":"_s + QString(30, u'9'))});
        QTest::newRow("a review score with a fraction")
            << storedList({storedObject(u"1"_s), storedObject(u"2"_s, R"(,"reviewScore":2.5)"_j)});
        // Scores have to be written as plain integers. This one and 2.0 below are whole numbers in
        // value and are refused all the same.
        QTest::newRow("a review score with an exponent")
            << storedList({storedObject(u"1"_s, R"(,"reviewScore":1e2)"_j)});
        QTest::newRow("a whole review score with a fraction")
            << storedList({storedObject(u"1"_s, R"(,"reviewScore":2.0)"_j)});
        QTest::newRow("an entry without id") << R"([{"lang1":"a","lang2":"b"}])"_j;
        QTest::newRow("a number") << u"12"_s;
        QTest::newRow("null") << u"null"_s;
        QTest::newRow("a byte order mark alone") << u"\ufeff"_s;
    }

    void readsAnUnreadableListAsEmptyAndReplacesIt() {
        QFETCH(QString, stored);
        WatchedStore store;
        store.inner.setValue(key, stored);
        SharedPrefsUserDictionaryRepository repo(store);

        // The unreadable text gives an empty list and no exception, in contrast to a store that
        // cannot be read, which fails the call.
        QVERIFY(testing::waitFor(repo.listAll()).isEmpty());
        QCOMPARE(storedText(store), stored);  // reading alone changes nothing
        // The first change after that replaces the unreadable text with a list of just the new
        // word.
        testing::waitFor(repo.upsert(entry(u"user-9"_s)));
        QCOMPARE(storedText(store), storedFormOf({entry(u"user-9"_s)}));
    }

    void upsertReplacesInPlaceOrAppends() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s), storedObject(u"b"_s), storedObject(u"c"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);

        // The word b is second in the list and has to stay there, while the unknown d goes to the
        // end.
        testing::waitFor(repo.upsert(entry(u"b"_s, u"changed"_s)));
        testing::waitFor(repo.upsert(entry(u"d"_s, u"new"_s)));
        const DictionaryEntryList all = testing::waitFor(repo.listAll());
        QCOMPARE(idsOf(all), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
        QCOMPARE(lang1Of(all), (QStringList{u"l-a"_s, u"changed"_s, u"l-c"_s, u"new"_s}));
        // Look-up by id has to see the replaced word too, not only the listing.
        QCOMPARE(testing::waitFor(repo.getById(u"b"_s))->lang1(), u"changed"_s);
        QCOMPARE(storedText(store), storedFormOf(all));
        // Each upsert was waited for before the next, so each caused a write of its own; changes
        // that overlap can share one.
        QCOMPARE(store.inner.writeCount(key), 2);
    }

    void upsertManyActsAsUpsertsInOrderAndWritesOnce_data() {
        QTest::addColumn<QStringList>("given");  // "id=lang1"
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("two entries of the same new id: the second replaces the first in place")
            << QStringList{u"x=first"_s, u"y=y"_s, u"x=second"_s}
            << QStringList{u"a=l-a"_s, u"b=l-b"_s, u"x=second"_s, u"y=y"_s};
        QTest::newRow("an existing id keeps its place")
            << QStringList{u"n=n"_s, u"a=changed"_s} << QStringList{u"a=changed"_s, u"b=l-b"_s, u"n=n"_s};
        QTest::newRow("nothing given") << QStringList{} << QStringList{u"a=l-a"_s, u"b=l-b"_s};
        // Sixteen entries over twelve ids. The word n2 comes as 3 and later as 11: it keeps the
        // place of its first appearance and takes the text of its last.
        QTest::newRow("a large batch with repeated old and new ids")
            << QStringList{u"n1=1"_s,  u"b=2"_s,   u"n2=3"_s,  u"n1=4"_s,  u"n3=5"_s,  u"a=6"_s,
                           u"n4=7"_s,  u"n5=8"_s,  u"b=9"_s,   u"n6=10"_s, u"n2=11"_s, u"n7=12"_s,
                           u"n8=13"_s, u"n9=14"_s, u"n3=15"_s, u"n10=16"_s}
            << QStringList{u"a=6"_s,  u"b=9"_s,   u"n1=4"_s,  u"n2=11"_s, u"n3=15"_s, u"n4=7"_s,
                           u"n5=8"_s, u"n6=10"_s, u"n7=12"_s, u"n8=13"_s, u"n9=14"_s, u"n10=16"_s};
    }

    void upsertManyActsAsUpsertsInOrderAndWritesOnce() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s), storedObject(u"b"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);

        DictionaryEntryList entries;
        // Splits x=first into the id x and the text first.
        for (const QString& g : given) entries.append(entry(g.section(u'=', 0, 0), g.section(u'=', 1)));
        testing::waitFor(repo.upsertMany(entries));

        const DictionaryEntryList all = testing::waitFor(repo.listAll());
        QStringList pairs;
        for (const DictionaryEntry& e : all) pairs.append(e.id() + u'=' + e.lang1());
        QCOMPARE(pairs, expected);
        // Holds for the empty batch as well, which writes the unchanged list once.
        QCOMPARE(store.inner.writeCount(key), 1);
        QCOMPARE(storedText(store), storedFormOf(all));
        // Looks up every word by id, since a batch that both replaces and appends has to leave
        // each id leading to the right entry.
        for (const DictionaryEntry& e : all) QVERIFY(testing::waitFor(repo.getById(e.id()))->isSameRecord(e));
    }

    void upsertManyKeepsLaterDuplicatesOfAStoredId() {
        // Only the first entry of an id is replaced, as upsert replaces the first it finds.
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s), storedObject(u"d"_s), storedObject(u"a"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);
        DictionaryEntryList batch;
        // Odd numbers give a six times and even ones give the new ids n0 to n10, so the batch has
        // twelve entries but adds only six.
        for (int i = 0; i < 12; ++i) batch.append(entry(i % 2 ? u"a"_s : u"n"_s + QString::number(i)));
        testing::waitFor(repo.upsertMany(batch));
        const DictionaryEntryList all = testing::waitFor(repo.listAll());
        // Three entries were stored and six are new; the repeated a adds none.
        QCOMPARE(all.size(), 3 + 6);
        // The first a has the text of the batch, while the second, at position 2, still has its
        // stored one.
        QCOMPARE(all[0].lang1(), u"電気"_s);
        QCOMPARE(all[2].lang1(), u"l-a"_s);
    }

    void deletes_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("remaining");

        QTest::newRow("by id removes every entry with it") << u"deleteById a"_s << QStringList{u"b"_s, u"c"_s};
        // The list stays the same, yet one write is expected, as the count in the test below
        // applies to every row.
        QTest::newRow("by an unknown id still writes")
            << u"deleteById zz"_s << QStringList{u"a"_s, u"b"_s, u"a"_s, u"c"_s};
        QTest::newRow("by ids removes each of them") << u"deleteManyByIds a c zz"_s << QStringList{u"b"_s};
        QTest::newRow("by session removes only that session's words")
            << u"deleteBySessionId 17"_s << QStringList{u"a"_s, u"a"_s, u"c"_s};
        QTest::newRow("by an unknown session still writes")
            << u"deleteBySessionId 99"_s << QStringList{u"a"_s, u"b"_s, u"a"_s, u"c"_s};
    }

    void deletes() {
        QFETCH(QString, operation);
        QFETCH(QStringList, remaining);
        WatchedStore store;
        // The id a stands twice with b between, and only the second a has a session, so deleting
        // by id, by ids and by session leave different lists.
        store.inner.setValue(key,
                             storedList({storedObject(u"a"_s), storedObject(u"b"_s, R"(,"importSessionId":"17")"_j),
                                         storedObject(u"a"_s, R"(,"importSessionId":"18")"_j), storedObject(u"c"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);

        const QStringList words = operation.split(u' ');
        // The first word of the row picks the call and the rest are its arguments, as in
        // deleteManyByIds a c zz.
        if (words[0] == u"deleteById") testing::waitFor(repo.deleteById(words[1]));
        if (words[0] == u"deleteManyByIds") testing::waitFor(repo.deleteManyByIds(words.mid(1)));
        if (words[0] == u"deleteBySessionId") testing::waitFor(repo.deleteBySessionId(words[1]));

        const DictionaryEntryList all = testing::waitFor(repo.listAll());
        QCOMPARE(idsOf(all), remaining);
        QCOMPARE(store.inner.writeCount(key), 1);
        QCOMPARE(storedText(store), storedFormOf(all));
        // Look-ups still find what is left, at its new place, and nothing of what went.
        for (const QString& id : {u"a"_s, u"b"_s, u"c"_s}) {
            // Deleting moves later words forward, so a look-up that kept old positions would
            // return the wrong word or reach past the end.
            const auto found = testing::waitFor(repo.getById(id));
            QCOMPARE(found.has_value(), remaining.contains(id));
            // indexOf gives the first place of the id, which is also the one getById has to return
            // when a stands twice.
            if (found) QVERIFY(found->isSameRecord(all[remaining.indexOf(id)]));
        }
    }

    // The stored list is a, b, a, c, so the positions run from 0 to 3: b is replaced at 1, a new
    // word is appended at 4 and c is removed at 3.
    void namesTheLastChangeWhenItWasOneWord_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("named");  // "kind index", or empty for none
        QTest::newRow("a word replaced in place") << u"upsert b"_s << u"replaced 1"_s;
        QTest::newRow("a word appended") << u"upsert z"_s << u"appended 4"_s;
        QTest::newRow("one word deleted") << u"deleteById c"_s << u"removed 3"_s;
        QTest::newRow("an id held twice deleted is no single change") << u"deleteById a"_s << QString();
        QTest::newRow("an unknown id deleted changes nothing it could name") << u"deleteById zz"_s << QString();
        // Even a batch with one entry is not named, as the row passes only b.
        QTest::newRow("a merge is no single change") << u"upsertMany b"_s << QString();
        QTest::newRow("a deletion by session is no single change") << u"deleteBySessionId 17"_s << QString();
    }
    void namesTheLastChangeWhenItWasOneWord() {
        QFETCH(QString, operation);
        QFETCH(QString, named);
        WatchedStore store;
        store.inner.setValue(key,
                             storedList({storedObject(u"a"_s), storedObject(u"b"_s, R"(,"importSessionId":"17")"_j),
                                         storedObject(u"a"_s), storedObject(u"c"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);
        // Loads the list first, so the revision taken next belongs to the list as read and not to
        // the state before loading.
        const DictionaryEntryList before = testing::waitFor(repo.listAll());
        const quint64 read = repo.revision();
        const QStringList words = operation.split(u' ');
        if (words[0] == u"upsert") testing::waitFor(repo.upsert(entry(words[1], u"changed"_s)));
        if (words[0] == u"upsertMany") testing::waitFor(repo.upsertMany({entry(words[1], u"changed"_s)}));
        if (words[0] == u"deleteById") testing::waitFor(repo.deleteById(words[1]));
        if (words[0] == u"deleteBySessionId") testing::waitFor(repo.deleteBySessionId(words[1]));
        // Each operation raises the revision by exactly one, also when it deleted nothing.
        QCOMPARE(repo.revision(), read + 1);
        const std::optional<ListChange> change = repo.changeTo(repo.revision());
        QCOMPARE(change.has_value(), !named.isEmpty());
        // Only the change that made a revision is named for it.
        QCOMPARE(repo.changeTo(read), std::nullopt);
        // For rows without a named change the test is done: there is no position to check.
        if (!change) return;
        const QString kind = change->kind == ListChange::Kind::replaced   ? u"replaced"_s
                             : change->kind == ListChange::Kind::appended ? u"appended"_s
                                                                          : u"removed"_s;
        QCOMPARE(kind + u' ' + QString::number(change->index), named);
        // What it names is what happened to the list.
        const DictionaryEntryList after = testing::waitFor(repo.listAll());
        // Replays the named change on the old list and compares the outcome with the new one. A
        // removed position counts in the old list, an appended one in the new, and a replaced one
        // is the same in both.
        DictionaryEntryList expected = before;
        if (change->kind == ListChange::Kind::removed) expected.removeAt(change->index);
        if (change->kind == ListChange::Kind::appended) expected.append(after.last());
        if (change->kind == ListChange::Kind::replaced) expected[change->index] = after.at(change->index);
        QCOMPARE(after.size(), expected.size());
        for (qsizetype i = 0; i < after.size(); ++i) QVERIFY(after.at(i).isSameRecord(expected.at(i)));
    }

    void deleteManyByIdsWithoutIdsNeitherReadsNorWrites() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);
        // With no ids there is nothing to do, so the call returns without even loading the list.
        // An unknown id, by contrast, still writes.
        testing::waitFor(repo.deleteManyByIds({}));
        QCOMPARE(store.reads, 0);
        QCOMPARE(store.inner.writeCount(key), 0);
        // The skipped call must not leave the repository believing that its list is empty.
        QCOMPARE(idsOf(testing::waitFor(repo.listAll())), QStringList{u"a"_s});
    }

    void getByIdGivesTheFirstEntryWithTheId() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s, R"(,"memo":"first")"_j),
                                              storedObject(u"a"_s, R"(,"memo":"second")"_j)}));
        SharedPrefsUserDictionaryRepository repo(store);
        QCOMPARE(testing::waitFor(repo.getById(u"a"_s))->memo(), u"first"_s);
        // Ids are compared with their case, so A does not find a.
        QVERIFY(!testing::waitFor(repo.getById(u"A"_s)));
        QCOMPARE(store.inner.writeCount(key), 0);
    }

    void deleteAllStoresAnEmptyArrayWithoutReading() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);
        // The result does not depend on what was stored, so nothing needs to be read first.
        testing::waitFor(repo.deleteAll());
        QCOMPARE(storedText(store), u"[]"_s);
        QVERIFY(testing::waitFor(repo.listAll()).isEmpty());
        // Still zero after listAll: once everything is deleted the list is known to be empty and
        // counts as loaded.
        QCOMPARE(store.reads, 0);
        // The next change has to build on the empty list, without loading the old words again.
        testing::waitFor(repo.upsert(entry(u"n"_s)));
        QCOMPARE(idsOf(testing::waitFor(repo.listAll())), QStringList{u"n"_s});
    }

    void callsDuringTheFirstLoadShareIt() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s), storedObject(u"b"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);

        // All of these start before the stored list has been read.
        auto first = repo.listAll();
        // Asks for b before any change is called, so b must be found.
        auto found = repo.getById(u"b"_s);
        auto added = repo.upsert(entry(u"c"_s));
        // The delete is called after the upsert but concerns another word; the final list shows
        // that neither got lost.
        auto removed = repo.deleteById(u"a"_s);
        auto second = repo.listAll();

        QCOMPARE(testing::waitFor(std::move(found))->id(), u"b"_s);
        testing::waitFor(std::move(added));
        testing::waitFor(std::move(removed));
        // Checks only that the earliest caller got words; the exact order of effects is compared
        // on the final list below.
        QVERIFY(!testing::waitFor(std::move(first)).isEmpty());
        testing::waitFor(std::move(second));

        // Five calls waited for the list and one read served them all.
        QCOMPARE(store.reads, 1);
        const DictionaryEntryList all = testing::waitFor(repo.listAll());
        QCOMPARE(idsOf(all), (QStringList{u"b"_s, u"c"_s}));
        QCOMPARE(storedText(store), storedFormOf(all));
    }

    void deleteAllDuringTheFirstLoadIsNotUndoneByIt() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s), storedObject(u"b"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);

        auto loading = repo.listAll();
        // Called while the stored words are still on their way. When they arrive they are out of
        // date and must not bring a and b back.
        testing::waitFor(repo.deleteAll());
        testing::waitFor(std::move(loading));

        QVERIFY(testing::waitFor(repo.listAll()).isEmpty());
        QCOMPARE(storedText(store), u"[]"_s);
        // The load that was under way is the only read; the list emptied by deleteAll does not
        // need another.
        QCOMPARE(store.reads, 1);
    }

    void aRestoreDuringAMergeIsReadAfterIt() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);
        // Loads the list beforehand, so the merge starts from a known list and the first read is
        // out of the way of the count at the end.
        testing::waitFor(repo.listAll());

        // The merge runs on a worker; a restore replaces the stored list right behind it.
        auto merging = repo.upsertMany({entry(u"b"_s), entry(u"c"_s)});
        const QString restored = storedList({storedObject(u"r"_s)});
        // The restore step keeps its own copy of the text and only a reference to the store, which
        // therefore has to outlive the task.
        auto restoring = repo.replaceStored([&store, restored] { return putStored(store, restored); });

        testing::waitFor(std::move(merging));
        testing::waitFor(std::move(restoring));
        // Only r is left: the list in memory, merged words included, gives way to the restored
        // one.
        QCOMPARE(idsOf(testing::waitFor(repo.listAll())), QStringList{u"r"_s});
        // Lets any write still waiting finish first, so that a late write of the merged list would
        // show in the next line.
        testing::waitFor(repo.flush());
        QCOMPARE(storedText(store), restored);
        // One read for the first load and one after the restore.
        QCOMPARE(store.reads, 2);
    }

    void overlappingChangesEndWithTheStoredValueEqualToTheList() {
        WatchedStore store;
        // Long enough for the calls below to be made while the first write is still held back.
        store.writeDelay = 30ms;
        SharedPrefsUserDictionaryRepository repo(store);
        testing::waitFor(repo.listAll());

        // Started without waiting, the later ones while the first write is held back.
        std::vector<QCoro::Task<>> changes;
        changes.push_back(repo.upsert(entry(u"1"_s)));
        // Makes sure the first write has begun without the later changes. Otherwise all of them
        // could go out together and the count at the end would be 1.
        QVERIFY(testing::waitUntil([&] { return store.writesUnderWay == 1; }));
        changes.push_back(repo.upsert(entry(u"2"_s)));
        changes.push_back(repo.upsertMany({entry(u"3"_s), entry(u"4"_s)}));
        changes.push_back(repo.deleteById(u"1"_s));
        changes.push_back(repo.upsert(entry(u"5"_s)));
        for (auto& c : changes) testing::waitFor(std::move(c));

        const DictionaryEntryList all = testing::waitFor(repo.listAll());
        // The word 1 was added and then deleted while its own write was still running, so it must
        // be gone from the store as well.
        QCOMPARE(idsOf(all), (QStringList{u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
        QCOMPARE(storedText(store), storedFormOf(all));
        QCOMPARE(store.mostWritesAtOnce, 1);
        // The first write, then one for the burst that came while it was under way.
        QCOMPARE(store.inner.writeCount(key), 2);
    }

    void aFailedWriteFailsTheChangeAndTheListKeepsIt() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s)}));
        SharedPrefsUserDictionaryRepository repo(store);
        // Fails every write whatever its key, until it is reset below.
        store.inner.failWrites = [](const QString&) { return true; };

        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(repo.upsert(entry(u"b"_s))));
        // The change stays in memory although its caller was told that it was not stored.
        QCOMPARE(idsOf(testing::waitFor(repo.listAll())), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(storedText(store), storedList({storedObject(u"a"_s)}));

        store.inner.failWrites = nullptr;
        // Every write stores the whole list, so b, which failed before, lands together with c.
        testing::waitFor(repo.upsert(entry(u"c"_s)));
        const DictionaryEntryList all = testing::waitFor(repo.listAll());
        QCOMPARE(idsOf(all), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
        QCOMPARE(storedText(store), storedFormOf(all));
    }

    void everyChangeInAFailedWriteSeesTheFailure() {
        WatchedStore store;
        store.writeDelay = 20ms;
        SharedPrefsUserDictionaryRepository repo(store);
        testing::waitFor(repo.listAll());
        int attempts = 0;
        // Only the second write fails, so the first change lands and the changes that wait behind
        // it meet the failure.
        store.inner.failWrites = [&attempts](const QString&) { return ++attempts == 2; };

        auto first = repo.upsert(entry(u"1"_s));
        // Without this wait the second change could join the first write and succeed with it.
        QVERIFY(testing::waitUntil([&] { return store.writesUnderWay == 1; }));
        auto second = repo.upsert(entry(u"2"_s));
        // Joins the second upsert in the next write, so one failure has to reach both callers.
        auto third = repo.deleteAll();
        testing::waitFor(std::move(first));
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(std::move(second)));
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(std::move(third)));
        // The store still has the list of the first write, as the failed one must leave it
        // untouched.
        QCOMPARE(storedText(store), storedFormOf({entry(u"1"_s)}));
        // The list in memory has taken both later changes, the last of which emptied it.
        QVERIFY(testing::waitFor(repo.listAll()).isEmpty());
    }

    void theStoreMayGoOnceItsChangeIsStored() {
        WatchedStore store;
        // Held by pointer so that the hook can destroy it in the middle of a write.
        auto repo = std::make_unique<SharedPrefsUserDictionaryRepository>(store);
        // As when the app quits the moment a save lands: what the writer still had to do must not wake up in
        // the freed store.
        store.afterWrite = [&repo] { repo.reset(); };
        auto change = repo->upsert(entry(u"a"_s));
        // Turns true inside the write, once the value is stored and the hook has run.
        QVERIFY(testing::waitUntil([&] { return !repo; }));
        // Has to finish without an exception: the value was stored, even though the repository is
        // gone.
        testing::waitFor(std::move(change));
        // Gives the event loop a turn, so anything still queued for the destroyed repository would
        // run now, within this test.
        QTest::qWait(1);
        store.afterWrite = nullptr;
        SharedPrefsUserDictionaryRepository next(store);
        // A new repository on the same store finds the word, which shows that the change outlived
        // its repository.
        QCOMPARE(idsOf(testing::waitFor(next.listAll())), QStringList{u"a"_s});
    }

    void operationsWaitingWhenTheStoreGoesFail() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s)}));
        auto repo = std::make_unique<SharedPrefsUserDictionaryRepository>(store);
        auto reading = repo->listAll();
        auto alsoReading = repo->getById(u"a"_s);
        // Both calls still wait for the first read. They have to fail rather than hang, as nobody
        // is left to answer them.
        repo.reset();
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(std::move(reading)));
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(std::move(alsoReading)));

        // Also when the read fails after the store has gone.
        store.failReads = true;
        // The failing read suspends before it throws, so the repository is destroyed before the
        // failure arrives.
        repo = std::make_unique<SharedPrefsUserDictionaryRepository>(store);
        auto failing = repo->listAll();
        repo.reset();
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(std::move(failing)));
        store.failReads = false;

        // A change whose write is under way lands; one waiting behind it is not stored and says so.
        store.writeDelay = 20ms;
        repo = std::make_unique<SharedPrefsUserDictionaryRepository>(store);
        auto first = repo->upsert(entry(u"b"_s));
        // Waits until the write of b is in the store's hands, beyond the reach of the reset below.
        QVERIFY(testing::waitUntil([&] { return store.writesUnderWay == 1; }));
        auto second = repo->upsert(entry(u"c"_s));
        repo.reset();
        // The write of b was already running, so its caller gets success.
        testing::waitFor(std::move(first));
        // The word c had no write of its own yet. Its caller must learn that it was lost, rather
        // than wait for good or be told that it was stored.
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(std::move(second)));
        QTest::qWait(1);
        SharedPrefsUserDictionaryRepository next(store);
        // Shows that both answers were true: b is stored and c is not.
        QCOMPARE(idsOf(testing::waitFor(next.listAll())), (QStringList{u"a"_s, u"b"_s}));
    }

    void aFailedReadIsNotAnEmptyList() {
        WatchedStore store;
        store.inner.setValue(key, storedList({storedObject(u"a"_s)}));
        store.failReads = true;
        SharedPrefsUserDictionaryRepository repo(store);

        // Started first, so it is waiting on the same read when the upsert joins; the one failure
        // has to reach both.
        auto waiting = repo.getById(u"a"_s);
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(repo.upsert(entry(u"b"_s))));
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(std::move(waiting)));
        // Taking the failed read for an empty list would have stored b alone and lost a.
        QCOMPARE(store.inner.writeCount(key), 0);

        store.failReads = false;
        // A failure is not remembered: the next call reads again, and its change is added to the
        // words that were stored.
        testing::waitFor(repo.upsert(entry(u"b"_s)));
        QCOMPARE(idsOf(testing::waitFor(repo.listAll())), (QStringList{u"a"_s, u"b"_s}));
        // One failed read shared by two callers, then one that succeeded.
        QCOMPARE(store.reads, 2);
    }
};

QTEST_GUILESS_MAIN(TestSharedPrefsUserDictionaryRepository)
#include "tst_SharedPrefsUserDictionaryRepository.moc"
