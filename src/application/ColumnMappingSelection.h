#pragma once

#include "domain/ColumnMapping.h"

#include <QSet>
#include <QStringList>

#include <optional>

// What the column mapping dialog shows and which columns it has chosen, kept apart from its widgets.
class ColumnMappingSelection final {
public:
    enum class Role { source, target, memo, category };
    // What the columns belong to, for the dialog's wording.
    enum class Origin { sheet, file, deck };

    // Proposes a first assignment from the header texts, with English names and any letter case recognised; the
    // sheet's own names first, then the field names Anki decks usually have. `metadataColumns` (tags, decks, ids)
    // are never a source or target.
    explicit ColumnMappingSelection(QStringList headerRow, QList<int> metadataColumns = {});

    const QStringList& headerRow() const { return m_header; }
    const QSet<int>& chosen(Role role) const;
    void setChosen(Role role, int position, bool chosen);

    // Both required roles have at least one column.
    bool canConfirm() const;
    // The proposal chose at least one column: the first row names columns rather than holding a word.
    bool recognisesHeader() const { return m_recognised; }
    // A column that can be a source or target term.
    bool mayBeTerm(int position) const { return !m_metadata.contains(position); }
    // The chosen positions of every role, ascending.
    ColumnMappingResult result() const;

    // A column in the column list: its header, or "（空）".
    QString columnListLabel(int position) const;
    // A column on a role's chips: its header, or "列" and its position.
    QString colLabel(int position) const;

    static QString title(const std::optional<QString>& sheetName, std::optional<int> sheetCount,
                         std::optional<int> sheetIndex);
    static QString infoText(bool isBulk, std::optional<int> sheetCount, std::optional<int> sheetIndex,
                            Origin origin = Origin::sheet);
    // "シートの列一覧", or the file's or deck's.
    static QString columnListTitle(Origin origin);

private:
    QStringList m_header;
    QSet<int> m_metadata;
    bool m_recognised = false;
    QSet<int> m_source;
    QSet<int> m_target;
    QSet<int> m_memo;
    QSet<int> m_category;
};
