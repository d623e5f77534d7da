/*
 * Keeps four sets of column positions over one header row, one for each role. The constructor
 * fills them by matching header names, setChosen() edits them, canConfirm() gates on source and
 * target, and result() hands all four over in order. The constructor puts a column into at most
 * one set, but setChosen() changes just the set of its role, so a column can end up in several.
 * The title and info texts depend on their arguments alone.
 */
#include "application/ColumnMappingSelection.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Names with Latin letters must be listed in lower case here and in the matchers below, because
// the constructor lowers the header before the lookup.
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

// A QSet iterates in no defined order, so without the sort the order of joined columns could
// differ between runs.
QList<int> sorted(const QSet<int>& positions) {
    QList<int> list(positions.cbegin(), positions.cend());
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

ColumnMappingSelection::ColumnMappingSelection(QStringList headerRow) : m_header(std::move(headerRow)) {
    for (int i = 0; i < m_header.size(); ++i) {
        // Trimmed and lowered for matching only; m_header keeps the text as given. " Japanese " is
        // looked up as "japanese", and the headers "JP", "日本語", "Memo" give source {0, 1} and memo
        // {2}.
        const QString name = m_header.at(i).trimmed().toLower();
        if (matchesLang1(name)) {
            m_source.insert(i);
        } else if (matchesLang2(name)) {
            m_target.insert(i);
        } else if (matchesMemo(name)) {
            m_memo.insert(i);
        } else if (matchesCategory(name)) {
            m_category.insert(i);
        }
    }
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
    // Category leaves the switch and lands here, which gives the function a return on every path.
    return m_category;
}

void ColumnMappingSelection::setChosen(Role role, int position, bool chosen) {
    // Positions outside the header are ignored, so result() cannot name a column that does not
    // exist.
    if (position < 0 || position >= m_header.size()) return;
    QSet<int>* set = &m_category;
    if (role == Role::source) set = &m_source;
    if (role == Role::target) set = &m_target;
    if (role == Role::memo) set = &m_memo;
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
    // value() gives an empty string for a position outside the header, so that case reads like an
    // empty header.
    const QString header = m_header.value(position);
    return header.isEmpty() ? u"（空）"_s : header;
}

QString ColumnMappingSelection::colLabel(int position) const {
    const QString header = m_header.value(position);
    // The position is shown as counted from 0: an empty first column reads "列0".
    return header.isEmpty() ? u"列"_s + QString::number(position) : header;
}

QString ColumnMappingSelection::title(const std::optional<QString>& sheetName, std::optional<int> sheetCount,
                                      std::optional<int> sheetIndex) {
    if (!sheetName || sheetName->isEmpty()) return u"列の割り当て"_s;
    QString title = u"列の割り当て — "_s + *sheetName;
    // The counter needs both numbers; index 2 of 5 appends " (2/5)".
    if (sheetIndex && sheetCount) title += u" (%1/%2)"_s.arg(*sheetIndex).arg(*sheetCount);
    return title;
}

QString ColumnMappingSelection::infoText(bool isBulk, std::optional<int> sheetCount, std::optional<int> sheetIndex) {
    if (isBulk) {
        return u"全シートに共通の列マッピングを設定します。\nこの設定がすべてのシートに適用されます。\n"
               u"複数列を選ぶと値がスペースで結合されます。"_s;
    }
    // Without a count, or with fewer than two sheets, the line about remaining sheets is left out.
    if (!sheetCount || *sheetCount < 2) {
        return u"このシートは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\n"
               u"複数列を選ぶと値がスペースで結合されます。"_s;
    }
    // The index counts from 1 and a missing one means the first sheet: 5 sheets at index 2 leave
    // 3.
    const int remaining = *sheetCount - sheetIndex.value_or(1);
    return u"このシートは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\nあと "_s +
           QString::number(remaining) + u" シート残っています。\n複数列を選ぶと値がスペースで結合されます。"_s;
}
