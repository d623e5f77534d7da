/*
 * Runs a review session over two queues, scheduled cards ordered by due time and fresh ones in
 * given order, with the current card held outside both. start() fills the queues, rate() computes
 * the next schedule, moves on at once and then stores the result, and undo() reverses the latest
 * rating in the queues and in storage. Queue items refer to words by index into m_list, so list,
 * queues and undo steps are replaced together. While a rating or undo is being stored, m_busy
 * blocks flips, ratings and undos. The changed signal follows each step, and a failed write is
 * reported through problem.
 */
#include "presentation/ReviewSessionModel.h"

#include "domain/AppException.h"
#include "infrastructure/local/ReviewSettingsNotifier.h"
#include "infrastructure/local/ReviewStatesNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// 20 minutes, or 1,200,000 ms: how far ahead of its due time a card may be shown when nothing else
// is left.
constexpr qint64 learnAheadMs = 20 * 60 * 1000;

// Prefers the application's own message; other exceptions fall back to what(), read as UTF-8.
QString messageOf(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

ReviewSessionModel::ReviewSessionModel(SharedPrefsUserDictionaryRepository& words, ReviewStatesNotifier& states,
                                       ReviewSettingsNotifier& settings, std::function<qint64()> nowMs, QObject* parent)
    : QObject(parent), m_words(words), m_states(states), m_settings(settings), m_now(std::move(nowMs)) {}

// Built for each use, so changed settings apply from the next preview or rating.
FsrsScheduler ReviewSessionModel::scheduler() const {
    const ReviewSettings& s = m_settings.state();
    FsrsParameters p;
    p.desiredRetention = s.desiredRetention;
    p.fuzz = s.fuzz;
    return FsrsScheduler(p);
}

ReviewDay ReviewSessionModel::reviewDay() const {
    return ReviewDay::local(m_settings.state().dayStartHour);
}

// Loads words and schedules, then builds today's queues. After each wait the model itself may be
// gone, hence the repeated checks on self.
QCoro::Task<> ReviewSessionModel::start() {
    QPointer self(this);
    m_phase = Phase::loading;
    emit changed();
    try {
        DictionaryEntryList list = co_await m_words.listAll();
        if (!self) co_return;
        co_await m_states.ready();
        if (!self) co_return;
        // A word deleted since its last rating takes its schedule with it.
        QSet<QString> ids;
        ids.reserve(list.size());
        for (const DictionaryEntry& e : list) ids.insert(e.id());
        co_await m_states.keepOnlyWords(std::move(ids));
        if (!self) co_return;
        m_list = std::move(list);
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_failure = messageOf(e);
        m_phase = Phase::failed;
        emit changed();
        co_return;
    }
    const qint64 now = m_now();
    const ReviewDay day = reviewDay();
    // The start of the next review day; rate() requeues a card only if it falls due before this.
    m_endOfDay = day.startOf(day.dayOf(now).addDays(1));
    ReviewToday today = reviewToday(m_list, m_states.state(), m_settings.state(), now, day);
    m_scheduled.clear();
    m_fresh.clear();
    m_undo.clear();
    for (const ReviewItem& i : today.due) m_scheduled.push_back({i.wordIndex, i.direction, i.card});
    // A fresh item has no card yet, and this absence marks it as new throughout the model.
    for (const ReviewItem& i : today.fresh) m_fresh.push_back({i.wordIndex, i.direction, std::nullopt});
    m_current.reset();
    pickNext();
    emit changed();
}

// Keeps the queue ascending by due time, which pickNext() needs to find the earliest card in
// front. A card with the same due time as others goes behind them.
void ReviewSessionModel::insertScheduled(Item item) {
    const auto at = std::upper_bound(m_scheduled.begin(), m_scheduled.end(), item.due(),
                                     [](qint64 due, const Item& i) { return due < i.due(); });
    m_scheduled.insert(at, std::move(item));
}

// Picks in three steps: a card already due, then a fresh one, then a card due within the
// learn-ahead limit. With no fresh cards left, one due in 15 minutes is shown now, while one due
// in 25 minutes leaves the session finished.
void ReviewSessionModel::pickNext() {
    m_flipped = false;
    const qint64 now = m_now();
    m_current.reset();
    if (!m_scheduled.empty() && m_scheduled.front().due() <= now) {
        m_current = m_scheduled.front();
        m_scheduled.erase(m_scheduled.begin());
        m_currentIsFresh = false;
    } else if (!m_fresh.empty()) {
        m_current = m_fresh.front();
        m_fresh.pop_front();
        m_currentIsFresh = true;
    } else if (!m_scheduled.empty() && m_scheduled.front().due() <= now + learnAheadMs) {
        m_current = m_scheduled.front();
        m_scheduled.erase(m_scheduled.begin());
        m_currentIsFresh = false;
    }
    m_phase = m_current ? Phase::reviewing : Phase::finished;
    m_shownAt = now;
}

// Previews all four ratings at the present time, so the intervals shift slightly between calls. A
// new card is previewed from a default FsrsCard with 0 elapsed days.
std::optional<ReviewSessionModel::Shown> ReviewSessionModel::shown() const {
    if (!m_current) return std::nullopt;
    const qint64 now = m_now();
    const FsrsCard card = m_current->card.value_or(FsrsCard{});
    const int elapsed = card.lastReview ? reviewDay().elapsedDays(*card.lastReview, now) : 0;
    const auto outcomes = scheduler().preview(card, now, elapsed);
    Shown s{m_list.at(m_current->wordIndex), m_current->direction, !m_current->card, {}};
    for (size_t i = 0; i < 4; ++i) s.intervals[i] = reviewIntervalText(outcomes[i].card.due - now);
    return s;
}

// Counts waiting cards only; the current one is not included.
qsizetype ReviewSessionModel::dueLeft() const {
    const qint64 now = m_now();
    return std::count_if(m_scheduled.begin(), m_scheduled.end(), [now](const Item& i) { return i.due() <= now; });
}

qsizetype ReviewSessionModel::laterToday() const {
    return qsizetype(m_scheduled.size()) - dueLeft();
}

void ReviewSessionModel::flip() {
    if (!m_current || m_busy) return;
    m_flipped = !m_flipped;
    emit changed();
}

// Ignored unless a flipped card is shown and nothing is being stored. The queues move on before
// the write, so the next card appears without waiting for storage.
QCoro::Task<> ReviewSessionModel::rate(ReviewRating rating) {
    if (!m_current || !m_flipped || m_busy) co_return;
    QPointer self(this);
    const qint64 now = m_now();
    // A copy, since pickNext() below replaces m_current.
    const Item item = *m_current;
    const FsrsCard before = item.card.value_or(FsrsCard{});
    const ReviewDay day = reviewDay();
    const int elapsed = before.lastReview ? day.elapsedDays(*before.lastReview, now) : 0;
    const FsrsOutcome outcome = scheduler().next(before, now, rating, elapsed);
    ReviewLogEntry entry;
    entry.time = now;
    entry.rating = rating;
    entry.stateBefore = before.state;
    entry.elapsedDays = elapsed;
    // A clock set back during the answer counts as 0 ms, and a very long pause stops at the
    // largest qint32.
    entry.answerMs = qint32(std::clamp<qint64>(now - m_shownAt, 0, std::numeric_limits<qint32>::max()));
    const QString wordId = m_list.at(item.wordIndex).id();

    Undo undo{item, m_currentIsFresh, std::nullopt, false};
    // A card due again in 10 minutes rejoins today's queue; one due after the day ends leaves the
    // session. The due time is kept so that undo() can find the requeued copy.
    if (outcome.card.due < m_endOfDay) {
        undo.requeuedDue = outcome.card.due;
        insertScheduled({item.wordIndex, item.direction, outcome.card});
    }
    m_undo.push_back(undo);
    pickNext();
    m_busy = true;
    emit changed();
    QString failure;
    try {
        // A word deleted while it was shown gets no schedule.
        if (co_await m_words.getById(wordId)) {
            if (!self) co_return;
            co_await m_states.rate(wordId, item.direction, outcome.card, entry);
            if (!self) co_return;
            m_undo.back().stored = true;
        }
    } catch (const std::exception& e) {
        failure = messageOf(e);
        // A write that failed leaves the rating in memory, and an undo must take it back there too.
        if (self && m_states.isLoaded()) m_undo.back().stored = true;
    }
    if (!self) co_return;
    m_busy = false;
    emit changed();
    if (!failure.isEmpty()) emit problem(u"評価を保存できませんでした: "_s + failure);
}

// Takes back the latest rating: removes the copy it requeued, returns the current card to its
// queue, and shows the rated card again unflipped.
QCoro::Task<> ReviewSessionModel::undo() {
    if (m_undo.empty() || m_busy) co_return;
    QPointer self(this);
    const Undo last = m_undo.back();
    m_undo.pop_back();
    // Word and direction alone do not identify the copy made by this rating; its due time must
    // match too.
    const auto isRequeued = [&](const Item& i) {
        return last.requeuedDue && i.wordIndex == last.item.wordIndex && i.direction == last.item.direction &&
               i.due() == *last.requeuedDue;
    };
    // The requeued copy may already be on display. It is then dropped rather than returned to a
    // queue, or the card would exist twice.
    if (m_current && isRequeued(*m_current)) {
        m_current.reset();
    } else if (const auto it = std::find_if(m_scheduled.begin(), m_scheduled.end(), isRequeued);
               it != m_scheduled.end()) {
        m_scheduled.erase(it);
    }
    // The card now shown goes back where it came from, and the undone one is shown again.
    if (m_current) {
        if (m_currentIsFresh) {
            // Back to the front, so the same fresh card comes next again.
            m_fresh.push_front(*m_current);
        } else {
            insertScheduled(*m_current);
        }
    }
    m_current = last.item;
    m_currentIsFresh = last.fromFresh;
    m_flipped = false;
    // An undo can follow the last card, when the phase was already finished.
    m_phase = Phase::reviewing;
    m_shownAt = m_now();
    m_busy = true;
    emit changed();
    QString failure;
    try {
        // Storage is touched only if the rating reached it. The card from before the rating is
        // passed along, and it is empty for a word that was new.
        if (last.stored)
            co_await m_states.undoRating(m_list.at(last.item.wordIndex).id(), last.item.direction, last.item.card);
    } catch (const std::exception& e) {
        failure = messageOf(e);
    }
    if (!self) co_return;
    m_busy = false;
    emit changed();
    if (!failure.isEmpty()) emit problem(u"元に戻せませんでした: "_s + failure);
}
