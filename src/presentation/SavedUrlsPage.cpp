/*
 * Shows the saved spreadsheet URLs as a scrolling list, or a placeholder when there are none, with
 * a floating button that adds one. The screen keeps no copy of the list: its dialogs start writes
 * on the notifier, and the notifier's changed signal makes rebuild() replace the rows from the
 * current state. Those writes run detached, so they may finish after the screen is gone. Code that
 * resumes after a dialog therefore checks that the screen still exists before it uses a member.
 */
#include "presentation/SavedUrlsPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/DisplayFormats.h"
#include "application/SavedUrlForm.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/TextLines.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/FlowLayout.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using kit::theme;

// Gap between the floating button and the right and bottom edges of the screen. It counts twice in
// the room below, which comes to 56 + 2 * 16 = 88 pixels.
constexpr int addButtonMargin = 16;
// Room under the last row, so that it scrolls clear of the floating button.
constexpr int roomForAddButton = 56 + 2 * addButtonMargin;

// The notifier outlives the screen, so a write started here must not touch it; a failure is only logged.
QCoro::Task<> runDetached(QCoro::Task<> write, const char* what) {
    // Callers drop the returned task, so an exception that got out would reach nobody.
    try {
        // The task was moved into this coroutine's parameter and so lives until it is done.
        co_await std::move(write);
    } catch (const std::exception& e) {
        // `what` is a bare pointer that is read after the suspension, so callers must pass a
        // string literal or other text that lasts.
        qWarning("SavedUrlsPage: %s failed: %s", what, e.what());
    }
}

// Works on its own copy of the colour, so the theme's colour stays as it is; dimming sets the
// opacity to 40 percent.
QColor dimmed(QColor colour, bool dim) {
    if (dim) colour.setAlphaF(0.4f);
    return colour;
}

// "URLを追加" / "URLを編集": a title and a spreadsheet URL, checked only when the user confirms; it stays open
// with the messages under the fields while either is invalid.
class SavedUrlDialog final : public kit::Dialog {
public:
    // With an entry the dialog edits a copy of its texts, without one it starts blank. It saves
    // nothing itself: the caller reads title() and url() once the dialog has been accepted.
    SavedUrlDialog(const std::optional<SavedSyncUrl>& entry, QString docsHost, QWidget* parent)
        : kit::Dialog(entry ? u"URLを編集"_s : u"URLを追加"_s, parent), m_docsHost(std::move(docsHost)) {
        setObjectName(u"savedUrlDialog"_s);
        // Wide enough for a spreadsheet address, yet never wider than a narrow window.
        const int room = parent ? parent->window()->width() - 32 : 480;
        // A window 400 wide gives 368, one of 1000 is held at 480, and one of 300 is raised from
        // 268 to 280.
        setMinimumWidth(qBound(280, room, 480));
        m_title = addField(u"タイトル"_s, u"savedUrlTitle"_s, &m_titleError);
        m_url = addField(u"スプレッドシートURL"_s, u"savedUrlUrl"_s, &m_urlError);
        // These only advise an on-screen keyboard; what is typed gets checked in submit().
        m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
        m_url->setPlaceholderText(u"https://%1/spreadsheets/d/…"_s.arg(m_docsHost));
        if (entry) {
            m_title->setText(entry->title());
            m_url->setText(entry->url());
            // setText() leaves the cursor at the end, which would scroll a long address to its
            // tail; this shows its beginning.
            m_url->setCursorPosition(0);
        }

        kit::Button* cancel = addAction(u"キャンセル"_s, kit::ButtonVariant::Text);
        cancel->setObjectName(u"savedUrlCancel"_s);
        kit::Button* confirm = addAction(entry ? u"保存"_s : u"追加"_s, kit::ButtonVariant::Filled);
        confirm->setObjectName(u"savedUrlConfirm"_s);
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
        connect(confirm, &QAbstractButton::clicked, this, &SavedUrlDialog::submit);
        // Enter in a field confirms once, through the fields alone rather than also through a default button.
        cancel->setAutoDefault(false);
        confirm->setAutoDefault(false);
        connect(m_title, &QLineEdit::returnPressed, this, &SavedUrlDialog::submit);
        connect(m_url, &QLineEdit::returnPressed, this, &SavedUrlDialog::submit);
        m_title->setFocus();
    }

