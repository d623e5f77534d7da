#include "presentation/kit/Dialog.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/SignalAwait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

constexpr int padding = 24;
constexpr int cornerRadius = 28;
// The least room kept between a dialog and its window's edges.
constexpr int windowMargin = 24;
constexpr int narrowestDialog = 280;

}  // namespace

// The window-wide layer under a dialog: dims the screen, takes its clicks and holds back its shortcuts.
class DialogScrim final : public QWidget {
public:
    DialogScrim(QWidget* window, Dialog* dialog)
        : QWidget(window), m_dialog(dialog), m_returnFocus(window->focusWidget()) {
        // Taken now: a dialog's fields ask for the focus as they are made, before it shows.
        setObjectName(u"dialogScrim"_s);
        setAttribute(Qt::WA_NoMousePropagation);
        window->installEventFilter(this);
        dialog->installEventFilter(this);
        hide();
    }
    ~DialogScrim() override {
        if (qApp) qApp->removeEventFilter(this);
        // The dialog is about to go with its parent; it must not reach back to this half-destroyed scrim.
        if (m_dialog) m_dialog->m_scrim = nullptr;
    }

    void forget() { m_dialog = nullptr; }

    void open() {
        // The window's focus child: the window may not be active yet after a dialog of its own has closed.
        QWidget* focused = window()->focusWidget();
        if (focused && !(m_dialog && m_dialog->isAncestorOf(focused))) m_returnFocus = focused;
        place();
        show();
        raise();
        qApp->installEventFilter(this);
    }
    void close() {
        qApp->removeEventFilter(this);
        hide();
        if (m_returnFocus && m_returnFocus->isVisible()) m_returnFocus->setFocus(Qt::OtherFocusReason);
    }

    void place() {
        const QWidget* window = parentWidget();
        setGeometry(window->rect());
        if (!m_dialog) return;
        const int room = qMax(0, width() - 2 * windowMargin);
        const int w = qMin(qMax(m_dialog->preferredWidth(), narrowestDialog), room);
        m_dialog->fitActions(w);
        const int wanted = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(w) : m_dialog->sizeHint().height();
        const int h = qMin(qMax(wanted, m_dialog->minimumSizeHint().height()), qMax(0, height() - 2 * windowMargin));
        m_dialog->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() || watched == m_dialog) {
            const bool resized = watched == parentWidget() && event->type() == QEvent::Resize;
            // A dialog whose content grew or shrank is placed again at its new height.
            const bool relaid = watched == m_dialog && event->type() == QEvent::LayoutRequest;
            if ((resized || relaid) && isVisible()) place();
            return false;
        }
        // The screen under the dialog keeps its shortcuts, but they wait until the dialog has closed.
        if (event->type() == QEvent::Shortcut && m_dialog) {
            if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
                const QWidget* owner = qobject_cast<QWidget*>(shortcut->parent());
                if (owner && owner->window() == window() && !m_dialog->isAncestorOf(owner)) return true;
            }
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QColor scrim = theme().scrim;
        scrim.setAlphaF(0.32f);
        QPainter(this).fillRect(rect(), scrim);
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        const bool tapped =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tapped && m_dialog && m_dialog->m_closesOnOutsideTap) m_dialog->reject();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

private:
    Dialog* m_dialog;
    QPointer<QWidget> m_returnFocus;
    bool m_pressed = false;
};

Dialog::Dialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    if (parent) {
        // In the window, over its scrim, rather than a separate square window.
        m_scrim = new DialogScrim(parent->window(), this);
        setParent(m_scrim, Qt::Widget);
        setAttribute(Qt::WA_StyledBackground, false);
        setAutoFillBackground(false);
    } else {
        setMinimumWidth(m_preferredWidth);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(16);

    m_title = new QLabel(title, this);
    m_title->setObjectName(u"dialogTitle"_s);
    m_title->setWordWrap(true);
    setTextStyle(*m_title, TextStyle::DialogTitle);
    layout->addWidget(m_title);

    m_content = new QVBoxLayout;
    m_content->setSpacing(12);
    layout->addLayout(m_content, 1);

    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 8, 0, 0);
    m_actions->setSpacing(8);
    m_actions->addStretch(1);
    layout->addLayout(m_actions);
}

Dialog::~Dialog() {
    if (m_scrim) {
        m_scrim->forget();
        // The scrim is this dialog's parent: it goes once the dialog has.
        m_scrim->deleteLater();
    }
}

Button* Dialog::addAction(const QString& text, ButtonVariant variant) {
    auto* button = new Button(text, variant, {}, this);
    // Enter is handled by the dialog: Qt's default-button logic expects a dialog that is a window of its own.
    button->setAutoDefault(false);
    m_actions->addWidget(button);
    return button;
}

