/*
 * Holds the list of records in memory and writes every change of it through the store. The
 * constructor starts the first read behind a gate, and each public operation awaits that gate
 * before it looks at m_state. It then builds a complete new list and passes it to replaceAndSave,
 * which swaps it in, requests the write and emits the signal. Nothing suspends between the gate
 * and the swap, so no other change can slip in between and be lost.
 */
#include "infrastructure/local/SavedUrlsNotifier.h"

#include "domain/Clock.h"

#include <QDebug>
#include <QPointer>

// m_firstLoad is the last member declared, so the references and the list that load() uses are set
// up before it.
SavedUrlsNotifier::SavedUrlsNotifier(SavedUrlsStore& store, const Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_firstLoad([this] { return load(); }) {
    m_firstLoad.start();
}

QCoro::Task<> SavedUrlsNotifier::load() {
    // The notifier can be destroyed during the read. The pointer is then null, and the coroutine
    // ends without touching a member.
    QPointer self(this);
    try {
        SavedSyncUrlList stored = co_await m_store.load();
        if (!self) co_return;
        m_state = std::move(stored);
        emit changed();
    } catch (...) {
        // A failed read leaves m_state as it was, because the assignment comes after the wait. The
        // rethrow lets whoever awaits the read learn of it.
        qWarning("SavedUrlsNotifier: the saved spreadsheet URLs could not be read");
        throw;
    }
}

QCoro::Task<> SavedUrlsNotifier::loaded() {
    co_await m_firstLoad.ready();
}

QCoro::Task<> SavedUrlsNotifier::reload() {
    co_await m_firstLoad.ready();
    co_await load();
}

QCoro::Task<> SavedUrlsNotifier::replaceAndSave(SavedSyncUrlList list) {
    m_state = std::move(list);
    // The write is requested before anyone reacts to the change, so writes follow the order of changes.
    QCoro::Task<> saving = m_store.save(m_state);
    // QCoro tasks start running when called, so the save is already under way here, and a slot
    // that makes another change requests its write after this one.
    emit changed();
    co_await saving;
}

// Keeps order and length. When no record is affected the result equals m_state, and the callers
// still save it and signal a change.
SavedSyncUrlList SavedUrlsNotifier::mapped(const std::function<bool(const SavedSyncUrl&)>& affected,
                                           const SavedSyncUrlChanges& changes) const {
    SavedSyncUrlList list;
    list.reserve(m_state.size());
    for (const SavedSyncUrl& record : m_state) list.append(affected(record) ? record.copyWith(changes) : record);
    return list;
}

QCoro::Task<> SavedUrlsNotifier::add(SavedSyncUrl record) {
    co_await m_firstLoad.ready();
    SavedSyncUrlList list = m_state;
    list.append(std::move(record));
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SavedUrlsNotifier::remove(QString id) {
    co_await m_firstLoad.ready();
    SavedSyncUrlList list;
    list.reserve(m_state.size());
    for (const SavedSyncUrl& record : std::as_const(m_state)) {
        if (record.id() != id) list.append(record);
    }
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SavedUrlsNotifier::updateTitle(QString id, QString title) {
    co_await m_firstLoad.ready();
    // Built before the co_await: g++ 12 destroys lambdas and brace-built temporaries inside one twice.
    const auto affected = [&id](const SavedSyncUrl& r) { return r.id() == id; };
    const SavedSyncUrlChanges changes{.title = title};
    // The lambda refers to a parameter held in the coroutine frame, and mapped() is done with it
    // before the next wait.
    SavedSyncUrlList list = mapped(affected, changes);
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SavedUrlsNotifier::updateTitleAndUrl(QString id, QString title, QString url) {
    co_await m_firstLoad.ready();
    const auto affected = [&id](const SavedSyncUrl& r) { return r.id() == id; };
    const SavedSyncUrlChanges changes{.title = title, .url = url};
    SavedSyncUrlList list = mapped(affected, changes);
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SavedUrlsNotifier::upsertByUrl(QString url, QString title) {
    co_await m_firstLoad.ready();
    const auto found =
        std::find_if(m_state.cbegin(), m_state.cend(), [&url](const SavedSyncUrl& r) { return r.url() == url; });
    SavedSyncUrlList list;
    if (found == m_state.cend()) {
        // One clock reading gives both the id and the creation time: 1700000000000000 becomes the
        // id "1700000000000000".
        const qint64 now = m_clock.nowMicrosecondsSinceEpoch();
        list = m_state;
        list.append(SavedSyncUrl(QString::number(now), title.isEmpty() ? SavedSyncUrl::untitled : title, url,
                                 LocalDateTime::fromMicrosecondsSinceEpoch(now)));
    } else {
        // The title is applied by id, so a later record with the same URL but another id keeps its
        // own.
        const QString id = found->id();
        const auto affected = [&id](const SavedSyncUrl& r) { return r.id() == id; };
        const SavedSyncUrlChanges changes{.title = title};
        list = mapped(affected, changes);
    }
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SavedUrlsNotifier::updateLastImportedAt(QString url) {
    co_await m_firstLoad.ready();
    const auto affected = [&url](const SavedSyncUrl& r) { return r.url() == url; };
    // The clock is read after the gate, so a call made during the first read gets the time at
    // which its turn comes.
    const SavedSyncUrlChanges changes{.lastImportedAt = m_clock.now()};
    SavedSyncUrlList list = mapped(affected, changes);
    co_await replaceAndSave(std::move(list));
}

QCoro::Task<> SavedUrlsNotifier::updateLastExportedAt(QString url) {
    co_await m_firstLoad.ready();
    const auto affected = [&url](const SavedSyncUrl& r) { return r.url() == url; };
    const SavedSyncUrlChanges changes{.lastExportedAt = m_clock.now()};
    SavedSyncUrlList list = mapped(affected, changes);
    co_await replaceAndSave(std::move(list));
}
