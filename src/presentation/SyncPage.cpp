/*
 * Builds the screen that imports words from Google Sheets and exports them to it, and mirrors on
 * it the state held by a SyncPageLogic object. User input goes from a widget's signal to a setter
 * or action of the logic; the logic emits changed, and render() copies the state back into the
 * widgets. The m_rendering flag marks that copy, so that signals set off by the page's own updates
 * are not taken for input. The logic also holds the page as its UI from construction until the
 * destructor detaches it. Widgets must all be built before the first render, which reads them
 * without null checks.
 */
#include "presentation/SyncPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/DisplayFormats.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "presentation/SavedUrlsPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/BottomSheet.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/ExpandablePanel.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/LinearProgress.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/SegmentedButton.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TextLines.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/AccountMenuButton.h"
#include "presentation/shared/ColumnMappingDialog.h"
#include "presentation/shared/GoogleSignInBrandButton.h"
#include "presentation/shared/ImportPreviewTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using kit::theme;

// In logical pixels. The table gets this height however many rows the preview holds, so a long
// preview does not stretch the page.
constexpr int previewTableHeight = 220;

// Word wrap lets a long caption grow downwards instead of forcing the column wider on a narrow
// window.
QLabel* smallLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    kit::setTextStyle(*label, kit::TextStyle::Small);
    label->setWordWrap(true);
    return label;
}

// Comes back without text, which the caller sets. The font is copied from the label itself, so
// only the weight differs from the style around it.
QLabel* boldLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// A small spinner beside a bold line, for "in progress" rows.
QWidget* progressRow(QLabel** text, const QString& objectName, QWidget* parent) {
    // The row owns the label handed out through text, so that pointer is good only as long as the
    // row lives. The text pointer itself is written without a check and must not be null.
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(new kit::CircularProgress(18, row), 0, Qt::AlignVCenter);
    *text = boldLabel(row);
    // The stretch gives the label all the width the spinner leaves, which is the width its text
    // wraps to.
    layout->addWidget(*text, 1);
    return row;
}

// Asks isVisibleTo the parent rather than isVisible, because everything inside a collapsed panel
// or a page not yet shown counts as not visible. With isVisible, a request to hide such a widget
// would look already met, and the widget would turn up when the panel opens.
void setVisibleIfChanged(QWidget* widget, bool visible) {
    if (widget->isVisibleTo(widget->parentWidget()) != visible) widget->setVisible(visible);
}

// Rendering repeats for each change of the logic, whatever it was about. A label whose text stays
// the same skips the assignment and the layout work that may follow it.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// The exported spreadsheet's address: underlined link text over at most two lines, ending in an ellipsis
// where it is cut. A button, so it takes the keyboard focus like the copy button beside it.
class ResultLink final : public QAbstractButton {
public:
    // The underline goes into the widget's own font, so measuring in heightForWidth and drawing in
    // paintEvent use the same one. The expanding width pushes the copy button to the right edge of
    // the row.
    explicit ResultLink(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
    }

    // Stated by override because the size policy is set without its height-for-width flag;
    // otherwise the layout would not ask heightForWidth.
    bool hasHeightForWidth() const override { return true; }
    // The 8 is a margin of 4 pixels on either side, taken from the width and added to the height.
    // At width 200 the text has 192 to wrap in; two lines with a line spacing of 18 give 2 * 18 +
    // 8 = 44. Empty text still counts as one line, so the link does not shrink to its margins.
    int heightForWidth(int width) const override {
        const auto lines = kit::wrappedLines(text(), font(), width - 8, 2);
        return qMax<qsizetype>(1, lines.size()) * fontMetrics().lineSpacing() + 8;
    }
    // Before the first layout there is no useful width, so 200 stands in. After that the hint
    // follows the current width, which is why resizeEvent has to announce a change.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 200)}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing() + 8}; }

protected:
    // Uses the same margin of 4 and the same limit of two lines as heightForWidth. Change them in
    // both places, or the text is cut off or leaves a gap.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown() || kit::hasVisibleFocus(*this)) {
            QColor layer = theme().primary;
            // Pressed wins over hovered and focused: the tint is 0.12 while the button is down and
            // 0.06 otherwise.
            layer.setAlphaF(isDown() ? 0.12f : 0.06f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer);
            painter.drawRoundedRect(rect(), 4, 4);
        }
        painter.setFont(font());
        painter.setPen(theme().primary);
        const auto lines = kit::wrappedLines(text(), font(), width() - 8, 2);
        // drawText takes the baseline, not the top of the line. With an ascent of 14 and a line
        // spacing of 18 the two baselines lie at 18 and 36.
        int y = 4 + fontMetrics().ascent();
        for (const QString& line : lines) {
            painter.drawText(4, y, line);
            y += fontMetrics().lineSpacing();
        }
    }
    // A new width can turn one line into two or back, so the layout has to ask for the height
    // again.
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        updateGeometry();
    }
    // The hover tint is drawn from underMouse(), so entering and leaving each need a repaint.
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// One saved spreadsheet in the picker: the title in bold, the URL on one line, the last import time.
class PickerRow final : public QAbstractButton {
public:
    // The button has no text of its own; its labels show the record. The accessible name and
    // description therefore give the title and the address to assistive tools.
    PickerRow(const SavedSyncUrl& record, QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(record.title());
        setAccessibleDescription(record.url());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(2);
        auto* title = new QLabel(record.title(), this);
        title->setObjectName(u"pickerRowTitle"_s);
        kit::setTextStyle(*title, kit::TextStyle::Term);
        title->setWordWrap(true);
        layout->addWidget(title);
        auto* url = new kit::ElidedLabel(record.url(), this);
        url->setObjectName(u"pickerRowUrl"_s);
        kit::setTextStyle(*url, kit::TextStyle::Small);
        layout->addWidget(url);
        // A record without an import time gets no third line and so makes a shorter row.
        if (record.lastImportedAt()) {
            auto* imported = smallLabel(u"インポート: "_s + formatDateTime(*record.lastImportedAt()), this);
            imported->setObjectName(u"pickerRowImported"_s);
            layout->addWidget(imported);
        }
        // Lets clicks and hovering pass through the labels to the button beneath, so the whole row
        // reacts as one. It must stay after the last label is made, since findChildren sees only
        // the children that exist by now.
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // A row at rest paints nothing and lets the sheet show through; only a hovered, pressed or
        // focused row gets a tint.
        if (!underMouse() && !isDown() && !kit::hasVisibleFocus(*this)) return;
        QColor layer = theme().onSurface;
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        QPainter painter(this);
        painter.fillRect(rect(), layer);
    }
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// Maps seconds to the three lengths a snackbar knows: up to 2 is Short, also for zero or less, 3
// to 5 is Medium, and 6 or more is Long.
kit::SnackbarDuration durationOf(int seconds) {
    if (seconds <= 2) return kit::SnackbarDuration::Short;
    if (seconds >= 6) return kit::SnackbarDuration::Long;
    return kit::SnackbarDuration::Medium;
}

// The numbers are positions in the segmented button, so they must follow the order of its labels
// in buildStrategySelector. strategyAt is the inverse and has to change along with it.
int strategyIndex(ImportStrategy strategy) {
    switch (strategy) {
        case ImportStrategy::automatic:
            return 0;
        case ImportStrategy::bulk:
            return 1;
        case ImportStrategy::perSheet:
            return 2;
    }
    // Reached only by a value not listed above, which then shows as the automatic segment.
    return 0;
}

// Any index other than 1 and 2, such as -1 for no selection, falls back to automatic.
ImportStrategy strategyAt(int index) {
    if (index == 1) return ImportStrategy::bulk;
    if (index == 2) return ImportStrategy::perSheet;
    return ImportStrategy::automatic;
}

}  // namespace

