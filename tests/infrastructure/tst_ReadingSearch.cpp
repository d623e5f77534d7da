/*
 * Checks that words can be found by another script form, by kana reading or by pinyin, and that a
 * hit leads back to the right characters of the original text. Each test builds entries, has the
 * dictionaries give them readings, builds an index from both and queries it with the same
 * dictionaries, which fold the text. Single cases must match exactly, while the runs over the word
 * tables collect a tally and require a minimum share. The tests share one set of loaded
 * dictionaries.
 */
#include "ReadingTable.h"
#include "application/PinyinText.h"
#include "application/ReadingSearchIndex.h"
#include "infrastructure/reading/LocalReadingDictionaries.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One instance serves the whole run. load is called on each use, so it has to bear being called
// again once the data is there.
LocalReadingDictionaries& dictionaries() {
    static LocalReadingDictionaries loaded;
    loaded.load();
    return loaded;
}

// Leaves every field but the id and the two texts at its default, so a hit can come only from
// those texts or their readings.
DictionaryEntry word(const QString& id, const QString& lang1, const QString& lang2) {
    DictionaryEntryFields f;
    f.id = id;
    f.lang1 = lang1;
    f.lang2 = lang2;
    return DictionaryEntry(std::move(f));
}

// The words with the readings the dictionaries give them, as the app indexes them.
ReadingSearchIndex indexOf(const DictionaryEntryList& entries) {
    WordReadingsMap readings;
    for (const DictionaryEntry& e : entries) {
        WordReadings r;
        // Japanese readings come from lang1 and pinyin from lang2, so a test word has to stand in
        // the field of its own language.
        r.japanese = dictionaries().japaneseReadings(e.lang1());
        r.pinyin = dictionaries().pinyin(e.lang2());
        // Readings are joined to their words by id, so each entry of a test needs an id of its
        // own.
        readings.insert(e.id(), r);
    }
    return ReadingSearchIndex::build(entries, readings, dictionaries());
}

// Whether the search finds the word: the first tier by its lower-cased terms, else the second tier. The second
// tier leaves words to the first that it finds as they are.
bool finds(const ReadingSearchIndex& index, const QString& query, const QString& id) {
    const QString q = query.toLower();
    for (const DictionaryEntry& entry : index.entries()) {
        if (entry.id() == id && (entry.lang1().toLower().contains(q) || entry.lang2().toLower().contains(q))) {
            return true;
        }
    }
    // A hit carries a position in index.entries(), not an id, so it has to be looked up in the
    // same index that was searched.
    for (const ReadingSearchIndex::Hit& hit : index.search(q, dictionaries())) {
        if (index.entries()[hit.index].id() == id) return true;
    }
    return false;
}

// Counts successes over a whole word table and keeps the misses by name, so that a share below its
// threshold can be traced to the words that caused it.
struct Tally {
    int found = 0;
    int total = 0;
    QStringList misses;

    void add(bool ok, const QString& what) {
        ++total;
        if (ok) {
            ++found;
        } else {
            misses.append(what);
        }
    }
    // An empty tally gives 0 rather than a division by zero, so a threshold on it fails instead of
    // passing with no word tested.
    double share() const { return total ? double(found) / total : 0; }
    QByteArray report() const {
        return QByteArray::number(found) + '/' + QByteArray::number(total) +
               " missed: " + misses.join(u", "_s).toUtf8();
    }
};

DictionaryEntryList japaneseEntries() {
    DictionaryEntryList out;
    int n = 0;
    // The number in the id is the word's position in the table. The tests rely on this order when
    // they pair entries[i] with japaneseWords()[i]. The other language gets a hyphen as filler.
    for (const JapaneseWord& w : japaneseWords()) out.append(word(u"ja-"_s + QString::number(n++), w.term, u"-"_s));
    return out;
}

DictionaryEntryList chineseEntries() {
    DictionaryEntryList out;
    int n = 0;
    for (const ChineseWord& w : chineseWords()) out.append(word(u"zh-"_s + QString::number(n++), u"-"_s, w.simplified));
    return out;
}

// Turns tone marks into numbers syllable by syllable: each marked vowel is looked up in the four
// tone rows, replaced by the plain vowel at the same position and remembered as the tone. The
// syllables are joined without a space, so "yín háng" gives yin2hang2.
QString numbered(const QString& marked) {
    // "yín háng" as "yin2 hang2": the form a learner types from a textbook that prints numbers.
    static const QString tones[4] = {u"āēīōūǖ"_s, u"áéíóúǘ"_s, u"ǎěǐǒǔǚ"_s, u"àèìòùǜ"_s};
    // The order must match that of each tone row, since a position found there is used as an index
    // here: í is at position 2 of the second row, which gives i and tone 2.
    static const QString plain = u"aeiouü"_s;
    QStringList out;
    for (const QString& syllable : marked.split(u' ')) {
        QString s = syllable;
        // A syllable without a mark keeps 5, the number for the neutral tone, so "de" becomes de5.
        int tone = 5;
        for (int t = 0; t < 4; ++t) {
            for (qsizetype i = 0; i < s.size(); ++i) {
                const qsizetype at = tones[t].indexOf(s[i]);
                if (at < 0) continue;
                s[i] = plain[at];
                tone = t + 1;
            }
        }
        out.append(s + QString::number(tone));
    }
    return out.join(QString());
}

}  // namespace

