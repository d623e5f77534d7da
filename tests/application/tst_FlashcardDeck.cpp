/*
 * Checks the deck a flashcard session runs through, from filtering and shuffling the words to
 * rating them, along with the score change and the text of each card side. Helpers turn short word
 * lists into dictionary entries; the deck tests load these, rebuild or move or rate, then compare
 * ids, index and retry queue. Words rated as not known wait in that queue and join the deck once
 * the session goes on past the last card. Randomness comes in as a function, so a shuffle can be
 * scripted or seeded. Settings reach the deck through a rebuild, which starts again from the
 * stored words.
 */
#include "application/FlashcardDeck.h"
#include "application/FlashcardFace.h"
#include "support/ReferenceEntryJson.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Holds the fields the tests vary, while entry() fills in the rest. Designated initializers must
// name members in the order declared here, so reordering them breaks the word lists below.
struct Word {
    QString id;
    qint64 score = 0;
    bool favorite = false;
    QStringList categories;
    QString memo;
};

// Derives both terms from the id, so id A gives A-ja and A-zh and words with different ids never
// share a term.
DictionaryEntry entry(const Word& w) {
    return DictionaryEntry({.id = w.id,
                            .lang1 = w.id + u"-ja"_s,
                            .lang2 = w.id + u"-zh"_s,
                            .memo = w.memo,
                            .categories = w.categories,
                            .isFavorite = w.favorite,
                            .reviewScore = w.score,
                            .sourceType = EntrySourceType::manual});
}

// The order given here is what the tests call the stored order.
DictionaryEntryList entries(const QList<Word>& words) {
    DictionaryEntryList list;
    for (const Word& w : words) list.append(entry(w));
    return list;
}

// Order and duplicates are kept, so a comparison also checks where a card that occurs twice ends
// up, as in 1, 2, 3, 2.
QStringList ids(const DictionaryEntryList& list) {
    QStringList result;
    for (const DictionaryEntry& e : list) result.append(e.id());
    return result;
}

// Four words that tell the filters apart.
DictionaryEntryList filterFixture() {
    // Favourites are A and C, score 0 is on A and D, and 台所 is carried by A and D, so only A
    // passes all three filters together. C has no category, and B is neither a favourite nor at
    // score 0.
    return entries({{.id = u"A"_s, .score = 0, .favorite = true, .categories = {u"家電"_s, u"台所"_s}},
                    {.id = u"B"_s, .score = 1, .categories = {u"旅行"_s}},
                    {.id = u"C"_s, .score = 3, .favorite = true},
                    {.id = u"D"_s, .score = 0, .categories = {u"台所"_s}}});
}

// The words must be set before the rebuild, which picks the deck from them. Tests that pass no
// settings expect every word in stored order, so the default settings may neither filter nor
// shuffle.
FlashcardDeck deckOf(const DictionaryEntryList& cards, const FlashcardSettings& settings = {}) {
    FlashcardDeck deck;
    deck.setAllCards(cards);
    deck.rebuild(settings);
    return deck;
}

// A source that hands out the given answers in turn and records the bounds it was asked for.
struct ScriptedRandom {
    QList<qsizetype> answers;
    QList<qsizetype> bounds;
};

// Shares the script with the test by pointer, so the recorded bounds can still be read after the
// function has been handed to a deck.
RandomSource scripted(const std::shared_ptr<ScriptedRandom>& script) {
    return [script](qsizetype bound) {
        script->bounds.append(bound);
        // Once the answers run out this gives bound - 1, the highest valid position, which leaves
        // the card being placed where it is.
        return script->answers.isEmpty() ? bound - 1 : script->answers.takeFirst();
    };
}

}  // namespace

