/*
 * Asks which columns of a table hold the source, the target, the memo and the categories before it
 * is imported. ColumnMappingSelection holds the assignment and its rules; the widgets here show
 * it, and each toggled chip writes back to it and calls refreshConfirm(). The buttons put the
 * outcome in m_choice before closing the dialog, and showColumnMappingDialog() reads it from there
 * once the dialog is done. The content scrolls when it is too tall, with a fade at the bottom
 * while more lies below.
 */
#include "presentation/shared/ColumnMappingDialog.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Chip.h"
#include "presentation/shared/FlowLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;
using Role = ColumnMappingSelection::Role;

namespace {

constexpr int dialogWidth = 600;
constexpr int contentMaxHeight = 460;
// Chips narrower than their label are cut with an ellipsis, so that a long header fits a narrow window.
constexpr int narrowestChip = 48;
// Height of the strip at the lower edge that placeFade() positions.
constexpr int fadeHeight = 26;
// Caps the share of the label in the width a chip asks for, so one very long header does not claim
// a row for itself.
constexpr int labelMaxWidth = 240;

// Builds parts of object names and is not shown to the user. Category leaves the switch so that
// the function ends in a return for any value.
QString roleName(Role role) {
    switch (role) {
        case Role::source:
            return u"source"_s;
        case Role::target:
            return u"target"_s;
        case Role::memo:
            return u"memo"_s;
        case Role::category:
            break;
    }
    return u"category"_s;
}

// A rounded box of one colour with an icon and a text.
class Banner : public QWidget {
public:
    Banner(QStringView icon, const QString& text, const QColor& background, const QColor& foreground,
           const QString& name, QWidget* parent)
        : QWidget(parent), m_background(background) {
        setObjectName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(kit::iconLabel(icon, foreground, 20, this), 0, Qt::AlignTop);
        auto* label = new QLabel(text, this);
        label->setObjectName(name + u"Text"_s);
        label->setWordWrap(true);
        // Shown literally, so characters in the text that look like markup are not interpreted.
        label->setTextFormat(Qt::PlainText);
        kit::setTextColour(*label, foreground);
        row->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    QColor m_background;
};

// What the assignment applies to.
class InfoBanner final : public Banner {
public:
    InfoBanner(const QString& text, QWidget* parent)
        : Banner(u"info", text, kit::theme().primaryContainer, kit::theme().onPrimaryContainer, u"columnMappingInfo"_s,
                 parent) {}
};

// Shown while a required role has no column.
class ErrorBanner final : public Banner {
public:
    explicit ErrorBanner(QWidget* parent)
        : Banner(u"error", u"ソース言語とターゲット言語は必須です。それぞれ少なくとも1列を選んでください。"_s,
                 kit::theme().errorContainer, kit::theme().onErrorContainer, u"columnMappingError"_s, parent) {}
};

// A column of the sheet: its position in a small circle, then its header. Shown only, never chosen.
class ColumnListChip final : public QWidget {
public:
    // The position is the zero-based column index, shown as given: the first column carries a 0.
    ColumnListChip(int position, const QString& label, QWidget* parent)
        : QWidget(parent), m_position(QString::number(position)), m_label(label) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setToolTip(label);
        setAccessibleName(m_position + u" "_s + label);
        setMinimumWidth(narrowestChip);
    }

    // Left margin, circle, gap, label and right margin. With a circle of 22 and a label 100 wide
    // that makes 4 + 22 + 8 + 100 + 12 = 146; paintEvent() has to divide the width by the same
    // numbers.
    QSize sizeHint() const override { return {4 + circleSize() + 8 + textWidth() + 12, 32}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::AppTheme& theme = kit::theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.outlineVariant, 1));
        painter.setBrush(theme.surfaceContainerLow);
        // Moved in by half a pixel so that the outline, one pixel wide, lies fully inside the
        // widget instead of being half cut at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

