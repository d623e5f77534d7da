#include "presentation/shared/ReviewTodayButton.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/ReviewQueue.h"
#include "domain/Clock.h"
#include "infrastructure/local/ReviewSettingsNotifier.h"
#include "infrastructure/local/ReviewStatesNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/ReviewPage.h"
#include "presentation/kit/Button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Below this width of the row the button shares, its title would push the row's other buttons out.
constexpr int narrowBelow = 560;

}  // namespace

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
    m_recount.setSingleShot(true);
    m_recount.setInterval(0);
    connect(&m_recount, &QTimer::timeout, this, [this] { count(); });
    connect(&m_container.reviewStatesProvider.read(), &ReviewStatesNotifier::changed, &m_recount,
            qOverload<>(&QTimer::start));
    connect(&m_container.reviewSettingsProvider.read(), &ReviewSettingsNotifier::changed, &m_recount,
            qOverload<>(&QTimer::start));
    if (parent) parent->installEventFilter(this);
    refreshText();
}

void ReviewTodayButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_recount.start();
}

bool ReviewTodayButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) refreshText();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ReviewTodayButton::count() {
    QPointer self(this);
    try {
        const DictionaryEntryList words = co_await m_container.userRepositoryProvider.read().listAll();
        if (!self) co_return;
        co_await m_container.reviewStatesProvider.read().ready();
        if (!self) co_return;
        const ReviewSettings& settings = m_container.reviewSettingsProvider.read().state();
        const qint64 now = m_container.platform().clock->nowMicrosecondsSinceEpoch() / 1000;
        const ReviewToday today = reviewToday(words, m_container.reviewStatesProvider.read().state(), settings, now,
                                              ReviewDay::local(settings.dayStartHour));
        m_due = qsizetype(today.due.size());
        m_fresh = qsizetype(today.fresh.size());
    } catch (const std::exception& e) {
        qWarning("[ReviewToday] today's cards could not be counted: %s", e.what());
        if (!self) co_return;
        m_due = -1;
    }
    refreshText();
}

void ReviewTodayButton::refreshText() {
    const QString title = u"今日の復習"_s;
    QString counts;
    if (m_due >= 0) counts = u"%1・新規 %2"_s.arg(m_due).arg(m_fresh);
    // Narrow windows keep the counts and drop the words around them.
    const bool narrow = parentWidget() && parentWidget()->width() < narrowBelow;
    m_button->setText(counts.isEmpty() ? title : narrow ? u"復習 "_s + counts : title + u"  "_s + counts);
    m_button->setAccessibleName(counts.isEmpty() ? title : title + u" 復習 %1枚 新規 %2枚"_s.arg(m_due).arg(m_fresh));
    m_button->setToolTip(m_button->accessibleName());
}
