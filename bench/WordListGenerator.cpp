/*
 * Turns a seed into a repeatable stream of dictionary entries. Each choice goes through
 * nextRandom(), mostly by way of below() and chance(), which picks from the fixed pools or decides
 * whether a part is present. The draws share one state, so their order and number are part of the
 * output: adding, removing or moving one changes the words that follow for the same seed. m_index
 * places each entry on the time line and, like the state, carries on between calls.
 */
#include "WordListGenerator.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

// A pool's size is the modulus of the draw that picks from it, so adding or removing an entry
// changes the words an existing seed gives.
constexpr std::array kanji{u"電", u"気", u"炊", u"飯", u"器", u"湯", u"水", u"火", u"山", u"川", u"日", u"月",
                           u"本", u"語", u"学", u"生", u"先", u"時", u"間", u"車", u"駅", u"道", u"手", u"紙",
                           u"食", u"事", u"料", u"理", u"旅", u"行", u"会", u"社", u"仕", u"様", u"新", u"聞",
                           u"天", u"雨", u"雪", u"風", u"花", u"茶", u"肉", u"魚", u"米", u"酒", u"薬", u"病"};
constexpr std::array kana{u"あ", u"い", u"う", u"え", u"お", u"か", u"き", u"く", u"け", u"こ", u"さ", u"し",
                          u"す", u"た", u"ち", u"つ", u"て", u"と", u"な", u"に", u"の", u"は", u"ま", u"み",
                          u"む", u"も", u"や", u"よ", u"ら", u"り", u"る", u"れ", u"わ", u"ん", u"ぽ", u"ぎ"};
constexpr std::array katakana{u"コーヒー", u"テレビ", u"パソコン", u"スマホ", u"バス",   u"タクシー",
                              u"ホテル",   u"メール", u"ノート",   u"ペン",   u"カメラ", u"ゲーム"};
// 电 stands here twice, so it is drawn about 2 times in 48 where the others come up once.
constexpr std::array hanzi{u"电", u"锅", u"热", u"水", u"袋", u"饭", u"菜", u"茶", u"书", u"学", u"习", u"车",
                           u"站", u"路", u"手", u"机", u"电", u"脑", u"视", u"话", u"天", u"气", u"风", u"雨",
                           u"雪", u"花", u"鱼", u"肉", u"米", u"酒", u"药", u"医", u"院", u"旅", u"游", u"公",
                           u"司", u"工", u"作", u"新", u"闻", u"汉", u"语", u"中", u"国", u"朋", u"友", u"们"};
constexpr std::array latin{u"apple",   u"station",  u"rice",    u"cooker",  u"kettle",   u"hot",    u"water",
                           u"bottle",  u"train",    u"weather", u"doctor",  u"friend",   u"letter", u"coffee",
                           u"denki",   u"suihanki", u"yutanpo", u"dianguo", u"reshui",   u"daizi",  u"review",
                           u"meeting", u"hotel",    u"camera",  u"phone",   u"computer", u"news",   u"travel"};
constexpr std::array categoryNames{u"生活", u"料理", u"仕事", u"旅行",   u"HSK1",   u"HSK2", u"HSK3",
                                   u"N3",   u"N2",   u"動詞", u"名詞",   u"形容詞", u"家電", u"天気",
                                   u"医療", u"交通", u"food", u"travel", u"work",   u"daily"};
// The quotes, the backslash and the tab are there as real characters after C++ unescaping, so
// writers of JSON or CSV have something to escape.
constexpr std::array memoPhrases{u"よく使う表現", u"発音に注意",        u"声調は第四声",   u"例文: 我们去吃饭吧。",
                                 u"see also",     u"\"引用\" の使い方", u"会話で頻出",     u"書き言葉",
                                 u"口語",         u"C:\\notes\\vocab",  u"tab\tseparated", u"HSK 必須"};

// Six spreadsheets that the imported rows came from.
constexpr int sheetCount = 6;

QString spreadsheetId(int sheet) {
    return u"1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789sheet"_s + QString::number(sheet);
}

// The index is not checked and must lie within the pool; callers get it from below(pool size). The
// text is read up to its terminating zero.
template <typename Array>
QString pick(const Array& pool, int index) {
    return QString::fromUtf16(pool[std::size_t(index)]);
}

}  // namespace

WordListGenerator::WordListGenerator(quint64 seed) : m_state(seed) {}