        const QRectF circle(4, (height() - circleSize()) / 2.0, circleSize(), circleSize());
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.primaryContainer);
        painter.drawEllipse(circle);
        QFont small = font();
        small.setPixelSize(11);
        small.setBold(true);
        painter.setFont(small);
        painter.setPen(theme.onPrimaryContainer);
        painter.drawText(circle, Qt::AlignCenter, m_position);

        painter.setFont(font());
        painter.setPen(theme.onSurface);
        // The counterpart of sizeHint(): in a chip 146 wide the circle ends at 26, the text starts
        // at 34 and gets 146 - 26 - 8 - 12 = 100. Squeezed to the minimum of 48, it has 2 left.
        const QRect text(int(circle.right()) + 8, 0, width() - int(circle.right()) - 8 - 12, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shownLabel(text.width()));
    }

    // The label as painted into `width`: whole when the chip got the width it asked for.
    QString shownLabel(int width) const {
        return width >= textWidth() ? m_label : fontMetrics().elidedText(m_label, Qt::ElideRight, width);
    }

private:
    // Grows with the font so the number keeps its room: a font height of 24 gives 26, while a
    // height of 18 stays at the lower bound of 22.
    int circleSize() const { return std::max(22, QFontMetrics(font()).height() + 2); }
    // Rounded up: the advance in whole pixels can be narrower than the text, which then painted cut.
    int textWidth() const {
        return std::min(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label))), labelMaxWidth);
    }

    QString m_position;
    QString m_label;
};

// One filter chip per column; toggling one calls `toggled` with its position and its new state.
class ChipSelector final : public QWidget {
public:
    // label and offered are called just while the chips are built and need not outlive the
    // constructor; toggled is kept, as later clicks use it.
    ChipSelector(int columnCount, const QSet<int>& chosen, const std::function<QString(int)>& label,
                 const std::function<bool(int)>& offered, std::function<void(int, bool)> toggled, const QString& role,
                 const QString& roleLabel, QWidget* parent)
        : QWidget(parent), m_toggled(std::move(toggled)) {
        setObjectName(u"columnMappingChips_"_s + role);
        auto* flow = new FlowLayout(this);
        flow->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < columnCount; ++i) {
            // Columns that are not offered leave no gap, but each chip keeps its column's index:
            // with column 1 left out of four, the second chip reports 2.
            if (!offered(i)) continue;
            const QString full = label(i);
            auto* chip = new kit::Chip(full, this);
            // Cut with the chip's own font, the one it is measured and painted with.
            chip->setLabel(chip->fontMetrics().elidedText(full, Qt::ElideRight, labelMaxWidth));
            chip->setObjectName(u"columnMappingChip_%1_%2"_s.arg(role).arg(i));
            chip->setCheckable(true);
            // Set before the signal is connected, so the initial state does not call back into a
            // dialog that is still being built.
            chip->setChecked(chosen.contains(i));
            chip->setMinimumWidth(narrowestChip);
            chip->setAccessibleName(roleLabel + u": "_s + full);
            // Cut short here or by a narrow window; the whole header shows on hovering.
            chip->setToolTip(full);
            connect(chip, &QAbstractButton::toggled, this, [this, i](bool on) { m_toggled(i, on); });
            flow->addWidget(chip);
        }
    }

private:
    std::function<void(int, bool)> m_toggled;
};

// A role's icon, label, "必須" when required, description, and its chip selector below.
class FieldSection final : public QWidget {
public:
    FieldSection(QStringView icon, const QString& label, const QString& description, bool required, const QString& role,
                 ChipSelector* selector, QWidget* parent)
        : QWidget(parent) {
        setObjectName(u"columnMappingSection_"_s + role);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);

        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        heading->addWidget(kit::iconLabel(icon, kit::theme().primary, 20, this));
        auto* title = new QLabel(label, this);
        kit::setTextStyle(*title, kit::TextStyle::Term);
        heading->addWidget(title);
        if (required) {
            auto* mark = new QLabel(u"必須"_s, this);
            mark->setObjectName(u"columnMappingRequired_"_s + role);
            kit::setTextStyle(*mark, kit::TextStyle::Error);
            heading->addWidget(mark);
        }
        heading->addStretch(1);
        layout->addLayout(heading);

        auto* hint = new QLabel(description, this);
        hint->setWordWrap(true);
        kit::setTextStyle(*hint, kit::TextStyle::Small);
        layout->addWidget(hint);
        layout->addSpacing(4);
        // The selector arrives without a parent and belongs to this section from here on.
        selector->setParent(this);
        layout->addWidget(selector);
    }
};

