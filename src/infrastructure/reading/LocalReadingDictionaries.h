#pragma once

#include "application/ReadingDictionaries.h"

#include <QHash>
#include <QString>

#include <unicode/uversion.h>

#include <array>
#include <memory>

namespace MeCab {
class Tagger;
}
U_NAMESPACE_BEGIN
class Normalizer2;
class Transliterator;
U_NAMESPACE_END

// Where the language data lies; the defaults are where the Debian packages put it.
struct ReadingDataFiles {
    friend bool operator==(const ReadingDataFiles&, const ReadingDataFiles&) = default;

    QString edict = QStringLiteral("/usr/share/edict/edict");
    QString mecabDictionary = QStringLiteral("/var/lib/mecab/dic/ipadic-utf8");
    // Words in simplified characters with toneless pinyin, by frequency.
    QString pinyinWords = QStringLiteral("/usr/share/rime-data/pinyin_simp.dict.yaml");
    // Characters and words in traditional characters with tone numbers.
    QString pinyinTones = QStringLiteral("/usr/share/rime-data/terra_pinyin.dict.yaml");
};

// The readings from installed dictionaries: Japanese from EDICT's entries (all readings of an exact headword),
// MeCab with ipadic for terms EDICT lacks; pinyin by word, longest match first, from the pinyin_simp word list,
// whose syllables get their tones from terra_pinyin (the traditional form's words, else its characters) or from
// ICU's Han-Latin. Folding is ICU's NFKC with case folding, then kana and a table of
// single characters built from OpenCC's Japanese-to-traditional and traditional-to-simplified conversions.
// A dictionary that is missing leaves its readings empty; the folding works without any of them.
class LocalReadingDictionaries final : public ReadingDictionaries {
public:
    explicit LocalReadingDictionaries(ReadingDataFiles files = {});
    ~LocalReadingDictionaries() override;
    Q_DISABLE_COPY_MOVE(LocalReadingDictionaries)

    void load() override;
    FoldedText fold(QStringView text) const override;
    QString foldedText(QStringView text) const override;
    QStringList japaneseReadings(const QString& term) override;
    QStringList pinyin(const QString& term) override;

    struct Data;

private:
    QString tonedSyllable(QChar simplified, QChar traditional, const QString& toneless) const;
    QString tonedSegment(QStringView simplified, QStringView traditional, const QStringList& toneless) const;
    QString hanLatin(QStringView character) const;

    ReadingDataFiles m_files;
    bool m_loaded = false;
    const icu::Normalizer2* m_normalizer = nullptr;
    // What the files hold, read once per process for the installed files: it never changes.
    std::shared_ptr<const Data> m_data;
    // These keep state between calls, so each instance has its own, used from one thread at a time.
    std::unique_ptr<MeCab::Tagger> m_mecab;
    void* m_toTraditional = nullptr;
    std::unique_ptr<icu::Transliterator> m_hanLatin;
};
