/*
 * Builds the card once and then drives it through loading, answer and failure. start() clears the
 * last outcome and launches one of two coroutines, depending on which AI service is in use. Each
 * coroutine writes its outcome into the shared members and calls refresh(), which works out from
 * them what is visible. Nothing else changes visibility, so a change of state has no effect on
 * screen until refresh() runs. The widget may be deleted while a reply is awaited, so each
 * coroutine checks a QPointer to it before touching a member.
 */
#include "presentation/shared/SuperSearchCard.h"

#include "app/AppContainer.h"
#include "application/GetAiChatAnswerUseCase.h"
#include "application/GetAiExplanationUseCase.h"
#include "domain/AiServiceException.h"
#include "domain/BrelkaExceptions.h"
#include "domain/SearchQuery.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/LinearProgress.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TextLines.h"
#include "presentation/shared/AiExplanationSheet.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int shownLines = 10;
constexpr qreal tintOpacity = 0.4;

}  // namespace

SuperSearchCard::SuperSearchCard(AppContainer& container, QWidget* parent) : QWidget(parent), m_container(container) {
    setObjectName(u"superSearchCard"_s);
    // Read now, so that the chosen AI service is known by the time the first chip is tapped.
    m_container.aiServiceSettingsProvider.read();
    const kit::AppTheme& theme = kit::theme();
    // Lined up with the search box and the chips: centred, at most their width, inside the side padding.
    auto* card = new kit::Card(this);
    card->setObjectName(u"superSearchFrame"_s);
    // The alpha is set on a local copy, so the theme's own colour stays opaque for its other
    // users.
    QColor tint = theme.secondaryContainer;
    tint.setAlphaF(tintOpacity);
    card->setFillColor(tint);
    kit::centreInside(*this, card, QMargins(kit::screenSidePadding, 4, kit::screenSidePadding, 8));
    QVBoxLayout* column = card->contentLayout();
    column->setContentsMargins(12, 8, 8, 8);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(kit::iconLabel(u"rocket_launch", theme.onSecondaryContainer, 18, card));
    m_title = new kit::ElidedLabel(card);
    m_title->setObjectName(u"superSearchTitle"_s);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Ignored drops the label's size hint, so a long search word is cut to the space the stretch
    // factor leaves instead of widening the card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_close = new kit::IconButton(u"close", u"閉じる"_s, card);
    m_close->setObjectName(u"superSearchCloseButton"_s);
    m_close->setFixedSize(28, 28);
    m_close->setIconSize(QSize(18, 18));
    connect(m_close, &QAbstractButton::clicked, this, &SuperSearchCard::dismiss);
    header->addWidget(m_close);
    column->addLayout(header);

    m_progress = new kit::LinearProgress(4, card);
    m_progress->setObjectName(u"superSearchProgress"_s);
    column->addWidget(m_progress);

    m_answer = new QWidget(card);
    m_answer->setObjectName(u"superSearchAnswer"_s);
    auto* answerColumn = new QVBoxLayout(m_answer);
    answerColumn->setContentsMargins(0, 0, 0, 0);
    answerColumn->setSpacing(4);
    m_message = new kit::ClampedText(shownLines, m_answer);
    m_message->setObjectName(u"superSearchMessage"_s);
    QFont small = m_message->font();
    small.setPixelSize(13);
    m_message->setFont(small);
    answerColumn->addWidget(m_message);
    answerColumn->addWidget(kit::makeDivider(m_answer));
    AiAnswerActions actions = makeAiAnswerActions(m_answer, u"superSearch"_s);
    for (kit::Button* button : {actions.copy, actions.registerWord}) button->setFixedHeight(32);
    answerColumn->addLayout(actions.row);
    column->addWidget(m_answer);
    connect(actions.copy, &QPushButton::clicked, this, [this] {
        // The text comes from m_result, not from the clamped label, so an answer longer than the
        // label shows is copied whole. The test keeps an empty optional from being dereferenced.
        if (m_result) copyAiAnswer(m_container, this, m_result->message);
    });
    connect(actions.registerWord, &QPushButton::clicked, this, [this] {
        if (m_result) emit registerRequested(m_word, m_result->message);
    });

    // Filled by askChatServer() only; failures in ask() are reported outside the card.
    m_failureRow = new QWidget(card);
    auto* failureLine = new QHBoxLayout(m_failureRow);
    failureLine->setContentsMargins(0, 0, 0, 0);
    failureLine->setSpacing(8);
    m_failureText = new QLabel(m_failureRow);
    m_failureText->setObjectName(u"superSearchFailure"_s);
    kit::setTextStyle(*m_failureText, kit::TextStyle::Error);
    m_failureText->setWordWrap(true);
    m_failureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureLine->addWidget(m_failureText, 1);
    m_failureDetailButton = new kit::Button(u"エラー詳細"_s, kit::ButtonVariant::Text, u"info", m_failureRow);
    m_failureDetailButton->setObjectName(u"superSearchFailureDetailButton"_s);
    // Keeps the button level with the first line when the failure text wraps.
    failureLine->addWidget(m_failureDetailButton, 0, Qt::AlignTop);
    // Reads m_failureDetail at the time of the click, so one connection serves each later failure.
    connect(m_failureDetailButton, &QPushButton::clicked, this, [this] { showAiErrorDetail(this, m_failureDetail); });
    column->addWidget(m_failureRow);

    // Has to come last: refresh() uses the child pointers, which have no initial value in the
    // class. With nothing asked yet it hides the card.
    refresh();
}

