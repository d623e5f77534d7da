#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QBoxLayout;
class QLabel;

namespace kit {

// How long a message stays, in milliseconds: copy confirmations short, problems and results medium,
// sign-in failures long.
enum class SnackbarDuration { Short = 2000, Medium = 4000, Long = 6000 };

// Standard is the dark inverse surface; Error draws the message on the error colour.
enum class SnackbarTone { Standard, Error };

// The one floating message of a window: bottom centre, 16 from the edges, at most 600 wide. A new message
// replaces the one shown and restarts the clock.
class Snackbar final : public QWidget {
    Q_OBJECT

public:
    // The snackbar of `context`'s window, or null when that window has not shown one yet.
    static Snackbar* find(const QWidget* context);
    // The snackbar of `context`'s window, made on first use.
    static Snackbar* forWindow(QWidget* context);

    void showMessage(const QString& message, SnackbarDuration duration, SnackbarTone tone = SnackbarTone::Standard);
    // Hides the message at once.
    void clear();

    QString message() const;
    SnackbarDuration duration() const { return m_duration; }
    SnackbarTone tone() const { return m_tone; }
    // Whether a message is up (also while its window is hidden).
    bool isShowingMessage() const { return !isHidden(); }
    // Time left before the message goes; zero while nothing is shown.
    std::chrono::milliseconds remainingTime() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit Snackbar(QWidget* window);
    void place();

    QLabel* m_label;
    QTimer m_timer;
    SnackbarDuration m_duration = SnackbarDuration::Medium;
    SnackbarTone m_tone = SnackbarTone::Standard;
};

// Shows `message` in the snackbar of `context`'s window, replacing any message shown there.
Snackbar* showSnackbar(QWidget* context, const QString& message, SnackbarDuration duration = SnackbarDuration::Medium,
                       SnackbarTone tone = SnackbarTone::Standard);

// Takes away the message shown in `context`'s window, if any.
void clearSnackbars(const QWidget* context);

// How far from the bottom of `context`'s window its controls must stay while the snackbar shows there (its
// height, its edge margin and a gap of 8); zero while none shows.
int snackbarClearance(const QWidget* context);

// Calls `react` with the window whenever a snackbar appears, goes or changes its size there, for as long as
// `receiver` lives, so that controls can move out of its way.
void onSnackbarChange(QObject* receiver, std::function<void(QWidget* window)> react);

// Keeps the last row of `layout` above the window's snackbar: while one shows, the layout's bottom margin grows so
// that its content moves up, and it returns to its own margin when the snackbar goes.
void keepAboveSnackbar(QBoxLayout* layout);

}  // namespace kit
