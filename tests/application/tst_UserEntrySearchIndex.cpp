/*
 * Checks the search over the user's own words against a slow but plain version of the same rules.
 * plainScore() and plainSearch() work out the expected answer word by word; the tests feed
 * hand-made and generated lists to UserEntrySearchIndex and compare entries, order and scores. A
 * changed list reaches the index through update() with a new revision, or through
 * applySingleChange() with build() as the fallback. The tests of LiveUserEntrySearchIndex block
 * the global thread pool with PoolHold to see how it answers while a rebuild is pending. Random
 * data comes from fixed seeds, so a failing round comes back on the next run.
 */
#include "application/LiveUserEntrySearchIndex.h"
#include "application/UserEntrySearchIndex.h"
#include "domain/SearchQuery.h"

#include <QRandomGenerator>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

// Makes ListChange known to Qt's meta-type system, which the "said" column and its QFETCH go by.
Q_DECLARE_METATYPE(ListChange)

namespace {

// The defaults let a fixture name just the fields it is about; the strings are taken by value and
// moved on into the entry.
DictionaryEntry word(QString id, QString lang1, QString lang2 = {}, QString memo = {}, QStringList categories = {}) {
    return DictionaryEntry({.id = std::move(id),
                            .lang1 = std::move(lang1),
                            .lang2 = std::move(lang2),
                            .memo = std::move(memo),
                            .categories = std::move(categories)});
}

// "id:lang1" for the compact fixtures of the merge table.
DictionaryEntryList words(const QStringList& specs) {
    DictionaryEntryList out;
    for (const QString& spec : specs) {
        // The first colon splits, so a term may hold colons but an id may not: in "1:built-in" the
        // colon is at 1, the id is what stands left of it and the term starts at 2.
        const qsizetype colon = spec.indexOf(u':');
        out.append(word(spec.left(colon), spec.mid(colon + 1)));
    }
    return out;
}

// Turns entries back into the form words() reads, so expected results can be written in the same
// notation as the input.
QStringList describe(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(e.id() + u':' + e.lang1());
    return out;
}

QStringList ids(const DictionaryEntryList& entries) {
    QStringList out;
    for (const DictionaryEntry& e : entries) out.append(e.id());
    return out;
}

// The rules read literally, one word at a time: the oracle for the index.
int plainScore(const DictionaryEntry& e, const QString& q) {
    // The caller passes q already normalised; here the entry's side is lowered. Each field is
    // lowered and searched as its own string, so no match can run from one field into the next,
    // except between categories.
    const QString lang1 = lowerCased(e.lang1());
    const QString lang2 = lowerCased(e.lang2());
    QStringList categories;
    for (const QString& c : e.categories()) categories.append(lowerCased(c));
    int score = 0;
    // A text that starts with q also contains it, so a start is worth 100 + 50 = 150. The || gives
    // the points once even if both terms match: abc and xabc searched for ab still make 150.
    if (lang1.startsWith(q) || lang2.startsWith(q)) score += 100;
    if (lang1.contains(q) || lang2.contains(q)) score += 50;
    if (lowerCased(e.memo()).contains(q)) score += 10;
    // The categories are joined with one space, so a query can match across two neighbours: ab and
    // cd become "ab cd", which holds "b c" but not "bc".
    if (categories.join(u' ').contains(q)) score += 20;
    return score;
}

// userScores runs parallel to the front of entries and ends where the entries taken from after
// begin, since those have no score.
struct PlainResult {
    DictionaryEntryList entries;
    std::vector<int> userScores;
};

PlainResult plainSearch(const DictionaryEntryList& list, const QString& q, const DictionaryEntryList& after) {
    std::vector<std::pair<int, DictionaryEntry>> scored;
    for (const DictionaryEntry& e : list) {
        const int score = plainScore(e, q);
        if (score > 0) scored.emplace_back(score, e);
    }
    // A stable sort keeps the stored order among equal scores, which is the tie rule the index has
    // to follow too.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    PlainResult out;
    QSet<QString> kept;
    for (const auto& [score, e] : scored) {
        // The sort comes before this check, so of several user words with one id the highest
        // ranked survives, and on a tie the one stored first.
        if (kept.contains(e.id())) continue;
        kept.insert(e.id());
        out.entries.append(e);
        out.userScores.push_back(score);
    }
    // Later entries are neither scored nor filtered by q; an id that is already kept is what drops
    // them. A user word that scored 0 was not kept and so hides nothing.
    for (const DictionaryEntry& e : after) {
        if (kept.contains(e.id())) continue;
        kept.insert(e.id());
        out.entries.append(e);
    }
    return out;
}

// Pieces chosen to meet the rules' corners: case pairs, full width, a text that lengthens when lowered, a
// combining mark, white space that is not the query's space, kana and Chinese look-alikes.
const QStringList pieces = {
    u"a"_s,  u"b"_s,  u"A"_s,  u"B"_s,      u"ab"_s, u" "_s,  u"  "_s,     u"ａ"_s,
    u"Ａ"_s, u"İ"_s,  u"i"_s,  u"\u0307"_s, u"\n"_s, u"\t"_s, u"\u3000"_s, u"電"_s,
    u"电"_s, u"で"_s, u"デ"_s, u"Σ"_s,      u"\r"_s, u"\f"_s, u"\u00A0"_s, u"Tシ"_s,
};

QString randomText(QRandomGenerator& random, int maxPieces) {
    QString out;
    // bounded(n) gives 0 to n - 1, so the + 1 makes maxPieces reachable. A count of 0 gives an
    // empty text, a case the fields need as well.
    const int count = int(random.bounded(maxPieces + 1));
    for (int i = 0; i < count; ++i) out += pieces.at(random.bounded(pieces.size()));
    return out;
}

// Ids run from id0 to idPool - 1: a small pool makes them repeat, a million makes that rare, and a
// pool of 1 suits callers that want the fields and set an id of their own.
DictionaryEntry randomWord(QRandomGenerator& random, int idPool) {
    QStringList categories;
    const int categoryCount = int(random.bounded(4));
    for (int i = 0; i < categoryCount; ++i) categories.append(randomText(random, 3));
    return word(u"id%1"_s.arg(random.bounded(idPool)), randomText(random, 5), randomText(random, 5),
                randomText(random, 6), categories);
}

QString fieldOf(const DictionaryEntry& e, int which) {
    switch (which) {
        case 0:
            return e.lang1();
        case 1:
            return e.lang2();
        case 2:
            return e.memo();
        default:
            // Joined the way plainScore() joins them, so a piece cut from this text can straddle
            // two categories.
            return e.categories().join(u' ');
    }
}

// Changes the list as the word store does, one word or many at once; `nextId` makes ids not seen before.
void changeRandomly(QRandomGenerator& random, DictionaryEntryList& list, int idPool, int& nextId, bool bulk) {
    // An idPool of 0 asks for ids from the counter. It belongs to the caller and keeps rising, so
    // an id made this way does not come back after its word was removed.
    auto newId = [&] { return idPool > 0 ? u"id%1"_s.arg(random.bounded(idPool)) : u"new%1"_s.arg(nextId++); };
    // Keeps the id and draws the texts and categories anew, as when a stored word is edited.
    auto changed = [&](const DictionaryEntry& e) {
        const DictionaryEntry other = randomWord(random, 1);
        return word(e.id(), other.lang1(), other.lang2(), other.memo(), other.categories());
    };
    const int kind = int(random.bounded(bulk ? 4 : 3));
    if (!bulk) {
        // An empty list has nothing to replace or remove, so kinds 0 and 1 then end in the append
        // below.
        if (kind == 0 && !list.isEmpty()) {
            const qsizetype at = random.bounded(list.size());
            list[at] = changed(list.at(at));
        } else if (kind == 1 && !list.isEmpty()) {
            list.removeAt(random.bounded(list.size()));
        } else {
            const DictionaryEntry w = randomWord(random, 1);
            list.append(word(newId(), w.lang1(), w.lang2(), w.memo(), w.categories()));
        }
        return;
    }
    switch (kind) {
        case 0:  // a deletion by kind
            // Each word goes with a chance of one in three, so gaps open in many places within one
            // revision.
            list.removeIf([&](const DictionaryEntry&) { return random.bounded(3) == 0; });
            break;
        case 1:  // an import: some words replaced, some added
            for (DictionaryEntry& e : list) {
                if (random.bounded(4) == 0) e = changed(e);
            }
            for (int n = int(random.bounded(12)); n > 0; --n) {
                const DictionaryEntry w = randomWord(random, 1);
                list.append(word(newId(), w.lang1(), w.lang2(), w.memo(), w.categories()));
            }
            break;
        case 2:
            list.clear();
            break;
        default:  // a deletion and an import before the next search
            list.removeIf([&](const DictionaryEntry&) { return random.bounded(2) == 0; });
            // These ids come from a million values and not from newId, whatever idPool is.
            for (int n = int(random.bounded(6)); n > 0; --n) list.append(randomWord(random, 1000000));
            break;
    }
}

// Queries drawn from the words' own fields and from the pieces.
QStringList randomQueries(QRandomGenerator& random, const DictionaryEntryList& list, int count) {
    QStringList out;
    for (int q = 0; q < count; ++q) {
        QString query;
        // Even turns cut a piece out of a real field, which makes hits common; odd turns, and all
        // turns on an empty list, use random text.
        if (q % 2 == 0 && !list.isEmpty()) {
            const QString field = fieldOf(list.at(random.bounded(list.size())), int(random.bounded(4)));
            // The + 1 here and in the next line keeps the bound above zero. An empty field gives
            // from = bounded(1) = 0 and length 0; a field of 5 with from = 3 allows lengths 0 to
            // 2.
            const qsizetype from = random.bounded(field.size() + 1);
            query = field.mid(from, random.bounded(field.size() - from + 1));
        } else {
            query = randomText(random, 3);
        }
        // Done here once, because the result goes to the index and to the plain rules, and both
        // have to see the same query.
        query = SearchQuery::normalize(query);
        if (!query.isEmpty()) out.append(query);
    }
    return out;
}

bool sameAsPlain(const UserEntrySearchIndex::Result& actual, const PlainResult& expected) {
    // The sizes are compared first, so at(i) below stays within both lists.
    if (actual.entries.size() != expected.entries.size()) return false;
    for (qsizetype i = 0; i < expected.entries.size(); ++i) {
        if (!actual.entries.at(i).isSameRecord(expected.entries.at(i))) return false;
    }
    // The form with four iterators also fails when the numbers of scores differ, which comparing
    // the entries alone would not show.
    return std::equal(actual.userScores.begin(), actual.userScores.end(), expected.userScores.begin(),
                      expected.userScores.end());
}

// Keeps every thread of the global pool busy, so that work handed to it waits until release().
class PoolHold {
public:
    PoolHold() {
        m_threads = QThreadPool::globalInstance()->maxThreadCount();
        // One blocking task per pool thread: each reports that it runs and then waits at the gate.
        for (int i = 0; i < m_threads; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        }
        // Returns once all the tasks are running. Without this wait a thread could still be free
        // and pick up work the test means to hold back. For the same reason two holds must not
        // overlap: the second would wait here for threads the first one keeps.
        m_started.acquire(m_threads);
    }
    // A test that returns early at a failed check still opens the gate here; otherwise the pool's
    // threads would stay blocked for the tests after it.
    ~PoolHold() { release(); }
    // The tasks point at the semaphores of this one object, so a copy would have no tasks of its
    // own to release.
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    void release() {
        // Zero marks the gate as opened already, so a second call, such as the destructor's after
        // an explicit release(), does nothing.
        if (m_threads == 0) return;
        m_gate.release(m_threads);
        m_threads = 0;
        // Waits for the blocked tasks to leave and for the work queued behind them. The tasks use
        // this object's semaphores, so they must be gone before it is destroyed.
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_threads = 0;
    // Both semaphores start at 0: this one counts the tasks that have begun, the other keeps them
    // waiting until release() hands out one permit for each.
    QSemaphore m_started;
    QSemaphore m_gate;
};

}  // namespace

// QTest runs the private slots as tests and takes the rows of a test from the slot with the same
// name and _data at its end. Each test makes an index of its own, so none relies on what another
// left behind.
class TestUserEntrySearchIndex : public QObject {
    Q_OBJECT

private slots:
    void scoresOneWord_data();
    void scoresOneWord();
    void ranksHighestFirstInStoredOrderWithoutLimit();
    void mergesWithoutRepeatedIds_data();
    void mergesWithoutRepeatedIds();
    void followsChangesOfTheList();
    void agreesWithThePlainRulesOnGeneratedLists();
    void changesInPlaceAgreeWithThePlainRules_data();
    void changesInPlaceAgreeWithThePlainRules();
    void answersForTheCurrentListWhileRebuilding();
    void waitsForTheRebuildWhenTooManyWordsChanged();
    void buildsTheFirstIndexOnAWorker();
    void takesTheOwnersWordForOneChangeOnlyWhereItFits_data();
    void takesTheOwnersWordForOneChangeOnlyWhereItFits();
    void keepsFindingWordsByIdThroughThousandsOfRemovals();
};

// The queries stand here as a user might type them; the test normalises them. The expected scores
// are the sums plainScore() would give, and 0 means the word must not be found at all.
void TestUserEntrySearchIndex::scoresOneWord_data() {
    QTest::addColumn<QString>("lang1");
    QTest::addColumn<QString>("lang2");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("score");

    const QStringList none;
    // Normalising leaves denki, which starts the term and so is inside it as well: 100 + 50 = 150.
    QTest::newRow("capitalised query with two spaces around starts the term")
        << u"denki"_s << QString() << QString() << none << u"  Denki  "_s << 150;
    QTest::newRow("upper-case query starts the term")
        << u"denki"_s << QString() << QString() << none << u"DEN"_s << 150;
    QTest::newRow("query inside the term only") << u"denki"_s << QString() << QString() << none << u"ki"_s << 50;
    QTest::newRow("target-language term starts with the query")
        << u"でんき"_s << u"电器"_s << QString() << none << u"电"_s << 150;
    QTest::newRow("both terms holding the query earn the points once")
        << u"abc"_s << u"xabc"_s << QString() << none << u"ab"_s << 150;
    QTest::newRow("inside one term and at the start of the other")
        << u"xab"_s << u"abx"_s << QString() << none << u"ab"_s << 150;
    QTest::newRow("category only") << u"炊飯器"_s << u"电锅"_s << QString() << QStringList{u"生活"_s} << u"生活"_s
                                   << 20;
    QTest::newRow("memo only") << u"炊飯器"_s << u"电锅"_s << u"台所で使う"_s << none << u"台所"_s << 10;
    // 100 for the start, 50 for being inside, 10 for the memo and 20 for the category make 180,
    // the highest score a word can reach.
    QTest::newRow("every test holds") << u"ab"_s << u"ab"_s << u"ab"_s << QStringList{u"ab"_s} << u"AB"_s << 180;
    QTest::newRow("memo holding the query twice counts once")
        << u"x"_s << QString() << u"kiki"_s << none << u"ki"_s << 10;
    QTest::newRow("query with a space across two adjacent categories")
        << u"x"_s << QString() << QString() << QStringList{u"Food"_s, u"Drink"_s} << u"food drink"_s << 20;
    QTest::newRow("query with a space over the join of two categories")
        << u"x"_s << QString() << QString() << QStringList{u"ab"_s, u"cd"_s} << u"b c"_s << 20;
    QTest::newRow("query running over the join without its space")
        << u"x"_s << QString() << QString() << QStringList{u"ab"_s, u"cd"_s} << u"bc"_s << 0;
    // This row and the two after it fix the borders between fields: neighbouring fields must not
    // match as one text, whether or not the query holds a space.
    QTest::newRow("query running from one term into the next")
        << u"ab"_s << u"cd"_s << QString() << none << u"bc"_s << 0;
    QTest::newRow("query with a space running from one term into the next")
        << u"ab"_s << u"cd"_s << QString() << none << u"b c"_s << 0;
    QTest::newRow("query running from the memo into the categories")
        << u"x"_s << QString() << u"ab"_s << QStringList{u"cd"_s} << u"b c"_s << 0;
    QTest::newRow("line break in the memo is not the space of the query")
        << u"x"_s << QString() << u"ab\ncd"_s << none << u"b c"_s << 0;
    // Normalising turns the query's U+3000 into a plain space. The memo gets no such treatment, as
    // the tab row further down shows, where "a\tb" is not found by "a b".
    QTest::newRow("ideographic space in the query matches an ASCII space")
        << u"x"_s << QString() << u"a b"_s << none << u"a\u3000b"_s << 10;
    // Here and in the next two rows a control character stands inside stored text. Whatever the
    // index uses to tell fields apart, it must not take such a character for the end of one.
    QTest::newRow("carriage return inside a term does not end it")
        << u"ab\rc"_s << QString() << QString() << none << u"ab"_s << 150;
    QTest::newRow("line break inside the memo does not end it")
        << u"x"_s << QString() << u"ab\nc"_s << none << u"ab"_s << 10;
    QTest::newRow("vertical tab inside a category does not end it")
        << u"x"_s << QString() << QString() << QStringList{u"ab\vc"_s} << u"ab"_s << 20;
    QTest::newRow("tab in the memo is not collapsed") << u"x"_s << QString() << u"a\tb"_s << none << u"a b"_s << 0;
    QTest::newRow("full-width Latin lowered on both sides")
        << u"ＤＥＮＫＩ"_s << QString() << QString() << none << u"ＤＥＮ"_s << 150;
    QTest::newRow("full-width Latin not folded to ASCII")
        << u"ＤＥＮＫＩ"_s << QString() << QString() << none << u"den"_s << 0;
    QTest::newRow("ASCII not folded to full width") << u"denki"_s << QString() << QString() << none << u"ｄｅｎ"_s << 0;
    QTest::newRow("ASCII capitals beside kana lowered")
        << u"Tシャツ"_s << QString() << QString() << none << u"tシ"_s << 150;
    QTest::newRow("Greek lowered") << u"ΑΘΗΝΑ"_s << QString() << QString() << none << u"ΘΗΝ"_s << 50;
    QTest::newRow("Cyrillic lowered") << u"x"_s << u"МОСКВА"_s << QString() << none << u"Моск"_s << 150;
    QTest::newRow("hiragana and katakana stay apart")
        << u"でんき"_s << QString() << QString() << none << u"デン"_s << 0;
    QTest::newRow("half-width and full-width katakana stay apart")
        << u"デンキ"_s << QString() << QString() << none << u"ﾃﾞﾝ"_s << 0;
    QTest::newRow("simplified and traditional characters stay apart")
        << u"x"_s << u"电锅"_s << QString() << none << u"電"_s << 0;
    // İ lowers to i followed by the combining dot U+0307. The query is lowered the same way, so
    // both sides begin with the same code units.
    QTest::newRow("dotted capital I lowers to two code units")
        << u"İstanbul"_s << QString() << QString() << none << u"İst"_s << 150;
    // In the lowered term U+0307 stands between i and s, so "ist" does not occur in it.
    QTest::newRow("dotted capital I does not lower to a plain i")
        << u"İstanbul"_s << QString() << QString() << none << u"ist"_s << 0;
    // İİİ has 3 code units as stored but 6 when lowered. Borders worked out from the stored
    // lengths would be 3 off for the second term, and "ke" would miss its start.
    QTest::newRow("prefix of the term after one that lengthens when lowered")
        << u"İİİ"_s << u"kedi"_s << QString() << none << u"ke"_s << 150;
    // Here the two terms together grow from 3 code units to 6 before the memo's turn comes.
    QTest::newRow("memo after terms that lengthen when lowered")
        << u"İİ"_s << u"İ"_s << u"xy"_s << none << u"xy"_s << 10;
    QTest::newRow("query longer than every field")
        << u"ab"_s << u"ab"_s << u"ab"_s << QStringList{u"ab"_s} << u"abc"_s << 0;
}

void TestUserEntrySearchIndex::scoresOneWord() {
    QFETCH(QString, lang1);
    QFETCH(QString, lang2);
    QFETCH(QString, memo);
    QFETCH(QStringList, categories);
    QFETCH(QString, query);
    QFETCH(int, score);

    // Neighbours that match nothing, so the word sits inside the buffer, not at its edges.
    const DictionaryEntryList list = {word(u"before"_s, u"0"_s, u"0"_s, u"0"_s, {u"0"_s}),
                                      word(u"target"_s, lang1, lang2, memo, categories),
                                      word(u"after"_s, u"0"_s, u"0"_s)};
    UserEntrySearchIndex index;
    index.update(list, 1);
    // No later entries are passed, so the result holds user words alone.
    const auto result = index.search(SearchQuery::normalize(query), {});

    // A score of 0 has to mean absence, not a hit without points. The early return also keeps
    // at(0) below from reading an empty list.
    if (score == 0) {
        QCOMPARE(ids(result.entries), QStringList());
        return;
    }
    QCOMPARE(ids(result.entries), QStringList{u"target"_s});
    QCOMPARE(int(result.userScores.at(0)), score);
}

void TestUserEntrySearchIndex::ranksHighestFirstInStoredOrderWithoutLimit() {
    DictionaryEntryList list;
    QStringList expectedStarts, expectedInside, expectedMemo;
    for (int i = 0; i < 30; ++i) {
        const QString id = u"w%1"_s.arg(i);
        // The kinds alternate so that stored order and rank order differ: w0 starts with the query
        // (150), w1 has it in the memo (10), w2 inside the term (50) and w3 nowhere.
        switch (i % 4) {
            case 0:
                list.append(word(id, u"ab"_s));
                expectedStarts.append(id);
                break;
            case 1:
                list.append(word(id, u"x"_s, QString(), u"ab"_s));
                expectedMemo.append(id);
                break;
            case 2:
                list.append(word(id, u"xab"_s));
                expectedInside.append(id);
                break;
            default:
                list.append(word(id, u"x"_s));
                break;
        }
    }
    UserEntrySearchIndex index;
    index.update(list, 1);
    const auto result = index.search(u"ab", {});

    // Of the 30 words 8 start with ab, 7 hold it inside and 8 have it in the memo. All 23 must
    // come back, with each group in stored order.
    QCOMPARE(ids(result.entries), expectedStarts + expectedInside + expectedMemo);
    QCOMPARE(int(result.userScores.front()), 150);
    QCOMPARE(int(result.userScores.back()), 10);
}

// Later entries need not match the query to be shown: in the row without user words the query is
// "a", which none of first, second and third contains.
void TestUserEntrySearchIndex::mergesWithoutRepeatedIds_data() {
    QTest::addColumn<QStringList>("userWords");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a matching user word hides the later entry with its id")
        << QStringList{u"1:炊飯器"_s} << QStringList{u"1:built-in"_s, u"c:candidate"_s} << u"炊飯器"_s
        << QStringList{u"1:炊飯器"_s, u"c:candidate"_s};
    QTest::newRow("a user word that does not match hides nothing")
        << QStringList{u"1:湯たんぽ"_s, u"2:炊飯器"_s} << QStringList{u"1:built-in"_s} << u"炊飯器"_s
        << QStringList{u"2:炊飯器"_s, u"1:built-in"_s};
    QTest::newRow("repeated ids among the later entries keep the first")
        << QStringList() << QStringList{u"x:first"_s, u"x:second"_s, u"y:third"_s} << u"a"_s
        << QStringList{u"x:first"_s, u"y:third"_s};
    // xab scores 50 and abx 150, so the word stored second is the one that stays.
    QTest::newRow("repeated user ids keep the word that ranks higher")
        << QStringList{u"d:xab"_s, u"d:abx"_s} << QStringList() << u"ab"_s << QStringList{u"d:abx"_s};
    QTest::newRow("repeated user ids with equal scores keep the first stored")
        << QStringList{u"d:ab1"_s, u"e:zz"_s, u"d:ab2"_s} << QStringList() << u"ab"_s << QStringList{u"d:ab1"_s};
    QTest::newRow("a later entry is hidden by any matching word of a repeated user id")
        << QStringList{u"d:zz"_s, u"d:ab"_s} << QStringList{u"d:built-in"_s} << u"ab"_s << QStringList{u"d:ab"_s};
    // Hiding depends on a match, not on the id being in the user's list: d is there twice, but
    // neither word holds ab.
    QTest::newRow("a later entry shows when no word of a repeated user id matches")
        << QStringList{u"d:zz"_s, u"d:zy"_s, u"e:ab"_s} << QStringList{u"d:built-in"_s} << u"ab"_s
        << QStringList{u"e:ab"_s, u"d:built-in"_s};
}

void TestUserEntrySearchIndex::mergesWithoutRepeatedIds() {
    QFETCH(QStringList, userWords);
    QFETCH(QStringList, after);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);

