/*
 * Shows an AI answer for a word in a bottom sheet and holds the helpers that AI screens share for
 * sign-in checks, copying, history and usage limits. openAiExplanation checks the input and the
 * account, then builds the sheet with a fetch and a set of handlers. The sheet's constructor
 * starts request, which awaits the fetch, shows the answer or the failure, and then calls the
 * matching handler. The sheet may be closed during the wait, so request works on a QPointer and
 * its own copies. A forbidden or rate-limited outcome closes the sheet, while other failures stay
 * readable in it.
 */
#include "presentation/shared/AiExplanationSheet.h"

#include "app/AppContainer.h"
#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "application/GetAiExplanationUseCase.h"
#include "application/SpeechVoices.h"
#include "domain/AiHistoryEntry.h"
#include "domain/AppException.h"
#include "domain/BrelkaExceptions.h"
#include "domain/SearchQuery.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/BottomSheet.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TextLines.h"
#include "presentation/shared/RegisterWordDialog.h"
#include "presentation/shared/SpeakerButton.h"

#include <QCoroTimer>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Named in the limit message as long as no usage has been recorded.
constexpr int defaultRateLimit = 5;

// The history outlives any screen, so nothing here may touch one.
QCoro::Task<> addToHistory(AiHistoryNotifier& history, AiHistoryEntry entry) {
    // Callers drop this task, so an exception must end here. The entry is taken by value and so
    // lives in the coroutine while the history saves it.
    try {
        co_await history.add(std::move(entry));
    } catch (const std::exception& e) {
        qWarning("AiExplanationSheet: the AI answer could not be added to the history: %s", e.what());
    }
}

}  // namespace

namespace {

constexpr int answerMargin = 16;

}  // namespace

AiExplanationSheet::AiExplanationSheet(AppContainer& container, QString word, Fetch fetch, Handlers handlers,
                                       QWidget* parent)
    : QWidget(parent), m_container(container), m_word(std::move(word)) {
    setObjectName(u"aiExplanationSheet"_s);
    const kit::AppTheme theme = kit::buildAppTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 8, 8);
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(kit::materialIcon(u"auto_awesome", theme.primary).pixmap(24, 24));
    header->addWidget(icon);
    auto* title = new kit::ElidedLabel(this);
    title->setObjectName(u"aiSheetTitle"_s);
    kit::setTextStyle(*title, kit::TextStyle::Term);
    // Ignored makes the layout disregard the title's own width, so a long word is elided instead
    // of widening the sheet.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString titleText = u"「"_s + m_word + u"」"_s;
    title->setAccessibleName(titleText);
    title->setToolTip(titleText);
    title->setText(titleText);
    header->addWidget(title, 1);
    header->addWidget(makeSpeakerButton(
        container, guessSpeechLanguage(m_word), [word = m_word] { return word; }, u"aiSheetSpeakButton"_s, this));
    auto* close = new kit::IconButton(u"close", u"閉じる"_s, this);
    close->setObjectName(u"aiSheetCloseButton"_s);
    connect(close, &QAbstractButton::clicked, this, &AiExplanationSheet::closeSheet);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(kit::makeDivider(this));

    // The order in which pages are added is their number: 0 waiting, 1 failure, 2 answer.
    // showFailure and showAnswer select by these numbers, so a page put in between would shift
    // them.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(u"aiSheetBody"_s);

    auto* waiting = new QWidget(m_body);
    waiting->setObjectName(u"aiSheetWaiting"_s);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(new kit::CircularProgress(40, waiting), 0, Qt::AlignCenter);
    waitingLayout->addStretch(1);
    m_body->addWidget(waiting);

    // The failure sits where the answer's text would, inside the same margins as the answer's document; the
    // style sheet would drop margins set on the label itself.
    auto* failureView = new QWidget(m_body);
    auto* failureLayout = new QVBoxLayout(failureView);
    failureLayout->setContentsMargins(answerMargin, answerMargin, answerMargin, answerMargin);
    m_failure = new QLabel(failureView);
    m_failure->setObjectName(u"aiSheetFailure"_s);
    kit::setTextStyle(*m_failure, kit::TextStyle::Error);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureLayout->addWidget(m_failure);
    failureLayout->addStretch(1);
    m_body->addWidget(failureView);

    auto* answer = new QWidget(m_body);
    answer->setObjectName(u"aiSheetAnswer"_s);
    auto* answerLayout = new QVBoxLayout(answer);
    answerLayout->setContentsMargins(0, 0, 0, 0);
    answerLayout->setSpacing(0);
    m_answerText = new QTextBrowser(answer);
    m_answerText->setObjectName(u"aiSheetAnswerText"_s);
    m_answerText->setAccessibleName(u"AIの回答"_s);
    m_answerText->setFrameShape(QFrame::NoFrame);
    // A click on a link must not make the browser load it in place of the answer.
    m_answerText->setOpenLinks(false);
    m_answerText->viewport()->setAutoFillBackground(false);
    m_answerText->document()->setDocumentMargin(answerMargin);
    answerLayout->addWidget(m_answerText, 1);
    answerLayout->addWidget(kit::makeDivider(answer));
    // The prefix makes the object names, here aiSheetCopyButton and aiSheetRegisterButton.
    AiAnswerActions actions = makeAiAnswerActions(answer, u"aiSheet"_s);
    actions.row->setContentsMargins(16, 8, 16, 0);
    answerLayout->addLayout(actions.row);
    m_body->addWidget(answer);
    // m_answer is read at the moment of the click. The button sits on the answer page, which
    // showAnswer selects only after filling it.
    connect(actions.copy, &QPushButton::clicked, this, [this] { copyAiAnswer(m_container, this, m_answer); });
    connect(actions.registerWord, &QPushButton::clicked, this, [this] { registerWord(); });

    column->addWidget(m_body, 1);
    m_body->setCurrentIndex(0);

    // This comes last because the coroutine runs at once up to its first wait: a fetch that fails
    // immediately already calls showFailure, which needs the label and the pages.
    request(QPointer(this), std::move(fetch), std::move(handlers));
}