// Shades the bottom of the scrolling content while more of it lies below.
class MoreContentFade final : public QWidget {
public:
    // Lies over the lower edge of the content, so it lets mouse events through; the chips below it
    // can still be clicked.
    explicit MoreContentFade(QWidget* parent) : QWidget(parent) {
        setObjectName(u"columnMappingFade"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Both ends use the surface colour and differ in alpha alone, so the content fades into
        // the background without a grey tint in between.
        QColor top = kit::theme().surface;
        top.setAlphaF(0.0f);
        QColor bottom = kit::theme().surface;
        bottom.setAlphaF(0.92f);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        QPainter painter(this);
        painter.fillRect(rect(), gradient);
    }
};

// As tall as its content needs, up to the content's limit; it scrolls beyond that.
class ContentScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Chips and texts wrap, so the height depends on the width: the viewport's once it has one,
    // before that the width the content prefers. Content 300 high asks for 300, content 700 high
    // for 460.
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const int width = viewport()->width() > 0 ? viewport()->width() : widget()->sizeHint().width();
        const int content =
            widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
        return {QScrollArea::sizeHint().width(), std::min(content, contentMaxHeight)};
    }
    // Lets the area shrink to 160 and scroll on a low window, while shorter content, say 90 high,
    // keeps its full height. The width of 0 leaves the dialog free to become narrow.
    QSize minimumSizeHint() const override { return {0, std::min(160, sizeHint().height())}; }
};

}  // namespace

