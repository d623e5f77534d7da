/*
 * Keeps the review schedule and its log in memory and stores them as one encoded value. A change
 * passes the gate, is refused if the latest read failed, alters the state, then calls persist()
 * and emits changed(). persist() joins the batch waiting to be written, and writeChanges() is the
 * single loop that takes batches one at a time. Decoding and encoding run on worker threads, on
 * data of their own.
 */
#include "infrastructure/local/ReviewStatesNotifier.h"

#include "domain/AppException.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

const QString ReviewStatesNotifier::storageKey = u"review_states_v1"_s;

ReviewStatesNotifier::ReviewStatesNotifier(KeyValueStore& prefs, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_firstLoad([this] { return loadStored(); }) {
    m_firstLoad.start();
}

// A batch not yet taken by writeChanges() ends with an exception, so its waiting callers hear that
// it was not stored.
ReviewStatesNotifier::~ReviewStatesNotifier() {
    if (m_nextWrite) {
        m_nextWrite->setException(std::make_exception_ptr(StorageException(u"復習の記録は閉じられています"_s)));
        m_nextWrite->finish();
    }
}

QCoro::Task<> ReviewStatesNotifier::loadStored() {
    QPointer self(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_prefs.read(storageKey);
    } catch (const std::exception& e) {
        qWarning("ReviewStatesNotifier: the stored review states could not be read: %s", e.what());
        if (self) m_readFailed = true;
        throw;
    }
    if (!self) co_return;
    std::unique_ptr<ReviewStates> next = std::make_unique<ReviewStates>();
    if (stored && !stored->isEmpty()) {
        QFuture<std::optional<ReviewStates>> decoding = QtConcurrent::run([text = std::move(*stored)] {
            const QByteArray utf8 = text.toUtf8();
            return ReviewStates::decode(std::string_view(utf8.constData(), size_t(utf8.size())));
        });
        co_await decoding;
        if (!self) co_return;
        std::optional<ReviewStates> decoded = decoding.takeResult();
        // A schedule is months of the learner's work: a value that does not read is kept, not replaced.
        if (!decoded) {
            m_readFailed = true;
            throw StorageException(u"復習の記録を読み取れません"_s);
        }
        next = std::make_unique<ReviewStates>(std::move(*decoded));
    }
    // Replaced only after a successful decode, so a failed read leaves the old schedule in place.
    m_state = std::move(next);
    m_loaded = true;
    m_readFailed = false;
    emit changed();
}

void ReviewStatesNotifier::throwIfUnread() const {
    // A later read (after a restore) that failed leaves the old schedule in memory, not to be written over the new.
    if (m_readFailed) throw StorageException(u"復習の記録を読み取れません"_s);
}

QCoro::Task<> ReviewStatesNotifier::ready() {
    co_await m_firstLoad.ready();
}

QCoro::Task<> ReviewStatesNotifier::rate(QString wordId, ReviewDirection direction, FsrsCard card,
                                         ReviewLogEntry entry) {
    co_await m_firstLoad.ready();
    throwIfUnread();
    m_state->setCard(wordId, direction, card);
    // Overrides the caller's value so that the log entry matches the card just set.
    entry.direction = direction;
    m_state->appendLog(wordId, entry);
    // persist() runs up to its first suspension here, so a write that starts now copies the state
    // before listeners can change it.
    QCoro::Task<> writing = persist();
    emit changed();
    co_await std::move(writing);
}

QCoro::Task<> ReviewStatesNotifier::undoRating(QString wordId, ReviewDirection direction,
                                               std::optional<FsrsCard> previous) {
    co_await m_firstLoad.ready();
    throwIfUnread();
    if (previous) {
        m_state->setCard(wordId, direction, *previous);
    } else {
        m_state->removeCard(wordId, direction);
    }
    m_state->removeLastLog();
    QCoro::Task<> writing = persist();
    emit changed();
    co_await std::move(writing);
}

QCoro::Task<> ReviewStatesNotifier::keepOnlyWords(QSet<QString> wordIds) {
    co_await m_firstLoad.ready();
    throwIfUnread();
    if (m_state->keepOnlyWords(wordIds) == 0) co_return;
    QCoro::Task<> writing = persist();
    emit changed();
    co_await std::move(writing);
}

QCoro::Task<> ReviewStatesNotifier::reload() {
    co_await m_firstLoad.ready();
    // Earlier writes must end first, or the read could miss the changes they carry.
    co_await flush();
    co_await loadStored();
}

// Changes share writes: if A starts one and B and C follow while it runs, B and C wait on the same
// promise and one second write stores both.
QCoro::Task<> ReviewStatesNotifier::persist() {
    if (!m_nextWrite) {
        m_nextWrite.emplace();
        m_nextWrite->start();
        m_nextWriteDone = m_nextWrite->future();
    }
    // Copied because m_nextWriteDone moves on to a later batch.
    const QFuture<void> written = m_nextWriteDone;
    if (!m_writing) writeChanges();
    co_await written;
}

QCoro::Task<> ReviewStatesNotifier::writeChanges() {
    const std::weak_ptr<const bool> alive = m_alive;
    m_writing = true;
    while (m_nextWrite) {
        // The slot is emptied before the state is copied, with no suspension between, so the copy
        // covers this batch and later changes open a new one.
        QPromise<void> write = std::move(*m_nextWrite);
        m_nextWrite.reset();
        try {
            QFuture<QString> encoding =
                QtConcurrent::run([copy = *m_state] { return QString::fromStdString(copy.encode()); });
            co_await encoding;
            if (alive.expired()) throw StorageException(u"復習の記録は閉じられています"_s);
            co_await m_prefs.write(storageKey, encoding.takeResult());
        } catch (...) {
            // Only this batch's callers get the failure; the loop goes on to the next batch, if
            // there is one.
            write.setException(std::current_exception());
        }
        write.finish();
        if (alive.expired()) co_return;
    }
    m_writing = false;
}

QCoro::Task<> ReviewStatesNotifier::flush() {
    const std::weak_ptr<const bool> alive = m_alive;
    while (m_nextWrite || m_writing) {
        const QFuture<void> written = m_nextWriteDone;
        try {
            co_await written;
        } catch (const std::exception&) {
            // Its callers hear of the failure; here only the order matters.
        }
        if (alive.expired()) co_return;
        // m_writing can still be set when the last batch's waiters resume; without this exit the
        // loop would await the same finished future again.
        if (!m_nextWrite) break;
    }
}