kit::BottomSheet* AiExplanationSheet::open(QWidget* context, AiExplanationSheet* content) {
    kit::SheetHeights heights;
    // The minimum must not exceed the initial height, nor that the maximum: 0.3, 0.5, 0.85.
    heights.minimum = 0.3;
    heights.maximum = 0.85;
    heights.initial = 0.5;
    auto* sheet = new kit::BottomSheet(context, content, heights);
    sheet->open();
    return sheet;
}

QCoro::Task<> AiExplanationSheet::request(QPointer<AiExplanationSheet> sheet, Fetch fetch, Handlers handlers) {
    enum class Outcome { answered, forbidden, rateLimited, failed };
    // Failed is the starting value, so the general handler below needs to set only the text.
    Outcome outcome = Outcome::failed;
    GeminiResult result;
    QString failure;
    // C++ allows no co_await inside a catch handler, so the handlers only note the outcome and the
    // text, and the waiting and reacting follow after them.
    try {
        result = co_await fetch();
        outcome = Outcome::answered;
    } catch (const BrelkaForbiddenException& e) {
        outcome = Outcome::forbidden;
        failure = e.message();
    } catch (const BrelkaRateLimitException& e) {
        outcome = Outcome::rateLimited;
        failure = e.message();
    } catch (const std::exception& e) {
        failure = aiFailureText(e);
    }
    // The pointer is null once the sheet has been destroyed; the handlers further down are called
    // even then.
    if (sheet) {
        if (outcome == Outcome::answered)
            sheet->showAnswer(result.message);
        else
            sheet->showFailure(failure);
    }
    // The handlers and the closing wait until the state above has been drawn.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The sheet can also go during the pause, so it is checked again before each closing. The
    // pause also lets openAiExplanation finish opening the sheet when the fetch ended at once, so
    // that closeSheet finds a sheet to dismiss.
    switch (outcome) {
        case Outcome::answered:
            if (handlers.onResult) handlers.onResult(result);
            break;
        case Outcome::forbidden:
            // The handler runs before the sheet closes, so the screen has its message when the
            // sheet goes away.
            if (handlers.onForbidden) handlers.onForbidden();
            if (sheet) sheet->closeSheet();
            break;
        case Outcome::rateLimited:
            if (handlers.onRateLimit) handlers.onRateLimit();
            if (sheet) sheet->closeSheet();
            break;
        case Outcome::failed:
            break;
    }
}

