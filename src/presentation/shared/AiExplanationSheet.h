#pragma once

#include "domain/AiChatClient.h"
#include "domain/GeminiResult.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class AppContainer;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTextBrowser;

namespace kit {
class BottomSheet;
class Button;
}  // namespace kit

// The body of the AI explanation bottom sheet: it asks once, when made, and shows the wait, the failure's text
// or the answer with "コピー" and "単語登録". The handlers run even when the sheet has closed before the answer,
// so they must guard whatever they touch.
// From an OpenAI-compatible server the answer streams in: it is shown as Markdown while it arrives, drawn again
// at most every 50 ms, with "停止" until it is complete; closing the sheet or stopping cancels the request.
class AiExplanationSheet final : public QWidget {
    Q_OBJECT

public:
    using Fetch = std::function<QCoro::Task<GeminiResult>()>;
    struct Handlers {
        std::function<void(const GeminiResult&)> onResult;
        std::function<void()> onForbidden;
        std::function<void()> onRateLimit;
    };

    AiExplanationSheet(AppContainer& container, QString word, Fetch fetch, Handlers handlers,
                       QWidget* parent = nullptr);
    // `fetch` streams the answer into the sink it is given and stops once the cancellation fires;
    // `onFinished` gets the whole answer once it has arrived complete, and only then.
    using StreamFetch = std::function<QCoro::Task<QString>(AiChatClient::TextSink, Cancellation*)>;
    AiExplanationSheet(AppContainer& container, QString word, StreamFetch fetch,
                       std::function<void(const QString&)> onFinished, QWidget* parent = nullptr);
    ~AiExplanationSheet() override;
    Q_DISABLE_COPY_MOVE(AiExplanationSheet)

    // Stops a streamed answer where it is; what came stays.
    void stop();

    // Opens a modal sheet over `context`'s window holding `content`, draggable between 30 % and 85 % of its height.
    static kit::BottomSheet* open(QWidget* context, AiExplanationSheet* content);

private:
    enum class StreamEnd { complete, stopped, failed };

    void build();
    static QCoro::Task<> request(QPointer<AiExplanationSheet> sheet, Fetch fetch, Handlers handlers);
    static QCoro::Task<> streamRequest(QPointer<AiExplanationSheet> sheet, StreamFetch fetch,
                                       std::function<void(const QString&)> onFinished,
                                       std::shared_ptr<Cancellation> cancellation);
    void showAnswer(const QString& answer);
    void showFailure(const QString& text, const QString& detail = {});
    void appendStreamed(const QString& piece);
    void renderStreamed();
    void endStream(StreamEnd end, const QString& failure, const QString& detail);
    void closeSheet();
    QCoro::Task<> registerWord();

    AppContainer& m_container;
    QString m_word;
    QString m_answer;
    QStackedWidget* m_body = nullptr;
    QLabel* m_failure = nullptr;
    kit::Button* m_failureDetail = nullptr;
    QTextBrowser* m_answerText = nullptr;
    kit::Button* m_copy = nullptr;
    kit::Button* m_register = nullptr;
    kit::Button* m_stop = nullptr;
    QLabel* m_status = nullptr;
    kit::Button* m_statusDetail = nullptr;
    QString m_detail;
    std::shared_ptr<Cancellation> m_cancellation;
    QTimer m_render;
    QElapsedTimer m_sinceRender;
    bool m_rendered = false;
    // How much of a streamed answer is laid out for good, and where the part after it begins in the document.
    qsizetype m_settled = 0;
    int m_tailStart = 0;
};

// "エラー詳細": what the server said, selectable, with "閉じる".
QCoro::Task<> showAiErrorDetail(QPointer<QWidget> parent, QString text);

// What the search screen's "AI" chip does with the search box text: nothing for blank text, the sign-in message
// when nobody is signed in, else the sheet whose answers update the AI allowance and the AI history.
void openAiExplanation(AppContainer& container, QWidget* screen, const QString& searchText);

// Whether the AI features ask an OpenAI-compatible server rather than the web service.
bool usesAiChatServer(AppContainer& container);
// Adds a finished answer of an OpenAI-compatible server to the AI history, without waiting for the write.
void recordAiChatAnswer(AppContainer& container, const QString& word, const QString& answer);

// Whether someone is signed in to Google; when not, tells the user on `screen`.
bool requireGoogleSignInForAi(AppContainer& container, QWidget* screen);
// Takes the allowance from `result` and adds the answer to the AI history, without waiting for the write.
void recordAiAnswer(AppContainer& container, const QString& word, const GeminiResult& result);
// Hides the AI features for this run and says why on `screen`.
void reportAiForbidden(AppContainer& container, QWidget* screen);
// The two actions under an AI answer, "コピー" and "単語登録", named `<prefix>CopyButton` and `<prefix>RegisterButton`.
struct AiAnswerActions {
    QHBoxLayout* row;
    kit::Button* copy;
    kit::Button* registerWord;
};
AiAnswerActions makeAiAnswerActions(QWidget* parent, const QString& prefix);
// Puts an AI answer on the clipboard and says so on `screen`, if it is still there.
QCoro::Task<> copyAiAnswer(AppContainer& container, QPointer<QWidget> screen, QString answer);

// The text form of a failure, as the AI features show it.
QString aiFailureText(const std::exception& e);
// The monthly limit message with the last known limit, 5 before any answer.
QString aiRateLimitMessage(AppContainer& container);
