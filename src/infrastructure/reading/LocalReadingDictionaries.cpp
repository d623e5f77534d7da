/*
 * Turns a word into search text, Japanese readings in hiragana and pinyin with tone marks. load()
 * fills one read-only Data block from the files and opens the engines each instance keeps for
 * itself. fold() and foldedText() use ICU and the table of simplified forms, and also work before
 * load(), then without that table. japaneseReadings() and pinyin() read Data without a null check,
 * so load() must have run first. For pinyin the word list chooses the syllables, and the tone list
 * or ICU only adds tones to them.
 */
#include "infrastructure/reading/LocalReadingDictionaries.h"

#include "application/PinyinText.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringList>

#include <mecab.h>
#include <opencc/opencc.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReadingData, "mivora.readings.data")

namespace {

// Full-width katakana lies 0x60 above its hiragana: ア (0x30A2) gives あ (0x3042). The long mark ー
// (0x30FC) has no hiragana partner and stays. One unit gives exactly one unit, which hiragana()
// and both folding methods rely on for their lengths and positions.
char16_t hiraganaOf(char16_t unit) {
    if (unit >= 0x30A1 && unit <= 0x30F6) return char16_t(unit - 0x60);
    if (unit == 0x30FD || unit == 0x30FE) return char16_t(unit - 0x60);
    return unit;
}

QString hiragana(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) out[i] = QChar(hiraganaOf(text[i].unicode()));
    return out;
}

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F);
}

// The second range is half-width katakana. hiraganaOf() does not convert it, so such text has to
// go through NFKC first.
bool isKana(char32_t c) {
    return (c >= 0x3041 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F);
}

// Also tells the two kinds of brackets in EDICT apart: "(P)" holds no Han or kana and is a plain
// marker, "(今日)" names a headword.
bool hasJapaneseScript(QStringView text) {
    for (const char32_t c : text.toUcs4()) {
        if (isHan(c) || isKana(c)) return true;
    }
    return false;
}

// Empty text is not kana, although no character speaks against it.
bool isAllKana(QStringView text) {
    if (text.isEmpty()) return false;
    for (const char32_t c : text.toUcs4()) {
        if (!isKana(c)) return false;
    }
    return true;
}

icu::UnicodeString toIcu(QStringView text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The text of an EDICT field without its markers: "今日(P)" gives 今日, "こんにち(今日)" gives こんにち and the
// restriction 今日.
QString withoutMarkers(QStringView field, QStringList* restrictions = nullptr) {
    QString out;
    qsizetype i = 0;
    while (i < field.size()) {
        if (field[i] == u'(') {
            // A bracket that is never closed ends the field; what stood before it is kept.
            const qsizetype close = field.indexOf(u')', i);
            if (close < 0) break;
            const QStringView inner = field.sliced(i + 1, close - i - 1);
            if (restrictions && hasJapaneseScript(inner)) {
                for (const QStringView r : inner.split(u';')) restrictions->append(r.toString());
            }
            i = close + 1;
        } else {
            out += field[i];
            ++i;
        }
    }
    return out;
}

}  // namespace

struct LocalReadingDictionaries::Data {
    // For each code unit of the basic plane its simplified form, or 0 when it has none of its own.
    std::array<char16_t, 0x10000> simplified{};
    // By headword in EDICT's own spelling with the markers taken off, its readings in hiragana,
    // common ones first. The keys are not folded.
    QHash<QString, QStringList> edict;
    // By simplified word, its toneless readings (syllables separated by spaces), the likeliest first.
    QHash<QString, QStringList> pinyinWords;
    // In UTF-16 units, the length at which the word search in pinyin() starts. At 1, as with an
    // empty list, that search does not run and each character is read alone.
    qsizetype longestWord = 1;
    // By traditional character or word as the tone list writes it, syllables with tone numbers, likeliest first.
    QHash<QString, QStringList> tones;
};

