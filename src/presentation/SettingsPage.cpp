/*
 * Builds the settings screen as one scrolling column of cards: the update notice, the Google
 * account, data transfer, dictionary links, AI, speech, review, data management, a question and
 * the app information. The page holds little state of its own. Provider signals and finished tasks
 * call the refresh methods, which read the container again and redraw the update notice or the
 * account card. The word counts live in a separate section widget that loads the list once, so the
 * page replaces that whole section when the words may have changed elsewhere. Slow work runs in
 * coroutines started from clicks, and these test a QPointer after a wait before touching the page,
 * which may have been closed meanwhile.
 */
#include "presentation/SettingsPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/DataManagement.h"
#include "application/DisplayFormats.h"
#include "application/WebLink.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/update/UpdateChecker.h"
#include "platform/GoogleOAuthClientFile.h"
#include "platform/SqliteKeyValueStore.h"
#include "presentation/AboutPage.h"
#include "presentation/DictLinkSettingsPage.h"
#include "presentation/SyncPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/ExpandablePanel.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/AccountMenuButton.h"
#include "presentation/shared/AiServiceSection.h"
#include "presentation/shared/BackupSection.h"
#include "presentation/shared/FileTransfer.h"
#include "presentation/shared/GoogleSignInBrandButton.h"
#include "presentation/shared/GoogleSignInSequence.h"
#include "presentation/shared/ReviewSettingsSection.h"
#include "presentation/shared/SpeechSettingsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using kit::iconLabel;
using kit::setTextColour;
using kit::theme;

// The widest the column of cards gets, in pixels. sessionTile() also derives the room for a
// shortened address from it.
constexpr int columnWidth = 760;
constexpr int sidePadding = 16;

// The label has no parent yet. The layout it is added to gives it one, and with that an owner.
QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    kit::setTextStyle(*label, kit::TextStyle::Section);
    label->setContentsMargins(4, 8, 0, 0);
    return label;
}