    UserEntrySearchIndex index;
    index.update(words(userWords), 1);
    QCOMPARE(describe(index.search(query, words(after)).entries), expected);
    // The marks of one search must not leak into the next.
    QCOMPARE(describe(index.search(query, words(after)).entries), expected);
}

void TestUserEntrySearchIndex::followsChangesOfTheList() {
    DictionaryEntryList list = {word(u"a"_s, u"apple"_s), word(u"b"_s, u"banana"_s)};
    UserEntrySearchIndex index;
    // The index goes by the revision to see that the list changed, so each changed list below
    // comes with a higher number.
    index.update(list, 1);
    QCOMPARE(ids(index.search(u"cherry", {}).entries), QStringList());

    list.append(word(u"c"_s, u"cherry"_s));
    index.update(list, 2);
    QCOMPARE(ids(index.search(u"cherry", {}).entries), QStringList{u"c"_s});

    // Same length, other words: the size alone cannot tell.
    list[0] = word(u"d"_s, u"cherry pie"_s);
    index.update(list, 3);
    // Both terms start with cherry and score 150, so the stored order decides: d sits at 0 and c
    // at 2.
    QCOMPARE(ids(index.search(u"cherry", {}).entries), (QStringList{u"d"_s, u"c"_s}));

    // Index 1 is named twice on purpose: banana goes first, cherry then moves from 2 to 1 and goes
    // as well, which leaves d.
    list.removeAt(1);
    list.removeAt(1);
    index.update(list, 4);
    QCOMPARE(ids(index.search(u"cherry", {}).entries), QStringList{u"d"_s});
    QCOMPARE(ids(index.search(u"banana", {}).entries), QStringList());

    // An emptied list has to clear the index too, or the old words would still be found.
    index.update({}, 5);
    QCOMPARE(ids(index.search(u"cherry", {}).entries), QStringList());

    // The same revision is the same list: a store that did not change is not indexed again.
    index.update({word(u"e"_s, u"cherry"_s)}, 5);
    QCOMPARE(ids(index.search(u"cherry", {}).entries), QStringList());
}

