/*
 * Holds the table of third-party parts and hands out one shared, read-only list of them.
 */
#include "application/ThirdPartyNotices.h"

using namespace Qt::StringLiterals;

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference; C++ makes that first initialisation safe across threads.
const QList<ThirdPartyNotice>& thirdPartyNotices() {
    // Each row fills name, licence and use by position. All three are strings, so swapped values
    // would still compile and show up under the wrong heading.
    static const QList<ThirdPartyNotice> notices{
        {u"Qt 6"_s, u"LGPL-3.0-only"_s, u"画面、ネットワーク、データベース、読み上げ"_s},
        {u"QCoro"_s, u"MIT"_s, u"非同期処理"_s},
        {u"QtKeychain"_s, u"BSD-3-Clause"_s, u"資格情報ストアへの保存"_s},
        {u"nlohmann/json"_s, u"MIT"_s, u"JSON の読み書き"_s},
        {u"simdjson"_s, u"Apache-2.0"_s, u"単語リストの高速な読み取り"_s},
        {u"libcsv"_s, u"LGPL-2.1-or-later"_s, u"CSV・TSV ファイルの読み取り"_s},
        {u"QuaZip"_s, u"LGPL-2.1-or-later（静的リンク例外付き）"_s, u"Anki デッキの展開"_s},
        {u"zlib"_s, u"Zlib"_s, u"Anki デッキの展開"_s},
        {u"Zstandard (zstd)"_s, u"BSD-3-Clause"_s, u"新しい形式の Anki デッキの展開"_s},
        {u"Gumbo"_s, u"Apache-2.0"_s, u"Anki デッキの HTML からの文字の取り出し"_s},
        {u"SQLite"_s, u"パブリックドメイン"_s, u"単語リストと設定の保存、Anki デッキの読み取り"_s},
        {u"ICU"_s, u"Unicode-3.0"_s, u"読み・字形の検索の正規化、ピンイン"_s},
        {u"OpenCC"_s, u"Apache-2.0"_s, u"繁体字・日本の字形から簡体字への変換"_s},
        {u"MeCab"_s, u"BSD-3-Clause"_s, u"EDICT にない語の日本語の読み"_s},
        {u"IPAdic"_s, u"IPAdic ライセンス"_s, u"MeCab の辞書"_s},
        {u"EDICT（© Electronic Dictionary Research and Development Group）"_s, u"CC-BY-SA-3.0"_s, u"日本語の読み"_s},
        {u"rime pinyin_simp"_s, u"Apache-2.0"_s, u"中国語の語の区切りとピンイン"_s},
        {u"rime terra_pinyin（CC-CEDICT による）"_s, u"CC-BY-SA-3.0"_s, u"ピンインの声調"_s},
        {u"speech-dispatcher (libspeechd)"_s, u"LGPL-2.1-or-later"_s, u"読み上げ（Linux）"_s},
        {u"Noto Sans CJK"_s, u"OFL-1.1"_s, u"日本語・中国語の文字の表示"_s},
        {u"Material Icons"_s, u"Apache-2.0"_s, u"アイコン"_s},
    };
    return notices;
}
