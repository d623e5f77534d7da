#pragma once

#include "domain/ColumnMapping.h"

#include <QSet>
#include <QStringList>

#include <optional>

// What the column mapping dialog shows and which columns it has chosen, kept apart from its widgets.
class ColumnMappingSelection final {
public:
    enum class Role { source, target, memo, category };

    // Proposes a first assignment from the header texts, with English names and any letter case recognised.
    explicit ColumnMappingSelection(QStringList headerRow);

    const QStringList& headerRow() const { return m_header; }
    const QSet<int>& chosen(Role role) const;
    void setChosen(Role role, int position, bool chosen);

    // Both required roles have at least one column.
    bool canConfirm() const;
    // The chosen positions of every role, ascending.
    ColumnMappingResult result() const;

    // A column in the column list: its header, or "（空）".
    QString columnListLabel(int position) const;
    // A column on a role's chips: its header, or "列" and its position.
    QString colLabel(int position) const;

    static QString title(const std::optional<QString>& sheetName, std::optional<int> sheetCount,
                         std::optional<int> sheetIndex);
    static QString infoText(bool isBulk, std::optional<int> sheetCount, std::optional<int> sheetIndex);

private:
    QStringList m_header;
    QSet<int> m_source;
    QSet<int> m_target;
    QSet<int> m_memo;
    QSet<int> m_category;
};
