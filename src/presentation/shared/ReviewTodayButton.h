#pragma once

#include "application/ReviewQueue.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>

class AppContainer;

namespace kit {
class Button;
}

// "今日の復習" on the search screen: the cards due today and the new words left for today, and one click to start.
// Counted again when shown, when the schedule or its settings change and when the next review day starts. It also
// drops the schedules of deleted words, and reads the schedule again after a restore.
class ReviewTodayButton final : public QWidget {
    Q_OBJECT

public:
    explicit ReviewTodayButton(AppContainer& container, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReviewTodayButton)

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> count();
    QCoro::Task<> reloadAfterRestore();
    void refreshText();
    // 0: the title and both counts, 1: both counts, 2: the due count only (the icon alone before the counts).
    QString textFor(int length) const;
    int widthFor(const QString& text) const;

    AppContainer& m_container;
    kit::Button* m_button;
    QTimer m_recount;
    QTimer m_nextDay;
    ReviewWordIds m_wordIds;
    quint64 m_prunedRevision = ~quint64(0);
    qsizetype m_due = -1;
    qsizetype m_fresh = 0;
};