SyncPage::SyncPage(AppContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_logic(new SyncPageLogic(container, this)) {
    setObjectName(u"syncPage"_s);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_topBar = new kit::TopBar(u"Google Sheets で同期"_s, this);
    kit::IconButton* back = m_topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popIfTop(this); });
    m_topBar->addWidget(new AccountMenuButton(m_container, true));
    page->addWidget(m_topBar);

    // Sits between the top bar and the scroll area, so it stays in sight while the content is
    // scrolled or the import panel is closed. render() shows it together with the spinner inside
    // that panel.
    m_loadingStrip = new QWidget(this);
    m_loadingStrip->setObjectName(u"sheetListLoadingStrip"_s);
    auto* strip = new QVBoxLayout(m_loadingStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->addWidget(new kit::LinearProgress(4, m_loadingStrip));
    QLabel* stripText = nullptr;
    QWidget* stripRow = progressRow(&stripText, u"sheetListLoadingStripRow"_s, m_loadingStrip);
    stripText->setText(u"シート一覧を取得しています（接続中）"_s);
    // Replaces the margins set by progressRow, so the text lines up with the side padding of the
    // content below.
    stripRow->layout()->setContentsMargins(kit::screenSidePadding, 8, kit::screenSidePadding, 8);
    strip->addWidget(stripRow);
    m_loadingStrip->hide();
    page->addWidget(m_loadingStrip);

    m_scroll = kit::verticalScrollArea(u"syncScroll"_s, this);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    QVBoxLayout* column = kit::centredColumn(*content, QMargins(kit::screenSidePadding, 8, kit::screenSidePadding, 24));
    // The widget the column lays out. The cards and labels below take it as parent, so that they
    // belong to the column and not to the outer content widget.
    QWidget* inner = column->parentWidget();
    column->setSpacing(12);
    m_scroll->setWidget(content);
    page->addWidget(m_scroll, 1);

    auto* mode = new QLabel(u"手動同期モード（Import/Export）"_s, inner);
    mode->setObjectName(u"syncModeLabel"_s);
    kit::setTextStyle(*mode, kit::TextStyle::Section);
    column->addWidget(mode);

    auto* importCard = new kit::Card(inner);
    // The card's own margins are set to zero, so the expandable panel reaches its edges and keeps
    // its own spacing.
    importCard->contentLayout()->setContentsMargins(0, 0, 0, 0);
    m_importPanel = new kit::ExpandablePanel(u"インポート"_s, importCard);
    m_importPanel->setObjectName(u"importPanel"_s);
    m_importPanel->setIconName(u"cloud_download");
    m_importPanel->setBody(buildImportBody());
    importCard->contentLayout()->addWidget(m_importPanel);
    column->addWidget(importCard);

    auto* exportCard = new kit::Card(inner);
    exportCard->contentLayout()->setContentsMargins(0, 0, 0, 0);
    m_exportPanel = new kit::ExpandablePanel(u"エクスポート"_s, exportCard);
    m_exportPanel->setObjectName(u"exportPanel"_s);
    m_exportPanel->setIconName(u"cloud_upload");
    m_exportPanel->setBody(buildExportBody());
    exportCard->contentLayout()->addWidget(m_exportPanel);
    column->addWidget(exportCard);

    m_status = new QLabel(inner);
    m_status->setObjectName(u"syncStatus"_s);
    m_status->setWordWrap(true);
    // Lets the user select the status with the mouse, for instance to copy a message.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_status);

    m_resultRow = new QWidget(inner);
    m_resultRow->setObjectName(u"resultUrlRow"_s);
    auto* resultLayout = new QHBoxLayout(m_resultRow);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(4);
    m_resultLink = new ResultLink(m_resultRow);
    m_resultLink->setObjectName(u"resultUrlLink"_s);
    resultLayout->addWidget(m_resultLink, 1);
    m_copyResult = new kit::IconButton(u"content_copy", u"URLをコピー"_s, m_resultRow);
    m_copyResult->setObjectName(u"copyResultUrl"_s);
    resultLayout->addWidget(m_copyResult, 0, Qt::AlignTop);
    // Both handlers start a coroutine and drop the task it returns. A QCoro task starts at once
    // and runs on without its Task object, so nothing has to be kept, but the coroutine itself
    // must cope with the page going away meanwhile.
    connect(m_resultLink, &QAbstractButton::clicked, this, [this] { openResultUrl(); });
    connect(m_copyResult, &QAbstractButton::clicked, this, [this] { copyResultUrl(); });
    m_resultRow->hide();
    column->addWidget(m_resultRow);

    column->addWidget(kit::makeDivider(inner));
    m_signInNote = smallLabel(QString(), inner);
    m_signInNote->setObjectName(u"signInNote"_s);
    column->addWidget(m_signInNote);
    column->addStretch(1);

    // render() calls setExpanded on both panels, which can emit this signal as well. Without the
    // guard, showing the state would be written back to the logic as if the user had opened or
    // closed a panel.
    connect(m_importPanel, &kit::ExpandablePanel::expandedChanged, this, [this](bool open) {
        if (!m_rendering) m_logic->setImportPanelOpen(open);
    });
    connect(m_exportPanel, &kit::ExpandablePanel::expandedChanged, this, [this](bool open) {
        if (!m_rendering) m_logic->setExportPanelOpen(open);
    });

    m_logic->setUi(this);
    connect(m_logic, &SyncPageLogic::changed, this, &SyncPage::render);
    // The sign-in note and the account menu follow the account even when the logic has nothing to say.
    connect(&m_container.googleAccountProvider, &StateCellSignals::changed, this, &SyncPage::render);
    // Fills the page before any change is announced. It has to stay last, as it touches widgets
    // made throughout the constructor and in the functions that build the two bodies.
    render();
}

