/*
 * Asks one AI question per sheet and shows it on one of three stacked pages: the wait, the failure
 * or the answer. openAiExplanation picks the service: the web service goes through request, which
 * delivers the answer in one go, and an OpenAI-compatible server through streamRequest, whose
 * pieces gather in m_answer and are drawn by a timer. Both are static coroutines that hold the
 * widget through a QPointer, so they can finish after the sheet has gone and test the pointer once
 * they resume. Results go back through callbacks that update the usage, the enabled flag and the
 * history in the container, which must outlive the requests.
 */
#include "presentation/shared/AiExplanationSheet.h"

#include "app/AppContainer.h"
#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "application/GetAiChatAnswerUseCase.h"
#include "application/GetAiExplanationUseCase.h"
#include "application/SpeechVoices.h"
#include "domain/AiHistoryEntry.h"
#include "domain/AiServiceException.h"
#include "domain/AppException.h"
#include "domain/BrelkaExceptions.h"
#include "domain/SearchQuery.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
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
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Used in the limit message until an answer has stored a usage in the container.
constexpr int defaultRateLimit = 5;

// The history outlives any screen, so nothing here may touch one.
QCoro::Task<> addToHistory(AiHistoryNotifier& history, AiHistoryEntry entry) {
    // The callers drop the returned task, so a failed write has to be handled here; it costs the
    // history entry but not the answer on screen.
    try {
        co_await history.add(std::move(entry));
    } catch (const std::exception& e) {
        qWarning("AiExplanationSheet: the AI answer could not be added to the history: %s", e.what());
    }
}

}  // namespace

namespace {

constexpr int answerMargin = 16;
// Markdown is laid out anew for each drawing, so a streamed answer is drawn at most this often (ms).
constexpr qint64 streamRenderInterval = 50;

// Surrounding spaces are ignored and a language name may follow the marker, so an indented
// "```cpp" counts as well. The caller treats opening and closing fences alike, as a toggle.
bool isFence(QStringView line) {
    const QStringView trimmed = line.trimmed();
    return trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~");
}

// The length of the text up to and including its last blank line outside a code block: what comes before it
// is Markdown that later text cannot change.
qsizetype settledMarkdownLength(QStringView text) {
    qsizetype settled = 0;
    bool inCode = false;
    qsizetype lineStart = 0;
    bool previousBlank = false;
    // Example: in "a\n\nb" the line "a" ends at 1 and the blank line at 2, so the result is 3 and
    // "b" stays unsettled. Text without a finished blank line gives 0. The scan starts from the
    // beginning on each call, because whether a line is inside a code block depends on the fences
    // before it.
    while (lineStart < text.size()) {
        const qsizetype end = text.indexOf(u'\n', lineStart);
        // A last line without its newline is still being written and could yet turn into a fence
        // or something else, so it is never counted.
        if (end < 0) break;
        const QStringView line = text.sliced(lineStart, end - lineStart);
        if (isFence(line)) inCode = !inCode;
        const bool blank = line.trimmed().isEmpty();
        // Only the first of several blank lines moves the mark: "a\n\n\nb" still gives 3, and the
        // extra newline stays with the text after it. Blank lines inside a code block are skipped,
        // since cutting there would split the block into two separately parsed texts.
        if (blank && !previousBlank && !inCode) settled = end + 1;
        previousBlank = blank;
        lineStart = end + 1;
    }
    return settled;
}

// Appends `markdown` as blocks of their own, in the roomy lines of a text that is read.
void appendMarkdown(QTextCursor& cursor, QStringView markdown) {
    // Blank text would otherwise open an empty block at the end of the document.
    if (markdown.trimmed().isEmpty()) return;
    QTextDocument* document = cursor.document();
    cursor.movePosition(QTextCursor::End);
    int start = 0;
    // Position 0 at the end means the document is empty. setMarkdown replaces the whole content,
    // so it can be used only here; later text has to be parsed in a document of its own and
    // inserted.
    if (cursor.position() == 0) {
        document->setMarkdown(markdown.toString(), QTextDocument::MarkdownDialectGitHub);
    } else {
        QTextDocument fragment;
        fragment.setMarkdown(markdown.toString(), QTextDocument::MarkdownDialectGitHub);
        // The fragment's first block goes into the block opened for it, which must therefore be of its kind (a
        // heading, a code block); a list is not carried over, as it belongs to the other document.
        QTextBlockFormat opening = fragment.firstBlock().blockFormat();
        opening.clearProperty(QTextFormat::ObjectIndex);
        cursor.insertBlock(opening, fragment.firstBlock().charFormat());
        start = cursor.position();
        cursor.insertFragment(QTextDocumentFragment(&fragment));
        // A fragment that opens with a list puts the list in blocks of its own and leaves the new one empty.
        const QTextBlock opened = document->findBlock(start);
        // Length 1 means the opened block holds nothing but its separator. Example: after "Hello"
        // the new block starts at 6 and the list at 7; deleting the separator at 5 moves the list
        // to 6, directly below "Hello", and start becomes 5.
        if (opened.length() == 1 && opened.next().isValid()) {
            QTextCursor separator(document);
            separator.setPosition(start - 1);
            separator.deleteChar();
            --start;
        }
    }
    // Parsing sets its own block formats, so the line height is merged in afterwards, from start
    // to the end; blocks appended earlier already have theirs. Merging changes the line height and
    // leaves indents, headings and list membership alone.
    QTextCursor inserted(document);
    inserted.setPosition(start);
    inserted.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextBlockFormat roomy;
    roomy.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    inserted.mergeBlockFormat(roomy);
}

}  // namespace