class TestReadingSearch : public QObject {
    Q_OBJECT

private slots:
    void foldedQueryFindsTheWord_data();
    void foldedQueryFindsTheWord();
    void theIndexFoldsAsTheQueryIsFolded_data();
    void theIndexFoldsAsTheQueryIsFolded();
    void highlightMapsBackThroughTheFolding_data();
    void highlightMapsBackThroughTheFolding();
    void hiraganaReadingFindsJapaneseWords();
    void pinyinFindsChineseWordsInEveryForm();
    void otherFormsFindTheSimplifiedWord();
    void shownPinyinHasTheWordsTones();
    void pinyinKeyIgnoresTonesSpacesAndUmlaut_data();
    void pinyinKeyIgnoresTonesSpacesAndUmlaut();
    void ranksSecondTierHitsByTheFirstTiersRules();
};

void TestReadingSearch::foldedQueryFindsTheWord_data() {
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("query");

    QTest::newRow("full-width Latin finds ASCII") << u"denki"_s << u"ＤＥＮＫＩ"_s;
    QTest::newRow("ASCII finds full-width Latin") << u"ＤＮＡ鑑定"_s << u"dna"_s;
    QTest::newRow("half-width katakana finds katakana") << u"カタカナ"_s << u"ｶﾀｶﾅ"_s;
    QTest::newRow("half-width voiced katakana finds the composed kana") << u"ギンコウ"_s << u"ｷﾞﾝｺｳ"_s;
    QTest::newRow("katakana finds hiragana") << u"ひらがな"_s << u"ヒラガナ"_s;
    QTest::newRow("hiragana finds katakana") << u"ラーメン"_s << u"らーめん"_s;
    QTest::newRow("a digit finds a circled digit") << u"①番線"_s << u"1番"_s;
    QTest::newRow("parenthesised kanji find the enclosed company sign") << u"㈱山田"_s << u"(株)山田"_s;
    QTest::newRow("kana find the squared unit") << u"㌔"_s << u"きろ"_s;
    QTest::newRow("double s finds sharp s") << u"Straße"_s << u"STRASSE"_s;
    // The forms 乐, 樂 and 楽 must all fold to the same character, whichever of them the word or the
    // query uses.
    QTest::newRow("Japanese form finds simplified through traditional") << u"音乐"_s << u"音楽"_s;
    QTest::newRow("traditional finds simplified") << u"音乐"_s << u"音樂"_s;
    QTest::newRow("simplified finds traditional") << u"銀行"_s << u"银行"_s;
    QTest::newRow("Japanese shinjitai finds simplified") << u"图书馆"_s << u"図書館"_s;
}

void TestReadingSearch::foldedQueryFindsTheWord() {
    QFETCH(QString, term);
    QFETCH(QString, query);
    // The second word has nothing to do with any query, so a search that matched too much would
    // return two hits.
    const ReadingSearchIndex index = indexOf({word(u"w"_s, term, u"-"_s), word(u"other"_s, u"無関係"_s, u"-"_s)});
    const auto hits = index.search(query.toLower(), dictionaries());
    QCOMPARE(hits.size(), size_t(1));
    QCOMPARE(index.entries()[hits[0].index].id(), u"w"_s);
}

void TestReadingSearch::theIndexFoldsAsTheQueryIsFolded_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII capitals") << u"Denki ABC xyz"_s;
    QTest::newRow("katakana with the prolonged sound mark") << u"ラーメン・ヴァ"_s;
    QTest::newRow("traditional and Japanese forms") << u"音樂と音楽と図書館"_s;
    QTest::newRow("full-width letters and digits") << u"ＤＥＮＫＩ１２３"_s;
    QTest::newRow("half-width kana with voicing marks") << u"ｶﾞｲﾄﾞ"_s;
    QTest::newRow("kana with a combining voicing mark") << u"がぎ"_s;
    QTest::newRow("enclosed and squared signs") << u"①㈱㌔"_s;
    QTest::newRow("Latin beyond ASCII") << u"Straße ÉCOLE"_s;
    // This character takes two QChars, so folding one QChar at a time would split it.
    QTest::newRow("a character beyond the basic plane") << u"𠮷野家"_s;
}