// A test with a _data twin runs once per row. A failed check returns from the current row, and the
// remaining rows still run.
class TestFlashcardDeck : public QObject {
    Q_OBJECT

private slots:
    void filtersKeepTheMatchingWordsInStoredOrder_data() {
        QTest::addColumn<bool>("favoritesOnly");
        QTest::addColumn<bool>("unlearnedOnly");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expected");
        const QString all = allCategoriesChoice();
        QTest::newRow("no filter keeps every word")
            << false << false << all << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s};
        QTest::newRow("favourites only drops the unmarked words")
            << true << false << all << QStringList{u"A"_s, u"C"_s};
        QTest::newRow("unlearned only keeps score 0 and drops score 1 and more")
            << false << true << all << QStringList{u"A"_s, u"D"_s};
        QTest::newRow("a category keeps the words that carry it")
            << false << false << u"台所"_s << QStringList{u"A"_s, u"D"_s};
        // 台 is the start of 台所, so matching by substring would let A and D through.
        QTest::newRow("a category must match a whole name") << false << false << u"台"_s << QStringList{};
        QTest::newRow("all three filters together") << true << true << u"台所"_s << QStringList{u"A"_s};
        // Only B carries 旅行, and B is not a favourite.
        QTest::newRow("filters that nothing passes give an empty deck") << true << false << u"旅行"_s << QStringList{};
    }

    void filtersKeepTheMatchingWordsInStoredOrder() {
        QFETCH(bool, favoritesOnly);
        QFETCH(bool, unlearnedOnly);
        QFETCH(QString, category);
        QFETCH(QStringList, expected);
        FlashcardSettings settings;
        settings.favoritesOnly = favoritesOnly;
        settings.unlearnedOnly = unlearnedOnly;
        settings.category = category;
        const FlashcardDeck deck = deckOf(filterFixture(), settings);
        QCOMPARE(ids(deck.cards()), expected);
        QCOMPARE(deck.isEmpty(), expected.isEmpty());
        // The index is 0 for an empty deck too, so it cannot tell whether there is a card;
        // current() without a value does.
        QCOMPARE(deck.currentIndex(), 0);
        QCOMPARE(deck.current().has_value(), !expected.isEmpty());
    }

    void aNegativeScoreCountsAsUnlearned() {
        FlashcardSettings settings;
        settings.unlearnedOnly = true;
        // Unlearned therefore means a score of 0 or less, not exactly 0.
        QCOMPARE(ids(deckOf(entries({{.id = u"N"_s, .score = -2}}), settings).cards()), QStringList{u"N"_s});
    }

    void categoryChoicesFollowFirstAppearance_data() {
        QTest::addColumn<DictionaryEntryList>("cards");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no words leave only the choice of all")
            << DictionaryEntryList{} << QStringList{allCategoriesChoice()};
        // 旅行 comes up again in word 3 but keeps its first place, and word 2 has no category, so 家電
        // is the one name word 3 adds.
        QTest::newRow("words in stored order, categories in their order, each once")
            << entries({{.id = u"1"_s, .categories = {u"旅行"_s, u"生活"_s}},
                        {.id = u"2"_s},
                        {.id = u"3"_s, .categories = {u"家電"_s, u"旅行"_s}}})
            << QStringList{allCategoriesChoice(), u"旅行"_s, u"生活"_s, u"家電"_s};
        QTest::newRow("empty category names are left out")
            << entries({{.id = u"1"_s, .categories = {QString(), u"生活"_s}}})
            << QStringList{allCategoriesChoice(), u"生活"_s};
        // The choice of all already stands at the front, so the same name coming from a word
        // counts as a repeat and adds no second item.
        QTest::newRow("a category named like the choice of all merges with it")
            << entries({{.id = u"1"_s, .categories = {u"すべて"_s, u"生活"_s}}})
            << QStringList{allCategoriesChoice(), u"生活"_s};
    }

    void categoryChoicesFollowFirstAppearance() {
        QFETCH(DictionaryEntryList, cards);
        QFETCH(QStringList, expected);
        FlashcardDeck deck;
        // There is no rebuild here: the choices come from all the words, not from the filtered
        // deck, so picking a category cannot shrink the list.
        deck.setAllCards(cards);
        QCOMPARE(deck.categoryChoices(), expected);
    }

    void shufflingDrawsFromTheGivenSource() {
        auto script = std::make_shared<ScriptedRandom>();
        script->answers = {0, 0, 0};
        FlashcardDeck deck(scripted(script));
        deck.setAllCards(filterFixture());
        FlashcardSettings settings;
        settings.shuffle = true;
        deck.rebuild(settings);
        // One draw per position from the last down to the second, each over the positions not yet fixed.
        QCOMPARE(script->bounds, (QList<qsizetype>{4, 3, 2}));
        // Each answer of 0 swaps the last open position with the first: A B C D becomes D B C A,
        // then C B D A, then B C D A.
        QCOMPARE(ids(deck.cards()), (QStringList{u"B"_s, u"C"_s, u"D"_s, u"A"_s}));

        // With shuffling off the source must not be asked at all. The stored order comes back
        // because the earlier shuffle reordered the deck and not the stored words.
        script->bounds.clear();
        settings.shuffle = false;
        deck.rebuild(settings);
        QVERIFY(script->bounds.isEmpty());
        QCOMPARE(ids(deck.cards()), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    }

    void shufflingGivesEveryOrderAlike() {
        // The fixed seed gives the same draws on every run, so the counts below do not vary from
        // run to run.
        auto generator = std::make_shared<QRandomGenerator>(20250307);
        // bounded() returns a number from 0 up to but not including the bound, the same range the
        // scripted answers use. Capturing a pointer lets the lambda advance the generator without
        // being mutable.
        FlashcardDeck deck([generator](qsizetype bound) { return qsizetype(generator->bounded(qint64(bound))); });
        deck.setAllCards(entries({{.id = u"x"_s}, {.id = u"y"_s}, {.id = u"z"_s}}));
        FlashcardSettings settings;
        settings.shuffle = true;
        QHash<QString, int> seen;
        constexpr int rounds = 6000;
        for (int i = 0; i < rounds; ++i) {
            deck.rebuild(settings);
            // Each id is one letter, so a joined text such as zxy stands for exactly one order. A
            // key seen for the first time starts at 0.
            seen[ids(deck.cards()).join(u"")] += 1;
        }
        // An order that never came up has no key and would be skipped by the loop below, so the
        // number of keys is checked first.
        QCOMPARE(seen.size(), 6);
        // A biased shuffle (such as swapping with any position) is off by more than a fifth for some order.
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            // 6000 rounds over 6 orders make about 1000 each, and every count must lie between 850
            // and 1150.
            QVERIFY2(it.value() > rounds / 6 * 0.85 && it.value() < rounds / 6 * 1.15, qPrintable(it.key()));
        }
    }

    void aRebuildStartsOverWithAnEmptyRetryQueue() {
        FlashcardDeck deck = deckOf(filterFixture());
        // ratedCopy makes the entry with the new score, and the flag tells the deck whether to
        // queue it, so the same answer is passed to both. Here A stays at score 0, goes into the
        // queue, and B becomes current.
        deck.applyRating(ratedCopy(deck.cards().at(0), false), false);
        QCOMPARE(deck.currentIndex(), 1);
        QCOMPARE(deck.retryQueue().size(), 1);
        deck.rebuild({});
        QCOMPARE(deck.currentIndex(), 0);
        QVERIFY(deck.retryQueue().isEmpty());
        QCOMPARE(deck.size(), 4);
    }

    void aForgottenCardComesBackAtTheEndOfTheDeck() {
        FlashcardDeck deck = deckOf(entries({{.id = u"1"_s, .score = 0}, {.id = u"2"_s, .score = 2}, {.id = u"3"_s}}));
        deck.next();
        QCOMPARE(deck.current()->id(), u"2"_s);
        // ratedCopy lowers the score from 2 to 1 and applyRating stores that copy without lowering
        // it again. Card 3 still follows, so card 2 waits in the queue and the size stays 3.
        deck.applyRating(ratedCopy(*deck.current(), false), false);
        QCOMPARE(deck.currentIndex(), 2);
        QCOMPARE(deck.size(), 3);
        QCOMPARE(deck.retryQueue().size(), 1);
        // The rated card is replaced in place, with its lowered score.
        QCOMPARE(deck.cards().at(1).reviewScore(), 1);
        QCOMPARE(deck.allCards().at(1).reviewScore(), 1);

        // Rating the last card goes past the end, so the queue is emptied into the deck and the
        // index lands on the first card that came back.
        deck.applyRating(ratedCopy(*deck.current(), true), true);
        QCOMPARE(ids(deck.cards()), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"2"_s}));
        QCOMPARE(deck.currentIndex(), 3);
        QCOMPARE(deck.current()->reviewScore(), 1);
        QVERIFY(deck.retryQueue().isEmpty());
        QCOMPARE(deck.cards().at(2).reviewScore(), 1);

        // The queue is empty now, so next() on the last card wraps to the start. The card that
        // came back stays in the deck, which keeps its size of 4.
        deck.next();
        QCOMPARE(deck.currentIndex(), 0);
        QCOMPARE(deck.current()->id(), u"1"_s);
        QCOMPARE(deck.size(), 4);
    }

    void cardsForgottenTogetherComeBackInTheOrderRated() {
        FlashcardDeck deck = deckOf(entries({{.id = u"1"_s, .score = 3}, {.id = u"2"_s, .score = 3}}));
        deck.applyRating(ratedCopy(*deck.current(), false), false);
        // Card 2 is the last card and is forgotten itself, so it has to enter the queue before the
        // queue is appended. Otherwise card 1 alone would come back here.
        deck.applyRating(ratedCopy(*deck.current(), false), false);
        QCOMPARE(ids(deck.cards()), (QStringList{u"1"_s, u"2"_s, u"1"_s, u"2"_s}));
        QCOMPARE(deck.currentIndex(), 2);
    }

    void movingWrapsAroundTheDeck_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("moves");  // n: next, p: previous
        QTest::addColumn<int>("expected");
        QTest::newRow("previous on the first card shows the last one") << 3 << u"p"_s << 2;
        // The index goes from 0 to 2 and then wraps to 0 again.
        QTest::newRow("previous then next comes back to the first card") << 3 << u"pn"_s << 0;
        QTest::newRow("next on the last card starts over") << 3 << u"nnn"_s << 0;
        QTest::newRow("previous steps back one card") << 3 << u"nnp"_s << 1;
        QTest::newRow("a deck of one stays on its card") << 1 << u"pnp"_s << 0;
        QTest::newRow("an empty deck ignores both") << 0 << u"pn"_s << 0;
    }

    void movingWrapsAroundTheDeck() {
        QFETCH(int, size);
        QFETCH(QString, moves);
        QFETCH(int, expected);
        QList<Word> words;
        for (int i = 0; i < size; ++i) words.append({.id = QString::number(i)});
        FlashcardDeck deck = deckOf(entries(words));
        // No card is rated here, so the retry queue is empty and next() wraps instead of making
        // the deck longer.
        for (const QChar move : moves) move == u'n' ? deck.next() : deck.previous();
        QCOMPARE(deck.currentIndex(), expected);
        QCOMPARE(deck.size(), size);
    }

    void aSwipeMovesWithinTheDeckOnly() {
        FlashcardDeck deck = deckOf(filterFixture());
        deck.applyRating(ratedCopy(*deck.current(), false), false);
        // A is waiting in the queue. Landing on the last card does not bring it back yet, so the
        // size is still 4 below.
        deck.moveTo(3);
        QCOMPARE(deck.currentIndex(), 3);
        // A position outside the deck is ignored, not wrapped or clamped: -1 would otherwise lead
        // to the last or the first card.
        deck.moveTo(4);
        deck.moveTo(-1);
        QCOMPARE(deck.currentIndex(), 3);
        QCOMPARE(deck.retryQueue().size(), 1);
        QCOMPARE(deck.size(), 4);
    }

    void aQueuedCardComesBackWithItsLatestChanges() {
        FlashcardDeck deck = deckOf(entries({{.id = u"1"_s}, {.id = u"2"_s, .score = 2}, {.id = u"3"_s}}));
        deck.next();
        deck.applyRating(ratedCopy(*deck.current(), false), false);
        // Returns to card 2 at index 1, which already has its new score of 1 while it also waits
        // in the queue.
        deck.previous();
        DictionaryEntryChanges favourite;
        favourite.isFavorite = true;
        // The changes set just the favourite mark, and the score of 1 has to survive the copy.
        deck.replace(deck.current()->copyWith(favourite));
        deck.next();
        // The first next() reaches card 3; this one goes past the end and brings in the queued
        // card. It must carry the mark that was set after it was queued, so a copy frozen at
        // rating time would fail.
        deck.next();
        QCOMPARE(deck.currentIndex(), 3);
        QCOMPARE(deck.current()->id(), u"2"_s);
        QVERIFY(deck.current()->isFavorite());
        QCOMPARE(deck.current()->reviewScore(), 1);
        QVERIFY(deck.allCards().at(1).isFavorite());
    }

    void aRatingMovesTheScoreByOne_data() {
        QTest::addColumn<qint64>("score");
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("expected");
        // QTest requires a value of exactly the column's type, so the literals are converted to
        // qint64.
        QTest::newRow("not known on 0 stays at 0") << qint64(0) << false << qint64(0);
        QTest::newRow("not known on 3 lowers it to 2") << qint64(3) << false << qint64(2);
        QTest::newRow("known on 7 raises it to 8") << qint64(7) << true << qint64(8);
        QTest::newRow("known has no upper limit") << qint64(1000000) << true << qint64(1000001);
        // One less than -3 is -4, which is raised to the lower limit of 0.
        QTest::newRow("not known on a negative score gives 0") << qint64(-3) << false << qint64(0);
    }

    void aRatingMovesTheScoreByOne() {
        QFETCH(qint64, score);
        QFETCH(bool, known);
        QFETCH(qint64, expected);
        // A fixed past time, so a rating that stamped the current time would show up in the
        // compared text.
        const LocalDateTime updated = *LocalDateTime::fromFields(2024, 11, 20, 18, 30);
        const DictionaryEntry original({.id = u"user-1"_s,
                                        .lang1 = u"鍋"_s,
                                        .lang2 = u"锅"_s,
                                        .memo = u"台所"_s,
                                        .categories = {u"家電"_s},
                                        .isFavorite = true,
                                        .reviewScore = score,
                                        .sourceType = EntrySourceType::manual,
                                        .createdAt = *LocalDateTime::fromFields(2024, 1, 2, 3, 4),
                                        .updatedAt = updated});
        const DictionaryEntry rated = ratedCopy(original, known);
        QCOMPARE(rated.reviewScore(), expected);
        // Every other field, the time of the last edit included, is kept as it was.
        nlohmann::ordered_json expectedJson = referenceEntryJson::toJson(original);
        // Just the score is replaced in the expected text, so any other difference in the written
        // fields fails the test. Ordered JSON keeps the key order, which lets the two dumps be
        // compared as text.
        expectedJson["reviewScore"] = expected;
        QCOMPARE(QString::fromStdString(referenceEntryJson::toJson(rated).dump()),
                 QString::fromStdString(expectedJson.dump()));
    }

    // The target term shows when back and sourceOnFront are equal, and the source term when they
    // differ: back with the source first gives 锅. The memo shows when back equals memoOnBack,
    // unless it is empty.
    void eachSideShowsItsTermAndTheMemoWhereAsked_data() {
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("sourceOnFront");
        QTest::addColumn<bool>("memoOnBack");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("textIsTarget");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("shownMemo");
        QTest::newRow("front with the source first, memo kept for the back")
            << false << true << true << u"朝"_s << u"鍋"_s << false << u"タップで裏面へ"_s << QString();
        QTest::newRow("back with the source first shows the target and the memo")
            << true << true << true << u"朝"_s << u"锅"_s << true << u"タップで表面へ"_s << u"メモ: 朝"_s;
        QTest::newRow("front with the target first")
            << false << false << true << u"朝"_s << u"锅"_s << true << u"タップで裏面へ"_s << QString();
        QTest::newRow("back with the target first")
            << true << false << true << u"朝"_s << u"鍋"_s << false << u"タップで表面へ"_s << u"メモ: 朝"_s;
        QTest::newRow("memo on the front when not asked for the back")
            << false << true << false << u"朝"_s << u"鍋"_s << false << u"タップで裏面へ"_s << u"メモ: 朝"_s;
        QTest::newRow("then the back has no memo")
            << true << true << false << u"朝"_s << u"锅"_s << true << u"タップで表面へ"_s << QString();
        QTest::newRow("an empty memo is shown on no side")
            << true << true << true << QString() << u"锅"_s << true << u"タップで表面へ"_s << QString();
    }

    void eachSideShowsItsTermAndTheMemoWhereAsked() {
        QFETCH(bool, back);
        QFETCH(bool, sourceOnFront);
        QFETCH(bool, memoOnBack);
        QFETCH(QString, memo);
        QFETCH(QString, text);
        QFETCH(bool, textIsTarget);
        QFETCH(QString, hint);
        QFETCH(QString, shownMemo);
        const DictionaryEntry word({.id = u"w"_s, .lang1 = u"鍋"_s, .lang2 = u"锅"_s, .memo = memo, .reviewScore = 4});
        const FlashcardFace face = flashcardFace(word, back, sourceOnFront, memoOnBack);
        QCOMPARE(face.text, text);
        QCOMPARE(face.textIsTarget, textIsTarget);
        QCOMPARE(face.hint, hint);
        // The score line is the same in every row, whatever the side and the settings.
        QCOMPARE(face.score, u"習熟度: 4"_s);
        QCOMPARE(face.memo, shownMemo);
    }

    // The reading follows the term on show, kana for the source and pinyin for the target. The
    // back has it without asking, while the front needs readingOnFront.
    void theReadingShowsUnderTheTermOnTheBackAndOnTheFrontWhenAsked_data() {
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("sourceOnFront");
        QTest::addColumn<bool>("readingOnFront");
        QTest::addColumn<QString>("userReading");
        QTest::addColumn<QString>("reading");
        QTest::newRow("the back shows the pinyin of the target term") << true << true << false << QString() << u"guō"_s;
        QTest::newRow("the front shows none unless asked") << false << true << false << QString() << QString();
        QTest::newRow("the front shows the kana of the source term when asked")
            << false << true << true << QString() << u"なべ"_s;
        QTest::newRow("the back with the target first shows the kana")
            << true << false << false << QString() << u"なべ"_s;
        // The source term is on show here, so without the user's own reading this row would give
        // なべ like the one before.
        QTest::newRow("the user's reading wins") << true << false << false << u"おなべ"_s << u"おなべ"_s;
    }

    void theReadingShowsUnderTheTermOnTheBackAndOnTheFrontWhenAsked() {
        QFETCH(bool, back);
        QFETCH(bool, sourceOnFront);
        QFETCH(bool, readingOnFront);
        QFETCH(QString, userReading);
        QFETCH(QString, reading);
        const DictionaryEntry word({.id = u"w"_s, .lang1 = u"鍋"_s, .lang2 = u"锅"_s});
        // The hash is built from the same two terms as the entry above, which ties the readings to
        // this word. An empty userReading leaves the listed kana or pinyin in place.
        const WordReadings readings{termHashOf(u"鍋", u"锅"), {u"なべ"_s}, {u"guō"_s}, userReading};
        const FlashcardFace face = flashcardFace(word, back, sourceOnFront, true, &readings, readingOnFront);
        QCOMPARE(face.reading, reading);
        // Without readings the field stays empty on both sides, even when the front asks for one.
        QCOMPARE(flashcardFace(word, back, sourceOnFront, true, nullptr, readingOnFront).reading, QString());
    }
};

QTEST_GUILESS_MAIN(TestFlashcardDeck)
#include "tst_FlashcardDeck.moc"