// A card row that opens another screen: icon, title over a second line, chevron.
class NavigationRow final : public QAbstractButton {
public:
    NavigationRow(QStringView iconName, const QString& title, const QString& detail, QWidget* parent = nullptr)
        : QAbstractButton(parent) {
        // The title is shown by a child label and the button's own text stays empty, so assistive
        // tools need the name and description set here.
        setAccessibleName(title);
        setAccessibleDescription(detail);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(64);
        // As narrow as its wrapping description allows, not as wide as the text on one line.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(16);
        layout->addWidget(iconLabel(iconName, theme().primary, 24));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleLabel = new QLabel(title, this);
        auto* detailLabel = new QLabel(detail, this);
        kit::setTextStyle(*detailLabel, kit::TextStyle::Small);
        detailLabel->setWordWrap(true);
        texts->addWidget(titleLabel);
        texts->addWidget(detailLabel);
        layout->addLayout(texts, 1);
        layout->addWidget(iconLabel(u"chevron_right", theme().onSurfaceVariant, 24));
        // The labels cover most of the row and would otherwise take the mouse events meant for it.
        // This has to come after the layout is filled: adding the icons to the layout is what
        // makes them children that findChildren() can see.
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // At rest nothing is painted and the card shows through. A key press also sets isDown(),
        // so the stronger 0.12 tint appears without the mouse, against 0.06 for plain hovering.
        if (!underMouse() && !isDown()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor hover = theme().onSurface;
        hover.setAlphaF(isDown() ? 0.12f : 0.06f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(rect(), 8, 8);
    }
    // The tint depends on underMouse(), so entering and leaving must each ask for a repaint.
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// Prefers the message an AppException carries. Any other exception gives its what() text, read as
// UTF-8.
QString failureText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

// The caller supplies the wording for a missing time, because it differs by place: the session
// tile shows it as a phrase of its own, while the delete question puts it inside a sentence.
QString timeOrUnknown(const std::optional<LocalDateTime>& time, const QString& unknown) {
    return time ? formatDateTime(*time) : unknown;
}

// Three words with a latest time give "3 件", two spaces and that time. Without a time, as for an
// empty list, only "0 件" or the like remains.
QString countText(qsizetype count, const std::optional<LocalDateTime>& latest) {
    QString text = QString::number(count) + u" 件"_s;
    if (latest) text += u"  "_s + formatDateTime(*latest);
    return text;
}

// A small text button in the error colour with a bin icon.
QToolButton* deleteButton(const QString& caption, const QString& objectName) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setIcon(kit::materialIcon(u"delete_outline", theme().error, 18));
    button->setIconSize(QSize(18, 18));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    // The colours are written into the style sheet as the button is made, so a button keeps them
    // until the next rebuild() creates a new one.
    button->setStyleSheet(
        u"QToolButton { color: %1; background: transparent; border: none; border-radius: 16px;"
        " padding: 4px 10px; font-size: 12px; }"
        " QToolButton:hover { background: %2; }"_s.arg(theme().error.name(), theme().errorContainer.name()));
    return button;
}

// The user's words counted by origin, with their deletions. Loads the list once, when made, and after each
// deletion.
class DataManagementSection final : public QWidget {
public:
    explicit DataManagementSection(AppContainer& container, QWidget* parent = nullptr)
        : QWidget(parent), m_container(container), m_layout(new QVBoxLayout(this)) {
        setObjectName(u"dataManagementSection"_s);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        // Shows the progress ring at once, since m_loading starts out true. reload() then runs as
        // far as its first wait and finishes later, after the constructor has returned.
        rebuild();
        reload();
    }

private:
    SharedPrefsUserDictionaryRepository& store() { return m_container.userRepositoryProvider.read(); }

    // Fetches the whole list and redraws twice: first as a progress ring, then with the rows.
    // While m_busy is set the second redraw still gives the ring, so the rows wait for
    // confirmAndDelete() to clear the flag.
    QCoro::Task<> reload() {
        QPointer self(this);
        m_loading = true;
        rebuild();
        DictionaryEntryList entries = co_await store().listAll();
        // The section may have been deleted during the wait, as renewDataManagementSection() does.
        // No member may be touched before this test.
        if (!self) co_return;
        m_entries = entries;
        m_loading = false;
        rebuild();
    }

    // Empties the layout and fills it again from m_entries and the two flags. It can be called at
    // any time and in any state, since nothing from the former content is kept.
    void rebuild() {
        // takeAt() hands over the layout item but not the widget inside it, so each is disposed of
        // separately. Spacers have no widget and are just deleted.
        while (QLayoutItem* item = m_layout->takeAt(0)) {
            // Later, since a click on one of these buttons may be what led here.
            if (QWidget* widget = item->widget()) {
                // deleteLater() leaves the widget alive until the event loop runs again. Hiding it
                // keeps it from showing over the new content until then.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        // An unset m_entries means not loaded yet. A list that loaded empty passes this test and
        // gives rows with a count of 0.
        if (m_loading || m_busy || !m_entries) {
            auto* progress = new kit::CircularProgress(32, this);
            progress->setObjectName(u"dataManagementProgress"_s);
            m_layout->addSpacing(16);
            m_layout->addWidget(progress, 0, Qt::AlignCenter);
            m_layout->addSpacing(16);
            return;
        }
        const WordsByOrigin words = splitByOrigin(*m_entries);
        const QList<ImportSession> sessions = buildSessions(*m_entries);

        // Stays null when there is nothing to delete, and addRow() then makes a row without a
        // button. The manual row below works the same way.
        QToolButton* resetAll = nullptr;
        if (!words.all.isEmpty()) {
            resetAll = deleteButton(u"全てリセット"_s, u"deleteAllButton"_s);
            connect(resetAll, &QToolButton::clicked, this, [this] { deleteAll(); });
        }
        addRow(u"allDataRow"_s, u"storage", u"全データ"_s, countText(words.all.size(), latestTime(words.all)),
               resetAll);
        m_layout->addWidget(kit::makeDivider(this));

        QToolButton* deleteOnlySession = nullptr;
        // A single import gets its delete button in the summary row itself. From two on, the row
        // has no button and each import has a tile with its own. With none there is neither.
        if (sessions.size() == 1) {
            deleteOnlySession = deleteButton(u"削除"_s, u"deleteImportButton"_s);
            // Copied, because the sessions list ends with this call while the click comes later.
            const ImportSession session = sessions.first();
            connect(deleteOnlySession, &QToolButton::clicked, this, [this, session] { deleteSession(session); });
        }
        addRow(u"importedDataRow"_s, u"table_chart", u"スプレッドシート取込"_s,
               countText(words.imported.size(), latestTime(words.imported)), deleteOnlySession);
        if (sessions.size() >= 2) {
            for (const ImportSession& session : sessions) m_layout->addWidget(sessionTile(session));
        }
        m_layout->addWidget(kit::makeDivider(this));

        QToolButton* deleteManual = nullptr;
        if (!words.manual.isEmpty()) {
            deleteManual = deleteButton(u"全削除"_s, u"deleteManualButton"_s);
            connect(deleteManual, &QToolButton::clicked, this, [this] { deleteAllManual(); });
        }
        addRow(u"manualDataRow"_s, u"edit", u"手動登録"_s, countText(words.manual.size(), latestTime(words.manual)),
               deleteManual);
    }

    void addRow(const QString& objectName, QStringView icon, const QString& label, const QString& count,
                QToolButton* action) {
        auto* rowWidget = new QWidget(this);
        rowWidget->setObjectName(objectName);
        rowWidget->setMinimumHeight(56);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(12);
        row->addWidget(iconLabel(icon, theme().onSurfaceVariant, 22, rowWidget));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(label, rowWidget);
        title->setObjectName(u"dataRowLabel"_s);
        texts->addWidget(title);
        auto* countLabel = new QLabel(count, rowWidget);
        countLabel->setObjectName(u"dataRowCount"_s);
        kit::setTextStyle(*countLabel, kit::TextStyle::Small);
        texts->addWidget(countLabel);
        row->addLayout(texts, 1);
        // Reparenting gives the button an owner. The row and the button are then deleted together
        // at the next rebuild().
        if (action) {
            action->setParent(rowWidget);
            row->addWidget(action);
        }
        m_layout->addWidget(rowWidget);
    }

    QWidget* sessionTile(const ImportSession& session) {
        auto* tile = new QWidget(this);
        tile->setObjectName(u"importSessionTile"_s);
        tile->setProperty("sessionId", session.sessionId);
        auto* row = new QHBoxLayout(tile);
        // The left margin of 34 is the 22 of the icon in addRow() plus its spacing of 12, so the
        // tile's text starts under the text of the row above.
        row->setContentsMargins(34, 4, 0, 4);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* summary = new QLabel(
            QString::number(session.count) + u" 件  "_s + timeOrUnknown(session.importedAt, u"取込日時不明"_s), tile);
        summary->setObjectName(u"importSessionSummary"_s);
        texts->addWidget(summary);
        if (session.sourceUrl) {
            auto* url = new QLabel(tile);
            url->setObjectName(u"importSessionUrl"_s);
            // Keeps the address literal. By default QLabel guesses the format and could treat
            // markup in the text as rich text.
            url->setTextFormat(Qt::PlainText);
            kit::setTextStyle(*url, kit::TextStyle::Small);
            const QString shortUrl = trimUrl(*session.sourceUrl);
            url->setToolTip(*session.sourceUrl);
            // With a minimum of 1 and the Ignored policy, a long address does not force the column
            // wider. In a narrow window the label is simply cut off.
            url->setMinimumWidth(1);
            url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // Shortened once, for a width of 760 - 120 = 640 pixels, and not again when the window
            // is resized. The tooltip holds the full address.
            url->setText(url->fontMetrics().elidedText(shortUrl, Qt::ElideRight, columnWidth - 120));
            texts->addWidget(url);
        }
        row->addLayout(texts, 1);
        auto* remove = new kit::IconButton(u"delete_outline", u"この取込データを削除"_s, tile);
        remove->setObjectName(u"deleteSessionButton"_s);
        remove->setIconColor(theme().error);
        connect(remove, &QAbstractButton::clicked, this, [this, session] { deleteSession(session); });
        row->addWidget(remove);
        return tile;
    }

    QCoro::Task<> deleteAll() {
        // The count comes from the list as loaded and is used for both the question and the
        // closing message. The deletion itself clears whatever the store holds by then.
        const qsizetype n = m_entries ? m_entries->size() : 0;
        const QString message = QString::number(n) + u" 件をすべて削除しますか？\nこの操作は元に戻せません。"_s;
        std::function<QCoro::Task<>()> deletion = [this]() -> QCoro::Task<> { co_await store().deleteAll(); };
        co_await confirmAndDelete(u"全データのリセット"_s, message, u"全て削除"_s, n, deletion);
    }

    // Taken by value, because the coroutine outlives the click handler that started it and still
    // needs the count after the dialog.
    QCoro::Task<> deleteSession(ImportSession session) {
        const QString message = timeOrUnknown(session.importedAt, u"不明"_s) + u" に取り込んだ "_s +
                                QString::number(session.count) + u" 件を削除しますか？\nこの操作は元に戻せません。"_s;
        const QString id = session.sessionId;
        std::function<QCoro::Task<>()> deletion = [this, id]() -> QCoro::Task<> {
            // Words imported without a session id are grouped under this placeholder, so they are
            // looked up and deleted by their own ids rather than by session.
            if (id == unknownImportSessionId) {
                // The list may have changed since it was shown; delete what is there now.
                const DictionaryEntryList now = co_await store().listAll();
                co_await store().deleteManyByIds(idsImportedWithoutSession(now));
            } else {
                co_await store().deleteBySessionId(id);
            }
        };
        co_await confirmAndDelete(u"取込データの削除"_s, message, u"削除"_s, session.count, deletion);
    }

    QCoro::Task<> deleteAllManual() {
        // The ids are fixed before the question is asked, so the deletion is given exactly the
        // words that the message counts.
        const QStringList ids = m_entries ? manualIds(*m_entries) : QStringList();
        const QString message = u"手動で登録した単語 "_s + QString::number(ids.size()) +
                                u" 件をすべて削除しますか？\nこの操作は元に戻せません。"_s;
        std::function<QCoro::Task<>()> deletion = [this, ids]() -> QCoro::Task<> {
            co_await store().deleteManyByIds(ids);
        };
        co_await confirmAndDelete(u"手動登録データの削除"_s, message, u"削除"_s, ids.size(), deletion);
    }

    // The common path of the three deletions: ask, show the ring, delete, load again, report. The
    // parameters are values so that they live in this coroutine's frame across the waits. That
    // matters most for the deletion: a lambda coroutine reads its captures through the closure
    // object, which must therefore exist until it has finished.
    QCoro::Task<> confirmAndDelete(QString title, QString message, QString confirmLabel, qsizetype count,
                                   std::function<QCoro::Task<>()> deletion) {
        QPointer self(this);
        const bool confirmed = co_await kit::confirmDialog(this, title, message, confirmLabel);
        // Declining, or the section going away while the dialog is open, ends here with nothing
        // deleted and nothing redrawn.
        if (!self || !confirmed) co_return;
        // Set only after the answer, so the rows stay visible behind the question. The redraw that
        // follows removes the delete buttons, so no second deletion can be started from them
        // during this one.
        m_busy = true;
        rebuild();
        QString result;
        try {
            co_await deletion();
            if (!self) co_return;
            co_await reload();
            result = QString::number(count) + u" 件を削除しました"_s;
        } catch (const std::exception& e) {
            result = u"削除に失敗しました: "_s + failureText(e);
        }
        // Needed once more after the try block, since the section can also vanish during reload()
        // or while a failing deletion was running. Only locals are touched up to this point.
        if (!self) co_return;
        m_busy = false;
        // The first redraw with both flags clear, and so the one that brings the rows back with
        // the new counts.
        rebuild();
        kit::showSnackbar(this, result, kit::SnackbarDuration::Medium);
    }

    AppContainer& m_container;
    QVBoxLayout* m_layout;
    // Unset until the first load ends. After that it keeps the last list loaded, and the counts
    // and the ids for the manual deletion are taken from it.
    std::optional<DictionaryEntryList> m_entries;
    bool m_loading = true;
    // Covers a confirmed deletion together with the reload after it, while m_loading covers only
    // the reading of the list.
    bool m_busy = false;
};

}  // namespace

SettingsPage::SettingsPage(AppContainer& container, QWidget* parent) : QWidget(parent), m_container(container) {
    setObjectName(u"settingsPage"_s);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* topBar = new kit::TopBar(u"設定"_s, this);
    kit::IconButton* back = topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popIfTop(this); });
    topBar->addWidget(new AccountMenuButton(m_container, true));
    page->addWidget(topBar);

    QScrollArea* scroll = kit::verticalScrollArea(u"settingsScroll"_s, this);
    auto* content = new QWidget;
    QVBoxLayout* column = kit::centredColumn(*content, QMargins(sidePadding, 8, sidePadding, 24), columnWidth);
    // The widget that the column layout is installed on. The cards made below take it as their
    // parent.
    QWidget* inner = column->parentWidget();
    column->setSpacing(8);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);

