/*
 * Offers two rows, one that writes the app's data to a file and one that puts a file's data in its
 * place. Both run as coroutines started by a button: they ask for a path, hand the work to
 * backupRestore and report the outcome in a snackbar. setBusy() brackets the slow steps, and
 * m_busy turns away a second start meanwhile. Since the widget may be destroyed during a wait,
 * each coroutine checks its QPointer before touching the widget again.
 */
#include "presentation/shared/BackupSection.h"

#include "app/AppContainer.h"
#include "app/BackupRestore.h"
#include "domain/AppException.h"
#include "infrastructure/local/BackupValues.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/LinearProgress.h"
#include "presentation/kit/Snackbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// An AppException carries a message meant for display; anything else falls back to what(), read as
// UTF-8.
QString failureText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

// Takes over the button, which is created without a parent. The row itself has no parent either
// until the caller adds it to a layout.
QWidget* actionRow(const QString& title, const QString& detail, kit::Button* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, row);
    auto* detailLabel = new QLabel(detail, row);
    kit::setTextStyle(*detailLabel, kit::TextStyle::Small);
    detailLabel->setWordWrap(true);
    // Lets the row grow with the wrapped lines on a narrow window.
    detailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::MinimumExpanding);
    // The Ignored policy drops the label's own wish for width, so this minimum is what keeps the
    // text from being squeezed to nothing beside the button.
    detailLabel->setMinimumWidth(120);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);
    button->setParent(row);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

BackupSection::BackupSection(AppContainer& container, QWidget* parent) : QWidget(parent), m_container(container) {
    setObjectName(u"backupSection"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* saveButton = new kit::Button(u"保存"_s, kit::ButtonVariant::Tonal, u"save_alt");
    saveButton->setObjectName(u"saveBackupButton"_s);
    saveButton->setAccessibleName(u"バックアップを保存"_s);
    connect(saveButton, &QAbstractButton::clicked, this, [this] { save(); });
    column->addWidget(actionRow(u"バックアップを保存"_s,
                                u"単語・履歴・設定をひとつのファイルに書き出します。ログイン情報は含まれません。"_s,
                                saveButton));
    column->addWidget(kit::makeDivider(this));
    auto* restoreButton = new kit::Button(u"復元"_s, kit::ButtonVariant::Outlined, u"restore");
    restoreButton->setObjectName(u"restoreBackupButton"_s);
    restoreButton->setAccessibleName(u"バックアップから復元"_s);
    connect(restoreButton, &QAbstractButton::clicked, this, [this] { restore(); });
    column->addWidget(actionRow(u"バックアップから復元"_s, u"ファイルの内容で、今の単語・履歴・設定を置き換えます。"_s,
                                restoreButton));
    m_progress = new kit::LinearProgress(4, this);
    m_progress->setObjectName(u"backupProgress"_s);
    m_progress->setAccessibleName(u"処理中"_s);
    m_progress->hide();
    column->addWidget(m_progress);
}

// Finds the buttons by searching the whole subtree, so a button added to a new row is covered
// without being registered here.
void BackupSection::setBusy(bool busy) {
    m_busy = busy;
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) button->setEnabled(!busy);
    m_progress->setVisible(busy);
}

QCoro::Task<> BackupSection::save() {
    if (m_busy) co_return;
    QPointer self(this);
    setBusy(true);
    // Kept out of the co_await expression: the compiler mishandles temporaries made there.
    const QStringList filters(u"バックアップ (*.json)"_s);
    const QString title = u"バックアップを保存"_s;
    const QString suggested = u"mivora-backup.json"_s;
    const std::optional<QString> chosen =
        co_await m_container.platform().fileChooser->chooseFileToSave(title, suggested, filters);
    if (!self) co_return;
    // A cancelled chooser is no error: the busy state ends and no message appears.
    if (!chosen || chosen->isEmpty()) {
        setBusy(false);
        co_return;
    }
    const QString path = *chosen;
    // Success and failure both just set the text, so the check of self, the end of the busy state
    // and the snackbar are written once for both.
    QString message;
    try {
        co_await backupRestore::save(m_container, path);
        message = u"バックアップを保存しました"_s;
    } catch (const std::exception& e) {
        qWarning("backup: not saved: %s", e.what());
        message = u"バックアップを保存できませんでした: "_s + failureText(e);
    }
    if (!self) co_return;
    setBusy(false);
    kit::showSnackbar(this, message, kit::SnackbarDuration::Medium);
}

// Goes through choosing, opening, asking and replacing; stored values are not touched before the
// user has confirmed.
QCoro::Task<> BackupSection::restore() {
    if (m_busy) co_return;
    QPointer self(this);
    setBusy(true);
    const QStringList filters{u"バックアップ (*.json)"_s, u"すべてのファイル (*)"_s};
    const QString title = u"バックアップから復元"_s;
    const std::optional<QString> chosen = co_await m_container.platform().fileChooser->chooseFileToOpen(title, filters);
    if (!self) co_return;
    // Ended before looking at the answer, so cancelling needs no cleanup of its own; a chosen file
    // starts the busy state again right below.
    setBusy(false);
    if (!chosen || chosen->isEmpty()) co_return;
    const QString path = *chosen;

    setBusy(true);
    auto opened = co_await backupRestore::open(path);
    if (!self) co_return;
    setBusy(false);
    // open() reports an unusable file as a text instead of throwing, so the variant holds either
    // the reason or the document.
    if (const auto* reason = std::get_if<QString>(&opened)) {
        kit::showSnackbar(this, u"復元できません: "_s + *reason);
        co_return;
    }
    backup::Document document = std::move(std::get<backup::Document>(opened));
    // Built while the document is still intact; it is moved away further down, after the
    // confirmation.
    const QString question = backup::restoreQuestion(document, backupValues::all());
    const bool confirmed = co_await kit::confirmDialog(this, u"バックアップから復元"_s, question, u"復元する"_s);
    // Not busy while the question is open, so a refusal can simply leave.
    if (!self || !confirmed) co_return;

    setBusy(true);
    QString message;
    try {
        co_await backupRestore::restore(m_container, std::move(document));
        message = u"バックアップから復元しました"_s;
    } catch (const std::exception& e) {
        qWarning("backup: not restored: %s", e.what());
        message = u"復元できませんでした: "_s + failureText(e);
    }
    if (!self) co_return;
    setBusy(false);
    kit::showSnackbar(this, message, kit::SnackbarDuration::Medium);
}
