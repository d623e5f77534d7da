#include "presentation/kit/Dialog.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/SignalAwait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kit {

Dialog::Dialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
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

Button* Dialog::addAction(const QString& text, ButtonVariant variant) {
    auto* button = new Button(text, variant, {}, this);
    button->setAutoDefault(false);
    m_actions->addWidget(button);
    return button;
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
    dialog->setMaximumWidth(560);
    auto* text = new QLabel(message, dialog);
    text->setObjectName(u"confirmDialogMessage"_s);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    QPalette muted = text->palette();
    muted.setColor(QPalette::WindowText, buildAppTheme().onSurfaceVariant);
    text->setPalette(muted);
    dialog->contentLayout()->addWidget(text);
    // As wide as a short message needs, so that it does not wrap a last character onto a line of its own.
    const int longestLine = text->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), 0, message).width();
    dialog->setMinimumWidth(qBound(400, longestLine + 2 * 24 + 8, 560));

    Button* cancel = dialog->addAction(u"キャンセル"_s, ButtonVariant::Text);
    cancel->setObjectName(u"confirmDialogCancel"_s);
    Button* confirm = dialog->addAction(confirmLabel, ButtonVariant::Danger);
    confirm->setObjectName(u"confirmDialogConfirm"_s);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    cancel->setFocus();

    QPointer<QDialog> guard(dialog);
    const int result = co_await openDialog(dialog);
    if (guard) guard->deleteLater();
    co_return result == QDialog::Accepted;
}

}  // namespace kit
