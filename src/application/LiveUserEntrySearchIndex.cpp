#include "application/LiveUserEntrySearchIndex.h"

#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

// Beyond this many new or changed words an index of their own costs a noticeable part of a full build on the UI
// thread; searches then wait for the worker instead.
constexpr qsizetype overlayLimit = 4096;

// Freeing an index of a large list takes milliseconds: done on a worker.
void releaseOnWorker(UserEntrySearchIndex index) {
    QThreadPool* const pool = QThreadPool::globalInstance();
    if (!pool) return;
    auto doomed = std::make_shared<UserEntrySearchIndex>(std::move(index));
    pool->start([doomed]() mutable { doomed.reset(); });
}

}  // namespace

// A rebuild under way holds its own copy and promise; nothing of ours is left for it to touch.
LiveUserEntrySearchIndex::~LiveUserEntrySearchIndex() = default;

void LiveUserEntrySearchIndex::update(const DictionaryEntryList& entries, quint64 revision,
                                      std::optional<ListChange> change) {
    takeRebuiltWhenDone();
    if (m_revision == revision) return;
    // The change is of the list the index holds only when that is the list just before.
    if (!m_revision || *m_revision + 1 != revision) change.reset();
    m_revision = revision;
    if (!m_built) {
        // Built on a worker too: a list of 100,000 words takes tens of milliseconds. With nothing older to show
        // meanwhile, searches wait for it.
        m_built = true;
        startRebuild(entries);
        return;
    }
    if (!m_rebuilding && m_index.applySingleChange(entries, change)) return;
    // The difference first: the worker's copy of the list would contend for the same memory.
    if (!makeOverlay(entries)) m_overlay.reset();
    startRebuild(entries);
}

std::optional<QFuture<void>> LiveUserEntrySearchIndex::mustWaitFor() const {
    if (m_rebuilding && !m_overlay && !m_rebuild.isFinished()) return m_rebuildDone;
    return std::nullopt;
}

void LiveUserEntrySearchIndex::finishRebuild() {
    if (!m_rebuilding) return;
    m_rebuild.waitForFinished();
    takeRebuiltWhenDone();
}

void LiveUserEntrySearchIndex::takeRebuiltWhenDone() {
    if (!m_rebuilding || !m_rebuild.isFinished()) return;
    // A rebuild is started for every change made while one runs, so the one kept is always of the current list.
    UserEntrySearchIndex rebuilt = m_rebuild.takeResult();
    m_rebuild = {};
    m_rebuilding = false;
    m_overlay.reset();
    std::swap(m_index, rebuilt);
    releaseOnWorker(std::move(rebuilt));
}

void LiveUserEntrySearchIndex::startRebuild(const DictionaryEntryList& entries) {
    auto promise = std::make_shared<QPromise<UserEntrySearchIndex>>();
    promise->start();
    m_rebuild = promise->future();
    m_rebuildDone = QFuture<void>(m_rebuild);
    m_rebuilding = true;
    // The worker takes its own copy of the entries first and lets go of the shared list at once, so that the
    // store's next change finds its list unshared again.
    QThreadPool::globalInstance()->start([promise, shared = entries]() mutable {
        DictionaryEntryList own(shared.cbegin(), shared.cend());
        shared = DictionaryEntryList();
        UserEntrySearchIndex index;
        index.build(own);
        promise->addResult(std::move(index));
        promise->finish();
    });
}

bool LiveUserEntrySearchIndex::makeOverlay(const DictionaryEntryList& entries) {
    // The store changes a word in place, removes words keeping the order of the rest and appends new ones; a
    // walk of both lists in step finds which old words remain (the same record) and which words are new. Records
    // compare by pointer; a word's fields, which are seldom in the cache, are read only where the pointers
    // cannot tell.
    const DictionaryEntryList& old = m_index.entries();
    const qsizetype had = old.size();
    Overlay overlay;
    overlay.newPositionOfOld.assign(size_t(had), -1);
    DictionaryEntryList fresh;
    const auto addFresh = [&](const DictionaryEntry& entry, qsizetype position) {
        if (fresh.size() >= overlayLimit) return false;
        fresh.append(entry);
        overlay.newPositionOfFresh.push_back(qint32(position));
        return true;
    };
    constexpr qsizetype nearby = 256;
    // Words put back in the middle, which the store never does, would make every look ahead run to the end.
    qsizetype budget = 4 * (had + entries.size()) + 4096;
    qsizetype i = 0;
    for (qsizetype j = 0; j < entries.size(); ++j) {
        const DictionaryEntry& now = entries.at(j);
        bool found = i < had && old.at(i).isSameRecord(now);
        if (!found && i < had) {
            // Words removed before this one: it comes up a little further on, or after a long gap.
            const qsizetype near = std::min(had, i + nearby);
            qsizetype k = i + 1;
            while (k < near && !old.at(k).isSameRecord(now)) ++k;
            budget -= k - i;
            if (k == near) {
                if (old.at(i).id() == now.id()) {
                    ++i;  // changed in place
                    if (!addFresh(now, j)) return false;
                    continue;
                }
                const qsizetype from = k;
                while (k < had && !old.at(k).isSameRecord(now)) ++k;
                if ((budget -= k - from) < 0) return false;
            }
            if (k < had) {
                i = k;
                found = true;
            }
        }
        if (found) {
            overlay.newPositionOfOld[size_t(i++)] = qint32(j);
            continue;
        }
        if (!addFresh(now, j)) return false;
    }
    overlay.fresh.build(fresh);
    m_overlay = std::move(overlay);
    return true;
}

UserEntrySearchIndex::Result LiveUserEntrySearchIndex::search(QStringView normalizedQuery,
                                                              const DictionaryEntryList& after) {
    takeRebuiltWhenDone();
    if (m_rebuilding && m_overlay) return searchWithOverlay(normalizedQuery, after);
    // A caller that did not wait gets the right answer all the same.
    if (m_rebuilding) finishRebuild();
    return m_index.search(normalizedQuery, after);
}

UserEntrySearchIndex::Result LiveUserEntrySearchIndex::searchWithOverlay(QStringView normalizedQuery,
                                                                         const DictionaryEntryList& after) {
    // Highest score first, then the position in the current list.
    struct Hit {
        int score;
        qint32 position;
        const DictionaryEntry* entry;
    };
    std::vector<Hit> hits;
    for (const auto& m : m_index.rankedMatches(normalizedQuery)) {
        const qint32 position = m_overlay->newPositionOfOld[m.index];
        if (position >= 0) hits.push_back({m.score, position, &m_index.entries().at(m.index)});
    }
    for (const auto& m : m_overlay->fresh.rankedMatches(normalizedQuery)) {
        hits.push_back({m.score, m_overlay->newPositionOfFresh[m.index], &m_overlay->fresh.entries().at(m.index)});
    }
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return std::tie(b.score, a.position) < std::tie(a.score, b.position); });

    UserEntrySearchIndex::Result result;
    QSet<QString> kept;
    for (const Hit& h : hits) {
        if (kept.contains(h.entry->id())) continue;
        kept.insert(h.entry->id());
        result.entries.append(*h.entry);
        result.userScores.push_back(quint8(h.score));
    }
    for (const DictionaryEntry& entry : after) {
        if (kept.contains(entry.id())) continue;
        kept.insert(entry.id());
        result.entries.append(entry);
    }
    return result;
}
