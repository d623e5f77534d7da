/*
 * Shows the card only when two facts are known: it was never closed, and the word list is empty.
 * refresh() reads both on demand and keeps them in members, so later calls ask again only for what
 * may have changed. setShown() is the one place that changes visibility after construction, and it
 * emits shownChanged() only on a real change.
 */
#include "presentation/shared/WelcomeCard.h"

#include "domain/UserDictionaryRepository.h"
#include "platform/KeyValueStore.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/IconButton.h"
#include "presentation/shared/FlowLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcWelcome, "mivora.welcome")

namespace {

const QString dismissedKey = u"welcome_card_dismissed_v1"_s;

}  // namespace

WelcomeCard::WelcomeCard(KeyValueStore& preferences, UserDictionaryRepository& words, QWidget* parent)
    : kit::Card(parent), m_preferences(preferences), m_words(words) {
    setObjectName(u"welcomeCard"_s);
    QColor tint = kit::theme().secondaryContainer;
    tint.setAlphaF(0.4f);
    setFillColor(tint);
    // Hidden until refresh() knows better, so the card does not flash up at start for someone who
    // has words.
    hide();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(u"Mivora へようこそ"_s, this);
    title->setObjectName(u"welcomeTitle"_s);
    kit::setTextStyle(*title, kit::TextStyle::Title);
    header->addWidget(title, 1);
    auto* close = new kit::IconButton(u"close", u"閉じる"_s, this);
    close->setObjectName(u"welcomeClose"_s);
    connect(close, &QAbstractButton::clicked, this, [this] { dismiss(); });
    header->addWidget(close, 0, Qt::AlignTop);
    contentLayout()->addLayout(header);

    auto* body = new QLabel(
        u"まだ単語がありません。単語を登録するか、ファイルや Google スプレッドシートから"
        "まとめて取り込むと、ここで検索できるようになります。"_s,
        this);
    body->setObjectName(u"welcomeBody"_s);
    body->setWordWrap(true);
    contentLayout()->addWidget(body);
    contentLayout()->addSpacing(4);

    auto* actions = new QWidget(this);
    auto* flow = new FlowLayout(actions, 8, 8);
    // Captures locals by reference, which is fine because it is only called inside this
    // constructor. Each click is passed straight on as the given signal.
    const auto addAction = [&](const QString& text, kit::ButtonVariant variant, QStringView icon, const QString& name,
                               void (WelcomeCard::*signal)()) {
        auto* button = new kit::Button(text, variant, icon, actions);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, signal);
        flow->addWidget(button);
    };
    addAction(u"単語を登録"_s, kit::ButtonVariant::Filled, u"add", u"welcomeRegister"_s,
              &WelcomeCard::registerRequested);
    addAction(u"ファイルから取り込む"_s, kit::ButtonVariant::Outlined, u"upload_file", u"welcomeImportFile"_s,
              &WelcomeCard::importFileRequested);
    addAction(u"Google スプレッドシートから"_s, kit::ButtonVariant::Outlined, u"sync", u"welcomeSync"_s,
              &WelcomeCard::syncRequested);
    contentLayout()->addWidget(actions);
}

QCoro::Task<> WelcomeCard::refresh() {
    QPointer self(this);
    try {
        // An empty optional means the store has not been read yet; after one successful read it is
        // not asked again.
        if (!m_dismissed) {
            const std::optional<QString> stored = co_await m_preferences.read(dismissedKey);
            if (!self) co_return;
            // The mere presence of the key counts as closed; its text is not looked at.
            m_dismissed = stored.has_value();
        }
        // An empty m_checkedRevision differs from any revision, so the first call always lists the
        // words.
        if (!m_dismissed.value() && m_checkedRevision != m_words.revision()) {
            // Taken before the wait. If the list goes from revision 4 to 5 while listAll() runs, 4
            // is remembered and the next refresh() looks again.
            const quint64 revision = m_words.revision();
            const DictionaryEntryList words = co_await m_words.listAll();
            if (!self) co_return;
            m_empty = words.isEmpty();
            m_checkedRevision = revision;
        }
    } catch (const AppException& failure) {
        // Without knowing, the card stays away: it must never stand in front of a list that has words.
        qCWarning(lcWelcome) << "cannot tell whether the word list is empty:" << failure.message();
        if (self) setShown(false);
        co_return;
    }
    setShown(!m_dismissed.value() && m_empty);
}

void WelcomeCard::setShown(bool shown) {
    // Asks about visibility relative to the parent, so a card on a page that is itself hidden is
    // not mistaken for one that was switched off.
    if (isVisibleTo(parentWidget()) == shown) return;
    setVisible(shown);
    emit shownChanged();
}

QCoro::Task<> WelcomeCard::dismiss() {
    QPointer self(this);
    // Set before the write, so a refresh() in the meantime cannot bring the card back. If the
    // write fails, the card still stays closed as long as this object lives.
    m_dismissed = true;
    setShown(false);
    try {
        co_await m_preferences.write(dismissedKey, u"true"_s);
    } catch (const AppException& failure) {
        qCWarning(lcWelcome) << "cannot remember that the welcome card was closed:" << failure.message();
    }
}
