#pragma once

#include "application/UserEntrySearchIndex.h"

#include <QFuture>

#include <optional>
#include <vector>

// The search index of the user's words as searches on the UI thread keep it. The first index is built on a worker;
// searches wait for it. One replaced, appended or removed word is changed in place; after a larger change (an
// import, a deletion by kind) the index is built again on a worker from a copy. Until that one is ready, searches read
// the old index, leaving out the words that are gone and adding the new and changed ones from a small index of their
// own, so that every answer is one for the current list.
class LiveUserEntrySearchIndex final {
public:
    LiveUserEntrySearchIndex() = default;
    ~LiveUserEntrySearchIndex();
    Q_DISABLE_COPY_MOVE(LiveUserEntrySearchIndex)

    // Brings the index to `entries` unless it already stands for `revision` (the store's change counter).
    // `change`, when the store knows it, is the change that made `revision`.
    void update(const DictionaryEntryList& entries, quint64 revision, std::optional<ListChange> change = std::nullopt);

    // When too much changed for the old index to stand in, searches must wait for the rebuild: this is the
    // future to wait for, after which update() or search() takes the new index. None when a search may run.
    std::optional<QFuture<void>> mustWaitFor() const;

    // As UserEntrySearchIndex::search, for the list of the last update. While mustWaitFor() gives a future, this
    // blocks until the rebuild is done.
    UserEntrySearchIndex::Result search(QStringView normalizedQuery, const DictionaryEntryList& after);

    bool isRebuilding() const { return m_rebuilding; }
    // Blocks until the rebuild under way is done and takes its index; for tests and benchmarks.
    void finishRebuild();

private:
    // The difference between the indexed list and the current one, found by walking both in order.
    struct Overlay {
        std::vector<qint32> newPositionOfOld;  // -1 for a word that is gone
        UserEntrySearchIndex fresh;            // the words that are new or changed
        std::vector<qint32> newPositionOfFresh;
    };

    void takeRebuiltWhenDone();
    void startRebuild(const DictionaryEntryList& entries);
    bool makeOverlay(const DictionaryEntryList& entries);
    UserEntrySearchIndex::Result searchWithOverlay(QStringView normalizedQuery, const DictionaryEntryList& after);

    UserEntrySearchIndex m_index;
    bool m_built = false;
    std::optional<quint64> m_revision;  // of the list that searches answer for
    bool m_rebuilding = false;
    QFuture<UserEntrySearchIndex> m_rebuild;
    QFuture<void> m_rebuildDone;
    std::optional<Overlay> m_overlay;
};
