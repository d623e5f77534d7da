/*
 * Keeps the screens of a window in a QStackedWidget whose last widget is the one on top, and turns
 * back keys and the mouse's back button into closing it. push() stores a promise for its page and
 * awaits it; every way of closing a screen ends in finish(), which takes the page off the stack,
 * restores the focus and completes that promise. The first screen stays, since pop(), popToFirst()
 * and goBack() stop at a count of one.
 */
#include "app/Navigator.h"

#include "presentation/kit/BottomSheet.h"
#include "presentation/shared/KeyboardShortcuts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroFuture>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace {

bool isBackKey(const QKeyEvent& key) {
    return matchesShortcut(KeyAction::goBack, key);
}

// The keypad flag is ignored, so the keypad's Left arrow counts too, while Ctrl+Alt+Left does not.
bool isAltLeft(const QKeyEvent& key) {
    return key.key() == Qt::Key_Left && (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

}  // namespace

Navigator::Navigator(QStackedWidget& stack, QObject* parent) : QObject(parent), m_stack(stack) {
    // Installed on the application, the filter sees an event before each widget it is delivered
    // to, whichever control has the focus.
    qApp->installEventFilter(this);
}

// Callers still awaiting a push get an invalid QVariant, the same answer as for a screen closed
// without a result.
Navigator::~Navigator() {
    for (auto& promise : m_results) {
        promise->addResult(QVariant());
        promise->finish();
    }
}

// Climbs from the widget to its ancestors and looks only at the direct children of each, which
// finds a navigator parented to the window, beside the stack rather than above the screens.
Navigator* Navigator::of(const QWidget* widget) {
    for (const QObject* o = widget; o; o = o->parent()) {
        if (auto* navigator = o->findChild<Navigator*>(QString(), Qt::FindDirectChildrenOnly)) return navigator;
    }
    return nullptr;
}

void Navigator::popIfTop(QWidget* screen, QVariant result) {
    if (Navigator* navigator = of(screen); navigator && navigator->top() == screen) navigator->pop(std::move(result));
}

void Navigator::setHome(QWidget* page) {
    m_stack.insertWidget(0, page);
    // The last index, not 0, so that a screen pushed before the home was set stays on top.
    m_stack.setCurrentIndex(m_stack.count() - 1);
    emit topChanged();
}

QCoro::Task<QVariant> Navigator::push(QWidget* page) {
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> result = promise->future();
    m_results.insert(page, promise);
    // Must run before the new page is shown and focused, which moves the focus away from the
    // control to be remembered.
    if (QWidget* below = top()) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && below->isAncestorOf(focused)) m_focusBelow.insert(below, focused);
    }
    m_stack.addWidget(page);
    m_stack.setCurrentWidget(page);
    page->setFocus();
    emit topChanged();
    co_return co_await result;
}

void Navigator::pop(QVariant result) {
    if (m_stack.count() <= 1) return;
    finish(m_stack.widget(m_stack.count() - 1), result);
}

// Closes the screens from the top down without asking their back buttons; each waiting push gets
// an invalid QVariant.
void Navigator::popToFirst() {
    while (m_stack.count() > 1) finish(m_stack.widget(m_stack.count() - 1), QVariant());
}

bool Navigator::goBack() {
    if (m_stack.count() <= 1) return false;
    QWidget* page = top();
    const auto* backButton = page->findChild<QAbstractButton*>(u"topBarBack"_s);
    if (backButton && backButton->isVisibleTo(page) && backButton->isEnabled()) {
        // The click runs whatever the screen connected to its button, which may leave the screen
        // open, so true means the request was handled and not that a screen was closed.
        const_cast<QAbstractButton*>(backButton)->click();
    } else {
        pop();
    }
    return true;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || m_stack.count() <= 1 || !m_stack.isVisible()) return false;
    QWidget* window = m_stack.window();
    if (type == QEvent::KeyPress && !isAltLeft(*static_cast<QKeyEvent*>(event))) {
        // An unhandled key travels from the focused widget up through its parents. Waiting until
        // it arrives at the window itself gives each of them the chance to use Escape first.
        if (widget != window || !isBackKey(*static_cast<QKeyEvent*>(event))) return false;
    } else {
        // Scroll areas and text fields take a plain Left arrow whatever the modifiers, so Alt+Left would never
        // reach the window: like the mouse's back button it is taken where it lands.
        if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() != Qt::BackButton)
            return false;
        if (widget->window() != window) return false;
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
        // An open bottom sheet is a popup of the screen: it closes first, and the next press goes back.
        for (kit::BottomSheet* sheet : window->findChildren<kit::BottomSheet*>()) {
            if (sheet->isVisible()) {
                sheet->dismiss();
                return true;
            }
        }
        // A dialog inside the window closes first on the mouse's button, as Escape would close it; Alt+Left waits.
        for (QDialog* dialog : window->findChildren<QDialog*>()) {
            if (!dialog->isWindow() && dialog->isVisible()) {
                // Not consumed, so the key press goes on to the widget it was meant for and the
                // screen under the dialog stays.
                if (type == QEvent::KeyPress) return false;
                dialog->reject();
                return true;
            }
        }
    }
    return goBack();
}

int Navigator::depth() const {
    return m_stack.count();
}

QWidget* Navigator::top() const {
    return m_stack.count() > 0 ? m_stack.widget(m_stack.count() - 1) : nullptr;
}

void Navigator::finish(QWidget* page, const QVariant& result) {
    m_focusBelow.remove(page);
    // From here top() is the screen below, so a further popIfTop() for this page does nothing.
    m_stack.removeWidget(page);
    m_stack.setCurrentIndex(m_stack.count() - 1);
    page->hide();
    if (QWidget* shown = top()) {
        // Null when the control was deleted while its screen was covered. The screen itself then
        // takes the focus, if it accepts it and none of its children has it already.
        const QPointer<QWidget> focus = m_focusBelow.take(shown);
        if (focus && focus->isVisibleTo(shown) && focus->isEnabled()) {
            focus->setFocus(Qt::OtherFocusReason);
        } else if (shown->focusPolicy() != Qt::NoFocus && !shown->isAncestorOf(QApplication::focusWidget())) {
            shown->setFocus(Qt::OtherFocusReason);
        }
    }
    // Deferred because the page's own back button may have led here: deleting at once would
    // destroy the button in the middle of its click.
    page->deleteLater();
    emit topChanged();
    // Completed last, so that the caller awaiting push() resumes with the stack and the focus
    // already settled.
    if (auto promise = m_results.take(page)) {
        promise->addResult(result);
        promise->finish();
    }
}