    // The trimmed forms are what gets saved, while submit() passes the raw field texts to the
    // checks.
    QString title() const { return m_title->text().trimmed(); }
    QString url() const { return m_url->text().trimmed(); }

private:
    // Adds a caption, a field and a hidden message label to the dialog, returning the field and
    // handing the label back through `error`. The caption is not tied to the field, so the field
    // carries the label as its own accessible name. The message takes no room in the layout until
    // show() reveals it.
    QLineEdit* addField(const QString& label, const QString& name, QLabel** error) {
        auto* caption = new QLabel(label, this);
        kit::setTextStyle(*caption, kit::TextStyle::Small);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        *error = new QLabel(this);
        (*error)->setObjectName(name + u"Error"_s);
        (*error)->setWordWrap(true);
        kit::setTextStyle(**error, kit::TextStyle::Error);
        (*error)->hide();
        contentLayout()->addWidget(caption);
        contentLayout()->addWidget(edit);
        contentLayout()->addWidget(*error);
        contentLayout()->addSpacing(8);
        return edit;
    }

    // Puts one check's result on its field and returns true when there is no error. A null error
    // also clears the message left by an earlier attempt. Within this class the name hides
    // QWidget::show().
    static bool show(QLineEdit& edit, QLabel& label, const std::optional<QString>& error) {
        label.setText(error.value_or(QString()));
        label.setVisible(error.has_value());
        // Style sheet rules that depend on a dynamic property are not applied again when it
        // changes, hence the repolish that follows.
        edit.setProperty("error", error.has_value());
        kit::repolish(edit);
        return !error;
    }

    // Runs both checks before it decides, so that both messages are up to date after one attempt,
    // then focuses the first invalid field.
    void submit() {
        // Once accepted the dialog is hidden, so a second Enter or click that arrives late does
        // nothing.
        if (!isVisible()) return;
        const bool titleValid = show(*m_title, *m_titleError, savedUrlForm::titleError(m_title->text()));
        const bool urlValid = show(*m_url, *m_urlError, savedUrlForm::urlError(m_url->text(), m_docsHost));
        if (!titleValid) {
            m_title->setFocus();
        } else if (!urlValid) {
            m_url->setFocus();
        } else {
            accept();
        }
    }

    QString m_docsHost;
    QLineEdit* m_title;
    QLabel* m_titleError;
    QLineEdit* m_url;
    QLabel* m_urlError;
};

}  // namespace

// The notifier belongs to the container and is only referenced here. rebuild() uses the stack, the
// placeholder and the row layout, so it runs last, when they exist.
SavedUrlsPage::SavedUrlsPage(AppContainer& container, QString docsHost, QWidget* parent)
    : QWidget(parent),
      m_container(container),
      m_urls(container.savedUrlsProvider.read()),
      m_docsHost(std::move(docsHost)) {
    setObjectName(u"savedUrlsPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBar = new kit::TopBar(u"保存済みスプレッドシート"_s, this);
    kit::IconButton* back = m_topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popIfTop(this); });
    layout->addWidget(m_topBar);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    m_empty = new QWidget;
    m_empty->setObjectName(u"savedUrlsEmpty"_s);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    // The bottom margin keeps the same room as the list does, so the placeholder is centred in the
    // area above the button.
    emptyLayout->setContentsMargins(kit::screenSidePadding, 0, kit::screenSidePadding, roomForAddButton);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    QLabel* bookmark = kit::iconLabel(u"bookmark_border", dimmed(theme().onSurfaceVariant, true), 64, m_empty);
    emptyLayout->addWidget(bookmark, 0, Qt::AlignHCenter);
    auto* emptyTitle = new QLabel(u"保存済みURLがありません"_s, m_empty);
    emptyTitle->setObjectName(u"savedUrlsEmptyTitle"_s);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setWordWrap(true);
    emptyLayout->addWidget(emptyTitle);
    auto* emptyHint = new QLabel(u"右下の「追加」から登録してください"_s, m_empty);
    emptyHint->setObjectName(u"savedUrlsEmptyHint"_s);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    kit::setTextStyle(*emptyHint, kit::TextStyle::Small);
    emptyLayout->addWidget(emptyHint);
    emptyLayout->addStretch(1);
    m_body->addWidget(m_empty);

    m_list = kit::verticalScrollArea(u"savedUrlsList"_s);
    m_list->setAccessibleName(u"保存済みスプレッドシート"_s);
    auto* content = new QWidget;
    m_rows = kit::centredColumn(*content, QMargins(kit::screenSidePadding, 0, kit::screenSidePadding, 0));
    m_rows->setContentsMargins(0, 0, 0, roomForAddButton);
    m_rows->setSpacing(0);
    // This stretch stays the last item for the life of the screen. It takes up spare height so
    // that a few rows sit at the top, and rebuild() counts on it when it clears and inserts.
    m_rows->addStretch(1);
    m_list->setWidget(content);
    m_body->addWidget(m_list);

    // Belongs to the page but to no layout, so it floats over the list; placeAddButton() gives it
    // its position.
    m_add = new kit::Button(u"追加"_s, kit::ButtonVariant::Fab, u"add", this);
    m_add->setObjectName(u"savedUrlsAdd"_s);
    connect(m_add, &QAbstractButton::clicked, this, [this] { showEditDialog(std::nullopt); });

    // Connected with the page as receiver, so the connection ends when the page is destroyed.
    connect(&m_urls, &SavedUrlsNotifier::changed, this, &SavedUrlsPage::rebuild);
    rebuild();
}