void TestUserEntrySearchIndex::agreesWithThePlainRulesOnGeneratedLists() {
    QRandomGenerator random(20240613);
    // One index lives through all rounds, so each update() also has to get rid of the words of the
    // round before.
    UserEntrySearchIndex index;
    int compared = 0;
    int withResults = 0;
    // 400 rounds of 12 queries allow at most 4800 comparisons. Empty queries drop out, which is
    // why the check at the end asks for more than 2000.
    for (int round = 0; round < 400; ++round) {
        // Half the lists draw ids from a small pool, so ids repeat.
        const int idPool = round % 2 == 0 ? 1000000 : 8;
        DictionaryEntryList list;
        const int count = int(random.bounded(40));
        for (int i = 0; i < count; ++i) list.append(randomWord(random, idPool));
        DictionaryEntryList after;
        const int afterCount = int(random.bounded(4));
        // These draw from the same eight ids as the lists of the odd rounds, so there a later
        // entry often shares its id with a user word.
        for (int i = 0; i < afterCount; ++i) after.append(randomWord(random, 8));
        // The number has to differ from round to round, or update() would take the new list for
        // the old one.
        index.update(list, quint64(round) + 1);

        for (int q = 0; q < 12; ++q) {
            QString query;
            if (q % 2 == 0 && !list.isEmpty()) {
                const QString field = fieldOf(list.at(random.bounded(list.size())), int(random.bounded(4)));
                const qsizetype from = random.bounded(field.size() + 1);
                query = field.mid(from, random.bounded(field.size() - from + 1));
            } else {
                query = randomText(random, 3);
            }
            query = SearchQuery::normalize(query);
            if (query.isEmpty()) continue;

            const auto actual = index.search(query, after);
            const PlainResult expected = plainSearch(list, query, after);
            // Names the round and the query in the failure message, which with the fixed seed is
            // enough to find the case again.
            const QByteArray where = "round " + QByteArray::number(round) + ", query \"" + query.toUtf8() + '"';
            QVERIFY2(actual.entries.size() == expected.entries.size(), where.constData());
            for (qsizetype i = 0; i < expected.entries.size(); ++i) {
                QVERIFY2(actual.entries.at(i).isSameRecord(expected.entries.at(i)), where.constData());
            }
            QVERIFY2(std::equal(actual.userScores.begin(), actual.userScores.end(), expected.userScores.begin(),
                                expected.userScores.end()),
                     where.constData());
            ++compared;
            if (!expected.userScores.empty()) ++withResults;
        }
    }
    // The generator must reach both outcomes often, or the comparison says little.
    QVERIFY(compared > 2000);
    QVERIFY(withResults > compared / 3);
}