// The pages are built before the request starts, because the coroutine runs at once up to its
// first suspension and may already show a result. No cancellation is made here, so stop and the
// destructor do nothing to this kind of request.
AiExplanationSheet::AiExplanationSheet(AppContainer& container, QString word, Fetch fetch, Handlers handlers,
                                       QWidget* parent)
    : QWidget(parent), m_container(container), m_word(std::move(word)) {
    build();
    request(QPointer(this), std::move(fetch), std::move(handlers));
}

AiExplanationSheet::AiExplanationSheet(AppContainer& container, QString word, StreamFetch fetch,
                                       std::function<void(const QString&)> onFinished, QWidget* parent)
    : QWidget(parent),
      m_container(container),
      m_word(std::move(word)),
      m_cancellation(std::make_shared<Cancellation>()) {
    // The pages and the timer must be ready before streamRequest runs, as pieces handed to the
    // sink use both.
    build();
    m_render.setSingleShot(true);
    connect(&m_render, &QTimer::timeout, this, &AiExplanationSheet::renderStreamed);
    streamRequest(QPointer(this), std::move(fetch), std::move(onFinished), m_cancellation);
}

AiExplanationSheet::~AiExplanationSheet() {
    // The coroutine shares ownership of the cancellation, so the raw pointer given to fetch stays
    // valid after this widget is destroyed.
    if (m_cancellation) m_cancellation->cancel();
}

void AiExplanationSheet::stop() {
    if (m_cancellation) m_cancellation->cancel();
}