// Takes the page out of the logic's reach in steps. The event filters go first, so that a focus
// change during the teardown no longer reaches the logic through eventFilter. setUi(nullptr) comes
// before close(), so the logic no longer holds this page as its UI while it shuts down. The logic
// object is a child of the page and is deleted later, with the other children.
SyncPage::~SyncPage() {
    for (SyncUrlField field : {SyncUrlField::importUrl, SyncUrlField::exportUrl})
        urlField(field).edit->removeEventFilter(this);
    m_logic->setUi(nullptr);
    m_logic->close();
}

// Builds one address field with its buttons and error line, and stores the parts in the UrlField
// that urlField() returns for this field. It must run once for each of the two fields before
// render() or the destructor uses them. The prefix gives the two otherwise equal sets of widgets
// distinct object names.
QWidget* SyncPage::buildUrlField(SyncUrlField field, const QString& label, QWidget* parent) {
    const QString prefix = field == SyncUrlField::importUrl ? u"importUrl"_s : u"exportUrl"_s;
    UrlField& parts = urlField(field);
    auto* box = new QWidget(parent);
    box->setObjectName(prefix + u"Box"_s);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = smallLabel(label, box);
    layout->addWidget(caption);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    parts.edit = new QLineEdit(box);
    parts.edit->setObjectName(prefix);
    parts.edit->setAccessibleName(label);
    // The built-in clear button stays off because a separate one follows, which goes through the
    // logic and can swap places with the paste button.
    parts.edit->setClearButtonEnabled(false);
    parts.edit->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    parts.edit->setPlaceholderText(u"https://%1/spreadsheets/d/…"_s.arg(m_container.settings().googleDocsHost));
    caption->setBuddy(parts.edit);
    row->addWidget(parts.edit, 1);
    parts.paste = new kit::IconButton(u"content_paste", u"貼り付け"_s, box);
    parts.paste->setObjectName(prefix + u"Paste"_s);
    row->addWidget(parts.paste);
    // Paste and clear are both created here, but renderUrlField shows only one of them: paste
    // while the field is empty, clear once it holds text.
    parts.clear = new kit::IconButton(u"clear", u"クリア"_s, box);
    parts.clear->setObjectName(prefix + u"Clear"_s);
    row->addWidget(parts.clear);
    parts.picker = new kit::IconButton(u"arrow_drop_down", u"保存済みURLから選択"_s, box);
    parts.picker->setObjectName(prefix + u"Picker"_s);
    row->addWidget(parts.picker);
    layout->addLayout(row);

    parts.error = new QLabel(box);
    parts.error->setObjectName(prefix + u"Error"_s);
    kit::setTextStyle(*parts.error, kit::TextStyle::Error);
    parts.error->setWordWrap(true);
    parts.error->hide();
    layout->addWidget(parts.error);

    // textEdited fires for the user's edits but not for setText. The text set by renderUrlField
    // therefore does not come back here, and no m_rendering check is needed.
    connect(parts.edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        if (field == SyncUrlField::importUrl)
            m_logic->setImportUrl(text);
        else
            m_logic->setExportUrl(text);
    });
    connect(parts.paste, &QAbstractButton::clicked, this, [this, field] { pasteToController(field); });
    // The clear button disappears once the field is empty. Should clearUrl lead to a render at
    // once, renderUrlField passes the focus to the paste button; the call after it then moves the
    // focus to the text field, ready for typing.
    connect(parts.clear, &QAbstractButton::clicked, this, [this, field] {
        m_logic->clearUrl(field);
        urlField(field).edit->setFocus(Qt::OtherFocusReason);
    });
    connect(parts.picker, &QAbstractButton::clicked, this, [this, field] { showUrlPickerSheet(field); });
    // eventFilter watches these fields for the moment they lose the focus; the destructor takes
    // the filter off again.
    parts.edit->installEventFilter(this);
    return box;
}

