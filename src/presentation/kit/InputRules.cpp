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
                if (!button || !isEnterKey(key) || !button->hasFocus()) return false;
                if (!key.isAutoRepeat() && button->isEnabled()) button->click();
                return true;
            }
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
        if (focused && (focused == &dialog || dialog.isAncestorOf(focused))) focused = nullptr;
        QWidget* window = focused ? focused->window() : QApplication::activeWindow();
        if (window == &dialog) window = nullptr;
        if (!window && dialog.parentWidget()) window = dialog.parentWidget()->window();
        m_openers.insert(&dialog, Opener{window, focused});
        connect(&dialog, &QObject::destroyed, this, [this, key = &dialog] { m_openers.remove(key); });
    }

    // A completion list left open by the key that closed a modal dialog belongs to that dialog (nothing else
    // could open one while it showed) and would keep every window inactive.
    static void closePopups() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    void giveBack(QWidget* dialog) {
        const Opener opener = m_openers.take(dialog);
        closePopups();
        // After the window system has moved on from the closed window; a popup of it may still be closing.
        QTimer::singleShot(0, this, [opener] {
            closePopups();
            QWidget* window = opener.window;
            if (!window || !window->isVisible()) return;
            if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != window) return;
            window->activateWindow();
            if (opener.control && opener.control->isVisible() && opener.control->isEnabled() &&
                opener.control->window() == window)
                opener.control->setFocus(Qt::OtherFocusReason);
        });
    }

    struct Opener {
        QPointer<QWidget> window;
        QPointer<QWidget> control;
    };
    QHash<QWidget*, Opener> m_openers;
};

}  // namespace

void installInputRules(QApplication& app) {
    static QPointer<QObject> installed;
    if (installed) return;
    installed = new InputRules(app);
}

}  // namespace kit