void AiExplanationSheet::build() {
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
    // With the width ignored, a long word is shortened to the room left in the header instead of
    // widening the sheet; the tool tip and accessible name keep the full text.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString titleText = u"「"_s + m_word + u"」"_s;
    title->setAccessibleName(titleText);
    title->setToolTip(titleText);
    title->setText(titleText);
    header->addWidget(title, 1);
    header->addWidget(makeSpeakerButton(
        m_container, guessSpeechLanguage(m_word), [word = m_word] { return word; }, u"aiSheetSpeakButton"_s, this));
    auto* close = new kit::IconButton(u"close", u"閉じる"_s, this);
    close->setObjectName(u"aiSheetCloseButton"_s);
    connect(close, &QAbstractButton::clicked, this, &AiExplanationSheet::closeSheet);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(kit::makeDivider(this));

    // The order in which the pages are added is fixed: 0 is the wait, 1 the failure and 2 the
    // answer. Other methods switch by these numbers.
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
    m_failureDetail = new kit::Button(u"エラー詳細"_s, kit::ButtonVariant::Text, u"info", failureView);
    m_failureDetail->setObjectName(u"aiSheetFailureDetailButton"_s);
    m_failureDetail->hide();
    // m_detail is read at the click, not now, so the dialog shows the detail of the latest
    // failure. The button under a partial answer works the same way.
    connect(m_failureDetail, &QPushButton::clicked, this, [this] { showAiErrorDetail(this, m_detail); });
    failureLayout->addWidget(m_failureDetail, 0, Qt::AlignLeft);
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
    // A click on a link in the answer must not make the browser navigate, which would replace the
    // answer.
    m_answerText->setOpenLinks(false);
    m_answerText->viewport()->setAutoFillBackground(false);
    m_answerText->document()->setDocumentMargin(answerMargin);
    answerLayout->addWidget(m_answerText, 1);
    // How a streamed answer ended when it did not end complete.
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(answerMargin, 0, 8, 4);
    statusRow->setSpacing(8);
    m_status = new QLabel(answer);
    m_status->setObjectName(u"aiSheetStatus"_s);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->hide();
    statusRow->addWidget(m_status, 1);
    m_statusDetail = new kit::Button(u"エラー詳細"_s, kit::ButtonVariant::Text, u"info", answer);
    m_statusDetail->setObjectName(u"aiSheetStatusDetailButton"_s);
    m_statusDetail->hide();
    connect(m_statusDetail, &QPushButton::clicked, this, [this] { showAiErrorDetail(this, m_detail); });
    statusRow->addWidget(m_statusDetail);
    answerLayout->addLayout(statusRow);
    answerLayout->addWidget(kit::makeDivider(answer));
    AiAnswerActions actions = makeAiAnswerActions(answer, u"aiSheet"_s);
    actions.row->setContentsMargins(16, 8, 16, 0);
    m_copy = actions.copy;
    m_register = actions.registerWord;
    m_stop = new kit::Button(u"停止"_s, kit::ButtonVariant::Text, u"stop", answer);
    m_stop->setObjectName(u"aiSheetStopButton"_s);
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, &AiExplanationSheet::stop);
    // Put before the copy and register buttons, which are hidden while an answer streams in, so
    // the stop button then stands alone at the left.
    actions.row->insertWidget(0, m_stop);
    answerLayout->addLayout(actions.row);
    m_body->addWidget(answer);
    // The answer is copied into the coroutine at the click, so a later change of m_answer does not
    // affect what reaches the clipboard.
    connect(actions.copy, &QPushButton::clicked, this, [this] { copyAiAnswer(m_container, this, m_answer); });
    connect(actions.registerWord, &QPushButton::clicked, this, [this] { registerWord(); });

    column->addWidget(m_body, 1);
    m_body->setCurrentIndex(0);
}

kit::BottomSheet* AiExplanationSheet::open(QWidget* context, AiExplanationSheet* content) {
    // The heights are fractions of the window: the sheet opens at half and can be dragged within
    // the other two.
    kit::SheetHeights heights;
    heights.minimum = 0.3;
    heights.maximum = 0.85;
    heights.initial = 0.5;
    auto* sheet = new kit::BottomSheet(context, content, heights);
    // A streamed request ends as the sheet starts to slide away, not when the slide is over.
    connect(sheet, &kit::BottomSheet::closed, content, &AiExplanationSheet::stop);
    sheet->open();
    return sheet;
}

QCoro::Task<> AiExplanationSheet::streamRequest(QPointer<AiExplanationSheet> sheet, StreamFetch fetch,
                                                std::function<void(const QString&)> onFinished,
                                                std::shared_ptr<Cancellation> cancellation) {
    // Starts as failed, so the handlers for failures need to set only the texts; success and
    // cancellation overwrite it. The parameters are taken by value because they must live in the
    // coroutine's frame until fetch is done.
    StreamEnd end = StreamEnd::failed;
    QString answer;
    QString failure;
    QString detail;
    // The sink holds a guarded pointer of its own, so pieces that arrive after the sheet is
    // destroyed are dropped.
    AiChatClient::TextSink sink = [sheet](const QString& piece) {
        if (sheet) sheet->appendStreamed(piece);
    };
    try {
        answer = co_await fetch(std::move(sink), cancellation.get());
        end = StreamEnd::complete;
    } catch (const CancelledException&) {
        // A stop is not a failure and leaves both texts empty; endStream picks the wording for it.
        end = StreamEnd::stopped;
    } catch (const AiServiceException& e) {
        failure = e.message();
        detail = e.detail();
    } catch (const std::exception& e) {
        failure = aiFailureText(e);
    }
    if (sheet) {
        // The returned text replaces the gathered pieces. It has to begin with what is already
        // settled on screen, because renderStreamed goes on slicing from m_settled. After a stop
        // or a failure the pieces stay as the partial answer.
        if (end == StreamEnd::complete) sheet->m_answer = answer;
        sheet->endStream(end, failure, detail);
    }
    if (end == StreamEnd::complete && onFinished) onFinished(answer);
}