void Dialog::fitActions(int width) {
    QList<QWidget*> buttons;
    int needed = 0;
    for (int i = 0; i < m_actions->count(); ++i) {
        QWidget* button = m_actions->itemAt(i)->widget();
        if (!button || button->isHidden()) continue;
        if (!buttons.isEmpty()) needed += m_actions->spacing();
        needed += button->sizeHint().width();
        buttons.append(button);
    }
    // Buttons that do not fit side by side are stacked, the confirming one on top, rather than cut.
    const bool stacked = needed > width - 2 * padding;
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight;
    if (m_actions->direction() == direction) return;
    m_actions->setDirection(direction);
    for (QWidget* button : std::as_const(buttons))
        m_actions->setAlignment(button, stacked ? Qt::AlignRight : Qt::Alignment());
}

void Dialog::setConfirmButton(Button* button) {
    m_confirm = button;
}

void Dialog::setPreferredWidth(int width) {
    m_preferredWidth = width;
    if (!m_scrim) setMinimumWidth(width);
    updateGeometry();
    if (m_scrim && m_scrim->isVisible()) m_scrim->place();
}

QSize Dialog::sizeHint() const {
    const QSize hint = QDialog::sizeHint();
    return {qMax(hint.width(), m_preferredWidth), hint.height()};
}

bool Dialog::focusNextPrevChild(bool next) {
    if (!m_scrim) return QDialog::focusNextPrevChild(next);
    // The window's focus chain runs through the screen behind; Tab stays within the dialog.
    QWidget* current = QApplication::focusWidget();
    if (!current || !isAncestorOf(current)) current = this;
    QWidget* candidate = current;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != this && isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus) &&
            candidate->isVisibleTo(this) && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != current);
    return false;
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // The focused button, else the confirming one.
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        QAbstractButton* pressed = focused && isAncestorOf(focused) ? focused : m_confirm.data();
        if (pressed && pressed->isVisible() && pressed->isEnabled()) pressed->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
    // Modal: no key goes on to the screen behind (its back keys included).
    if (m_scrim) event->accept();
}

void Dialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme().surfaceContainerHigh);
    if (m_scrim) {
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    } else {
        painter.drawRect(rect());
    }
}

void Dialog::setVisible(bool visible) {
    if (!m_scrim) {
        QDialog::setVisible(visible);
        return;
    }
    if (!visible) {
        QDialog::setVisible(false);
        m_scrim->close();
        return;
    }
    // The scrim is the dialog's parent: it has to show first for the dialog to show at all.
    m_scrim->open();
    QWidget* wanted = focusWidget();
    QDialog::setVisible(true);
    // The focus asked for while the dialog was hidden, else its first field or button.
    if (wanted && (wanted == this || isAncestorOf(wanted))) {
        wanted->setFocus(Qt::OtherFocusReason);
    } else {
        focusNextPrevChild(true);
    }
}

QCoro::Task<int> openDialog(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    dialog->open();
    const bool finished = co_await signalOrDestroyed(dialog, &QDialog::finished);
    co_return finished&& guard ? guard->result() : int(QDialog::Rejected);
}

QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString message, QString confirmLabel) {
    auto* dialog = new Dialog(title, parent ? parent->window() : nullptr);
    dialog->setObjectName(u"confirmDialog"_s);
    auto* text = new QLabel(message, dialog);
    text->setObjectName(u"confirmDialogMessage"_s);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    QPalette muted = text->palette();
    muted.setColor(QPalette::WindowText, buildAppTheme().onSurfaceVariant);
    text->setPalette(muted);
    text->setVisible(!message.isEmpty());
    dialog->contentLayout()->addWidget(text);
    // As wide as a short message needs, so that it does not wrap a last character onto a line of its own.
    const int longestLine = text->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), 0, message).width();
    dialog->setPreferredWidth(qBound(400, longestLine + 2 * padding + 8, 560));

    Button* cancel = dialog->addAction(u"キャンセル"_s, ButtonVariant::Text);
    cancel->setObjectName(u"confirmDialogCancel"_s);
    Button* confirm = dialog->addAction(confirmLabel, ButtonVariant::Danger);
    confirm->setObjectName(u"confirmDialogConfirm"_s);
    // Return does not confirm a destructive action: it presses the focused button, and that starts as cancel.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    cancel->setFocus();

    QPointer<QDialog> guard(dialog);
    const int result = co_await openDialog(dialog);
    if (guard) guard->deleteLater();
    co_return result == QDialog::Accepted;
}

}  // namespace kit