void TestUserEntrySearchIndex::changesInPlaceAgreeWithThePlainRules_data() {
    // 0 takes ids from the running counter; 6 draws from id0 to id5, so ids repeat often in
    // starting lists of up to 29 words.
    QTest::addColumn<int>("idPool");
    QTest::newRow("unique ids, as the store keeps them") << 0;
    QTest::newRow("ids that repeat, as a damaged list may hold them") << 6;
}

void TestUserEntrySearchIndex::changesInPlaceAgreeWithThePlainRules() {
    QFETCH(int, idPool);
    QRandomGenerator random(20261221);
    int compared = 0;
    int nextId = 0;
    for (int round = 0; round < 60; ++round) {
        DictionaryEntryList list;
        for (int n = int(random.bounded(30)); n > 0; --n) {
            const DictionaryEntry w = randomWord(random, 1);
            list.append(word(idPool > 0 ? u"id%1"_s.arg(random.bounded(idPool)) : u"new%1"_s.arg(nextId++), w.lang1(),
                             w.lang2(), w.memo(), w.categories()));
        }
        // The index is new for each round but stays the same for all 25 steps, so damage done by
        // one change in place can show in the answers of a later step.
        UserEntrySearchIndex index;
        quint64 revision = 1;
        index.update(list, revision);
        for (int step = 0; step < 25; ++step) {
            // Steps 7, 15 and 23 of a round are bulk changes; the others touch a single word.
            changeRandomly(random, list, idPool, nextId, step % 8 == 7);
            index.update(list, ++revision);
            // The queries are drawn after the change, from the list as it now is, so that added
            // and edited words get looked for.
            for (const QString& query : randomQueries(random, list, 6)) {
                const QByteArray where = "round " + QByteArray::number(round) + ", step " + QByteArray::number(step) +
                                         ", query \"" + query.toUtf8() + '"';
                QVERIFY2(sameAsPlain(index.search(query, {}), plainSearch(list, query, {})), where.constData());
                ++compared;
            }
        }
    }
    qInfo("%d searches compared", compared);
    // 60 rounds of 25 steps with up to 6 queries allow 9000 comparisons for each row of the table.
    QVERIFY(compared > 2000);
}

