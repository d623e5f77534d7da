#pragma once

#include "domain/LibrarySearchOptions.h"

#include <QWidget>

#include <functional>

class QCheckBox;

namespace kit {
class SegmentedButton;
}

// The editor of the search options: how fields match, which fields are searched, and whether the external
// dictionary links show. Every change the user makes is reported as the shown options with exactly that one
// field replaced; `includeHokujiroWhenSearching` has no control and always passes through unchanged.
class LibrarySearchOptionsPanel final : public QWidget {
    Q_OBJECT

public:
    using ChangeHandler = std::function<void(const LibrarySearchOptions& options)>;

    LibrarySearchOptionsPanel(const LibrarySearchOptions& options, ChangeHandler onChanged, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LibrarySearchOptionsPanel)

    const LibrarySearchOptions& options() const { return m_options; }
    // Shows `options` (for example after they were loaded) without reporting a change.
    void setOptions(const LibrarySearchOptions& options);

private:
    void report(const LibrarySearchOptionsChanges& changes);
    void showOptions();

    LibrarySearchOptions m_options;
    ChangeHandler m_onChanged;
    kit::SegmentedButton* m_matchMode;
    QCheckBox* m_searchLang1;
    QCheckBox* m_searchLang2;
    QCheckBox* m_searchMemo;
    QCheckBox* m_searchCategory;
    QCheckBox* m_showExternalLinks;
    QCheckBox* m_searchReadings;
};