namespace {

using Data = LocalReadingDictionaries::Data;

void buildSimplifiedTable(Data& data);
void loadEdict(const ReadingDataFiles& files, Data& data);
void loadPinyin(const ReadingDataFiles& files, Data& data);

// The three steps fill separate members and do not depend on each other. A file that cannot be
// read leaves its map empty; the pointer returned is never null.
std::shared_ptr<const Data> readData(const ReadingDataFiles& files) {
    auto data = std::make_shared<Data>();
    buildSimplifiedTable(*data);
    loadEdict(files, *data);
    loadPinyin(files, *data);
    return data;
}

}  // namespace

// The normaliser is fetched here and not in load(), so that folding works at once. ICU owns the
// instance, so it is not deleted; when it is null, fold() uses Qt's normalisation instead.
LocalReadingDictionaries::LocalReadingDictionaries(ReadingDataFiles files) : m_files(std::move(files)) {
    UErrorCode status = U_ZERO_ERROR;
    m_normalizer = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) m_normalizer = nullptr;
}

LocalReadingDictionaries::~LocalReadingDictionaries() {
    if (m_toTraditional) opencc_close(static_cast<opencc_t>(m_toTraditional));
}

void LocalReadingDictionaries::load() {
    if (m_loaded) return;
    // Set before the work, so a second call does nothing even when a dictionary failed to open:
    // there is no second try in the same instance.
    m_loaded = true;
    // Only the default paths share one block. Any other set of files is read anew for each
    // instance.
    if (m_files == ReadingDataFiles{}) {
        // Thread-safe on first use, and shared by every instance of the run.
        static const std::shared_ptr<const Data> installed = readData(ReadingDataFiles{});
        m_data = installed;
    } else {
        m_data = readData(m_files);
    }
    const opencc_t toTraditional = opencc_open("s2t.json");
    // OpenCC reports failure as -1, not as null. Keeping null for it lets pinyin() and the
    // destructor test the pointer alone.
    if (toTraditional != reinterpret_cast<opencc_t>(-1)) m_toTraditional = toTraditional;
    const QByteArray arguments = "-d " + QFile::encodeName(m_files.mecabDictionary);
    m_mecab.reset(MeCab::createTagger(arguments.constData()));
    if (!m_mecab) qCWarning(lcReadingData, "MeCab could not start: %s", MeCab::getTaggerError());
    UErrorCode status = U_ZERO_ERROR;
    m_hanLatin.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    // Without the transliterator hanLatin() gives empty text, and the tones come from the tone
    // list alone.
    if (U_FAILURE(status)) m_hanLatin.reset();
}

namespace {

// Sends each of the 28,096 code points in the three ranges through both conversions: 図 becomes 圖
// and then 图, so the Japanese, traditional and simplified forms all fold to 图. Both converters are
// needed; without either the table stays all zero, which its readers take as "unchanged".
void buildSimplifiedTable(Data& data) {
    std::array<char16_t, 0x10000>* table = &data.simplified;
    const opencc_t toTraditional = opencc_open("jp2t.json");
    const opencc_t toSimplified = opencc_open("t2s.json");
    const auto invalid = reinterpret_cast<opencc_t>(-1);
    if (toTraditional == invalid || toSimplified == invalid) {
        qCWarning(lcReadingData, "OpenCC is not available: Chinese forms are not folded");
    } else {
        const auto convert = [](opencc_t converter, const std::string& in) {
            // The length -1 means the input ends at its null byte. OpenCC allocates the result, so
            // it is copied first and then given back to OpenCC's own free function. A failed
            // conversion gives an empty string, which adds no entry below.
            char* out = opencc_convert_utf8(converter, in.c_str(), static_cast<size_t>(-1));
            std::string result = out ? std::string(out) : std::string();
            opencc_convert_utf8_free(out);
            return result;
        };
        for (const auto& [from, to] : {std::pair{0x3400u, 0x4DBFu}, {0x4E00u, 0x9FFFu}, {0xF900u, 0xFAFFu}}) {
            for (char32_t c = from; c <= to; ++c) {
                const QString single = QString::fromUcs4(&c, 1);
                const std::string simplified = convert(toSimplified, convert(toTraditional, single.toStdString()));
                const QString result = QString::fromStdString(simplified);
                // Only a result of one unit is stored, so replacing a character through the table
                // never shifts the positions after it.
                if (result.size() == 1 && result[0] != single[0]) (*table)[c] = result[0].unicode();
            }
        }
    }
    // One converter may have opened while the other failed, so each is closed by its own test.
    if (toTraditional != invalid) opencc_close(toTraditional);
    if (toSimplified != invalid) opencc_close(toSimplified);
}

}  // namespace