void TestReadingSearch::theIndexFoldsAsTheQueryIsFolded() {
    QFETCH(QString, text);
    // Folding to text alone and folding with source positions must give the same characters;
    // otherwise a folded query could miss a folded word, or a hit could be mapped to the wrong
    // place.
    QCOMPARE(dictionaries().foldedText(text), dictionaries().fold(text).text);
}

void TestReadingSearch::highlightMapsBackThroughTheFolding_data() {
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("query");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");

    QTest::newRow("full-width letters one for one")
        << u"電気ＤＥＮＫＩ"_s << u"denki"_s << qsizetype(2) << qsizetype(5);
    // The query matches two folded kana, but both come from the single sign at position 1, so the
    // source span has length 1.
    QTest::newRow("a squared unit that folds to two kana is covered whole")
        << u"5㌔グラム"_s << u"きろ"_s << qsizetype(1) << qsizetype(1);
    // Five half-width characters, two of them voicing marks, stand for three kana, so a match of
    // three covers a source length of 5.
    QTest::newRow("half-width kana with its voicing mark")
        << u"ｶﾞｲﾄﾞ本"_s << u"がいど"_s << qsizetype(0) << qsizetype(5);
    QTest::newRow("a traditional character after a simplified one")
        << u"新音樂"_s << u"音乐"_s << qsizetype(1) << qsizetype(2);
}

void TestReadingSearch::highlightMapsBackThroughTheFolding() {
    QFETCH(QString, term);
    QFETCH(QString, query);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    const ReadingSearchIndex index = indexOf({word(u"w"_s, term, u"-"_s)});
    const auto hits = index.search(query, dictionaries());
    QCOMPARE(hits.size(), size_t(1));
    QCOMPARE(hits[0].field, ReadingSearchIndex::Field::lang1);
    // Hit positions count in the folded text, which can be longer or shorter than the original;
    // sourceSpanOf turns them back into positions in the term.
    const SourceSpan span = sourceSpanOf(dictionaries().fold(term), hits[0].start, hits[0].length);
    QCOMPARE(span.start, start);
    QCOMPARE(span.length, length);
}

void TestReadingSearch::hiraganaReadingFindsJapaneseWords() {
    const DictionaryEntryList entries = japaneseEntries();
    const ReadingSearchIndex index = indexOf(entries);
    Tally hiragana, katakana;
    // Relies on japaneseEntries keeping the order of the table.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const JapaneseWord& w = japaneseWords()[size_t(i)];
        hiragana.add(finds(index, w.reading, entries[i].id()), w.term);
        QString inKatakana = w.reading;
        for (QChar& c : inKatakana) {
            // Katakana lie 0x60 above the hiragana of the same sound, as あ U+3042 and ア U+30A2 do.
            // Characters outside this range, such as the prolonged sound mark, stay as they are.
            if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096) c = QChar(c.unicode() + 0x60);
        }
        katakana.add(finds(index, inKatakana, entries[i].id()), w.term);
    }
    // Keeps the shares below meaningful: with 150 words, 0.98 allows three misses.
    QVERIFY(entries.size() >= 150);
    qInfo("hiragana reading: %s", hiragana.report().constData());
    QVERIFY2(hiragana.share() >= 0.98, hiragana.report());
    QVERIFY2(katakana.share() >= 0.98, katakana.report());
}

void TestReadingSearch::pinyinFindsChineseWordsInEveryForm() {
    const DictionaryEntryList entries = chineseEntries();
    const ReadingSearchIndex index = indexOf(entries);
    Tally toneless, toned, numberedTones, spaced, polyphones;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ChineseWord& w = chineseWords()[size_t(i)];
        const QString id = entries[i].id();
        // The plain form without tones or spaces, such as yinhang.
        const QString plain = pinyinSearchKey(w.pinyin);
        toneless.add(finds(index, plain, id), w.simplified);
        toned.add(finds(index, w.pinyin, id), w.simplified);
        numberedTones.add(finds(index, numbered(w.pinyin), id), w.simplified);
        // Decomposing splits each marked vowel into a letter and combining marks, and removing the
        // marks leaves "yin hang" with its space. The dots of ü go as well, so "lǚ" becomes "lu".
        spaced.add(
            finds(index, w.pinyin.normalized(QString::NormalizationForm_D).remove(QRegularExpression(u"\\p{Mn}"_s)),
                  id),
            w.simplified);
        // Words flagged as polyphones are counted a second time on their own, as a weakness there
        // could hide in the large total.
        if (w.polyphone) polyphones.add(finds(index, plain, id), w.simplified);
    }
    QVERIFY(entries.size() >= 150);
    qInfo("toneless: %s", toneless.report().constData());
    qInfo("polyphones: %s", polyphones.report().constData());
    QVERIFY2(toneless.share() >= 0.97, toneless.report());
    QVERIFY2(toned.share() >= 0.97, toned.report());
    QVERIFY2(numberedTones.share() >= 0.97, numberedTones.report());
    QVERIFY2(spaced.share() >= 0.97, spaced.report());
    QVERIFY2(polyphones.share() >= 0.95, polyphones.report());
}