SavedUrlsPage::~SavedUrlsPage() = default;

// No layout moves the floating button, so it has to be placed again whenever the size changes.
void SavedUrlsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Sizes the button first, because its position is worked out from its own width and height. On an
// 800 by 600 page a button of 100 by 56 lands at 684, 528. Raising it keeps it above the list.
void SavedUrlsPage::placeAddButton() {
    m_add->adjustSize();
    m_add->move(width() - m_add->width() - addButtonMargin, height() - m_add->height() - addButtonMargin);
    m_add->raise();
}

QString SavedUrlsPage::fmt(const std::optional<LocalDateTime>& time) {
    if (!time) return u"\u2014"_s;
    return formatDateTime(*time);
}

// Replaces the whole list rather than looking for differences, so it can be called for any change
// of the notifier's state.
void SavedUrlsPage::rebuild() {
    // Stops at one item, the trailing stretch.
    while (m_rows->count() > 1) {
        // takeAt() hands over the layout item but leaves its widget alone, so the two are disposed
        // of separately.
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // May hold the button whose click is being handled, so it goes later; out of the list at once.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const SavedSyncUrlList& list = m_urls.state();
    m_body->setCurrentWidget(list.isEmpty() ? m_empty : static_cast<QWidget*>(m_list));
    int index = 0;
    for (const SavedSyncUrl& record : list) {
        // count() - 1 is the place of the stretch, so inserting there adds just before it. Three
        // records give row, divider, row, divider, row, stretch.
        if (index > 0) m_rows->insertWidget(m_rows->count() - 1, kit::makeDivider());
        m_rows->insertWidget(m_rows->count() - 1, buildRow(record));
        ++index;
    }
}

// The row is returned without a parent and gets one when rebuild() inserts it into the layout.
QWidget* SavedUrlsPage::buildRow(const SavedSyncUrl& record) {
    auto* row = new QWidget;
    row->setObjectName(u"savedUrlRow"_s);
    row->setAccessibleName(record.title());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(8);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(record.title(), row);
    title->setObjectName(u"savedUrlTitle"_s);
    // The title is the user's own text, so anything in it that looks like markup must appear as
    // typed.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont heavier = title->font();
    heavier.setWeight(QFont::DemiBold);
    title->setFont(heavier);
    texts->addWidget(title);

    auto* url = new kit::ElidedLabel(record.url(), row);
    url->setObjectName(u"savedUrlUrl"_s);
    url->setTextFormat(Qt::PlainText);
    url->setToolTip(record.url());
    // Ignoring the width hint keeps a long address from widening the row; the label takes what is
    // left, and the tooltip has the full address.
    url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    kit::setTextColour(*url, theme().primary);
    texts->addWidget(url);

    auto* chips = new QWidget(row);
    auto* chipsLayout = new FlowLayout(chips, 8, 4);
    chipsLayout->setContentsMargins(0, 4, 0, 0);
    QWidget* imported = dateChip(record.lastImportedAt(), u"download", u"最終インポート"_s);
    imported->setObjectName(u"savedUrlImported"_s);
    chipsLayout->addWidget(imported);
    QWidget* exported = dateChip(record.lastExportedAt(), u"upload", u"最終エクスポート"_s);
    exported->setObjectName(u"savedUrlExported"_s);
    chipsLayout->addWidget(exported);
    texts->addWidget(chips);
    layout->addLayout(texts, 1);

    auto* edit = new kit::IconButton(u"edit", u"編集"_s, row);
    edit->setObjectName(u"savedUrlEdit"_s);
    edit->setAccessibleName(record.title() + u"を編集"_s);
    // Captures a copy of the record, since the reference belongs to the list being looped over and
    // the click comes much later.
    connect(edit, &QAbstractButton::clicked, this, [this, record] { showEditDialog(record); });
    layout->addWidget(edit, 0, Qt::AlignVCenter);
    auto* remove = new kit::IconButton(u"delete_outline", u"削除"_s, row);
    remove->setObjectName(u"savedUrlDelete"_s);
    remove->setAccessibleName(record.title() + u"を削除"_s);
    remove->setIconColor(theme().error);
    connect(remove, &QAbstractButton::clicked, this, [this, record] { confirmDelete(record); });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

// Builds an icon with text that share one colour, dimmed when there is no time. A record never
// imported reads "最終インポート: —" at 40 percent opacity.
QWidget* SavedUrlsPage::dateChip(const std::optional<LocalDateTime>& time, QStringView icon, const QString& label) {
    const QColor colour = dimmed(theme().onSurfaceVariant, !time);
    auto* chip = new QWidget;
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(kit::iconLabel(icon, colour, 14, chip));
    auto* text = new QLabel(label + u": "_s + fmt(time), chip);
    text->setObjectName(u"dateChipText"_s);
    // Sized by hand: the small text style would colour it over the dimming.
    QFont small = text->font();
    small.setPixelSize(12);
    text->setFont(small);
    kit::setTextColour(*text, colour);
    layout->addWidget(text);
    chip->setAccessibleName(text->text());
    return chip;
}

// Adds when `entry` is null and edits otherwise. The entry is taken by value because it is used
// again after the dialog closes, when the caller's object may be gone.
QCoro::Task<> SavedUrlsPage::showEditDialog(std::optional<SavedSyncUrl> entry) {
    QPointer self(this);
    auto* dialog = new SavedUrlDialog(entry, m_docsHost, this);
    // The dialog is a child of the page, so it is destroyed along with the page while still open;
    // the guard then turns null.
    QPointer<SavedUrlDialog> guard(dialog);
    const int result = co_await kit::openDialog(dialog);
    if (!guard) co_return;
    // The texts are copied out before the dialog is released, and it is released whether or not it
    // was accepted.
    const QString title = guard->title();
    const QString url = guard->url();
    guard->deleteLater();
    if (!self || result != QDialog::Accepted) co_return;
    if (entry) {
        // The id finds the record to change, so the edit works even when both texts are new.
        runDetached(m_urls.updateTitleAndUrl(entry->id(), title, url), "saving the edited URL");
        co_return;
    }
    // One clock reading serves as both the new id, as decimal text, and the record's time, so the
    // two agree.
    const qint64 now = m_container.platform().clock->nowMicrosecondsSinceEpoch();
    runDetached(
        m_urls.add(SavedSyncUrl(QString::number(now), title, url, LocalDateTime::fromMicrosecondsSinceEpoch(now))),
        "adding the URL");
}

QCoro::Task<> SavedUrlsPage::confirmDelete(SavedSyncUrl record) {
    QPointer self(this);
    const QString question = u"「"_s + record.title() + u"」を削除しますか？"_s;
    const bool confirmed = co_await kit::confirmDialog(this, u"削除の確認"_s, question, u"削除"_s);
    // `self` is tested first because the notifier is reached through the page.
    if (!self || !confirmed) co_return;
    runDetached(m_urls.remove(record.id()), "deleting the URL");
}
