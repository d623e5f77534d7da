#pragma once

#include "presentation/ReviewSessionModel.h"

#include <QWidget>

class AppContainer;
class QLabel;
class QStackedWidget;
class ReviewCardView;

namespace kit {
class BarChart;
class Button;
class HeatMap;
class IconButton;
class TopBar;
}  // namespace kit

// Spaced review: the start screen (what today holds, the next 30 days, the last year, true retention) and the
// session, one card at a time, rated もう一度 / 難しい / 正解 / 簡単 after the flip. Opened with cards due, the
// session starts at once. Keys: Space flips, 1–4 rate, Ctrl+Z undoes the last rating.
class ReviewPage final : public QWidget {
    Q_OBJECT

public:
    explicit ReviewPage(AppContainer& container, QWidget* parent = nullptr);
    ~ReviewPage() override;
    Q_DISABLE_COPY_MOVE(ReviewPage)

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> begin();
    void placeRatings(bool twoRows);
    void goBack();
    void refresh();
    void refreshStart();
    void refreshSession();
    QWidget* buildStartView();
    QWidget* buildSessionView();

    AppContainer& m_container;
    ReviewSessionModel m_model;
    // The start screen is shown between sessions; the session view while one runs.
    bool m_inSession = false;
    bool m_twoRows = false;

    kit::TopBar* m_topBar;
    kit::IconButton* m_undoButton;
    QStackedWidget* m_body;
    QWidget* m_loadingView;
    QWidget* m_errorView;
    QLabel* m_errorText;
    QWidget* m_startView;
    QWidget* m_sessionView;

    QLabel* m_todayTitle;
    QLabel* m_todayCounts;
    kit::Button* m_startButton;
    kit::BarChart* m_forecast;
    kit::HeatMap* m_history;
    QLabel* m_historyTotal;
    QLabel* m_retention;

    QLabel* m_progress;
    ReviewCardView* m_card;
    kit::Button* m_showAnswer;
    QWidget* m_ratings;
    std::array<kit::Button*, 4> m_rateButtons{};
    std::array<QLabel*, 4> m_intervalLabels{};
};
