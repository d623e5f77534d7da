#pragma once

#include "domain/GeminiResult.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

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
    Q_DISABLE_COPY_MOVE(AiExplanationSheet)

    // Opens a modal sheet over `context`'s window holding `content`, draggable between 30 % and 85 % of its height.
    static kit::BottomSheet* open(QWidget* context, AiExplanationSheet* content);

private:
    static QCoro::Task<> request(QPointer<AiExplanationSheet> sheet, Fetch fetch, Handlers handlers);
    void showAnswer(const QString& answer);
    void showFailure(const QString& text);
    void closeSheet();
    QCoro::Task<> registerWord();

    AppContainer& m_container;
    QString m_word;
    QString m_answer;
    QStackedWidget* m_body;
    QLabel* m_failure;
    QTextBrowser* m_answerText;
};

// What the search screen's "AI" chip does with the search box text: nothing for blank text, the sign-in message
// when nobody is signed in, else the sheet whose answers update the AI allowance and the AI history.
void openAiExplanation(AppContainer& container, QWidget* screen, const QString& searchText);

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