void TestUserEntrySearchIndex::answersForTheCurrentListWhileRebuilding() {
    QRandomGenerator random(4096);
    int nextId = 0;
    int whileRebuilding = 0;
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        DictionaryEntryList list;
        for (int n = int(random.bounded(40)); n > 0; --n) list.append(randomWord(random, 1000000));
        DictionaryEntryList after;
        for (int n = int(random.bounded(3)); n > 0; --n) after.append(randomWord(random, 1000000));
        LiveUserEntrySearchIndex live;
        quint64 revision = 1;
        // The first index comes from a worker, so it is asked for before the pool is held.
        // PoolHold's constructor returns when its tasks occupy all the threads, and by then a
        // build started earlier is done.
        live.update(list, revision);
        {
            // The worker cannot start, so every search until release() must get by without the new index.
            PoolHold hold;
            for (int step = 0; step < 12; ++step) {
                changeRandomly(random, list, 0, nextId, random.bounded(2) == 0);
                live.update(list, ++revision);
                // Lists of this size must be answerable at once although no rebuild can run. The
                // opposite case, with 6000 changed words, is in
                // waitsForTheRebuildWhenTooManyWordsChanged().
                QVERIFY(!live.mustWaitFor());
                // Whether a change leads to a rebuild is up to the index, so the steps with one
                // pending are counted; otherwise the test could pass without reaching the state it
                // is about.
                if (live.isRebuilding()) ++whileRebuilding;
                for (const QString& query : randomQueries(random, list, 6)) {
                    const QByteArray where = "round " + QByteArray::number(round) + ", step " +
                                             QByteArray::number(step) + ", query \"" + query.toUtf8() + '"';
                    QVERIFY2(sameAsPlain(live.search(query, after), plainSearch(list, query, after)),
                             where.constData());
                    ++compared;
                }
            }
        }
        // The end of the block has let the pool go. After this call no rebuild may be pending, and
        // the answers must be the same as those given without the new index.
        live.finishRebuild();
        QVERIFY(!live.isRebuilding());
        for (const QString& query : randomQueries(random, list, 6)) {
            QVERIFY(sameAsPlain(live.search(query, after), plainSearch(list, query, after)));
        }
    }
    // 40 rounds of 12 steps make 480 chances to meet a pending rebuild.
    QVERIFY(whileRebuilding > 100);
    QVERIFY(compared > 1000);
}