void AiExplanationSheet::appendStreamed(const QString& piece) {
    m_answer += piece;
    // True for the first piece only: it replaces the wait with the answer page. Copying and
    // registering are held back until endStream, so that they don't take half an answer.
    if (m_body->currentIndex() != 2) {
        m_body->setCurrentIndex(2);
        m_copy->hide();
        m_register->hide();
        m_stop->show();
    }
    // A draw is already due and will take this piece along, since it reads the whole of m_answer.
    // Restarting the timer here would let a fast stream put off drawing for as long as it runs.
    if (m_render.isActive()) return;
    // The first piece is drawn on the next turn of the event loop, later ones at most every 50 ms.
    const qint64 since = m_rendered ? m_sinceRender.elapsed() : streamRenderInterval;
    // Example: 20 ms after the last draw the timer waits 30 ms; after 80 ms the difference is
    // negative and becomes 0.
    m_render.start(int(qMax<qint64>(0, streamRenderInterval - since)));
}

void AiExplanationSheet::renderStreamed() {
    // endStream calls this directly, so a draw still pending is dropped rather than done twice.
    m_render.stop();
    QScrollBar* bar = m_answerText->verticalScrollBar();
    // Read before the document changes, since that moves the maximum. Within 4 units of the bottom
    // counts as following the text; an answer too short to scroll has value and maximum 0 and
    // follows too.
    const bool following = bar->value() >= bar->maximum() - 4;
    const int kept = bar->value();
    // Paragraphs before the last blank line no longer change, so only the paragraph being written is laid out
    // again; a whole long answer would take far longer than a frame.
    QTextDocument* document = m_answerText->document();
    QTextCursor cursor(document);
    // Removes the unsettled tail of the last draw, including the block separator that opened it.
    // Until something has settled, m_tailStart is 0 and the whole document is cleared.
    cursor.setPosition(m_tailStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const qsizetype settled = settledMarkdownLength(m_answer);
    // Example: with m_settled at 3 and a new blank line ending at 40, characters 3 to 39 are laid
    // out for good, and the tail from 40 on is added after them. m_settled counts Markdown
    // characters and m_tailStart document positions, so the two differ but must move together.
    if (settled > m_settled) {
        appendMarkdown(cursor, QStringView(m_answer).sliced(m_settled, settled - m_settled));
        m_settled = settled;
        cursor.movePosition(QTextCursor::End);
        m_tailStart = cursor.position();
    }
    appendMarkdown(cursor, QStringView(m_answer).sliced(m_settled));
    // Removing the tail can shorten the document and push the bar up, so a reader who has scrolled
    // back gets the old position restored.
    bar->setValue(following ? bar->maximum() : kept);
    m_rendered = true;
    m_sinceRender.start();
}

void AiExplanationSheet::endStream(StreamEnd end, const QString& failure, const QString& detail) {
    m_stop->hide();
    m_detail = detail;
    // With no text to keep, the end is told on the failure page instead of under an answer.
    if (m_answer.isEmpty()) {
        showFailure(end == StreamEnd::stopped ? u"停止しました"_s : failure, detail);
        return;
    }
    // Draws what arrived since the last tick, so the final text doesn't wait for the timer.
    renderStreamed();
    m_copy->show();
    m_register->show();
    if (end == StreamEnd::complete) return;
    const bool stopped = end == StreamEnd::stopped;
    m_status->setText(stopped ? u"停止しました（途中までの回答です）"_s : failure + u"（途中までの回答です）"_s);
    m_status->setAccessibleName(m_status->text());
    kit::setTextStyle(*m_status, stopped ? kit::TextStyle::Small : kit::TextStyle::Error);
    m_status->show();
    // A user's own stop has no error to explain, and a failure offers the button only if a detail
    // came with it.
    m_statusDetail->setVisible(!stopped && !detail.isEmpty());
}

QCoro::Task<> AiExplanationSheet::request(QPointer<AiExplanationSheet> sheet, Fetch fetch, Handlers handlers) {
    enum class Outcome { answered, forbidden, rateLimited, failed };
    // The handlers below only note what happened, because co_await is not allowed inside a catch
    // block and the steps after them have to wait once.
    Outcome outcome = Outcome::failed;
    GeminiResult result;
    QString failure;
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
    if (sheet) {
        if (outcome == Outcome::answered)
            sheet->showAnswer(result.message);
        else
            sheet->showFailure(failure);
    }
    // The handlers and the closing wait until the state above has been drawn.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The sheet may have gone during either wait, so it is tested again here, while the callbacks
    // run regardless. For a refused or rate-limited request the callback speaks first and then the
    // sheet closes; other failures stay on screen to be read.
    switch (outcome) {
        case Outcome::answered:
            if (handlers.onResult) handlers.onResult(result);
            break;
        case Outcome::forbidden:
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
    m_answer = answer;
    // Set as plain text, so Markdown signs in an answer of the web service appear as they are,
    // unlike in a streamed one.
    m_answerText->setPlainText(answer);
    // Roomy lines for a text that is read, not scanned.
    QTextCursor all(m_answerText->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat roomy;
    roomy.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(roomy);
    m_body->setCurrentIndex(2);
}

void AiExplanationSheet::showFailure(const QString& text, const QString& detail) {
    m_failure->setText(text);
    m_failure->setAccessibleName(text);
    // Both detail buttons share this text. Calls without a detail clear it, so no button can show
    // that of an earlier failure.
    m_detail = detail;
    m_failureDetail->setVisible(!detail.isEmpty());
    m_body->setCurrentIndex(1);
}

void AiExplanationSheet::closeSheet() {
    // Does nothing outside a bottom sheet or when the sheet is already sliding away, as when the
    // user closes it just before a refusal arrives.
    if (kit::BottomSheet* sheet = kit::BottomSheet::containing(this); sheet && !sheet->isClosing()) sheet->dismiss();
}

QCoro::Task<> AiExplanationSheet::registerWord() {
    QPointer self(this);
    auto* dialog = new RegisterWordDialog(m_container.createOrUpdateUserEntryUseCaseProvider.read(),
                                          *m_container.platform().clock, m_word, m_answer, this);
    // The dialog is a child of this widget and is destroyed with it, even while open; the guard
    // then prevents a second deletion.
    QPointer<RegisterWordDialog> guard(dialog);
    co_await kit::openDialog(dialog);
    if (guard) guard->deleteLater();
    if (!self) co_return;
}

// The row has no parent until the caller adds it to a layout, whereas the buttons belong to parent
// from the start. With the prefix "aiSheet" the first button is named "aiSheetCopyButton".
AiAnswerActions makeAiAnswerActions(QWidget* parent, const QString& prefix) {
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

// The answer and the guarded screen are taken by value, as the caller's objects may be gone when
// the clipboard is done. A failed copy is logged and shows no message.
QCoro::Task<> copyAiAnswer(AppContainer& container, QPointer<QWidget> screen, QString answer) {
    try {
        co_await container.platform().clipboard->setText(answer);
    } catch (const std::exception& e) {
        qWarning("AI: the answer could not be copied: %s", e.what());
        co_return;
    }
    if (screen) kit::showSnackbar(screen, u"コピーしました"_s, kit::SnackbarDuration::Short);
}

QString aiFailureText(const std::exception& e) {
    // The application's own exceptions carry a QString message; for others the bytes of what() are
    // read as UTF-8.
    if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

bool requireGoogleSignInForAi(AppContainer& container, QWidget* screen) {
    if (container.googleAccountProvider.value()) return true;
    kit::showSnackbar(screen, u"AI機能を使うには設定からGoogleでログインしてください"_s, kit::SnackbarDuration::Medium);
    return false;
}

void recordAiAnswer(AppContainer& container, const QString& word, const GeminiResult& result) {
    // Storing the usage here is what lets aiRateLimitMessage name the real limit later on.
    container.brelkaAiUsageProvider.set(BrelkaAiUsage{result.limit, result.remaining, result.resetDate});
    const Clock& clock = *container.platform().clock;
    // One clock reading serves as both the entry's identifier and its time, so the two always
    // agree.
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
    const int limit = usage ? usage->limit : defaultRateLimit;
    return u"今月のAI利用上限（%1回）に達しました"_s.arg(limit);
}

bool usesAiChatServer(AppContainer& container) {
    // The settings are read on each call, so a changed choice of service applies from the next
    // question on.
    const AiServiceSettings& chosen = container.aiServiceSettingsProvider.read().state();
    return chosen.effectiveKind(container.settings().hasStandardAiService()) == AiServiceKind::openAiCompatible;
}

// Works like recordAiAnswer but leaves the usage alone, since a chat answer is bare text without a
// limit or remaining count.
void recordAiChatAnswer(AppContainer& container, const QString& word, const QString& answer) {
    const qint64 now = container.platform().clock->nowMicrosecondsSinceEpoch();
    addToHistory(container.aiHistoryProvider.read(),
                 AiHistoryEntry(QString::number(now), word, answer, LocalDateTime::fromMicrosecondsSinceEpoch(now)));
}

QCoro::Task<> showAiErrorDetail(QPointer<QWidget> parent, QString text) {
    if (!parent) co_return;
    // The dialog is a child of the screen that opened it and can be destroyed with it while this
    // waits, hence the guarded pointer.
    QPointer dialog = new kit::Dialog(u"エラー詳細"_s, parent);
    dialog->setObjectName(u"errorDetailDialog"_s);
    dialog->setClosesOnOutsideTap(true);
    // The width follows the window less 32, kept between 280 and 520: a window of 400 gives 368,
    // one of 300 gives 280 and one of 1000 gives 520.
    dialog->setMinimumWidth(qBound(280, parent->window()->width() - 32, 520));
    auto* detail = new QPlainTextEdit(text, dialog);
    detail->setObjectName(u"errorDetailText"_s);
    detail->setAccessibleName(u"エラー詳細"_s);
    detail->setReadOnly(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detail->setMinimumHeight(120);
    // Half the window's height but at least 160, which stays above the minimum of 120 in a low
    // window: 800 gives 400, 200 gives 160.
    detail->setMaximumHeight(qMax(160, parent->window()->height() / 2));
    dialog->contentLayout()->addWidget(detail);
    kit::Button* close = dialog->addAction(u"閉じる"_s, kit::ButtonVariant::Text);
    close->setObjectName(u"errorDetailClose"_s);
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::accept);
    close->setFocus();
    co_await kit::openDialog(dialog);
    if (dialog) dialog->deleteLater();
}

namespace {

void openAiChatExplanation(AppContainer& container, QWidget* screen, const QString& word) {
    GetAiChatAnswerUseCase& useCase = container.getAiChatAnswerUseCaseProvider.read();
    QPointer<QWidget> guard(screen);
    auto onFinished = [&container, guard, word](const QString& answer) {
        // The answer is recorded only while the screen that asked still exists.
        if (guard) recordAiChatAnswer(container, word, answer);
    };
    // The use case is held by reference and must outlive the request. The word is copied into the
    // lambda, which streamRequest keeps in its frame until the answer has ended.
    AiExplanationSheet::StreamFetch fetch = [&useCase, word](AiChatClient::TextSink sink, Cancellation* cancellation) {
        return useCase.execute(word, std::move(sink), cancellation);
    };
    AiExplanationSheet::open(screen, new AiExplanationSheet(container, word, std::move(fetch), std::move(onFinished)));
}

}  // namespace

void openAiExplanation(AppContainer& container, QWidget* screen, const QString& searchText) {
    const QString word = trimmedText(searchText);
    if (word.isEmpty()) return;
    // Tested before the sign-in, so a user of an OpenAI-compatible server needs no Google account.
    if (usesAiChatServer(container)) {
        openAiChatExplanation(container, screen, word);
        return;
    }
    if (!requireGoogleSignInForAi(container, screen)) return;
    GetAiExplanationUseCase& useCase = container.getAiExplanationUseCaseProvider.read();
    QPointer<QWidget> guard(screen);
    AiExplanationSheet::Handlers handlers;
    handlers.onResult = [&container, guard, word](const GeminiResult& result) {
        if (guard) recordAiAnswer(container, word, result);
    };
    // Messages go to the screen below, not to the sheet, because the sheet is dismissed right
    // after this callback.
    handlers.onForbidden = [&container, guard] {
        if (guard) reportAiForbidden(container, guard);
    };
    handlers.onRateLimit = [&container, guard] {
        if (guard) kit::showSnackbar(guard, aiRateLimitMessage(container), kit::SnackbarDuration::Medium);
    };
    AiExplanationSheet::Fetch fetch = [&useCase, word] { return useCase.execute(word); };
    AiExplanationSheet::open(screen, new AiExplanationSheet(container, word, std::move(fetch), std::move(handlers)));
}