namespace {

// Code units that NFKC with case folding leaves alone, or only lower-cases (ASCII capitals): most terms are made
// of nothing else, and skip the normaliser.
bool foldsAlone(char16_t u) {
    // Combining marks are left out on purpose of the ranges: か followed by U+3099 composes to が,
    // so that text has to take the long way through fold().
    return (u >= 0x20 && u < 0x7F) || (u >= 0x3041 && u <= 0x3096) || (u >= 0x30A1 && u <= 0x30F6) ||
           (u >= 0x30FC && u <= 0x30FE) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF);
}

}  // namespace

// Must give the same text as fold(), only faster and without the origins; a change to the folding
// rules belongs in both. On the short way each unit gives one unit, so the output can be sized
// beforehand.
QString LocalReadingDictionaries::foldedText(QStringView text) const {
    bool simple = true;
    for (const QChar c : text) simple = simple && foldsAlone(c.unicode());
    if (!simple) return fold(text).text;
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (const QChar c : text) {
        char16_t unit = c.unicode();
        if (unit >= u'A' && unit <= u'Z') {
            unit = char16_t(unit + 32);
        } else {
            unit = hiraganaOf(unit);
            if (m_data && m_data->simplified[unit]) unit = m_data->simplified[unit];
        }
        *to++ = QChar(unit);
    }
    return out;
}

// Gives for each folded unit the index in `text` where its stretch began. "㍿A" becomes 株式会社a with
// the origins 0, 0, 0, 0, 1 and the closing 2.
FoldedText LocalReadingDictionaries::fold(QStringView text) const {
    FoldedText folded;
    folded.text.reserve(text.size());
    folded.origin.reserve(text.size() + 1);
    // Each stretch between two normalisation boundaries is folded on its own, so that every folded unit knows
    // the character it came from.
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end <= start) return;
        const QStringView piece = text.sliced(start, end - start);
        QString out;
        if (m_normalizer) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString normalized = m_normalizer->normalize(toIcu(piece), status);
            out = U_SUCCESS(status) ? fromIcu(normalized) : piece.toString().toLower();
        } else {
            out = piece.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
        }
        for (const QChar c : std::as_const(out)) {
            char16_t unit = hiraganaOf(c.unicode());
            // The table comes after normalisation, which may itself have produced the Han
            // characters to simplify. m_data is null until load().
            if (m_data && m_data->simplified[unit]) unit = m_data->simplified[unit];
            folded.text += QChar(unit);
            folded.origin.append(start);
        }
        start = end;
    };
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text[i], text[i + 1])
                               : text[i].unicode();
        // A mark that can join the character before it has no boundary and stays in its stretch: か
        // with U+3099 gives one が whose origin is the index of か. Without ICU every character is a
        // stretch of its own.
        if (i > 0 && (!m_normalizer || m_normalizer->hasBoundaryBefore(UChar32(c)))) flush(i);
        i += c > 0xFFFF ? 2 : 1;
    }
    flush(text.size());
    // The end of the source closes the list, so `origin` is one longer than the folded text; empty
    // input gives just a 0.
    folded.origin.append(text.size());
    return folded;
}