void TestUserEntrySearchIndex::waitsForTheRebuildWhenTooManyWordsChanged() {
    DictionaryEntryList list;
    // 6000 words, all changed together further down, are enough to make the live index ask for a
    // wait.
    for (int i = 0; i < 6000; ++i) list.append(word(u"w%1"_s.arg(i), u"apple%1"_s.arg(i)));
    LiveUserEntrySearchIndex live;
    live.update(list, 1);
    // Taken after the first update(), so the build for revision 1 gets its thread and the rebuild
    // for revision 2 does not. Being declared after live, the hold is destroyed before it and
    // frees the pool while live still exists.
    PoolHold hold;
    for (DictionaryEntry& e : list) e = word(e.id(), u"cherry "_s + e.lang1());
    live.update(list, 2);
    // Asked for while the pool is held, so the future can be seen unfinished; release() then lets
    // the worker run.
    std::optional<QFuture<void>> rebuilt = live.mustWaitFor();
    QVERIFY(rebuilt);
    QVERIFY(!rebuilt->isFinished());
    hold.release();
    rebuilt->waitForFinished();
    QVERIFY(!live.mustWaitFor());
    // The query starts the terms ending in apple59, apple590 to apple599 and apple5900 to
    // apple5999: 1 + 10 + 100 = 111.
    QCOMPARE(live.search(u"cherry apple59", {}).entries.size(), 111);
    QVERIFY(live.search(u"cherry apple5999", {}).entries.at(0).isSameRecord(list.at(5999)));
}

