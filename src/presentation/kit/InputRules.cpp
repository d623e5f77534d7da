#include "presentation/kit/InputRules.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace kit {
namespace {

bool takesWheelOnlyWithFocus(const QObject& widget) {
    if (qobject_cast<const QScrollBar*>(&widget)) return false;
    return qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QAbstractSlider*>(&widget);
}

bool isEnterKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// Where a control that passes the wheel on sits: the wheel goes to the list or screen that scrolls it.
QAbstractScrollArea* scrollingAncestor(const QWidget& widget) {
    for (QWidget* w = widget.parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
    }
    return nullptr;
}

class InputRules final : public QObject {
public:
    explicit InputRules(QApplication& app) : QObject(&app) { app.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::Polish:
                // A wheel over a control that takes focus by the wheel would focus it first and then change it.
                if (takesWheelOnlyWithFocus(*widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                    widget->setFocusPolicy(Qt::StrongFocus);
                return false;
            case QEvent::Wheel:
                if (!takesWheelOnlyWithFocus(*widget) || widget->hasFocus()) return false;
                passWheelOn(*widget, *static_cast<QWheelEvent*>(event));
                return true;
            case QEvent::KeyPress: {
                auto* button = qobject_cast<QAbstractButton*>(widget);
                const auto& key = *static_cast<QKeyEvent*>(event);
                if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) m_pendingFocus = nullptr;
                if (!button || !isEnterKey(key) || !button->hasFocus()) return false;
                if (!key.isAutoRepeat() && button->isEnabled()) button->click();
                return true;
            }
            case QEvent::EnabledChange:
                if (widget == m_pendingFocus && widget->isEnabled()) {
                    m_pendingFocus = nullptr;
                    if (widget->isVisible() && !insideDialog(widget->window()->focusWidget(), widget->window()))
                        widget->setFocus(Qt::OtherFocusReason);
                }
                return false;
            case QEvent::MouseButtonPress:
                // A click elsewhere is where the user went on; the busy opener no longer waits for the focus.
                m_pendingFocus = nullptr;
                if (qobject_cast<QAbstractButton*>(widget)) m_lastPressed = widget;
                return false;
            case QEvent::Show:
                if (widget->isWindow() && qobject_cast<QDialog*>(widget)) rememberOpener(*widget);
                return false;
            case QEvent::Hide:
                if (widget->isWindow() && m_openers.contains(widget)) giveBack(widget);
                return false;
            default:
                return false;
        }
    }

private:
    static void passWheelOn(const QWidget& control, const QWheelEvent& wheel) {
        QAbstractScrollArea* area = scrollingAncestor(control);
        if (!area) return;
        QWidget* viewport = area->viewport();
        QWheelEvent passed(viewport->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(), wheel.pixelDelta(),
                           wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                           wheel.source());
        QCoreApplication::sendEvent(viewport, &passed);
    }

    void rememberOpener(QWidget& dialog) {
        QWidget* focused = QApplication::focusWidget();
        // A control that takes no focus from a click still opened the dialog.
        if (!focused && m_lastPressed && m_lastPressed->window() == QApplication::activeWindow())
            focused = m_lastPressed;
        if (focused && (focused == &dialog || dialog.isAncestorOf(focused))) focused = nullptr;
        QWidget* window = focused ? focused->window() : QApplication::activeWindow();
        if (window == &dialog) window = nullptr;
        if (!window && dialog.parentWidget()) window = dialog.parentWidget()->window();
        m_openers.insert(&dialog, Opener{window, focused});
        connect(&dialog, &QObject::destroyed, this, [this, key = &dialog] { m_openers.remove(key); });
    }

    static bool insideDialog(const QWidget* widget, const QWidget* window) {
        for (const QWidget* w = widget; w && w != window; w = w->parentWidget())
            if (qobject_cast<const QDialog*>(w)) return true;
        return false;
    }

    // A completion list left open by the key that closed a modal dialog belongs to that dialog (nothing else
    // could open one while it showed) and would keep every window inactive.
    static void closePopups() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    void giveBack(QWidget* dialog) {
        const Opener opener = m_openers.take(dialog);
        closePopups();
        const auto restore = [this, opener] {
            QWidget* window = opener.window;
            if (!window || !window->isVisible()) return;
            window->activateWindow();
            // The window's focus child, so that what the closing dialog leads to (another dialog) starts from it.
            // Unless what the dialog led to (another dialog, in the window or of its own) holds the keyboard now.
            const QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != window) return;
            if (insideDialog(window->focusWidget(), window)) return;
            if (!opener.control || !opener.control->isVisible() || opener.control->window() != window) return;
            if (opener.control->isEnabled()) {
                opener.control->setFocus(Qt::OtherFocusReason);
            } else {
                // A control that is busy with what it opened takes the focus back once it is enabled again.
                m_pendingFocus = opener.control;
            }
        };
        // At once, for whatever the dialog's result opens next, and once more after the window system has moved
        // on from the closed window; a popup of it may still be closing.
        restore();
        QTimer::singleShot(0, this, [restore] {
            closePopups();
            restore();
        });
    }

    struct Opener {
        QPointer<QWidget> window;
        QPointer<QWidget> control;
    };
    QHash<QWidget*, Opener> m_openers;
    QPointer<QWidget> m_lastPressed;
    QPointer<QWidget> m_pendingFocus;
};

}  // namespace

void installInputRules(QApplication& app) {
    static QPointer<QObject> installed;
    if (installed) return;
    installed = new InputRules(app);
}

}  // namespace kit