namespace {

void loadEdict(const ReadingDataFiles& files, Data& data) {
    QFile file(files.edict);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcReadingData, "EDICT is not installed at %s", qPrintable(files.edict));
        return;
    }
    const QByteArray raw = file.readAll();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("EUC-JP", &status);
    if (U_FAILURE(status)) return;
    // EUC-JP spends at least one byte on each UTF-16 unit, so the byte count is room enough. The
    // real length is cut to below.
    QString text(raw.size(), Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                         raw.constData(), int32_t(raw.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) return;
    text.truncate(length);

    // Readings marked as common come first; within each kind, in EDICT's order.
    QHash<QString, QStringList> common;
    QHash<QString, QStringList> other;
    const auto add = [](QHash<QString, QStringList>& to, const QString& term, const QString& reading) {
        QStringList& list = to[term];
        if (!list.contains(reading)) list.append(reading);
    };
    // A line such as "今日(P) [きょう(P);こんにち] /(n) today/" is cut at the first " /" and then at " [".
    // It puts きょう under common and こんにち under other, so 今日 ends up with きょう, こんにち. Lines without "
    // /" are skipped.
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype slash = line.indexOf(u" /");
        if (slash < 0) continue;
        const QStringView head = line.first(slash);
        const qsizetype open = head.indexOf(u" [");
        const QStringView terms = open < 0 ? head : head.first(open);
        QStringList headwords;
        for (const QStringView t : terms.split(u';')) headwords.append(withoutMarkers(t));
        if (open < 0) {
            // A kana-only headword is its own reading.
            for (const QString& t : std::as_const(headwords)) add(common, t, hiragana(t));
            continue;
        }
        const QStringView readings = head.sliced(open + 2).chopped(head.endsWith(u']') ? 1 : 0);
        for (const QStringView r : readings.split(u';')) {
            QStringList restrictedTo;
            const QString reading = hiragana(withoutMarkers(r, &restrictedTo));
            const bool isCommon = r.contains(u"(P)");
            for (const QString& t : std::as_const(headwords)) {
                // A reading that names headwords counts for those only; one that names none counts
                // for every headword of the line.
                if (!restrictedTo.isEmpty() && !restrictedTo.contains(t)) continue;
                add(isCommon ? common : other, t, reading);
            }
        }
    }
    data.edict = std::move(common);
    // Appending the rest afterwards keeps the common readings in front. A reading that is common
    // in one entry and unmarked in another keeps its front place and is not listed twice.
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        QStringList& list = data.edict[it.key()];
        for (const QString& r : it.value()) {
            if (!list.contains(r)) list.append(r);
        }
    }
}

}  // namespace

QStringList LocalReadingDictionaries::japaneseReadings(const QString& rawTerm) {
    const QString term = rawTerm.trimmed();
    if (!hasJapaneseScript(term)) return {};
    // NFKC comes first because it turns half-width ｱ into ア, which hiragana() can then convert to
    // あ.
    if (isAllKana(term)) return {hiragana(term.normalized(QString::NormalizationForm_KC))};
    // The keys keep EDICT's spelling, so the term is tried as given before its normalised form.
    // The first hit returns all its readings, and MeCab is not asked.
    for (const QString& key : {term, term.normalized(QString::NormalizationForm_KC)}) {
        const auto found = m_data->edict.constFind(key);
        if (found != m_data->edict.cend()) return *found;
    }
    if (!m_mecab) return {};
    const QByteArray utf8 = term.toUtf8();
    QString reading;
    // The nodes belong to the tagger and last until its next parse, and their surfaces point into
    // `utf8`, which must therefore outlive the loop. A null result leaves the reading empty.
    for (const MeCab::Node* node = m_mecab->parseToNode(utf8.constData(), size_t(utf8.size())); node;
         node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
        const QString surface = QString::fromUtf8(node->surface, node->length);
        const QStringList features = QString::fromUtf8(node->feature).split(u',');
        // In ipadic the eighth feature is the reading in katakana. Words it does not know have
        // fewer features, and their surface is used, so kanji can remain in the result.
        const QString kana = features.size() > 7 && features[7] != u"*"_s ? features[7] : surface;
        reading += hiragana(kana);
    }
    if (reading.isEmpty()) return {};
    return {reading};
}