// Creates the banner empty and hidden. Its text, icon, colours and the sign-in button's visibility
// come from render() whenever the logic has a banner message.
QWidget* SyncPage::importResultBanner(QWidget* parent) {
    m_banner = new QFrame(parent);
    m_banner->setObjectName(u"importBanner"_s);
    // Set once: a style sheet set later would re-polish the sign-in button after its width was taken.
    m_banner->setProperty("bannerIsError", false);
    // The second rule matches only while the bannerIsError property is true. render() can thus
    // switch the colour by changing the property and re-polishing the frame, with the sheet itself
    // left as it is.
    m_banner->setStyleSheet(
        u"QFrame#importBanner { background: %1; border-radius: 12px; }"
        " QFrame#importBanner[bannerIsError=\"true\"] { background: %2; }"_s.arg(theme().secondaryContainer.name(),
                                                                                 theme().errorContainer.name()));
    auto* layout = new QHBoxLayout(m_banner);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerIcon->setFixedSize(24, 24);
    layout->addWidget(m_bannerIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setObjectName(u"importBannerText"_s);
    m_bannerText->setWordWrap(true);
    // Keeps the label from guessing at rich text, so a message containing angle brackets or
    // ampersands shows exactly as written.
    m_bannerText->setTextFormat(Qt::PlainText);
    texts->addWidget(m_bannerText);
    m_bannerSignIn = new GoogleSignInBrandButton(u"Googleでログイン"_s, m_banner);
    m_bannerSignIn->setObjectName(u"importBannerSignIn"_s);
    texts->addWidget(m_bannerSignIn, 0, Qt::AlignLeft);
    layout->addLayout(texts, 1);
    // A second click while a sign-in is under way does nothing.
    connect(m_bannerSignIn, &QAbstractButton::clicked, this, [this] {
        if (!m_logic->isSigningIn()) m_logic->signInFromBanner();
    });
    m_banner->hide();
    return m_banner;
}

// The box is kept as a member because render() can hide it on its own while the other sheet
// options stay visible. The explanation below the segments starts empty and follows the chosen
// strategy.
QWidget* SyncPage::buildStrategySelector(QWidget* parent) {
    m_strategyBox = new QWidget(parent);
    auto* strategy = new QVBoxLayout(m_strategyBox);
    strategy->setContentsMargins(0, 0, 0, 0);
    strategy->setSpacing(6);
    strategy->addWidget(smallLabel(u"取込方式"_s, m_strategyBox));
    // The order of these labels is the index that strategyIndex and strategyAt translate: 0
    // automatic, 1 bulk, 2 per sheet.
    m_strategy = new kit::SegmentedButton({u"自動"_s, u"一括設定"_s, u"シートごと"_s}, m_strategyBox);
    m_strategy->setObjectName(u"importStrategy"_s);
    m_strategy->setShowsCheckMark(false);
    strategy->addWidget(m_strategy);
    m_strategyText = smallLabel(QString(), m_strategyBox);
    m_strategyText->setObjectName(u"importStrategyExplanation"_s);
    strategy->addWidget(m_strategyText);
    connect(m_strategy, &kit::SegmentedButton::currentIndexChanged, this, [this](int index) {
        if (!m_rendering) m_logic->setImportStrategy(strategyAt(index));
    });
    return m_strategyBox;
}

// Segment 0 is overwrite and segment 1 is add only. render() uses the same mapping in the other
// direction, so the order of the labels must not change on its own.
QWidget* SyncPage::buildConflictModeSelector(QWidget* parent) {
    auto* conflictBox = new QWidget(parent);
    auto* conflict = new QVBoxLayout(conflictBox);
    conflict->setContentsMargins(0, 0, 0, 0);
    conflict->setSpacing(6);
    conflict->addWidget(smallLabel(u"重複時の処理"_s, conflictBox));
    m_conflict = new kit::SegmentedButton({u"上書き"_s, u"新規追加のみ"_s}, conflictBox);
    m_conflict->setObjectName(u"conflictMode"_s);
    m_conflict->setShowsCheckMark(false);
    conflict->addWidget(m_conflict);
    m_conflictText = smallLabel(QString(), conflictBox);
    m_conflictText->setObjectName(u"conflictModeExplanation"_s);
    conflict->addWidget(m_conflictText);
    connect(m_conflict, &kit::SegmentedButton::currentIndexChanged, this, [this](int index) {
        if (!m_rendering)
            m_logic->setConflictMode(index == 1 ? ImportConflictMode::addOnly : ImportConflictMode::overwrite);
    });
    return conflictBox;
}

// Lays the import out in the order it is worked through: address, sheet list, options, banner,
// actions, progress, status, preview. What depends on a loaded sheet list or on a result starts
// hidden and appears through render(). The body is returned without a parent; the constructor
// passes it to the panel.
QWidget* SyncPage::buildImportBody() {
    auto* body = new QWidget;
    body->setObjectName(u"importPanelBody"_s);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    layout->addWidget(buildUrlField(SyncUrlField::importUrl, u"インポート元スプレッドシートURL"_s, body));

    QLabel* loadingText = nullptr;
    m_sheetsLoading = progressRow(&loadingText, u"sheetListLoading"_s, body);
    loadingText->setText(u"シート一覧を取得中…"_s);
    // progressRow makes its text bold; this line sits among ordinary fields, so the weight is
    // taken back.
    QFont plain = loadingText->font();
    plain.setBold(false);
    loadingText->setFont(plain);
    m_sheetsLoading->hide();
    layout->addWidget(m_sheetsLoading);
    m_loadSheets = new kit::Button(u"シート一覧取得"_s, kit::ButtonVariant::Filled, u"table_chart", body);
    m_loadSheets->setObjectName(u"loadSheets"_s);
    // The condition is asked again at the click, because the button's enabled state is only as
    // fresh as the last render. Preview, import and export do the same.
    connect(m_loadSheets, &QAbstractButton::clicked, this, [this] {
        if (m_logic->canLoadSheets()) m_logic->loadSheetsFromUrl();
    });
    layout->addWidget(m_loadSheets, 0, Qt::AlignLeft);

    m_sheetOptions = new QWidget(body);
    m_sheetOptions->setObjectName(u"sheetOptions"_s);
    auto* options = new QVBoxLayout(m_sheetOptions);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(12);

    options->addWidget(buildStrategySelector(m_sheetOptions));
    options->addWidget(buildConflictModeSelector(m_sheetOptions));

    auto* sheetBox = new QWidget(m_sheetOptions);
    auto* sheet = new QVBoxLayout(sheetBox);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(4);
    auto* sheetCaption = smallLabel(u"取込対象シート"_s, sheetBox);
    sheet->addWidget(sheetCaption);
    m_sheetSelect = new QComboBox(sheetBox);
    m_sheetSelect->setObjectName(u"sheetSelect"_s);
    m_sheetSelect->setAccessibleName(u"取込対象シート"_s);
    // Bases the width on a minimum of 8 characters and not on the longest entry, so a spreadsheet
    // with a long sheet name cannot push the page wider.
    m_sheetSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_sheetSelect->setMinimumContentsLength(8);
    sheetCaption->setBuddy(m_sheetSelect);
    sheet->addWidget(m_sheetSelect);
    options->addWidget(sheetBox);
    // activated reports only choices made by the user, not those set by renderSheetChoices. The
    // sheet name is read from the item data, which for the first entry is the "all sheets" choice.
    connect(m_sheetSelect, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) m_logic->setSelectedSheet(m_sheetSelect->itemData(index).toString());
    });
    m_sheetOptions->hide();
    layout->addWidget(m_sheetOptions);

    layout->addWidget(importResultBanner(body));

    m_actions = new QWidget(body);
    m_actions->setObjectName(u"importActions"_s);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    m_preview = new kit::Button(u"プレビュー"_s, kit::ButtonVariant::Outlined, u"preview", m_actions);
    m_preview->setObjectName(u"previewImport"_s);
    actions->addWidget(m_preview);
    m_import = new kit::Button(u"インポート"_s, kit::ButtonVariant::Filled, u"download", m_actions);
    m_import->setObjectName(u"confirmImport"_s);
    actions->addWidget(m_import);
    actions->addStretch(1);
    connect(m_preview, &QAbstractButton::clicked, this, [this] {
        if (m_logic->canPreview()) m_logic->previewImport();
    });
    connect(m_import, &QAbstractButton::clicked, this, [this] {
        if (m_logic->canImport()) m_logic->confirmImport();
    });
    m_actions->hide();
    layout->addWidget(m_actions);

    // progressRow stores its label in m_progressText, which render() fills; the row is visible
    // only while that text is not empty.
    m_progressStrip = progressRow(&m_progressText, u"importProgress"_s, body);
    m_progressStrip->hide();
    layout->addWidget(m_progressStrip);

    m_importStatus = smallLabel(QString(), body);
    m_importStatus->setObjectName(u"importStatus"_s);
    m_importStatus->hide();
    layout->addWidget(m_importStatus);

    m_previewBox = new QWidget(body);
    m_previewBox->setObjectName(u"previewBox"_s);
    auto* preview = new QVBoxLayout(m_previewBox);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(6);
    m_previewLabel = smallLabel(QString(), m_previewBox);
    m_previewLabel->setObjectName(u"previewLabel"_s);
    preview->addWidget(m_previewLabel);
    m_previewTable = new ImportPreviewTable(m_previewBox);
    m_previewTable->setObjectName(u"previewTable"_s);
    m_previewTable->setAccessibleName(u"取込プレビュー"_s);
    m_previewTable->setFixedHeight(previewTableHeight);
    m_previewTable->setStyleSheet(
        u"QTableWidget { border: 1px solid %1; border-radius: 8px; gridline-color: %1; }"
        " QHeaderView::section { background: %2; border: none; border-right: 1px solid %1;"
        " border-bottom: 1px solid %1; padding: 6px 8px; font-weight: bold; }"_s.arg(theme().outlineVariant.name(),
                                                                                     theme().surfaceContainer.name()));
    preview->addWidget(m_previewTable);
    m_previewBox->hide();
    layout->addWidget(m_previewBox);
    return body;
}

