/*
 * Guesses which columns of a table hold the source term, the target term, the memo and the
 * categories, then lets the guess be edited. The constructor works in passes of falling priority,
 * each filling only columns the earlier ones left free: known sheet headings first, then Anki
 * field pairs while a term role is still empty, then Anki memo and tag names. setChosen edits the
 * resulting four position sets, canConfirm tests the two term sets, and result turns all four into
 * ascending lists. The static functions only build the dialog's Japanese wording.
 */
#include "application/ColumnMappingSelection.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Expects a name already trimmed and in lower case, as the constructor passes it, so new entries
// must be written in lower case. The whole header has to match: "日本語" is found, "日本語訳" is not.
bool matchesLang1(const QString& name) {
    static const QSet<QString> names{u"ソース言語"_s, u"日本語"_s,   u"japanese"_s, u"jp"_s,
                                     u"日語"_s,       u"にほんご"_s, u"lang1"_s};
    return names.contains(name);
}

bool matchesLang2(const QString& name) {
    static const QSet<QString> names{u"ターゲット言語"_s, u"中国語"_s, u"中文"_s, u"chinese"_s, u"zh"_s,
                                     u"mandarin"_s,       u"普通话"_s, u"lang2"_s};
    return names.contains(name);
}

bool matchesMemo(const QString& name) {
    static const QSet<QString> names{u"メモ"_s, u"説明"_s, u"備考"_s, u"memo"_s, u"note"_s, u"notes"_s, u"remark"_s};
    return names.contains(name);
}

bool matchesCategory(const QString& name) {
    static const QSet<QString> names{u"カテゴリ"_s, u"category"_s, u"tag"_s, u"タグ"_s, u"genre"_s};
    return names.contains(name);
}

// Anki's usual field names, tried after the sheet's own names. Each pair is (source, target): the meaning the
// learner knows, then the word learnt, and applies only when the header has both.
struct AnkiPair {
    QStringView source;
    QStringView target;
};
// Order matters, since the first pair that fits wins. With the headers Hanzi, Meaning and English,
// the "meaning" pair comes before the "english" one, so Meaning becomes the source and English is
// left for the memo.
constexpr AnkiPair ankiPairs[] = {
    {u"back", u"front"},      {u"meaning", u"expression"}, {u"meaning", u"hanzi"},
    {u"english", u"hanzi"},   {u"definition", u"word"},    {u"japanese", u"english"},
    {u"english", u"chinese"}, {u"kana", u"kanji"},         {u"translation", u"vocabulary"},
};
// The rest of those fields: readings, notes and examples go to the memo, tags and decks to the categories.
constexpr QStringView ankiMemoNames[] = {u"reading",    u"pinyin",      u"kana",      u"furigana", u"example",
                                         u"examples",   u"sentence",    u"extra",     u"english",  u"meaning",
                                         u"definition", u"translation", u"back extra"};
constexpr QStringView ankiCategoryNames[] = {u"tags", u"deck", u"デッキ"};

template <typename List>
bool listed(const List& names, const QString& name) {
    return std::find(std::begin(names), std::end(names), QStringView(name)) != std::end(names);
}

// QSet has no defined iteration order, so sorting is what makes equal choices give equal lists.
QList<int> sorted(const QSet<int>& positions) {
    QList<int> list(positions.cbegin(), positions.cend());
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

ColumnMappingSelection::ColumnMappingSelection(QStringList headerRow, QList<int> metadataColumns)
    : m_header(std::move(headerRow)), m_metadata(metadataColumns.cbegin(), metadataColumns.cend()) {
    // Only these copies for comparing are trimmed and lowered; m_header keeps the texts as given
    // for the labels.
    QStringList names;
    for (const QString& header : std::as_const(m_header)) names.append(header.trimmed().toLower());
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        // A metadata column whose header names a language falls through to the memo and category
        // tests, which do not ask mayBeTerm.
        if (matchesLang1(name) && mayBeTerm(i)) {
            m_source.insert(i);
        } else if (matchesLang2(name) && mayBeTerm(i)) {
            m_target.insert(i);
        } else if (matchesMemo(name)) {
            m_memo.insert(i);
        } else if (matchesCategory(name)) {
            m_category.insert(i);
        }
    }

    const auto taken = [this](int i) {
        return m_source.contains(i) || m_target.contains(i) || m_memo.contains(i) || m_category.contains(i);
    };
    // The leftmost column with this name that no role holds and that may be a term, or -1.
    const auto free = [&](QStringView name) {
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i) == name && !taken(i) && mayBeTerm(i)) return i;
        return -1;
    };
    for (const AnkiPair& pair : ankiPairs) {
        if (!m_source.isEmpty() && !m_target.isEmpty()) break;
        // A role that is already filled is not searched for and gives -1 although it is held. With
        // the headers Chinese and English, position 0 is already the target, so the
        // "english"/"hanzi" pair adds only position 1, as the source.
        const int source = m_source.isEmpty() ? free(pair.source) : -1;
        const int target = m_target.isEmpty() ? free(pair.target) : -1;
        const bool sourceHeld = !m_source.isEmpty() || source >= 0;
        const bool targetHeld = !m_target.isEmpty() || target >= 0;
        // A pair counts only when the header has both of its names, or one of them besides a column chosen above.
        if (!sourceHeld || !targetHeld || (source < 0 && target < 0)) continue;
        if (source >= 0) m_source.insert(source);
        if (target >= 0) m_target.insert(target);
    }
    // Runs after the pairs so that a name such as "meaning" or "english" goes to the memo only
    // when no pair has used it as a term.
    for (int i = 0; i < names.size(); ++i) {
        if (taken(i)) continue;
        if (listed(ankiMemoNames, names.at(i))) m_memo.insert(i);
        if (listed(ankiCategoryNames, names.at(i))) m_category.insert(i);
    }
    // Settled once from the proposal; later calls of setChosen do not change it.
    for (int i = 0; i < names.size() && !m_recognised; ++i) m_recognised = taken(i);
}

