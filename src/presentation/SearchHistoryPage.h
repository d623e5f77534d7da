#pragma once

#include "application/HistoryTimeline.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>

class AiHistoryEntry;
class AiHistoryNotifier;
class AppContainer;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SearchHistoryEntry;
class SearchHistoryNotifier;

namespace kit {
class IconButton;
class TopBar;
}  // namespace kit

// "検索履歴": the keyword history and the AI history as one timeline, newest first. A keyword row closes the
// screen with its keyword as the navigator's result, for the search screen to search; the back button closes it
// with none. AI cards show the saved answer, copy it or register the word. The list follows both histories.
class SearchHistoryPage final : public QWidget {
    Q_OBJECT

public:
    explicit SearchHistoryPage(AppContainer& container, QWidget* parent = nullptr);
    ~SearchHistoryPage() override;
    Q_DISABLE_COPY_MOVE(SearchHistoryPage)

private:
    void rebuild();
    QWidget* buildKeywordRow(const SearchHistoryEntry& entry);
    QWidget* buildAnswerCard(const AiHistoryEntry& entry);
    void openClearMenu();
    void chooseKeyword(const QString& query);
    QCoro::Task<> confirmClear(HistoryTimeline::ClearMode mode);
    QCoro::Task<> copyResponse(QString response);
    QCoro::Task<> showRegisterDialog(QString response, QString word);

    AppContainer& m_container;
    SearchHistoryNotifier& m_keywords;
    AiHistoryNotifier& m_answers;
    // Ids of the AI cards the user expanded, so that a rebuild after another record changed keeps them open.
    QSet<QString> m_expanded;

    kit::TopBar* m_topBar;
    kit::IconButton* m_clearButton;
    QMenu* m_clearMenu;
    QStackedWidget* m_body;
    QLabel* m_emptyText;
    QScrollArea* m_list;
    QVBoxLayout* m_rows;
};