void TestReadingSearch::otherFormsFindTheSimplifiedWord() {
    const DictionaryEntryList entries = chineseEntries();
    const ReadingSearchIndex index = indexOf(entries);
    Tally forms;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ChineseWord& w = chineseWords()[size_t(i)];
        // The word is stored in simplified form and searched for in its other form, which is also
        // what a miss is reported by.
        forms.add(finds(index, w.otherForm, entries[i].id()), w.otherForm);
    }
    qInfo("traditional or Japanese form: %s", forms.report().constData());
    QVERIFY2(forms.share() >= 0.99, forms.report());
}

void TestReadingSearch::shownPinyinHasTheWordsTones() {
    Tally shown;
    for (const ChineseWord& w : chineseWords()) {
        // Only the first reading is compared, the one taken here as shown. With no reading at all,
        // value(0) gives an empty string, which counts as a miss.
        const QString first = dictionaries().pinyin(w.simplified).value(0);
        // A syllable the table gives in the neutral tone may carry its own tone in the word list, as many
        // dictionaries print it; every other syllable must match.
        const QStringList expected = w.pinyin.split(u' ');
        const QStringList got = first.split(u' ');
        bool same = expected.size() == got.size();
        for (qsizetype i = 0; same && i < expected.size(); ++i) {
            // True for a syllable without a mark: "de" equals its own key, while "yín" decomposes
            // to letters plus an accent and differs from "yin".
            const bool neutral = pinyinSearchKey(expected[i]) == expected[i].normalized(QString::NormalizationForm_D);
            // An unmarked syllable in the word list accepts any tone of the same letters, so "zi"
            // also matches "zǐ"; a marked one must match exactly. The loop stops at the first
            // mismatch, and the size check before it keeps got[i] in range.
            same = neutral ? pinyinSearchKey(got[i]) == pinyinSearchKey(expected[i]) : got[i] == expected[i];
        }
        shown.add(same, w.simplified + u' ' + first);
    }
    qInfo("shown pinyin with the expected tones: %s", shown.report().constData());
    QVERIFY2(shown.share() >= 0.95, shown.report());
}

void TestReadingSearch::pinyinKeyIgnoresTonesSpacesAndUmlaut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    QTest::newRow("tone marks and spaces go") << u"yín háng"_s << u"yinhang"_s;
    QTest::newRow("tone numbers go") << u"yin2hang2"_s << u"yinhang"_s;
    QTest::newRow("u with umlaut is u") << u"lǚxíng"_s << u"luxing"_s;
    QTest::newRow("v for u with umlaut is u") << u"lvxing"_s << u"luxing"_s;
    QTest::newRow("plain u is u") << u"luxing"_s << u"luxing"_s;
    QTest::newRow("capitals and an apostrophe") << u"Xi'an"_s << u"xian"_s;
    // Text in another script gives an empty key rather than being passed through.
    QTest::newRow("Chinese characters are no pinyin") << u"银行"_s << QString();
    QTest::newRow("kana are no pinyin") << u"ぎんこう"_s << QString();
}

void TestReadingSearch::pinyinKeyIgnoresTonesSpacesAndUmlaut() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(pinyinSearchKey(text), key);
}

void TestReadingSearch::ranksSecondTierHitsByTheFirstTiersRules() {
    DictionaryEntryFields memoOnly;
    memoOnly.id = u"memo"_s;
    memoOnly.lang1 = u"鍋"_s;
    memoOnly.lang2 = u"锅"_s;
    memoOnly.memo = u"ギンコウの前"_s;
    // The entries stand in the reverse of the expected order, so the result cannot be right merely
    // by keeping the input order.
    const DictionaryEntryList entries{DictionaryEntry(std::move(memoOnly)), word(u"contains"_s, u"中央銀行"_s, u"-"_s),
                                      word(u"prefix"_s, u"銀行員"_s, u"-"_s)};
    const ReadingSearchIndex index = indexOf(entries);
    QStringList order;
    QList<int> scores;
    for (const auto& hit : index.search(u"ぎんこう"_s, dictionaries())) {
        order.append(index.entries()[hit.index].id());
        scores.append(hit.score);
    }
    QCOMPARE(order, (QStringList{u"prefix"_s, u"contains"_s, u"memo"_s}));
    // A match at the start of the word scores 150, one inside it 50 and one found only in the memo
    // 10.
    QCOMPARE(scores, (QList<int>{150, 50, 10}));
}

QTEST_GUILESS_MAIN(TestReadingSearch)
#include "tst_ReadingSearch.moc"