namespace {

struct Weighted {
    QString code;
    double weight;
};

// The entries of a Rime word list ("text<TAB>code[<TAB>weight]") after its header, weights as numbers or
// percentages; entries without a weight come before weighted ones of the same text, in file order.
QHash<QString, QList<Weighted>> readRimeList(const QString& path) {
    QHash<QString, QList<Weighted>> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcReadingData, "the pinyin list is not installed at %s", qPrintable(path));
        return entries;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype body = text.indexOf(u"\n...\n");
    if (body < 0) return entries;
    entries.reserve(120000);
    for (const QStringView line : QStringView(text).sliced(body + 5).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#')) continue;
        const QList<QStringView> columns = line.split(u'\t');
        if (columns.size() < 2 || columns[0].isEmpty() || columns[1].isEmpty()) continue;
        // The greatest number stands for "no weight", which the sort below puts first. Weights of
        // 5%, none and 95% come out as none, 95%, 5%.
        double weight = std::numeric_limits<double>::max();
        if (columns.size() > 2) {
            QStringView w = columns[2];
            if (w.endsWith(u'%')) w.chop(1);
            weight = w.toDouble();
        }
        entries[columns[0].toString()].append({columns[1].toString(), weight});
    }
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // Stable, so that entries of equal weight keep the order of the file.
        std::stable_sort(it->begin(), it->end(),
                         [](const Weighted& a, const Weighted& b) { return a.weight > b.weight; });
    }
    return entries;
}

// Expects the sorted list: of a code that occurs twice the first, heavier place is kept.
QStringList codesOf(const QList<Weighted>& weighted) {
    QStringList out;
    for (const Weighted& w : weighted) {
        if (!out.contains(w.code)) out.append(w.code);
    }
    return out;
}

void loadPinyin(const ReadingDataFiles& files, Data& data) {
    const auto words = readRimeList(files.pinyinWords);
    data.pinyinWords.reserve(words.size());
    for (auto it = words.cbegin(); it != words.cend(); ++it) {
        data.pinyinWords.insert(it.key(), codesOf(*it));
        data.longestWord = std::max(data.longestWord, it.key().size());
    }
    const auto tones = readRimeList(files.pinyinTones);
    data.tones.reserve(tones.size());
    for (auto it = tones.cbegin(); it != tones.cend(); ++it) data.tones.insert(it.key(), codesOf(*it));
}

}  // namespace

// Gives ICU's single reading, tone marks included. A character ICU has no reading for comes back
// as it is.
QString LocalReadingDictionaries::hanLatin(QStringView character) const {
    if (!m_hanLatin) return {};
    icu::UnicodeString latin = toIcu(character);
    m_hanLatin->transliterate(latin);
    return fromIcu(latin).trimmed();
}

// The syllable is already chosen; only its tone is sought. For 行 read as "hang", a code hang2 is
// taken even where xing2 stands before it. The traditional form is asked first, as the tone list
// is written in it.
QString LocalReadingDictionaries::tonedSyllable(QChar simplified, QChar traditional, const QString& toneless) const {
    const QString key = pinyinSearchKey(toneless);
    for (const QChar c : {traditional, simplified}) {
        const auto found = m_data->tones.constFind(QString(c));
        if (found == m_data->tones.cend()) continue;
        for (const QString& code : *found) {
            if (pinyinSearchKey(code) == key) return pinyinWithToneMarks(code);
        }
    }
    const QString latin = hanLatin(QStringView(&simplified, 1));
    // ICU knows nothing of the word and may give another reading of the character, so its answer
    // counts only when the syllable agrees. Otherwise the syllable stays without a tone.
    if (pinyinSearchKey(latin) == key) return latin;
    return pinyinWithToneMarks(toneless);
}

// Both views must have the same length, since one index serves both.
QString LocalReadingDictionaries::tonedSegment(QStringView simplified, QStringView traditional,
                                               const QStringList& toneless) const {
    // The traditional word's own tones first: they hold the tone changes of 一 and 不 within words.
    const QString key = pinyinSearchKey(toneless.join(QString()));
    if (const auto word = m_data->tones.constFind(traditional.toString());
        word != m_data->tones.cend() && simplified.size() > 1) {
        for (const QString& code : *word) {
            if (pinyinSearchKey(code) == key) return pinyinWithToneMarks(code);
        }
    }
    QStringList out;
    for (qsizetype i = 0; i < simplified.size() && i < toneless.size(); ++i) {
        out.append(tonedSyllable(simplified[i], traditional[i], toneless[i]));
    }
    return out.join(u' ');
}