// Holds two groups of fields, one for each export mode, of which render() shows the one that fits
// the mode. As with the import body, the caller gives it a parent.
QWidget* SyncPage::buildExportBody() {
    auto* body = new QWidget;
    body->setObjectName(u"exportPanelBody"_s);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* modes = new QButtonGroup(body);
    m_modeAddSheet = new QRadioButton(u"既存URLに新規シート追加"_s, body);
    m_modeAddSheet->setObjectName(u"exportModeAddSheet"_s);
    m_modeNewSpreadsheet = new QRadioButton(u"新規スプレッドシート作成"_s, body);
    m_modeNewSpreadsheet->setObjectName(u"exportModeNewSpreadsheet"_s);
    modes->addButton(m_modeAddSheet);
    modes->addButton(m_modeNewSpreadsheet);
    layout->addWidget(m_modeAddSheet);
    layout->addWidget(m_modeNewSpreadsheet);
    // A change of mode makes both radio buttons emit toggled: false from the one left and true
    // from the one chosen. Only the true one is passed on, so a switch sets the mode once.
    connect(m_modeAddSheet, &QAbstractButton::toggled, this, [this](bool on) {
        if (on && !m_rendering) m_logic->setExportMode(ExportMode::addSheetToExisting);
    });
    connect(m_modeNewSpreadsheet, &QAbstractButton::toggled, this, [this](bool on) {
        if (on && !m_rendering) m_logic->setExportMode(ExportMode::newSpreadsheet);
    });

    m_addSheetFields = new QWidget(body);
    auto* addSheet = new QVBoxLayout(m_addSheetFields);
    addSheet->setContentsMargins(0, 0, 0, 0);
    addSheet->setSpacing(12);
    addSheet->addWidget(
        buildUrlField(SyncUrlField::exportUrl, u"エクスポート先スプレッドシートURL"_s, m_addSheetFields));
    auto* sheetCaption = smallLabel(u"新規シート名"_s, m_addSheetFields);
    addSheet->addWidget(sheetCaption);
    m_newSheetName = new QLineEdit(m_addSheetFields);
    m_newSheetName->setObjectName(u"newSheetName"_s);
    m_newSheetName->setAccessibleName(u"新規シート名"_s);
    sheetCaption->setBuddy(m_newSheetName);
    addSheet->layout()->setSpacing(4);
    addSheet->addWidget(m_newSheetName);
    layout->addWidget(m_addSheetFields);
    // Like the address fields, the name fields listen to textEdited, so the text set by
    // renderExportNames is not reported back as typing.
    connect(m_newSheetName, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_logic->setNewSheetName(text); });

    m_newSpreadsheetFields = new QWidget(body);
    auto* newSpreadsheet = new QVBoxLayout(m_newSpreadsheetFields);
    newSpreadsheet->setContentsMargins(0, 0, 0, 0);
    newSpreadsheet->setSpacing(4);
    auto* note = smallLabel(u"初期シート名は自動で Sheet1 になります"_s, m_newSpreadsheetFields);
    note->setObjectName(u"newSpreadsheetNote"_s);
    newSpreadsheet->addWidget(note);
    newSpreadsheet->addSpacing(8);
    auto* titleCaption = smallLabel(u"新規スプレッドシート名"_s, m_newSpreadsheetFields);
    newSpreadsheet->addWidget(titleCaption);
    m_newSpreadsheetTitle = new QLineEdit(m_newSpreadsheetFields);
    m_newSpreadsheetTitle->setObjectName(u"newSpreadsheetTitle"_s);
    m_newSpreadsheetTitle->setAccessibleName(u"新規スプレッドシート名"_s);
    titleCaption->setBuddy(m_newSpreadsheetTitle);
    newSpreadsheet->addWidget(m_newSpreadsheetTitle);
    m_newSpreadsheetFields->hide();
    layout->addWidget(m_newSpreadsheetFields);
    connect(m_newSpreadsheetTitle, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_logic->setNewSpreadsheetTitle(text); });

    m_export = new kit::Button(u"エクスポート実行"_s, kit::ButtonVariant::Filled, u"upload", body);
    m_export->setObjectName(u"runExport"_s);
    connect(m_export, &QAbstractButton::clicked, this, [this] {
        if (m_logic->canExport()) m_logic->exportWithMode();
    });
    layout->addWidget(m_export, 0, Qt::AlignLeft);
    return body;
}