    // An empty place at the top of the column. refreshUpdateNotice() puts a card in it or leaves
    // it empty, in which case it takes up no height of its own.
    m_updateHolder = new QVBoxLayout;
    m_updateHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_updateHolder);

    column->addWidget(heading(u"Google アカウント"_s));
    column->addWidget(buildAccountCard());

    column->addWidget(heading(u"データ"_s));
    auto* syncCard = new kit::Card(inner);
    auto* syncRow =
        new NavigationRow(u"sync", u"Google Sheets で同期"_s,
                          u"スプレッドシートから単語を取り込んだり、端末の単語を書き出したりできます。"_s, syncCard);
    syncRow->setObjectName(u"syncRow"_s);
    connect(syncRow, &QAbstractButton::clicked, this, [this] { openSync(); });
    syncCard->contentLayout()->addWidget(syncRow);
    column->addWidget(syncCard);
    auto* backupCard = new kit::Card(inner);
    backupCard->setObjectName(u"backupCard"_s);
    backupCard->contentLayout()->addWidget(new BackupSection(m_container, backupCard));
    column->addWidget(backupCard);
    auto* filesCard = new kit::Card(inner);
    filesCard->setObjectName(u"fileTransferCard"_s);
    // Kept so that both rows can be disabled together: an import and an export then cannot be
    // started from here while either is running.
    m_fileRows = filesCard;
    auto* importRow =
        new NavigationRow(u"upload_file", u"ファイルから取り込む"_s,
                          u"CSV・TSV ファイルや Anki のデッキ（.apkg）から単語を取り込みます。"_s, filesCard);
    importRow->setObjectName(u"importFileRow"_s);
    connect(importRow, &QAbstractButton::clicked, this, [this] { importFromFile(); });
    filesCard->contentLayout()->addWidget(importRow);
    auto* exportRow = new NavigationRow(u"download", u"ファイルに書き出す"_s,
                                        u"単語リストを CSV ファイルに保存します。"_s, filesCard);
    exportRow->setObjectName(u"exportFileRow"_s);
    connect(exportRow, &QAbstractButton::clicked, this, [this] { exportToFile(); });
    filesCard->contentLayout()->addWidget(exportRow);
    column->addWidget(filesCard);

    column->addWidget(heading(u"辞書設定"_s));
    auto* linksCard = new kit::Card(inner);
    auto* linksRow = new NavigationRow(u"menu_book", u"外部辞書の設定"_s,
                                       u"検索結果に表示する外部辞書リンクのON/OFFや並び順を変更します。"_s, linksCard);
    linksRow->setObjectName(u"dictLinkSettingsRow"_s);
    connect(linksRow, &QAbstractButton::clicked, this, [this] {
        // Navigator::of() can give null, in which case the click does nothing. The rows for
        // synchronising and for the app information do the same.
        if (Navigator* navigator = Navigator::of(this)) navigator->push(new DictLinkSettingsPage(m_container));
    });
    linksCard->contentLayout()->addWidget(linksRow);
    column->addWidget(linksCard);

    column->addWidget(heading(u"AI"_s));
    column->addWidget(AiServiceSection::card(m_container, inner));
    column->addWidget(heading(u"読み上げ"_s));
    auto* speechCard = new kit::Card(inner);
    speechCard->setObjectName(u"speechSettingsCard"_s);
    speechCard->contentLayout()->addWidget(new SpeechSettingsSection(m_container, speechCard));
    column->addWidget(speechCard);
    column->addWidget(new ReviewSettingsSection(m_container, inner));

    column->addWidget(heading(u"データ管理"_s));
    auto* dataCard = new kit::Card(inner);
    dataCard->setObjectName(u"dataManagementCard"_s);
    // Must be set before renewDataManagementSection(), which adds the section to this layout.
    m_dataSectionHolder = dataCard->contentLayout();
    column->addWidget(dataCard);
    renewDataManagementSection();
    // Its counts and deletions are of the list it loaded, which a restore replaced.
    connect(&m_container.backupRestoredProvider, &StateCellSignals::changed, this,
            &SettingsPage::renewDataManagementSection);

    column->addWidget(heading(u"よくある質問"_s));
    auto* faqCard = new kit::Card(inner);
    auto* faq = new kit::ExpandablePanel(u"Q. なぜ Google ログインが必要ですか？"_s, faqCard);
    faq->setObjectName(u"faqPanel"_s);
    auto* answer = new QLabel(
        u"A. ブラウザで「リンクを知っている全員が閲覧可」のシートを開けることと、アプリが Google Sheets API "
        "でデータを読み取ることは別です。本アプリは Sheets API を使う実装のため、共有を広くしていても OAuth（Google "
        "でログイン）による許可が必要です。（API キーだけの匿名アクセスは行っていません。）"_s);
    answer->setObjectName(u"faqAnswer"_s);
    answer->setWordWrap(true);
    answer->setTextFormat(Qt::PlainText);
    answer->setContentsMargins(0, 4, 0, 8);
    faq->setBody(answer);
    faqCard->contentLayout()->addWidget(faq);
    column->addWidget(faqCard);

    column->addWidget(heading(u"アプリ情報"_s));
    auto* aboutCard = new kit::Card(inner);
    auto* aboutRow = new NavigationRow(u"info", u"このアプリについて"_s,
                                       u"バージョン、ライセンス、データの保存場所を表示します。"_s, aboutCard);
    aboutRow->setObjectName(u"aboutRow"_s);
    connect(aboutRow, &QAbstractButton::clicked, this, [this] {
        // Gathered at the click rather than when the page is built.
        const AboutPage::Facts facts{.version = m_container.settings().appVersion,
                                     .preferencesFile = SqliteKeyValueStore::defaultFilePath(),
                                     .oauthClientFile = GoogleOAuthClientFile::defaultFilePath()};
        if (Navigator* navigator = Navigator::of(this)) navigator->push(new AboutPage(facts));
    });
    aboutCard->contentLayout()->addWidget(aboutRow);
    column->addWidget(aboutCard);
    column->addStretch(1);

    connect(&m_container.googleAccountProvider, &StateCellSignals::changed, this, &SettingsPage::refreshAccountCard);
    // Read before the first refreshAccountCard(), so that a setup problem shows as the sign-in
    // error as soon as the page opens.
    m_signInError = m_container.googleSignInProvider.read().takeSetupProblem();
    refreshAccountCard();
    // Connected before watch(), so a change signalled from then on is not missed. The direct call
    // afterwards covers a result that was there already and signals no change.
    connect(&m_container.updateInfoProvider, &AsyncValueSignals::changed, this, &SettingsPage::refreshUpdateNotice);
    m_container.updateInfoProvider.watch();
    refreshUpdateNotice();
}