void TestUserEntrySearchIndex::buildsTheFirstIndexOnAWorker() {
    DictionaryEntryList list;
    for (int i = 0; i < 300; ++i) list.append(word(u"w%1"_s.arg(i), u"apple%1"_s.arg(i)));
    {
        LiveUserEntrySearchIndex live;
        // Here the pool is held before the first update(), so not even the first index can be
        // built yet.
        PoolHold hold;
        live.update(list, 1);
        // Nothing was built on this thread: the first search has to wait for the worker.
        std::optional<QFuture<void>> built = live.mustWaitFor();
        QVERIFY(built);
        QVERIFY(!built->isFinished());
        hold.release();
        built->waitForFinished();
        QVERIFY(!live.mustWaitFor());
        // apple29 and apple290 to apple299 match: 1 + 10 = 11.
        QCOMPARE(live.search(u"apple29", {}).entries.size(), 11);
    }
    // A caller that searches without waiting gets the answer for the list all the same.
    LiveUserEntrySearchIndex live;
    live.update(list, 1);
    const UserEntrySearchIndex::Result found = live.search(u"apple299", {});
    QCOMPARE(found.entries.size(), 1);
    QVERIFY(found.entries.at(0).isSameRecord(list.at(299)));
}

void TestUserEntrySearchIndex::takesTheOwnersWordForOneChangeOnlyWhereItFits_data() {
    QTest::addColumn<QString>("change");
    // Pairs a kind with a position: for a removal the index the word had before it went, for an
    // append the index it has now, which is 10 behind the words 0 to 9.
    QTest::addColumn<ListChange>("said");
    QTest::newRow("a removal named where it was") << u"remove 5"_s << ListChange{ListChange::Kind::removed, 5};
    // Position 3 still holds w3 after the change, which contradicts the claim; believing it would
    // drop the wrong word from the index.
    QTest::newRow("a removal named one place off is checked and found out")
        << u"remove 5"_s << ListChange{ListChange::Kind::removed, 3};
    QTest::newRow("the first word removed") << u"remove 0"_s << ListChange{ListChange::Kind::removed, 0};
    QTest::newRow("the last word removed") << u"remove 9"_s << ListChange{ListChange::Kind::removed, 9};
    QTest::newRow("a replacement named where it was") << u"replace 4"_s << ListChange{ListChange::Kind::replaced, 4};
    QTest::newRow("a replacement named elsewhere is found out")
        << u"replace 4"_s << ListChange{ListChange::Kind::replaced, 7};
    QTest::newRow("an append named as such") << u"append"_s << ListChange{ListChange::Kind::appended, 10};
    // After the removal the list has 9 words, fewer than before, so it cannot have gained one.
    QTest::newRow("a removal said to be an append is found out")
        << u"remove 2"_s << ListChange{ListChange::Kind::appended, 9};
    QTest::newRow("a position beyond the list is found out")
        << u"remove 2"_s << ListChange{ListChange::Kind::removed, 40};
}

