#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QVariant>

#include <memory>

class QStackedWidget;
class QWidget;

// The stack of screens of one window. A pushed screen can hand a result back to the caller awaiting its push.
class Navigator final : public QObject {
    Q_OBJECT

public:
    explicit Navigator(QStackedWidget& stack, QObject* parent = nullptr);
    ~Navigator() override;
    Q_DISABLE_COPY_MOVE(Navigator)

    // The navigator of the window that holds `widget`, or nullptr.
    static Navigator* of(const QWidget* widget);
    // Closes `screen` with `result` if it is the top screen of its window; a screen already on its way out, or
    // under another, stays as it is.
    static void popIfTop(QWidget* screen, QVariant result = {});

    // Sets the first screen; the navigator takes ownership.
    void setHome(QWidget* page);
    // Shows `page` on top (taking ownership) and completes with its result once it is popped; an invalid
    // QVariant means it closed without one. The screen it covers gets its focused control back on the way back.
    QCoro::Task<QVariant> push(QWidget* page);
    // Closes the top screen with `result`; the first screen is never popped.
    void pop(QVariant result = {});
    // Closes every screen above the first.
    void popToFirst();

    // Goes back from the top screen as its back button would (so a screen that asks first still asks); pops
    // it when it has none. False on the first screen.
    bool goBack();

    int depth() const;
    QWidget* top() const;

signals:
    void topChanged();

protected:
    // Esc, Alt+Left and the mouse's back button go back. Keys count only once they reach the window unhandled,
    // so a popup, a menu, a dialog or a field that uses the key gets it first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(QWidget* page, const QVariant& result);

    QStackedWidget& m_stack;
    QHash<QWidget*, std::shared_ptr<QPromise<QVariant>>> m_results;
    // The control each covered screen had the focus on, given back when the screen is on top again.
    QHash<QWidget*, QPointer<QWidget>> m_focusBelow;
};
