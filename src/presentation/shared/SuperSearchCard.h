#pragma once

#include "domain/GeminiResult.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class AppContainer;
class QLabel;

namespace kit {
class Button;
class ClampedText;
class IconButton;
class LinearProgress;
}  // namespace kit

// The inline "リア検索" card under the link chips: the longer AI analysis of the search box word, with a progress
// bar while it is asked for and "コピー" and "単語登録" once it is there, or why an OpenAI-compatible server gave
// none, with "エラー詳細". Hidden while it has nothing to show.
class SuperSearchCard final : public QWidget {
    Q_OBJECT

public:
    explicit SuperSearchCard(AppContainer& container, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SuperSearchCard)

    // Asks for the analysis of the trimmed `searchText`: nothing for blank text, the sign-in message when
    // nobody is signed in to the web service's AI (an OpenAI-compatible server needs no sign-in). A second call while
    // one is pending asks again; the last answer to arrive decides.
    void start(const QString& searchText);

    bool isLoading() const { return m_loading; }
    const std::optional<GeminiResult>& result() const { return m_result; }
    const QString& word() const { return m_word; }

signals:
    // "単語登録": the word and the whole answer, for the prefilled register dialog.
    void registerRequested(const QString& word, const QString& memo);

private:
    QCoro::Task<> ask(QString word);
    QCoro::Task<> askChatServer(QString word);
    void dismiss();
    void refresh();

    AppContainer& m_container;
    bool m_loading = false;
    std::optional<GeminiResult> m_result;
    QString m_word;
    // Why an OpenAI-compatible server gave no analysis, and what it said, for "エラー詳細".
    QString m_failure;
    QString m_failureDetail;

    QLabel* m_title;
    kit::IconButton* m_close;
    kit::LinearProgress* m_progress;
    QWidget* m_answer;
    kit::ClampedText* m_message;
    QWidget* m_failureRow;
    QLabel* m_failureText;
    kit::Button* m_failureDetailButton;
};