void TestUserEntrySearchIndex::takesTheOwnersWordForOneChangeOnlyWhereItFits() {
    QFETCH(QString, change);
    QFETCH(ListChange, said);
    DictionaryEntryList list;
    // Each word has pear as its second term, also the replaced and the appended one, so that query
    // must find the whole list after any of the changes.
    for (int i = 0; i < 10; ++i) list.append(word(u"w%1"_s.arg(i), u"apple%1"_s.arg(i), u"pear"_s));
    UserEntrySearchIndex index;
    index.build(list);
    // "append" has no second part, so parts[1] is read just in the branches whose change names a
    // position.
    const QStringList parts = change.split(u' ');
    if (parts[0] == u"remove"_s) {
        list.removeAt(parts[1].toInt());
    } else if (parts[0] == u"replace"_s) {
        const qsizetype at = parts[1].toInt();
        // The id stays, so the index can tell this change by the content of the word alone.
        list[at] = word(list.at(at).id(), u"cherry"_s, u"pear"_s);
    } else {
        list.append(word(u"w10"_s, u"apple10"_s, u"pear"_s));
    }
    // Taken or not, what the index answers is the answer for the list as it is.
    if (!index.applySingleChange(list, said)) index.build(list);
    for (const QString& query : {u"apple"_s, u"apple1"_s, u"pear"_s, u"cherry"_s}) {
        // w3 is a user word as well: this entry is hidden where the user's w3 matches, as for
        // apple, and shows for cherry. b1 is not among the user's ids and comes through for each
        // query.
        const DictionaryEntryList after{word(u"w3"_s, u"apple3"_s, u"built-in"_s),
                                        word(u"b1"_s, u"apple"_s, QString())};
        QVERIFY2(sameAsPlain(index.search(query, after), plainSearch(list, query, after)), qPrintable(query));
    }
}

void TestUserEntrySearchIndex::keepsFindingWordsByIdThroughThousandsOfRemovals() {
    // More removals than the index notes before it numbers its words again, with appends in between, among them
    // ids that were removed before: finding a word by id (for an append and for the built-in entries after the
    // user's words) must stay right throughout.
    QRandomGenerator random(1900);
    DictionaryEntryList list;
    for (int i = 0; i < 3000; ++i) list.append(word(u"w%1"_s.arg(i), u"apple%1"_s.arg(i), u"pear"_s));
    UserEntrySearchIndex index;
    index.build(list);
    int rebuilt = 0;
    // Every fifth step may append and the others remove. 2080 removals and at most 520 appends
    // leave between 920 and 1440 of the 3000 words, so the list does not run empty and
    // bounded(list.size()) stays valid.
    for (int step = 0; step < 2600; ++step) {
        std::optional<ListChange> said;
        if (step % 5 == 4) {
            // About half the appends try an id from w0 to w2999, which may belong to a word
            // removed earlier; the others build an id from the step, which has not been used
            // before.
            const QString id = random.bounded(2) == 0 ? u"w%1"_s.arg(random.bounded(3000)) : u"n%1"_s.arg(step);
            const bool present = std::any_of(list.cbegin(), list.cend(), [&](const auto& e) { return e.id() == id; });
            // Ids stay unique in this list. Nothing has been changed at this point, so leaving the
            // step out keeps list and index in agreement.
            if (present) continue;
            list.append(word(id, u"apple%1"_s.arg(step), u"plum"_s));
            said = ListChange{ListChange::Kind::appended, list.size() - 1};
        } else {
            const qsizetype at = random.bounded(list.size());
            list.removeAt(at);
            said = ListChange{ListChange::Kind::removed, at};
        }
        // Every other change comes without the owner's word, as from a store that does not give it.
        if (step % 2 == 0) said.reset();
        if (!index.applySingleChange(list, said)) {
            ++rebuilt;
            index.build(list);
        }
        // plainSearch() goes through the whole list, so the comparison is made on every 97th step
        // and near the end from step 2590 on, when the most changes have piled up.
        if (step % 97 != 0 && step < 2590) continue;
        DictionaryEntryList after;
        // Copies of current words have to be hidden wherever the user's word matches. The entry
        // added after them may carry the id of a removed word, and then it has to show.
        for (int k = 0; k < 4; ++k) after.append(list.at(random.bounded(list.size())));
        after.append(word(u"w%1"_s.arg(random.bounded(3000)), u"apple"_s, QString()));
        for (const QString& query : {u"apple"_s, u"apple1"_s, u"plum"_s, u"pear"_s}) {
            QVERIFY2(sameAsPlain(index.search(query, after), plainSearch(list, query, after)),
                     qPrintable(u"step %1, query %2"_s.arg(step).arg(query)));
        }
    }
    // The index must have taken every change in place, announced or not. A rebuild would start it
    // afresh and cover up errors that grow over many changes.
    QCOMPARE(rebuilt, 0);
    QVERIFY(list.size() < 1500);
}

// Builds a main() without a GUI application, so the tests need no display. The .moc include below
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUserEntrySearchIndex)
#include "tst_UserEntrySearchIndex.moc"