SettingsPage::~SettingsPage() = default;

// The click handler drops the returned task, which runs on by itself. The rows are enabled again
// once the transfer returns, and the counts are loaded anew only if it reports that words were
// written.
QCoro::Task<> SettingsPage::importFromFile() {
    QPointer self(this);
    m_fileRows->setEnabled(false);
    const bool written = co_await fileTransfer::importWordsFromFile(this, m_container);
    if (!self) co_return;
    m_fileRows->setEnabled(true);
    if (written) renewDataManagementSection();
}

// Works like importFromFile() but leaves the data section alone, as writing a file out does not
// change the words.
QCoro::Task<> SettingsPage::exportToFile() {
    QPointer self(this);
    m_fileRows->setEnabled(false);
    co_await fileTransfer::exportWordsToFile(this, m_container);
    if (!self) co_return;
    m_fileRows->setEnabled(true);
}

// Creates both the signed-out and the signed-in panel and leaves the choice to
// refreshAccountCard(). That method uses the widgets made here, so it must not run earlier.
QWidget* SettingsPage::buildAccountCard() {
    auto* card = new kit::Card;
    card->setObjectName(u"accountCard"_s);

    m_signedOutPanel = new QWidget(card);
    auto* out = new QVBoxLayout(m_signedOutPanel);
    out->setContentsMargins(0, 0, 0, 0);
    out->setSpacing(12);
    auto* prompt = new QLabel(u"ログインすると Google Sheets との同期が使えます。"_s, m_signedOutPanel);
    prompt->setObjectName(u"signInPrompt"_s);
    prompt->setWordWrap(true);
    out->addWidget(prompt);
    m_signInButton = new GoogleSignInBrandButton(u"Googleでログイン"_s, m_signedOutPanel);
    connect(m_signInButton, &QPushButton::clicked, this, [this] { signIn(); });
    out->addWidget(m_signInButton);
    m_signInErrorLabel = new QLabel(m_signedOutPanel);
    m_signInErrorLabel->setObjectName(u"signInError"_s);
    m_signInErrorLabel->setWordWrap(true);
    // The text may come from an exception, so it is shown as it stands and never taken for markup.
    m_signInErrorLabel->setTextFormat(Qt::PlainText);
    kit::setTextStyle(*m_signInErrorLabel, kit::TextStyle::Error);
    out->addWidget(m_signInErrorLabel);
    card->contentLayout()->addWidget(m_signedOutPanel);

    m_signedInPanel = new QWidget(card);
    auto* in = new QHBoxLayout(m_signedInPanel);
    in->setContentsMargins(0, 0, 0, 0);
    in->setSpacing(12);
    m_signedInEmail = new QLabel(m_signedInPanel);
    m_signedInEmail->setObjectName(u"signedInEmail"_s);
    m_signedInEmail->setTextFormat(Qt::PlainText);
    m_signedInEmail->setWordWrap(true);
    in->addWidget(m_signedInEmail, 1);
    m_signOutButton = new kit::Button(u"ログアウト"_s, kit::ButtonVariant::Outlined, u"logout", m_signedInPanel);
    m_signOutButton->setObjectName(u"signOutButton"_s);
    m_signOutButton->setAccessibleName(m_signOutButton->text());
    connect(m_signOutButton, &QPushButton::clicked, this, [this] { signOut(); });
    in->addWidget(m_signOutButton);
    card->contentLayout()->addWidget(m_signedInPanel);
    return card;
}