void AiExplanationSheet::showAnswer(const QString& answer) {
    // The text is kept as received; copying and registering use it rather than the formatted
    // document.
    m_answer = answer;
    // Plain text shows any markup in the answer as written instead of interpreting it.
    m_answerText->setPlainText(answer);
    // Roomy lines for a text that is read, not scanned.
    QTextCursor all(m_answerText->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat roomy;
    roomy.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(roomy);
    m_body->setCurrentIndex(2);
}

void AiExplanationSheet::showFailure(const QString& text) {
    m_failure->setText(text);
    m_failure->setAccessibleName(text);
    m_body->setCurrentIndex(1);
}

void AiExplanationSheet::closeSheet() {
    // Nothing happens outside a bottom sheet. A sheet that is already closing is left alone, as
    // when the user closes it just before a forbidden reply arrives.
    if (kit::BottomSheet* sheet = kit::BottomSheet::containing(this); sheet && !sheet->isClosing()) sheet->dismiss();
}

QCoro::Task<> AiExplanationSheet::registerWord() {
    QPointer self(this);
    auto* dialog = new RegisterWordDialog(m_container.createOrUpdateUserEntryUseCaseProvider.read(),
                                          *m_container.platform().clock, m_word, m_answer, this);
    // The dialog is a child of the sheet and is destroyed with it, so it is deleted here only if
    // it still exists after the wait.
    QPointer<RegisterWordDialog> guard(dialog);
    co_await kit::openDialog(dialog);
    if (guard) guard->deleteLater();
    if (!self) co_return;
}

AiAnswerActions makeAiAnswerActions(QWidget* parent, const QString& prefix) {
    // The row is returned without a parent layout and the caller must add it to one; the buttons
    // belong to the given parent from the start.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* copy = new kit::Button(u"コピー"_s, kit::ButtonVariant::Text, u"content_copy", parent);
    copy->setObjectName(prefix + u"CopyButton"_s);
    auto* registerWord = new kit::Button(u"単語登録"_s, kit::ButtonVariant::Text, u"add", parent);
    registerWord->setObjectName(prefix + u"RegisterButton"_s);
    row->addWidget(copy);
    row->addWidget(registerWord);
    row->addStretch(1);
    return {row, copy, registerWord};
}

QCoro::Task<> copyAiAnswer(AppContainer& container, QPointer<QWidget> screen, QString answer) {
    // The screen comes as a QPointer and the answer as a copy, because both are used across the
    // wait, when the caller has long returned. A failed copy is only logged and shows no
    // confirmation.
    try {
        co_await container.platform().clipboard->setText(answer);
    } catch (const std::exception& e) {
        qWarning("AI: the answer could not be copied: %s", e.what());
        co_return;
    }
    if (screen) kit::showSnackbar(screen, u"コピーしました"_s, kit::SnackbarDuration::Short);
}

QString aiFailureText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

bool requireGoogleSignInForAi(AppContainer& container, QWidget* screen) {
    // The caller goes on only after true; on false the user has already been told why nothing
    // happens.
    if (container.googleAccountProvider.value()) return true;
    kit::showSnackbar(screen, u"AI機能を使うには設定からGoogleでログインしてください"_s, kit::SnackbarDuration::Medium);
    return false;
}

void recordAiAnswer(AppContainer& container, const QString& word, const GeminiResult& result) {
    // The usage is stored whether or not the history entry can be saved, since that runs in its
    // own task.
    container.brelkaAiUsageProvider.set(BrelkaAiUsage{result.limit, result.remaining, result.resetDate});
    const Clock& clock = *container.platform().clock;
    // One clock reading serves as both the entry's id and its time, so the two agree.
    const qint64 now = clock.nowMicrosecondsSinceEpoch();
    addToHistory(container.aiHistoryProvider.read(), AiHistoryEntry(QString::number(now), word, result.message,
                                                                    LocalDateTime::fromMicrosecondsSinceEpoch(now)));
}

void reportAiForbidden(AppContainer& container, QWidget* screen) {
    container.brelkaAiEnabledProvider.set(false);
    kit::showSnackbar(screen, u"このアカウントはAI機能を利用できません"_s, kit::SnackbarDuration::Medium);
}

QString aiRateLimitMessage(AppContainer& container) {
    const std::optional<BrelkaAiUsage>& usage = container.brelkaAiUsageProvider.value();
    // A recorded limit of 30 is named as 30; with no usage recorded the message names 5.
    const int limit = usage ? usage->limit : defaultRateLimit;
    return u"今月のAI利用上限（%1回）に達しました"_s.arg(limit);
}

void openAiExplanation(AppContainer& container, QWidget* screen, const QString& searchText) {
    // Spaces around the word are dropped first, so a search of blanks alone opens nothing and
    // shows no sign-in message.
    const QString word = trimmedText(searchText);
    if (word.isEmpty()) return;
    if (!requireGoogleSignInForAi(container, screen)) return;
    GetAiExplanationUseCase& useCase = container.getAiExplanationUseCaseProvider.read();
    // The handlers act only while the screen exists. If it is gone when the answer comes, neither
    // the usage nor the history is updated.
    QPointer<QWidget> guard(screen);
    AiExplanationSheet::Handlers handlers;
    // The container is captured by reference and has to outlive the request; the word is copied.
    handlers.onResult = [&container, guard, word](const GeminiResult& result) {
        if (guard) recordAiAnswer(container, word, result);
    };
    handlers.onForbidden = [&container, guard] {
        if (guard) reportAiForbidden(container, guard);
    };
    handlers.onRateLimit = [&container, guard] {
        if (guard) kit::showSnackbar(guard, aiRateLimitMessage(container), kit::SnackbarDuration::Medium);
    };
    AiExplanationSheet::Fetch fetch = [&useCase, word] { return useCase.execute(word); };
    // The request starts inside the constructor, so the fetch is under way before the sheet opens.
    AiExplanationSheet::open(screen, new AiExplanationSheet(container, word, std::move(fetch), std::move(handlers)));
}