const QSet<int>& ColumnMappingSelection::chosen(Role role) const {
    switch (role) {
        case Role::source:
            return m_source;
        case Role::target:
            return m_target;
        case Role::memo:
            return m_memo;
        case Role::category:
            break;
    }
    return m_category;
}

void ColumnMappingSelection::setChosen(Role role, int position, bool chosen) {
    if (position < 0 || position >= m_header.size()) return;
    if ((role == Role::source || role == Role::target) && !mayBeTerm(position)) return;
    QSet<int>* set = &m_category;
    if (role == Role::source) set = &m_source;
    if (role == Role::target) set = &m_target;
    if (role == Role::memo) set = &m_memo;
    // Roles are independent: choosing a position here does not take it out of another role, so one
    // column may serve several.
    if (chosen) {
        set->insert(position);
    } else {
        set->remove(position);
    }
}

bool ColumnMappingSelection::canConfirm() const {
    return !m_source.isEmpty() && !m_target.isEmpty();
}

ColumnMappingResult ColumnMappingSelection::result() const {
    return {.sourceColumns = sorted(m_source),
            .targetColumns = sorted(m_target),
            .memoColumns = sorted(m_memo),
            .categoryColumns = sorted(m_category)};
}

QString ColumnMappingSelection::columnListLabel(int position) const {
    const QString header = m_header.value(position);
    return header.isEmpty() ? u"（空）"_s : header;
}

QString ColumnMappingSelection::colLabel(int position) const {
    // Positions count from 0, so an unnamed first column reads "列0"; a position outside the header
    // gives an empty text and is labelled the same way.
    const QString header = m_header.value(position);
    return header.isEmpty() ? u"列"_s + QString::number(position) : header;
}

QString ColumnMappingSelection::title(const std::optional<QString>& sheetName, std::optional<int> sheetCount,
                                      std::optional<int> sheetIndex) {
    if (!sheetName || sheetName->isEmpty()) return u"列の割り当て"_s;
    QString title = u"列の割り当て — "_s + *sheetName;
    // The name is joined outside arg(), so a "%1" within a sheet name stays as it is. Sheet 2 of 5
    // adds " (2/5)"; if either number is missing there is no counter.
    if (sheetIndex && sheetCount) title += u" (%1/%2)"_s.arg(*sheetIndex).arg(*sheetCount);
    return title;
}

QString ColumnMappingSelection::columnListTitle(Origin origin) {
    switch (origin) {
        case Origin::file:
            return u"ファイルの列一覧"_s;
        case Origin::deck:
            return u"デッキの列一覧"_s;
        case Origin::sheet:
            break;
    }
    return u"シートの列一覧"_s;
}

QString ColumnMappingSelection::infoText(bool isBulk, std::optional<int> sheetCount, std::optional<int> sheetIndex,
                                         Origin origin) {
    if (origin != Origin::sheet) {
        const QString what = origin == Origin::deck ? u"このデッキのノートタイプ"_s : u"このファイル"_s;
        QString text = what + u"は標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\n"_s;
        // The table being asked about is not counted as remaining, and a missing index stands for
        // the first: 3 tables at index 2 leave 1, without an index 2.
        if (sheetCount && *sheetCount >= 2) {
            text +=
                u"あと "_s + QString::number(*sheetCount - sheetIndex.value_or(1)) +
                (origin == Origin::deck ? u" 件のノートタイプが残っています。\n"_s : u" 件の表が残っています。\n"_s);
        }
        return text + u"複数列を選ぶと値がスペースで結合されます。"_s;
    }
    if (isBulk) {
        return u"全シートに共通の列マッピングを設定します。\nこの設定がすべてのシートに適用されます。\n"
               u"複数列を選ぶと値がスペースで結合されます。"_s;
    }
    if (!sheetCount || *sheetCount < 2) {
        return u"このシートは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\n"
               u"複数列を選ぶと値がスペースで結合されます。"_s;
    }
    const int remaining = *sheetCount - sheetIndex.value_or(1);
    return u"このシートは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\nあと "_s +
           QString::number(remaining) + u" シート残っています。\n複数列を選ぶと値がスペースで結合されます。"_s;
}