// Brings the widgets in line with the logic, whatever has changed, so callers need not say what
// did. Most steps compare first and leave equal values alone. A call that arrives while one is
// running returns at once, since the setters below can emit signals that lead back here.
void SyncPage::render() {
    if (m_rendering) return;
    m_rendering = true;
    // The const reference confines this part to methods that only read. The export names are
    // fetched through m_logic in renderExportNames instead, because reading them can change the
    // logic.
    const SyncPageLogic& logic = *m_logic;

    setVisibleIfChanged(m_loadingStrip, logic.showsSheetLoading());

    m_importPanel->setExpanded(logic.isImportPanelOpen());
    m_importPanel->setSummary(logic.isImportPanelOpen() ? u"スプレッドシートから単語を取り込みます"_s
                                                        : u"タップしてURL・シート・プレビューを設定"_s);
    m_exportPanel->setExpanded(logic.isExportPanelOpen());
    m_exportPanel->setSummary(logic.isExportPanelOpen() ? u"端末の単語をスプレッドシートに書き出します"_s
                                                        : u"タップして書き出し先・方式を設定"_s);

    renderUrlField(SyncUrlField::importUrl, logic.importUrl());
    // The spinner and the load button take turns in the same place, so exactly one of them is
    // shown.
    setVisibleIfChanged(m_sheetsLoading, logic.showsSheetLoading());
    setVisibleIfChanged(m_loadSheets, !logic.showsSheetLoading());
    m_loadSheets->setEnabled(logic.canLoadSheets());

    const bool hasSheets = !logic.sheetList().isEmpty();
    setVisibleIfChanged(m_sheetOptions, hasSheets);
    setVisibleIfChanged(m_strategyBox, hasSheets && logic.showsStrategySelector());
    // Set even while the selector is hidden, so it already shows the right segment when it
    // appears. The signal this may emit is ignored through m_rendering.
    m_strategy->setCurrentIndex(strategyIndex(logic.importStrategy()));
    setTextIfChanged(m_strategyText, SyncPageLogic::strategyExplanation(logic.importStrategy()));
    m_conflict->setCurrentIndex(logic.conflictMode() == ImportConflictMode::addOnly ? 1 : 0);
    setTextIfChanged(m_conflictText, SyncPageLogic::conflictModeExplanation(logic.conflictMode()));
    renderSheetChoices();

    if (const auto& message = logic.bannerMessage()) {
        const QColor text = logic.bannerIsError() ? theme().onErrorContainer : theme().onSecondaryContainer;
        // A style sheet does not evaluate a changed property by itself, so the frame is
        // re-polished, and only when the banner turns from notice to error or back.
        if (m_banner->property("bannerIsError").toBool() != logic.bannerIsError()) {
            m_banner->setProperty("bannerIsError", logic.bannerIsError());
            kit::repolish(*m_banner);
        }
        kit::setTextColour(*m_bannerText, text);
        // In an error banner the icon takes the stronger error colour while the text keeps the one
        // made for that background; in a notice both share one colour.
        const QColor iconColour = logic.bannerIsError() ? theme().error : text;
        // The pixmap is requested for the screen's pixel ratio. At a ratio of 2 the 24 logical
        // pixels are drawn from 48 real ones, so the icon stays sharp.
        m_bannerIcon->setPixmap(
            kit::materialIcon(logic.bannerIsError() ? u"error_outline" : u"warning_amber", iconColour, 24)
                .pixmap(QSize(24, 24), devicePixelRatioF()));
        setTextIfChanged(m_bannerText, *message);
        setVisibleIfChanged(m_bannerSignIn, logic.bannerOffersSignIn());
        m_bannerSignIn->setLoading(logic.isSigningIn());
        setVisibleIfChanged(m_banner, true);
    } else {
        setVisibleIfChanged(m_banner, false);
    }

    setVisibleIfChanged(m_actions, hasSheets);
    setVisibleIfChanged(m_preview, logic.showsPreviewButton());
    m_preview->setEnabled(logic.canPreview());
    m_preview->setBusy(logic.isPreviewing());
    m_import->setEnabled(logic.canImport());
    m_import->setText(logic.isImporting() ? u"取込中..."_s : u"インポート"_s);
    // The accessible name has to follow the label, which changes while an import runs.
    m_import->setAccessibleName(m_import->text());
    m_import->setBusy(logic.isImporting());
    // An empty text means there is no progress to report and hides the whole row, spinner
    // included.
    const QString progress = logic.importProgressText();
    setTextIfChanged(m_progressText, progress);
    setVisibleIfChanged(m_progressStrip, !progress.isEmpty());

    setTextIfChanged(m_importStatus, logic.importStatus());
    setVisibleIfChanged(m_importStatus, !logic.importStatus().isEmpty());
    renderPreview();

    // The order of the two calls does not matter. Going from "add sheet" to "new spreadsheet", the
    // first call is ignored, because an exclusive group does not let its checked button be
    // unchecked; the second checks the other button, and the group then clears the first.
    m_modeAddSheet->setChecked(logic.exportMode() == ExportMode::addSheetToExisting);
    m_modeNewSpreadsheet->setChecked(logic.exportMode() == ExportMode::newSpreadsheet);
    setVisibleIfChanged(m_addSheetFields, logic.exportMode() == ExportMode::addSheetToExisting);
    setVisibleIfChanged(m_newSpreadsheetFields, logic.exportMode() == ExportMode::newSpreadsheet);
    renderUrlField(SyncUrlField::exportUrl, logic.exportUrl());
    m_export->setEnabled(logic.canExport());
    m_export->setBusy(logic.isExporting());

    setTextIfChanged(m_status, u"状態: "_s + logic.generalStatus());
    if (const auto& url = logic.resultUrl()) {
        // The link may be cut after two lines, so the accessible name and the tooltip carry the
        // whole address. A new address can also wrap differently, hence the request for a new
        // layout.
        if (m_resultLink->text() != *url) {
            m_resultLink->setText(*url);
            m_resultLink->setAccessibleName(*url);
            m_resultLink->setToolTip(*url);
            m_resultLink->updateGeometry();
        }
        setVisibleIfChanged(m_resultRow, true);
    } else {
        setVisibleIfChanged(m_resultRow, false);
    }
    setTextIfChanged(m_signInNote, logic.signInNote());

    m_rendering = false;
    // Reading a name field makes it with its initial text on first use, which the logic announces; so the
    // fields are read only once the panel shows them, and outside the guard above.
    renderExportNames();
}