QStringList LocalReadingDictionaries::pinyin(const QString& rawTerm) {
    // Characters one for one in simplified form, so that the traditional and Japanese forms find their words.
    QString term = rawTerm.trimmed().normalized(QString::NormalizationForm_KC);
    bool anyHan = false;
    for (QChar& c : term) {
        if (m_data && m_data->simplified[c.unicode()]) c = QChar(m_data->simplified[c.unicode()]);
        anyHan = anyHan || isHan(c.unicode());
    }
    if (!anyHan) return {};
    QString traditional = term;
    // The whole term is converted at once, so that neighbours decide between forms: 头发 gives 頭髮,
    // but 发现 gives 發現. Segments are cut from both strings at the same positions, so a result of
    // another length is dropped and the simplified text stands in for it.
    if (m_toTraditional) {
        const std::string in = term.toStdString();
        char* out = opencc_convert_utf8(static_cast<opencc_t>(m_toTraditional), in.c_str(), static_cast<size_t>(-1));
        const QString converted = out ? QString::fromUtf8(out) : QString();
        opencc_convert_utf8_free(out);
        if (converted.size() == term.size()) traditional = converted;
    }

    QStringList out;
    const auto addReading = [&out](const QString& reading) {
        if (!reading.isEmpty() && !out.contains(reading)) out.append(reading);
    };
    QStringList syllables;
    // Each other reading of the whole term as a word is an alternative.
    QStringList alternatives;
    for (qsizetype i = 0; i < term.size();) {
        bool matched = false;
        // Tries the longest word first. If the list holds 银行 but not 银行卡, the term 银行卡 fails at
        // length 3, matches 银行 at 2, and leaves 卡 for the single-character step below.
        for (qsizetype length = std::min(m_data->longestWord, term.size() - i); length >= 2 && !matched; --length) {
            const auto found = m_data->pinyinWords.constFind(term.sliced(i, length));
            if (found == m_data->pinyinWords.cend() || found->isEmpty()) continue;
            const QStringView simplifiedPart = QStringView(term).sliced(i, length);
            const QStringView traditionalPart = QStringView(traditional).sliced(i, length);
            const QStringList first = found->first().split(u' ', Qt::SkipEmptyParts);
            // Syllables are paired with characters by index, so a reading with another count is
            // passed over and a shorter word is tried.
            if (first.size() != length) continue;
            syllables.append(tonedSegment(simplifiedPart, traditionalPart, first));
            // Other readings count only when one word covers the whole term; those of a part would
            // have to be combined with the readings of the other parts.
            if (length == term.size()) {
                for (qsizetype k = 1; k < found->size(); ++k) {
                    const QStringList other = found->at(k).split(u' ', Qt::SkipEmptyParts);
                    if (other.size() == length)
                        alternatives.append(tonedSegment(simplifiedPart, traditionalPart, other));
                }
            }
            i += length;
            matched = true;
        }
        if (matched) continue;
        const QChar c = term[i];
        // Letters, digits and signs outside a matched word add no syllable.
        if (isHan(c.unicode())) {
            // A character on its own: its commonest reading in the word list, else ICU's.
            const auto single = m_data->pinyinWords.constFind(QString(c));
            if (single != m_data->pinyinWords.cend() && !single->isEmpty()) {
                syllables.append(tonedSyllable(c, traditional[i], single->first()));
            } else {
                syllables.append(hanLatin(QStringView(term).sliced(i, 1)));
            }
        }
        ++i;
    }
    // The main reading goes in first, then the alternatives in the list's order; addReading drops
    // empty and repeated ones.
    addReading(syllables.join(u' '));
    for (const QString& a : std::as_const(alternatives)) addReading(a);
    return out;
}