// Brings the whole card in line with the account, m_busy and m_signInError. Sign-in and sign-out
// set those members and call this; the account itself is read from its provider, whose change
// signal also leads here.
void SettingsPage::refreshAccountCard() {
    const std::optional<GoogleAccount>& account = m_container.googleAccountProvider.value();
    m_signedOutPanel->setVisible(!account);
    m_signedInPanel->setVisible(account.has_value());
    m_signInButton->setLoading(m_busy);
    // The label sits in the signed-out panel, so an error is visible only while there is no
    // account.
    m_signInErrorLabel->setText(m_signInError.value_or(QString()));
    m_signInErrorLabel->setVisible(m_signInError.has_value());
    const QString signedInText = account ? u"ログイン中: "_s + account->email : QString();
    // An address has no spaces to wrap at; a narrow window breaks it after its @ and dots instead.
    QString breakable = signedInText;
    // U+200B is a zero-width space: invisible, but a place where a line may break. The displayed
    // text therefore contains extra characters, and the accessible name below is set from the
    // unchanged text.
    breakable.replace(u'@', u"@\u200B"_s).replace(u'.', u".\u200B"_s);
    m_signedInEmail->setText(breakable);
    m_signedInEmail->setAccessibleName(signedInText);
    m_signOutButton->setBusy(m_busy);
    m_signOutButton->setEnabled(!m_busy);
}