// Shows one address, its buttons and its error. While the user types, the text comes back from the
// logic equal to what the field holds and is not set again, so the cursor stays where it is. Only
// text that differs, such as a picked address, replaces the content and puts the cursor at its
// end.
void SyncPage::renderUrlField(SyncUrlField field, const QString& text) {
    UrlField& parts = urlField(field);
    if (parts.edit->text() != text) {
        parts.edit->setText(text);
        parts.edit->setCursorPosition(static_cast<int>(text.size()));
    }
    const bool empty = text.isEmpty();
    // The button that goes away may hold the focus; it passes to the one taking its place.
    const bool focusOnSwap = (empty && parts.clear->hasFocus()) || (!empty && parts.paste->hasFocus());
    // The focus was looked up before this point because a button that is hidden loses it; asked
    // afterwards, neither button would report it.
    setVisibleIfChanged(parts.paste, empty);
    setVisibleIfChanged(parts.clear, !empty);
    if (focusOnSwap) (empty ? parts.paste : parts.clear)->setFocus(Qt::TabFocusReason);
    const std::optional<QString> error = m_logic->urlFieldError(field);
    setTextIfChanged(parts.error, error.value_or(QString()));
    setVisibleIfChanged(parts.error, error.has_value());
    // A property never set reads as false, so a field without an error is not re-polished on the
    // first render.
    if (parts.edit->property("error").toBool() != error.has_value()) {
        parts.edit->setProperty("error", error.has_value());
        kit::repolish(*parts.edit);
    }
}

// Refills the box only when the list has changed, then selects the current choice. Two sheets A
// and B give the key A|B and three entries, the extra one being "all sheets" at the top. The count
// is compared too, so that a box without entries is filled even when there are no sheets, where
// one entry is expected.
void SyncPage::renderSheetChoices() {
    const QStringList& sheets = m_logic->sheetList();
    const QString key = sheets.join(u'|');
    // Clearing, adding and selecting change the current index without any choice by the user; the
    // box stays silent until this function returns.
    const QSignalBlocker blocker(m_sheetSelect);
    if (key != m_sheetKey || m_sheetSelect->count() != sheets.size() + 1) {
        m_sheetKey = key;
        m_sheetSelect->clear();
        m_sheetSelect->addItem(kit::materialIcon(u"select_all", theme().primary, 20), SyncPageLogic::allSheetsChoice,
                               SyncPageLogic::allSheetsChoice);
        m_sheetSelect->setItemData(0, theme().primary, Qt::ForegroundRole);
        for (const QString& sheet : sheets) m_sheetSelect->addItem(sheet, sheet);
    }
    // Looks for the item data, not the position, so the choice survives a list in another order. A
    // choice no longer in the list gives -1 and falls back to entry 0, "all sheets".
    const int shown = m_sheetSelect->findData(m_logic->shownSheetChoice());
    m_sheetSelect->setCurrentIndex(shown < 0 ? 0 : shown);
}

// Keeps a copy of the rows last shown and leaves the table alone while they are the same, so
// unrelated changes do not rebuild it. The label is updated before that check, because it can
// change while the rows do not.
void SyncPage::renderPreview() {
    const QList<QStringList>& rows = m_logic->previewRows();
    setVisibleIfChanged(m_previewBox, !rows.isEmpty());
    setTextIfChanged(m_previewLabel, m_logic->previewLabel());
    if (rows == m_shownPreview) return;
    m_shownPreview = rows;
    m_previewTable->clear();
    if (rows.isEmpty()) {
        // Clearing a table widget empties its cells but keeps its dimensions, so the rows and
        // columns are removed separately.
        m_previewTable->setRowCount(0);
        m_previewTable->setColumnCount(0);
        return;
    }
    m_previewTable->showRows(m_logic->previewHeader(), m_logic->previewBody());
}

// Reads only the name the visible mode needs, so the other one is not created early. If creating
// it triggers a render at once, that inner call finds the name already made and sets the text;
// back here the field then matches and is left alone. This works only because m_rendering is
// already cleared.
void SyncPage::renderExportNames() {
    if (!m_logic->isExportPanelOpen()) return;
    if (m_logic->exportMode() == ExportMode::addSheetToExisting) {
        const QString name = m_logic->newSheetName();
        if (m_newSheetName->text() != name) m_newSheetName->setText(name);
    } else {
        const QString title = m_logic->newSpreadsheetTitle();
        if (m_newSpreadsheetTitle->text() != title) m_newSpreadsheetTitle->setText(title);
    }
}