// The order of construction counts: buildContent() reads m_selection and creates the error banner,
// and refreshConfirm() needs that banner as well as the confirm button, so it runs after both
// exist.
ColumnMappingDialog::ColumnMappingDialog(QStringList headerRow, std::optional<QString> sheetName,
                                         std::optional<int> sheetCount, bool isBulk, std::optional<int> sheetIndex,
                                         QWidget* parent, const ColumnMappingOptions& options)
    : kit::Dialog(ColumnMappingSelection::title(sheetName, sheetCount, sheetIndex), parent),
      m_selection(std::move(headerRow), options.metadataColumns) {
    setObjectName(u"columnMappingDialog"_s);
    setPreferredWidth(dialogWidth);

    m_scroll = new ContentScrollArea(this);
    m_scroll->setObjectName(u"columnMappingContent"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the content's width the same whether or not it overflows,
    // so chips do not wrap anew when the height crosses the limit.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setMaximumHeight(contentMaxHeight);
    m_scroll->setWidget(buildContent(isBulk, sheetCount, sheetIndex, options));
    contentLayout()->addWidget(m_scroll);

    // A child of the scroll area and not of its content, so it stays at the lower edge while the
    // content moves.
    m_fade = new MoreContentFade(m_scroll);
    m_fade->hide();
    // Installed once m_fade exists, because the filter positions it on the viewport's first
    // resize.
    m_scroll->viewport()->installEventFilter(this);
    // valueChanged covers scrolling; rangeChanged covers content or window changing height without
    // any scrolling.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ColumnMappingDialog::updateScrollIndicators);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &ColumnMappingDialog::updateScrollIndicators);

    kit::Button* abort = addAction(u"中止"_s, kit::ButtonVariant::DangerText);
    abort->setObjectName(u"columnMappingAbort"_s);
    connect(abort, &QPushButton::clicked, this, [this] {
        // Set before closing, since the caller reads the choice as soon as the dialog has
        // finished. The other buttons keep the same order.
        m_choice = ColumnMappingAbort{};
        reject();
    });
    // In bulk mode one assignment serves the whole import, so there is no single sheet to skip.
    if (!isBulk) {
        kit::Button* skip = addAction(u"スキップ"_s, kit::ButtonVariant::Text);
        skip->setObjectName(u"columnMappingSkip"_s);
        connect(skip, &QPushButton::clicked, this, [this] {
            m_choice = ColumnMappingSkip{};
            accept();
        });
    }
    m_confirm = addAction(u"インポートする"_s, kit::ButtonVariant::Filled);
    m_confirm->setObjectName(u"columnMappingConfirm"_s);
    connect(m_confirm, &QPushButton::clicked, this, &ColumnMappingDialog::confirm);
    setConfirmButton(m_confirm);
    refreshConfirm();
    if (!parent) {
        // A window of its own: its full height where the screen has room; Qt would otherwise stop a new window at
        // two thirds of the screen. Inside a window the dialog is placed by its scrim.
        const int room = screen() ? screen()->availableGeometry().height() - 48 : sizeHint().height();
        // With 768 pixels available, room is 720: a dialog that wants 650 gets 650, one that wants
        // 900 gets 720. The floor of 320 keeps a very low screen from crushing it.
        resize(width(), std::clamp(sizeHint().height(), minimumSizeHint().height(), std::max(room, 320)));
    }
}

// Returns a widget without a parent; the scroll area takes ownership in setWidget(). It also sets
// m_errorBanner and, where it applies, m_firstRowIsData.
QWidget* ColumnMappingDialog::buildContent(bool isBulk, std::optional<int> sheetCount, std::optional<int> sheetIndex,
                                           const ColumnMappingOptions& options) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // Room between the chips and the scroll bar beside them.
    layout->setContentsMargins(0, 0, 14, 0);
    layout->setSpacing(16);
    layout->addWidget(
        new InfoBanner(ColumnMappingSelection::infoText(isBulk, sheetCount, sheetIndex, options.origin), content));

    auto* columns = new QWidget(content);
    auto* columnsLayout = new QVBoxLayout(columns);
    columnsLayout->setContentsMargins(0, 0, 0, 0);
    columnsLayout->setSpacing(8);
    auto* columnsLabel = new QLabel(ColumnMappingSelection::columnListTitle(options.origin), columns);
    columnsLabel->setObjectName(u"columnMappingColumnsLabel"_s);
    kit::setTextStyle(*columnsLabel, kit::TextStyle::Section);
    columnsLayout->addWidget(columnsLabel);
    auto* list = new QWidget(columns);
    list->setObjectName(u"columnMappingColumns"_s);
    auto* flow = new FlowLayout(list);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < m_selection.headerRow().size(); ++i) {
        auto* chip = new ColumnListChip(i, m_selection.columnListLabel(i), list);
        chip->setObjectName(u"columnMappingColumn_%1"_s.arg(i));
        flow->addWidget(chip);
    }
    columnsLayout->addWidget(list);
    // Asked just when the caller allows it and the first row was not recognised as a header. In
    // other cases there is no checkbox, which is why confirm() tests the pointer before reading
    // it.
    if (options.firstRowMayBeData && !m_selection.recognisesHeader()) {
        // A first row of no known names may well be the first word.
        m_firstRowIsData = new QCheckBox(u"1行目もデータとして取り込む"_s, columns);
        m_firstRowIsData->setObjectName(u"columnMappingFirstRowIsData"_s);
        m_firstRowIsData->setAccessibleName(m_firstRowIsData->text());
        columnsLayout->addWidget(m_firstRowIsData);
    }
    layout->addWidget(columns);

    layout->addWidget(buildFieldSection(Role::source, u"translate", u"ソース言語"_s,
                                        u"すでに知っている言語（例: 日本語）"_s, true, content));
    layout->addWidget(buildFieldSection(Role::target, u"school", u"ターゲット言語"_s,
                                        u"学びたい言語（例: 中国語・英語など）"_s, true, content));
    layout->addWidget(
        buildFieldSection(Role::memo, u"notes", u"メモ"_s, u"補足情報・用例など（任意）"_s, false, content));
    layout->addWidget(buildFieldSection(Role::category, u"label", u"カテゴリ"_s,
                                        u"グループ分けに使う列（任意・複数可）"_s, false, content));

    m_errorBanner = new ErrorBanner(content);
    layout->addWidget(m_errorBanner);
    // Takes up spare height, so short content stays together at the top.
    layout->addStretch(1);
    return content;
}

