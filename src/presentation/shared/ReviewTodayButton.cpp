/*
 * Shows the number of due cards and of new words for today on a button that opens the review page.
 * Showing the widget, a changed schedule or setting, a finished restore and the day timer all
 * start m_recount, whose timeout runs count. That reads the words and their schedules and leaves
 * the result in m_due and m_fresh, from which refreshText picks a text for the present width. A
 * negative m_due means that there are no counts to show.
 */
#include "presentation/shared/ReviewTodayButton.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "domain/Clock.h"
#include "infrastructure/local/ReviewSettingsNotifier.h"
#include "infrastructure/local/ReviewStatesNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/ReviewPage.h"
#include "presentation/kit/Button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

ReviewTodayButton::ReviewTodayButton(AppContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container) {
    setObjectName(u"reviewToday"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new kit::Button(u"今日の復習"_s, kit::ButtonVariant::Tonal, u"event_available", this);
    m_button->setObjectName(u"reviewTodayButton"_s);
    row->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this)) navigator->push(new ReviewPage(m_container));
    });
    m_nextDay.setSingleShot(true);
    connect(&m_nextDay, &QTimer::timeout, this, [this] { m_recount.start(); });
    // A restore put another schedule and other settings in the store.
    connect(&m_container.backupRestoredProvider, &StateCellSignals::changed, this, [this] { reloadAfterRestore(); });
    // A single shot with no delay gathers triggers: several starts before the event loop gets to
    // the timer restart it and end in one count.
    m_recount.setSingleShot(true);
    m_recount.setInterval(0);
    connect(&m_recount, &QTimer::timeout, this, [this] { count(); });
    connect(&m_container.reviewStatesProvider.read(), &ReviewStatesNotifier::changed, &m_recount,
            qOverload<>(&QTimer::start));
    connect(&m_container.reviewSettingsProvider.read(), &ReviewSettingsNotifier::changed, &m_recount,
            qOverload<>(&QTimer::start));
    // The row decides the width; the text follows it (resizeEvent), so the text never holds the window wide.
    m_button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refreshText();
}

void ReviewTodayButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_recount.start();
}

void ReviewTodayButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshText();
}

// With 12 due and 5 new, length 0 gives "今日の復習  12・新規 5", length 1 "復習 12・新規 5" and length 2 "12".
// Without counts, lengths 0 and 1 give the bare title and length 2 an empty text.
QString ReviewTodayButton::textFor(int length) const {
    if (m_due < 0) return length < 2 ? u"今日の復習"_s : QString();
    const QString counts = u"%1・新規 %2"_s.arg(m_due).arg(m_fresh);
    if (length == 0) return u"今日の復習  "_s + counts;
    if (length == 1) return u"復習 "_s + counts;
    return QString::number(m_due);
}

// Works from whatever text the button has now: if its hint is 140 wide and that text takes 90, the
// overhead is 50, and a text of 60 needs 110.
int ReviewTodayButton::widthFor(const QString& text) const {
    // The icon and padding are what the button needs beyond its text.
    const int overhead = m_button->sizeHint().width() - m_button->fontMetrics().horizontalAdvance(m_button->text());
    return overhead + m_button->fontMetrics().horizontalAdvance(text);
}

// Measured for the longest text, not the one shown; otherwise a button that had shortened its text
// would ask for less room and have no reason to grow back.
QSize ReviewTodayButton::sizeHint() const {
    return {widthFor(textFor(0)), m_button->sizeHint().height()};
}

QSize ReviewTodayButton::minimumSizeHint() const {
    return {widthFor(textFor(2)), m_button->sizeHint().height()};
}

// The settings are read only after the schedule was. If either reload throws, the failure is
// logged and the recount still starts with what the notifiers hold.
QCoro::Task<> ReviewTodayButton::reloadAfterRestore() {
    QPointer self(this);
    try {
        co_await m_container.reviewStatesProvider.read().reload();
        if (!self) co_return;
        co_await m_container.reviewSettingsProvider.read().reload();
    } catch (const std::exception& e) {
        qWarning("[ReviewToday] the restored schedule could not be read: %s", e.what());
    }
    if (self) m_recount.start();
}

QCoro::Task<> ReviewTodayButton::count() {
    QPointer self(this);
    try {
        SharedPrefsUserDictionaryRepository& store = m_container.userRepositoryProvider.read();
        const DictionaryEntryList words = co_await store.listAll();
        // The widget can be destroyed during any wait, so self is checked after each one before a
        // member is touched.
        if (!self) co_return;
        ReviewStatesNotifier& states = m_container.reviewStatesProvider.read();
        co_await states.ready();
        if (!self) co_return;
        // Words deleted since the last look take their schedules with them.
        if (store.revision() != m_prunedRevision) {
            // Taken before the wait: if the store changes while the schedules are being pruned,
            // the remembered number differs from the new one and the next count prunes again. The
            // initial all-ones value makes the first count prune as well.
            const quint64 revision = store.revision();
            QSet<QString> ids;
            ids.reserve(words.size());
            for (const DictionaryEntry& e : words) ids.insert(e.id());
            co_await states.keepOnlyWords(std::move(ids));
            if (!self) co_return;
            // Not reached when pruning throws, so a later count tries again.
            m_prunedRevision = revision;
        }
        const ReviewSettings& settings = m_container.reviewSettingsProvider.read().state();
        // The clock gives microseconds; the day arithmetic and the timer below work in
        // milliseconds.
        const qint64 now = m_container.platform().clock->nowMicrosecondsSinceEpoch() / 1000;
        const ReviewDay day = ReviewDay::local(settings.dayStartHour);
        const ReviewToday today = reviewToday(words, states.state(), settings, now, day, &m_wordIds);
        m_due = qsizetype(today.due.size());
        m_fresh = qsizetype(today.fresh.size());
        // Counted again when the next review day starts.
        const qint64 untilTomorrow = day.startOf(day.dayOf(now).addDays(1)) - now;
        // Aims one second past the day's start, and stays between one second and six hours. With
        // 40 seconds left it waits 41000 ms; with ten hours left it waits six, counts, and is set
        // again by that count.
        m_nextDay.start(int(std::clamp<qint64>(untilTomorrow + 1000, 1000, 6 * 60 * 60 * 1000)));
    } catch (const std::exception& e) {
        qWarning("[ReviewToday] today's cards could not be counted: %s", e.what());
        if (!self) co_return;
        // Falls back to the text without counts, so numbers from an earlier count do not stay on
        // the button.
        m_due = -1;
    }
    // Both size hints depend on the counts, so the layout has to ask for them again.
    updateGeometry();
    refreshText();
}

void ReviewTodayButton::refreshText() {
    // The longest of the three texts that fits: the title and both counts, both counts, the due count.
    int length = 2;
    // Tries the longer texts in order and stops at the first that fits; if neither does, length
    // stays 2.
    for (int l = 0; l < 2; ++l) {
        if (widthFor(textFor(l)) <= width()) {
            length = l;
            break;
        }
    }
    m_button->setText(textFor(length));
    const QString title = u"今日の復習"_s;
    // The spoken name and the tooltip keep both counts even when the visible text had to drop
    // them.
    m_button->setAccessibleName(m_due < 0 ? title : title + u" 復習 %1枚 新規 %2枚"_s.arg(m_due).arg(m_fresh));
    m_button->setToolTip(m_button->accessibleName());
}