// Acts when either address field loses the focus, which also happens when the window is
// deactivated or a popup opens. The result of the base class is returned, so the field still
// handles the event itself.
bool SyncPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        for (SyncUrlField field : {SyncUrlField::importUrl, SyncUrlField::exportUrl}) {
            if (watched != urlField(field).edit) continue;
            // A long address left alone shows its beginning, where the host tells what it is.
            urlField(field).edit->setCursorPosition(0);
            // Tells the logic that editing has paused; renderUrlField later shows the error the
            // logic reports for the field, if there is one.
            m_logic->urlFieldLeft(field);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SyncPage::keyPressEvent(QKeyEvent* event) {
    // Buttons take Space themselves; Enter reaches the screen, which presses the focused one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // focusWidget() may name a widget outside this page, or one that has since been hidden or
        // disabled, so all of this is checked before the click. With the focus in a text field the
        // cast gives null and the key takes its normal course.
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        if (button && isAncestorOf(button) && button->isEnabled() && button->isVisible()) {
            button->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// The parameters are taken by value because a coroutine outlives the call that started it;
// references to the caller's variables could dangle while the dialog is open.
QCoro::Task<ColumnMappingDialogResult> SyncPage::askColumnMapping(QStringList headerRow,
                                                                  std::optional<QString> sheetName,
                                                                  std::optional<int> sheetCount, bool isBulk,
                                                                  std::optional<int> sheetIndex) {
    co_return co_await showColumnMappingDialog(this, std::move(headerRow), std::move(sheetName), sheetCount, isBulk,
                                               sheetIndex);
}

// Shows the text in a dialog and finishes when it closes. The dialog is a child of the page, so it
// is held in a QPointer: if the page is destroyed while the dialog is open, the pointer turns null
// and the deletion at the end is skipped.
QCoro::Task<> SyncPage::showErrorDetail(QString text) {
    QPointer dialog = new kit::Dialog(u"エラー詳細"_s, this);
    dialog->setObjectName(u"errorDetailDialog"_s);
    dialog->setClosesOnOutsideTap(true);
    // Leaves 32 pixels of the window free within limits of 280 and 520: a window 400 wide gives
    // 368, one 1000 wide gives 520, and one 300 wide gives 280.
    dialog->setMinimumWidth(qBound(280, window()->width() - 32, 520));
    auto* detail = new QPlainTextEdit(text, dialog);
    detail->setObjectName(u"errorDetailText"_s);
    detail->setAccessibleName(u"エラー詳細"_s);
    detail->setReadOnly(true);
    // Comes after setReadOnly, which sets interaction flags of its own. Keyboard selection is
    // added so the text can be selected and copied without a mouse.
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detail->setMinimumHeight(120);
    // At most half the window height but never below 160: a window 800 high allows 400. Longer
    // text scrolls inside the field.
    detail->setMaximumHeight(qMax(160, window()->height() / 2));
    dialog->contentLayout()->addWidget(detail);
    kit::Button* close = dialog->addAction(u"閉じる"_s, kit::ButtonVariant::Text);
    close->setObjectName(u"errorDetailClose"_s);
    connect(close, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // With the focus on the closing button, the dialog can be dismissed from the keyboard straight
    // away.
    close->setFocus();
    co_await kit::openDialog(dialog);
    if (dialog) dialog->deleteLater();
}

void SyncPage::showSnackbar(QString text, int seconds, bool isError) {
    kit::showSnackbar(this, text, durationOf(seconds),
                      isError ? kit::SnackbarTone::Error : kit::SnackbarTone::Standard);
}

void SyncPage::clearSnackbars() {
    kit::clearSnackbars(this);
}

// Reads the clipboard asynchronously, so the page may be gone when the text arrives; the QPointer
// is checked before any member is used again.
QCoro::Task<> SyncPage::pasteToController(SyncUrlField field) {
    QPointer self(this);
    const QString text = co_await m_container.platform().clipboard->text();
    if (!self) co_return;
    const QString trimmed = text.trimmed();
    // Spaces and line breaks around a copied address are dropped. A clipboard that is empty or
    // holds only white space is passed on as no value, which leaves the response to the logic, and
    // the focus then stays where it is.
    m_logic->pasteUrl(field, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    if (!trimmed.isEmpty()) {
        QLineEdit* edit = urlField(field).edit;
        edit->setFocus(Qt::OtherFocusReason);
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
    }
}

QCoro::Task<> SyncPage::copyResultUrl() {
    // A copy, not a reference, so the address stays valid during the wait even if the logic
    // replaces its result.
    const auto url = m_logic->resultUrl();
    if (!url) co_return;
    QPointer self(this);
    co_await m_container.platform().clipboard->setText(*url);
    if (!self) co_return;
    kit::showSnackbar(this, u"URLをコピーしました"_s, kit::SnackbarDuration::Short);
}

// Nothing of the page is used after the wait, so unlike copyResultUrl this needs no check that the
// page still exists.
QCoro::Task<> SyncPage::openResultUrl() {
    const auto url = m_logic->resultUrl();
    if (!url) co_return;
    co_await m_container.platform().urlOpener->open(QUrl(*url));
}

// Builds the list of saved addresses and opens it in a bottom sheet; a chosen row fills the given
// field through the logic. The handlers are connected before the sheet exists, so they look up the
// sheet that contains their button when it is clicked.
void SyncPage::showUrlPickerSheet(SyncUrlField field) {
    // The list as of now; the sheet does not follow later changes.
    const SavedSyncUrlList saved = m_container.savedUrlsProvider.read().state();

    auto* content = new QWidget;
    content->setObjectName(u"savedUrlPicker"_s);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 4, 12, 8);
    auto* title = new QLabel(u"保存済みスプレッドシート"_s, content);
    kit::setTextStyle(*title, kit::TextStyle::Title);
    title->setWordWrap(true);
    header->addWidget(title, 1);
    auto* manage = new kit::Button(u"URL管理"_s, kit::ButtonVariant::Text, u"settings", content);
    manage->setObjectName(u"savedUrlPickerManage"_s);
    header->addWidget(manage);
    layout->addLayout(header);
    layout->addWidget(kit::makeDivider(content));

    // The handlers check this after dismissing the sheet, in case the page has gone by then.
    QPointer<SyncPage> self(this);
    if (saved.isEmpty()) {
        auto* empty = new QLabel(u"保存済みURLがありません\n「URL管理」から追加できます"_s, content);
        empty->setObjectName(u"savedUrlPickerEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setContentsMargins(16, 32, 16, 32);
        layout->addWidget(empty);
        layout->addStretch(1);
    } else {
        QScrollArea* scroll = kit::verticalScrollArea(u"savedUrlPickerList"_s, content);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (qsizetype i = 0; i < saved.size(); ++i) {
            if (i > 0) rows->addWidget(kit::makeDivider(list));
            auto* row = new PickerRow(saved[i], list);
            row->setObjectName(u"savedUrlPickerRow"_s);
            // The handler keeps its own copy, because the list of records is local and gone by the
            // time a row is clicked.
            const QString url = saved[i].url();
            connect(row, &QAbstractButton::clicked, this, [self, row, field, url] {
                if (kit::BottomSheet* sheet = kit::BottomSheet::containing(row)) sheet->dismiss();
                if (!self) return;
                self->m_logic->pickSavedUrl(field, url);
                self->urlField(field).edit->setFocus(Qt::OtherFocusReason);
            });
            rows->addWidget(row);
        }
        // With few rows the stretch takes up the rest of the height, so the rows stay together at
        // the top.
        rows->addStretch(1);
        scroll->setWidget(list);
        layout->addWidget(scroll, 1);
    }
    layout->addSpacing(8);

    connect(manage, &QAbstractButton::clicked, this, [self, manage] {
        if (kit::BottomSheet* sheet = kit::BottomSheet::containing(manage)) sheet->dismiss();
        if (self) self->openSavedUrls();
    });

    kit::SheetHeights heights;
    heights.minimum = 0.3;
    heights.maximum = 0.9;
    heights.initial = 0.6;
    auto* sheet = new kit::BottomSheet(this, content, heights);
    sheet->open();
    // Puts the focus into the sheet for keyboard use. All rows share one object name, and
    // findChild returns the first one made, which is the top row. An empty list has no rows, so
    // the manage button takes the focus instead.
    if (!saved.isEmpty()) {
        if (auto* first = content->findChild<QAbstractButton*>(u"savedUrlPickerRow"_s))
            first->setFocus(Qt::TabFocusReason);
    } else {
        manage->setFocus(Qt::TabFocusReason);
    }
}

// Without a navigator nothing happens. The new page is created only once one is found, so it is
// never left without an owner.
void SyncPage::openSavedUrls() {
    if (Navigator* navigator = Navigator::of(this)) navigator->push(new SavedUrlsPage(m_container));
}