// Removes the former notice first and then builds a new one if it is called for. When the check is
// still loading, has failed or finds nothing newer, it returns early and the place stays empty.
void SettingsPage::refreshUpdateNotice() {
    while (QLayoutItem* item = m_updateHolder->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& provider = m_container.updateInfoProvider;
    if (provider.status() != AsyncValue<std::optional<UpdateInfo>>::Status::value) return;
    const std::optional<UpdateInfo>& info = provider.value();
    if (!info || !info->isUpdateAvailable()) return;

    // Only changes the look and wording. A forced update gets this far only if isUpdateAvailable()
    // is true as well.
    const bool forced = info->isForceUpdate();
    const QColor fill = forced ? theme().errorContainer : theme().primaryContainer;
    const QColor onFill = forced ? theme().onErrorContainer : theme().onPrimaryContainer;
    auto* card = new kit::Card;
    card->setObjectName(u"updateNotice"_s);
    card->setProperty("forced", forced);
    card->setFillColor(fill);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(iconLabel(forced ? u"warning" : u"system_update", onFill, 22, card));
    auto* title = new QLabel(forced ? u"必須アップデートがあります"_s : u"アップデートが利用可能です"_s, card);
    title->setObjectName(u"updateNoticeTitle"_s);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    setTextColour(*title, onFill);
    titleRow->addWidget(title, 1);
    card->contentLayout()->addLayout(titleRow);

    auto* versions = new QLabel(u"v"_s + m_container.settings().appVersion + u" → v"_s + info->version(), card);
    versions->setObjectName(u"updateNoticeVersions"_s);
    setTextColour(*versions, onFill);
    card->contentLayout()->addWidget(versions);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* download = new kit::Button(u"ダウンロード"_s, kit::ButtonVariant::Filled, u"download", card);
    download->setObjectName(u"updateDownloadButton"_s);
    download->setAccessibleName(download->text());
    // Copied for the click handler, since the provider's value behind info may have been replaced
    // by the time of the click.
    const QUrl downloadUrl(info->downloadUrl());
    connect(download, &QPushButton::clicked, this, [this, downloadUrl] { openUrl(downloadUrl); });
    actions->addWidget(download);
    auto* notes = new kit::Button(u"更新内容"_s, kit::ButtonVariant::Text, {}, card);
    notes->setObjectName(u"updateReleaseNotesButton"_s);
    notes->setAccessibleName(notes->text());
    connect(notes, &QPushButton::clicked, this,
            [this] { openUrl(m_container.updateCheckerProvider.read().releasePageUrl()); });
    actions->addWidget(notes);
    actions->addStretch(1);
    card->contentLayout()->addLayout(actions);
    m_updateHolder->addWidget(card);
}

// Runs the interactive sign-in and leaves its outcome in m_signInError, unset on success. The
// error of an earlier attempt is cleared at the start, so it disappears while the new one is
// running.
QCoro::Task<> SettingsPage::signIn() {
    QPointer self(this);
    m_busy = true;
    m_signInError.reset();
    refreshAccountCard();
    std::optional<QString> error;
    // A local of the coroutine, so it exists for as long as the awaited sign-in may use it.
    GoogleSignInObserver quiet;
    try {
        co_await runInteractiveSignIn(m_container, quiet);
    } catch (const GoogleSignInException& e) {
        // The description is preferred when it is there and not empty. Otherwise the exception's
        // general message is shown.
        error = e.description() && !e.description()->isEmpty() ? *e.description() : e.message();
    } catch (const std::exception& e) {
        error = failureText(e);
    }
    // The error is held in a local until this test, because m_signInError belongs to a page that
    // may be gone.
    if (!self) co_return;
    m_signInError = error;
    m_busy = false;
    refreshAccountCard();
}

QCoro::Task<> SettingsPage::signOut() {
    QPointer self(this);
    m_busy = true;
    refreshAccountCard();
    // Nobody awaits this task, so a failure ends here: logged and told, the account unchanged.
    QString error;
    try {
        co_await runSignOut(m_container);
    } catch (const std::exception& e) {
        qWarning().noquote() << u"Google sign-out failed: "_s + failureText(e);
        error = signOutFailureMessage(e);
    }
    if (!self) co_return;
    if (!error.isEmpty()) kit::showSnackbar(this, error, kit::SnackbarDuration::Long);
    m_busy = false;
    refreshAccountCard();
}

QCoro::Task<> SettingsPage::openSync() {
    QPointer self(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(new SyncPage(m_container));
    // Imports made there change the counts.
    if (self) renewDataManagementSection();
}

// Throws the section away and makes a new one, which loads the list itself. m_dataSection must be
// null before the first call, since it is deleted first. The deletion is immediate and may happen
// while the old section is waiting in reload() or confirmAndDelete(), which is why those test a
// QPointer after their waits.
void SettingsPage::renewDataManagementSection() {
    delete m_dataSection;
    m_dataSection = new DataManagementSection(m_container);
    m_dataSectionHolder->addWidget(m_dataSection);
}

// The address is taken by value, because a caller may pass a temporary that is gone once this
// coroutine first suspends.
QCoro::Task<> SettingsPage::openUrl(QUrl url) {
    // The download address comes from a downloaded page.
    if (!isOpenableWebUrl(url)) {
        qWarning("[SettingsPage] not a web page, not opened");
        co_return;
    }
    QPointer self(this);
    co_await m_container.platform().urlOpener->open(url);
    if (!self) co_return;
}