// Both early returns come before any member is changed, so blank text or a missing sign-in leaves
// an earlier answer on the card. The sign-in check is skipped for a chat server.
void SuperSearchCard::start(const QString& searchText) {
    const QString word = trimmedText(searchText);
    if (word.isEmpty()) return;
    const bool chatServer = usesAiChatServer(m_container);
    if (!chatServer && !requireGoogleSignInForAi(m_container, this)) return;
    // The old outcome is cleared before refresh(), which leaves only the title and the progress
    // bar. m_word is set by then too, because the title is built from it.
    m_loading = true;
    m_result.reset();
    m_failure.clear();
    m_failureDetail.clear();
    m_word = word;
    refresh();
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its task object. Nobody can catch what it throws, so failures are handled inside it.
    if (chatServer) {
        askChatServer(word);
    } else {
        ask(word);
    }
}

// Takes the word by value, so that the copy lives in the coroutine frame; the local variable in
// start() is gone when the reply arrives.
QCoro::Task<> SuperSearchCard::askChatServer(QString word) {
    QPointer self(this);
    GetAiChatAnswerUseCase& useCase = m_container.getAiChatAnswerUseCaseProvider.read();
    try {
        const QString answer = co_await useCase.executeSuper(word, nullptr);
        if (!self) co_return;
        // The allowance belongs to the web service; a chat server reports none.
        m_result = GeminiResult{answer, -1, -1, std::nullopt};
        m_loading = false;
        refresh();
        recordAiChatAnswer(m_container, word, answer);
    } catch (const AiServiceException& e) {
        if (!self) co_return;
        // Kept in the card rather than a passing message, so that what the server said can be read.
        m_loading = false;
        // A non-empty m_failure is what refresh() takes as the failed state; m_failureDetail only
        // decides whether the detail button is offered.
        m_failure = e.message();
        m_failureDetail = e.detail();
        refresh();
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_loading = false;
        // No result and no failure text are set here, so a card without an answer hides itself and
        // the snackbar carries the message.
        refresh();
        kit::showSnackbar(this, u"エラー: "_s + aiFailureText(e), kit::SnackbarDuration::Medium);
    }
}

// The web service's counterpart of askChatServer(). It never sets m_failure, so after a failure
// without an answer the card disappears and the reason is given elsewhere.
QCoro::Task<> SuperSearchCard::ask(QString word) {
    QPointer self(this);
    GetAiExplanationUseCase& useCase = m_container.getAiExplanationUseCaseProvider.read();
    try {
        GeminiResult result = co_await useCase.executeSuper(word);
        if (!self) co_return;
        m_result = result;
        m_loading = false;
        // The answer is put on screen before it is recorded.
        refresh();
        recordAiAnswer(m_container, word, result);
    } catch (const BrelkaForbiddenException&) {
        if (!self) co_return;
        m_loading = false;
        refresh();
        reportAiForbidden(m_container, this);
    } catch (const BrelkaRateLimitException&) {
        if (!self) co_return;
        m_loading = false;
        refresh();
        kit::showSnackbar(this, aiRateLimitMessage(m_container), kit::SnackbarDuration::Medium);
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_loading = false;
        refresh();
        kit::showSnackbar(this, u"エラー: "_s + aiFailureText(e), kit::SnackbarDuration::Medium);
    }
}

// Leaves m_loading alone: the close button that leads here is hidden while a request is pending.
void SuperSearchCard::dismiss() {
    m_result.reset();
    m_failure.clear();
    m_failureDetail.clear();
    m_word.clear();
    refresh();
}

// Sets every changing part from the members each time, so it can be called in any state and as
// often as needed.
void SuperSearchCard::refresh() {
    const bool failed = !m_loading && !m_failure.isEmpty();
    setVisible(m_loading || m_result || failed);
    const QString title = u"リア検索: 「"_s + m_word + u"」"_s;
    m_title->setText(title);
    m_title->setToolTip(title);
    // The full title goes into the tooltip and the accessible name, because the label itself may
    // show it shortened.
    m_title->setAccessibleName(title);
    m_close->setVisible(!m_loading);
    m_progress->setVisible(m_loading);
    m_answer->setVisible(m_result.has_value());
    m_message->setText(m_result ? m_result->message : QString());
    m_failureRow->setVisible(failed);
    m_failureText->setText(m_failure);
    m_failureText->setAccessibleName(m_failure);
    m_failureDetailButton->setVisible(!m_failureDetail.isEmpty());
}
