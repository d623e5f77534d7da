/*
 * Draws a ring around the focused control when its window last received a key rather than a click
 * or tap. An application-wide event filter records that window in `keyboardWindow`, which
 * `focusCameFromKeyboard()` also reads, and `refresh()` then picks the control to mark. Each
 * window gets its own overlay on first need; it covers the window and is told which control to
 * follow before being placed. The overlay watches that control and its ancestors, so the ring
 * moves along when any of them moves, resizes, shows or hides.
 */
#include "presentation/kit/FocusRing.h"

#include "presentation/kit/AppTheme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

constexpr int ringWidth = 2;
constexpr int gap = 1;

// True makes `refresh()` hide the ring; subclasses count too, as both `qobject_cast` and
// `inherits` match derived classes.
bool drawsItsOwnFocus(const QWidget& widget) {
    if (qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
        qobject_cast<const QComboBox*>(&widget))
        return true;
    // Text edits take the focus on their viewport's parent, and draw a 2 px primary border there.
    return widget.inherits("QTextEdit") || widget.inherits("QPlainTextEdit");
}

// `ring` is already grown by gap and width: a 40 high push button has a 46 high ring and so a
// radius of 23. The variants are tested first, so a push button marked "listRow" gets 4 instead.
qreal cornerFor(const QWidget& widget, const QRect& ring) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        const QString variant = button->property("variant").toString();
        if (variant == u"fab"_s) return 16 + gap + ringWidth;
        if (variant == u"listRow"_s) return 4;
        if (button->inherits("QPushButton") || button->inherits("kit::IconButton")) return ring.height() / 2.0;
    }
    return 8 + gap + ringWidth;
}

class FocusRingOverlay final : public QWidget {
public:
    explicit FocusRingOverlay(QWidget* window) : QWidget(window) {
        setObjectName(u"focusRing"_s);
        // The overlay lies over the whole window, so clicks must pass through to the controls
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void follow(QWidget* target) {
        if (m_target == target) return;
        for (QWidget* w = m_target; w && w != parentWidget(); w = w->parentWidget()) w->removeEventFilter(this);
        m_target = target;
        // The ancestors are watched too, because scrolling moves a container and sends no Move
        // event to the control inside it.
        for (QWidget* w = m_target; w && w != parentWidget(); w = w->parentWidget()) w->installEventFilter(this);
    }

    void place() {
        if (!m_target || !m_target->isVisible()) {
            hide();
            return;
        }
        QWidget* window = parentWidget();
        const QRect target(m_target->mapTo(window, QPoint(0, 0)), m_target->size());
        m_ring = target.adjusted(-gap - ringWidth, -gap - ringWidth, gap + ringWidth, gap + ringWidth);
        m_corner = cornerFor(*m_target, m_ring);
        // A control scrolled partly out of its list shows only the part of the ring within the list; one that
        // fills its list (a row of chips as tall as they are) keeps the ring drawn just outside it.
        const int outside = gap + ringWidth;
        m_clip = window->rect();
        for (QWidget* w = m_target->parentWidget(); w && w != window; w = w->parentWidget()) {
            // Matches a scroll area's viewport, its direct child; with nested areas the clip
            // shrinks to what all of them show.
            if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
                m_clip &=
                    QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(-outside, -outside, outside, outside);
        }
        setGeometry(window->rect());
        show();
        // Siblings created since the last placement would otherwise cover the ring.
        raise();
        update();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            default:
                break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setClipRect(m_clip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme().primary, ringWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so moving in by half its width keeps the stroke inside
        // `m_ring` and leaves the 1 px gap free.
        const qreal inset = ringWidth / 2.0;
        painter.drawRoundedRect(QRectF(m_ring).adjusted(inset, inset, -inset, -inset), m_corner, m_corner);
    }

private:
    QPointer<QWidget> m_target;
    QRect m_ring;
    QRect m_clip;
    qreal m_corner = 8;
};

// The window whose last input was a key (Tab, Backtab, an arrow, a shortcut, Esc closing a dialog) rather than
// a click or a tap; none after a click. Qt's own mark of a keyboard focus change stays on a window after a click.
QPointer<QWidget> keyboardWindow;

// A modifier pressed alone leaves the mark as it is, so holding Shift after a click brings up no
// ring.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

class FocusRingController final : public QObject {
public:
    explicit FocusRingController(QApplication& app) : QObject(&app) {
        connect(&app, &QApplication::focusChanged, this, [this](QWidget*, QWidget*) { refresh(); });
        app.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A click takes the keyboard's mark off the window, even when the focus stays where it was.
        const QEvent::Type type = event->type();
        // Input also reaches non-widget objects such as the native window; skipping those makes
        // the cast to `QWidget` below valid.
        if (!watched->isWidgetType()) return false;
        if (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) {
            keyboardWindow = nullptr;
        } else if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
            if (!isModifierKey(static_cast<QKeyEvent*>(event)->key()))
                keyboardWindow = static_cast<QWidget*>(watched)->window();
        } else {
            return false;
        }
        // Queued, so that the ring is judged after the event has been handled and any focus move
        // is done.
        if (type != QEvent::ShortcutOverride)
            QMetaObject::invokeMethod(
                this, [this] { refresh(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void refresh() {
        QWidget* focused = QApplication::focusWidget();
        for (FocusRingOverlay* ring : std::as_const(m_rings)) {
            if (ring && (!focused || ring->parentWidget() != focused->window())) ring->hide();
        }
        if (!focused || focused->isWindow()) return;
        QWidget* window = focused->window();
        const bool keyboard = focusCameFromKeyboard(*window);
        // A bit test: `StrongFocus` includes `TabFocus` and passes, while `ClickFocus` does not.
        const bool wanted = keyboard && (focused->focusPolicy() & Qt::TabFocus) && !drawsItsOwnFocus(*focused);
        // The overlay is found again by the object name its constructor sets; if the two differed,
        // every refresh would add another ring.
        FocusRingOverlay* ring = window->findChild<FocusRingOverlay*>(u"focusRing"_s, Qt::FindDirectChildrenOnly);
        if (!wanted) {
            if (ring) ring->hide();
            return;
        }
        if (!ring) {
            ring = new FocusRingOverlay(window);
            m_rings.append(ring);
        }
        ring->follow(focused);
        ring->place();
    }

    // The windows own their overlays, so an entry turns null when its window is destroyed.
    QList<QPointer<FocusRingOverlay>> m_rings;
};

}  // namespace

// Accepts any widget, since its top-level window is what gets compared.
bool focusCameFromKeyboard(const QWidget& window) {
    return keyboardWindow && keyboardWindow == window.window();
}

void installFocusRing(QApplication& app) {
    // The controller belongs to the application, so repeated calls do nothing while it lives.
    static QPointer<QObject> installed;
    if (installed) return;
    installed = new FocusRingController(app);
}

}  // namespace kit