quint64 WordListGenerator::nextRandom() {
    // splitmix64: tiny, fast and the same everywhere.
    quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The bound must be positive, as zero would divide by zero. The modulo favours small results
// slightly, but against 64 random bits that is negligible for an int bound.
int WordListGenerator::below(int bound) {
    return int(nextRandom() % quint64(bound));
}

// chance(15) holds for the draws 0 to 14 out of 0 to 99. It uses up one draw even at 0 or 100
// percent.
bool WordListGenerator::chance(int percent) {
    return below(100) < percent;
}

// Gives either one whole katakana word or one to three kanji, with a single kana after them in 40
// percent of those cases.
QString WordListGenerator::japaneseTerm() {
    if (chance(15)) return pick(katakana, below(int(katakana.size())));
    QString term;
    const int kanjiCount = 1 + below(3);
    for (int i = 0; i < kanjiCount; ++i) term += pick(kanji, below(int(kanji.size())));
    if (chance(40)) term += pick(kana, below(int(kana.size())));
    return term;
}

QString WordListGenerator::chineseTerm() {
    QString term;
    const int count = 1 + below(4);
    for (int i = 0; i < count; ++i) term += pick(hanzi, below(int(hanzi.size())));
    return term;
}

QString WordListGenerator::latinTerm() {
    QString term = pick(latin, below(int(latin.size())));
    if (chance(30)) term += u' ' + pick(latin, below(int(latin.size())));
    // Indexing the first character needs a non-empty term, which holds because the pool has no
    // empty word.
    if (chance(10)) term[0] = term[0].toUpper();
    return term;
}

QString WordListGenerator::memo() {
    if (chance(50)) return {};
    QString text;
    const int phrases = 1 + below(3);
    for (int i = 0; i < phrases; ++i) {
        if (i > 0) text += chance(30) ? u"\n"_s : u" "_s;
        text += pick(memoPhrases, below(int(memoPhrases.size())));
    }
    return text;
}

// A repeated name is dropped and not drawn again, so three draws may leave fewer than three
// categories, but never duplicates.
QStringList WordListGenerator::categories() {
    QStringList out;
    const int count = below(4);
    for (int i = 0; i < count; ++i) {
        QString name = pick(categoryNames, below(int(categoryNames.size())));
        if (!out.contains(name)) out.append(std::move(name));
    }
    return out;
}

// A local wall-clock time read off the count as if it were UTC, so that the words do not depend on the
// machine's time zone.
LocalDateTime WordListGenerator::dateTime(qint64 microsecondsSinceEpoch, bool keepMicroseconds) {
    // Cuts to whole milliseconds: a count ending in 123,456 microseconds ends in 123,000
    // afterwards.
    if (!keepMicroseconds) microsecondsSinceEpoch -= microsecondsSinceEpoch % 1000;
    const LocalDateTime t = LocalDateTime::fromMicrosecondsSinceEpoch(microsecondsSinceEpoch, true);
    // Rebuilding from the bare fields leaves the UTC reading behind; the dereference relies on
    // fields of an existing time being accepted.
    return *LocalDateTime::fromFields(t.year(), t.month(), t.day(), t.hour(), t.minute(), t.second(), t.microsecond());
}

DictionaryEntry WordListGenerator::next() {
    // Each index lies 1,200 seconds after the one before and the random part stays below 1,000
    // seconds, so creation times strictly rise and the "user-" ids made from them do not repeat
    // within one generator.
    const int index = m_index++;
    // Words were added over roughly two years, in list order.
    const qint64 created = 1'640'995'200'000'000LL + qint64(index) * 1'200'000'000LL + qint64(below(1'000'000'000));
    DictionaryEntryFields f;
    const bool imported = chance(35);
    if (imported) {
        const int sheet = below(sheetCount);
        // The number comes from the position in the whole list, so two rows of the same sheet
        // still get different ids.
        f.id = u"sheet2-"_s + spreadsheetId(sheet) + u"-単語帳-"_s + QString::number(index + 2);
        f.sourceType = EntrySourceType::userSheet;
        f.sourceUrl = u"https://docs.google.com/spreadsheets/d/"_s + spreadsheetId(sheet) + u"/edit#gid=0"_s;
        // Rows of one sheet share a session; neighbouring sheets lie one day of milliseconds
        // apart.
        f.importSessionId = QString::number(1'700'000'000'000LL + sheet * 86'400'000LL);
    } else {
        f.id = u"user-"_s + QString::number(created);
        f.sourceType = EntrySourceType::manual;
    }
    // One word in ten pairs Latin with Chinese, one in ten Japanese with Latin, and the other
    // eight Japanese with Chinese.
    switch (below(10)) {
        case 0:
            f.lang1 = latinTerm();
            f.lang2 = chineseTerm();
            break;
        case 1:
            f.lang1 = japaneseTerm();
            f.lang2 = latinTerm();
            break;
        default:
            f.lang1 = japaneseTerm();
            f.lang2 = chineseTerm();
            break;
    }
    f.memo = memo();
    f.categories = categories();
    f.isFavorite = chance(10);
    // Scores run from -2 to 8.
    f.reviewScore = below(11) - 2;
    if (chance(90)) f.createdAt = dateTime(created, !imported);
    // Drawn independently of createdAt, so either time can be present without the other. When both
    // are, the update is never earlier than the creation.
    if (chance(70)) f.updatedAt = dateTime(created + qint64(below(1'000'000'000)), !imported);
    return DictionaryEntry(std::move(f));
}

// Continues where the last call stopped: generate(3) and then generate(2) give the same five words
// as one generate(5).
DictionaryEntryList WordListGenerator::generate(int count) {
    DictionaryEntryList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) out.append(next());
    return out;
}