// Connects one role's chips to the selection. The chips are filled from it once; after that the
// toggles carry changes back.
QWidget* ColumnMappingDialog::buildFieldSection(Role role, QStringView icon, const QString& label,
                                                const QString& description, bool required, QWidget* parent) {
    auto* selector = new ChipSelector(
        int(m_selection.headerRow().size()), m_selection.chosen(role),
        [this](int position) { return m_selection.colLabel(position); },
        [this, role](int position) {
            // Memo and category may use any column, while source and target offer just those that
            // the selection accepts as a term.
            return (role != Role::source && role != Role::target) || m_selection.mayBeTerm(position);
        },
        [this, role](int position, bool chosen) {
            m_selection.setChosen(role, position, chosen);
            // Needed after each toggle, since adding or removing one column can complete or break
            // the assignment.
            refreshConfirm();
        },
        roleName(role), label, nullptr);
    return new FieldSection(icon, label, description, required, roleName(role), selector, parent);
}

// Button and banner depend on the same test, so a disabled button always comes with the
// explanation why.
void ColumnMappingDialog::refreshConfirm() {
    const bool can = m_selection.canConfirm();
    m_confirm->setEnabled(can);
    m_errorBanner->setVisible(!can);
}

void ColumnMappingDialog::confirm() {
    // Checked again here because Enter calls this directly, without passing through the disabled
    // button.
    if (!m_selection.canConfirm()) return;
    m_choice = ColumnMappingConfirm{.mapping = m_selection.result(),
                                    .firstRowIsData = m_firstRowIsData && m_firstRowIsData->isChecked()};
    accept();
}

void ColumnMappingDialog::keyPressEvent(QKeyEvent* event) {
    // On a chip Enter confirms rather than toggling it; on "中止" or "スキップ" it presses that button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !qobject_cast<kit::Button*>(QApplication::focusWidget())) {
        confirm();
        // Accepted even when confirm() did nothing, so an incomplete assignment does not pass
        // Enter on to the base dialog's own handling.
        event->accept();
        return;
    }
    kit::Dialog::keyPressEvent(event);
}

// Watches without consuming: the event goes on to the base class in either case. The indicators
// are updated too, as a new viewport size changes how much content lies below.
bool ColumnMappingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeFade();
        updateScrollIndicators();
    }
    return kit::Dialog::eventFilter(watched, event);
}

void ColumnMappingDialog::placeFade() {
    const QRect viewport = m_scroll->viewport()->geometry();
    // QRect::bottom() is the last row inside, hence the + 1. For a viewport from 0 with height 460
    // it is 459, so the fade starts at 434 and covers the final 26 rows.
    m_fade->setGeometry(viewport.left(), viewport.bottom() + 1 - fadeHeight, viewport.width(), fadeHeight);
    // The viewport is a sibling, and the fade has to lie above it to be seen.
    m_fade->raise();
}

void ColumnMappingDialog::updateScrollIndicators() {
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // Two pixels of tolerance, so a tiny remainder shows no fade. With a maximum of 100 it is
    // visible at 97 and gone at 98; a maximum of 2 or less never shows it.
    const bool more = bar->maximum() > 2 && bar->value() < bar->maximum() - 2;
    // Runs on every scroll step, so the widget is touched only when the answer changes.
    if (more == m_moreContent) return;
    m_moreContent = more;
    m_fade->setVisible(more);
}

// Parameters are taken by value because the coroutine may outlive the caller's own variables. The
// caller gets a result however the dialog ends.
QCoro::Task<ColumnMappingDialogResult> showColumnMappingDialog(QWidget* parent, QStringList headerRow,
                                                               std::optional<QString> sheetName,
                                                               std::optional<int> sheetCount, bool isBulk,
                                                               std::optional<int> sheetIndex,
                                                               ColumnMappingOptions options) {
    auto* dialog = new ColumnMappingDialog(std::move(headerRow), std::move(sheetName), sheetCount, isBulk, sheetIndex,
                                           parent ? parent->window() : nullptr, options);
    // The dialog belongs to the screen that asked, though it floats over that screen's window.
    if (parent) QObject::connect(parent, &QObject::destroyed, dialog, &QDialog::reject);
    QPointer<ColumnMappingDialog> guard(dialog);
    co_await kit::openDialog(dialog);
    // If the window took the dialog down with it during the wait, the guard is null and the import
    // counts as aborted.
    ColumnMappingDialogResult result = guard ? guard->choice() : ColumnMappingDialogResult(ColumnMappingAbort{});
    // Deleted after its choice has been copied, and deferred to the event loop in case the dialog
    // is still handling the event that closed it.
    if (guard) guard->deleteLater();
    co_return result;
}
