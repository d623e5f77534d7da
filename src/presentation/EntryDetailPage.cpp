/*
 * Shows one dictionary entry and lets the user edit, favourite, delete, copy and hear it. m_entry,
 * m_loaded and m_editing pick which page of the stack shows, and m_writing, m_saving and m_deleted
 * decide which buttons work; after changing them the code calls refresh or refreshTopBar. The view
 * page is built anew from the entry after loading and after an edit, while the edit form is built
 * once and refilled. Work that waits runs in coroutines, and the page can be closed during a wait,
 * which is what the QPointer checks are for.
 */
#include "presentation/EntryDetailPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/DisplayFormats.h"
#include "application/GetEntryDetailUseCase.h"
#include "application/SpokenReading.h"
#include "application/SpokenText.h"
#include "application/WebLink.h"
#include "application/WordReadingsService.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/Chip.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/FlowLayout.h"
#include "presentation/shared/SpeakerButton.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString deletedText() {
    return u"この単語は削除されました"_s;
}

using kit::iconLabel;
using kit::setTextColour;
using kit::theme;

constexpr int columnWidth = 760;
constexpr int sidePadding = 16;

// A small icon button beside a caption, for copying or opening what the row shows.
kit::IconButton* smallAction(QStringView iconName, const QString& label, const QString& objectName) {
    auto* button = new kit::IconButton(iconName, label);
    button->setObjectName(objectName);
    button->setIconSize(QSize(18, 18));
    return button;
}

// A vertical scrolling page whose content is a centred column, as wide as the window allows up to a limit.
QScrollArea* scrollingColumn(const QString& objectName, QVBoxLayout*& column) {
    QScrollArea* scroll = kit::verticalScrollArea(objectName);
    auto* content = new QWidget;
    column = kit::centredColumn(*content, QMargins(sidePadding, 16, sidePadding, 24), columnWidth);
    column->setSpacing(12);
    scroll->setWidget(content);
    return scroll;
}

// A caption and a copy button over a large term, with a bar in the row's accent colour.
class LangRow final : public QWidget {
public:
    LangRow(const QString& caption, const QString& term, const QColor& accent, bool chineseTerm,
            const QString& termName, kit::IconButton* speakButton, kit::IconButton* copyButton,
            QWidget* parent = nullptr)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);

        auto* bar = new QFrame(this);
        bar->setFixedWidth(4);
        bar->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(accent.name()));
        row->addWidget(bar);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* header = new QHBoxLayout;
        header->setSpacing(4);
        auto* captionLabel = new QLabel(caption, this);
        QFont captionFont = captionLabel->font();
        captionFont.setPixelSize(12);
        captionFont.setWeight(QFont::DemiBold);
        captionLabel->setFont(captionFont);
        setTextColour(*captionLabel, accent);
        header->addWidget(captionLabel);
        // The row becomes the parent of both buttons, so they are deleted with it.
        speakButton->setParent(this);
        speakButton->setFixedSize(32, 32);
        speakButton->setIconSize(QSize(18, 18));
        header->addWidget(speakButton);
        copyButton->setParent(this);
        copyButton->setFixedSize(32, 32);
        header->addWidget(copyButton);
        header->addStretch(1);
        texts->addLayout(header);

        auto* termLabel = new QLabel(term, this);
        termLabel->setObjectName(termName);
        termLabel->setTextFormat(Qt::PlainText);
        termLabel->setWordWrap(true);
        termLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The headline size set here, not by the text style: a style sheet font rule would drop the Chinese face.
        QFont termFont = termLabel->font();
        termFont.setPixelSize(28);
        termFont.setBold(true);
        termLabel->setFont(chineseTerm ? kit::chineseFont(termFont) : termFont);
        texts->addWidget(termLabel);
        // The reading under the term, filled in once it is known; hidden while there is none.
        m_reading = new QLabel(this);
        // The reading's object name follows from the term's: lang1Text gives lang1Reading, and any
        // other name gives lang2Reading.
        m_reading->setObjectName(termName == u"lang1Text"_s ? u"lang1Reading"_s : u"lang2Reading"_s);
        m_reading->setTextFormat(Qt::PlainText);
        m_reading->setWordWrap(true);
        m_reading->setTextInteractionFlags(Qt::TextSelectableByMouse);
        kit::setTextStyle(*m_reading, kit::TextStyle::Body);
        m_reading->hide();
        texts->addWidget(m_reading);
        row->addLayout(texts, 1);
    }

    QLabel* readingLabel() const { return m_reading; }

private:
    QLabel* m_reading;
};

// An icon and a caption heading a part of the page; `trailing` (if any) follows the caption.
QWidget* sectionLabel(QStringView iconName, const QString& caption, QWidget* trailing = nullptr) {
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(8);
    row->addWidget(iconLabel(iconName, theme().primary, 18, label));
    auto* text = new QLabel(caption, label);
    kit::setTextStyle(*text, kit::TextStyle::Section);
    row->addWidget(text);
    if (trailing) {
        trailing->setParent(label);
        trailing->setFixedSize(32, 32);
        row->addWidget(trailing);
    }
    row->addStretch(1);
    return label;
}

// An icon and a caption on the left, any value on the right.
QWidget* infoRow(const QString& objectName, QStringView iconName, const QString& caption, QWidget* value) {
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(objectName);
    rowWidget->setMinimumHeight(52);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(iconLabel(iconName, theme().onSurfaceVariant, 20, rowWidget));
    auto* captionLabel = new QLabel(caption, rowWidget);
    setTextColour(*captionLabel, theme().onSurfaceVariant);
    row->addWidget(captionLabel);
    row->addStretch(1);
    value->setParent(rowWidget);
    row->addWidget(value);
    return rowWidget;
}

QLabel* valueLabel(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Five stars, the first `score` of them filled (within 0 to 5), then the score itself.
QWidget* reviewScoreDisplay(qint64 score) {
    auto* display = new QWidget;
    display->setObjectName(u"reviewScore"_s);
    display->setAccessibleName(u"習熟度 %1"_s.arg(score));
    auto* row = new QHBoxLayout(display);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The stars are clamped but the number and the accessible name are not: a score of 7 shows
    // five filled stars and 7, and -2 shows none and -2.
    const qint64 filled = std::clamp<qint64>(score, 0, 5);
    for (int i = 0; i < 5; ++i) {
        const bool isFilled = i < filled;
        QLabel* star =
            iconLabel(isFilled ? u"star" : u"star_border", isFilled ? theme().primary : theme().outline, 20, display);
        star->setObjectName(u"reviewStar"_s);
        star->setProperty("filled", isFilled);
        row->addWidget(star);
    }
    row->addSpacing(8);
    auto* number = new QLabel(QString::number(score), display);
    number->setObjectName(u"reviewScoreValue"_s);
    kit::setTextStyle(*number, kit::TextStyle::Term);
    row->addWidget(number);
    return display;
}

// A category while editing: its name and a close button that takes it off the list.
class RemovableChip final : public QWidget {
public:
    RemovableChip(const QString& text, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(u"editCategoryChip"_s);
        setAccessibleName(text);
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 4, 0);
        row->setSpacing(4);
        auto* label = new QLabel(text, this);
        label->setObjectName(u"editCategoryText"_s);
        label->setTextFormat(Qt::PlainText);
        setTextColour(*label, theme().onSurfaceVariant);
        row->addWidget(label);

        m_remove = new QToolButton(this);
        m_remove->setObjectName(u"removeCategory"_s);
        m_remove->setAccessibleName(u"%1を削除"_s.arg(text));
        m_remove->setToolTip(u"削除"_s);
        m_remove->setCursor(Qt::PointingHandCursor);
        m_remove->setIcon(kit::materialIcon(u"close", theme().onSurfaceVariant, 18));
        m_remove->setIconSize(QSize(18, 18));
        m_remove->setFixedSize(24, 24);
        QColor hover = theme().onSurface;
        // An opacity of 0.08 comes back from alpha() as 20 of 255, and that number goes into the
        // style sheet's rgba.
        hover.setAlphaF(0.08f);
        m_remove->setStyleSheet(
            u"QToolButton { border: none; border-radius: 12px; background: transparent; }"
            u"QToolButton:hover, QToolButton:focus { background: rgba(%1, %2, %3, %4); }"_s.arg(hover.red())
                .arg(hover.green())
                .arg(hover.blue())
                .arg(hover.alpha()));
        row->addWidget(m_remove);
    }

    QToolButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme().outlineVariant, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel in on each side puts the one-pixel outline on whole pixels; on the bare
        // rectangle it would be blurred and partly cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QToolButton* m_remove;
};

// A caption over a field, as the edit form shows its fields.
QWidget* labelledField(const QString& caption, QWidget* field) {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption, block);
    kit::setTextStyle(*label, kit::TextStyle::Small);
    label->setBuddy(field);
    column->addWidget(label);
    field->setParent(block);
    column->addWidget(field);
    return block;
}

QLineEdit* termField(const QString& label, const QString& objectName, QStringView iconName) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->addAction(kit::materialIcon(iconName, theme().onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    return field;
}

// Between two and four lines tall, following the text; longer memos scroll.
void fitMemoHeight(QPlainTextEdit& memo) {
    // The layout of a QPlainTextEdit reports its height in lines, not pixels, and wrapped lines
    // count. Seven lines are held to 4: with a line spacing of 20, a frame margin of 1 above and
    // below and a document margin of 4, the field becomes 80 + 2 + 8 + 4 = 94 pixels tall.
    const int lines = std::clamp(qRound(memo.document()->documentLayout()->documentSize().height()), 2, 4);
    const QMargins frame = memo.contentsMargins();
    // A little beyond the document's margins, or the last visible line counts as cut off and scrolls.
    const int chrome = frame.top() + frame.bottom() + qRound(memo.document()->documentMargin() * 2) + 4;
    memo.setFixedHeight(lines * memo.fontMetrics().lineSpacing() + chrome);
}

void discard(QWidget* widget) {
    // May be the sender of the signal being handled, so it goes later; out of the tree at once.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

// Builds the loading, not-found and edit pages up front; the view page has to wait for an entry.
// refresh() then shows the loading page, as nothing is loaded yet, and load() runs on after the
// constructor has returned if it has to wait.
EntryDetailPage::EntryDetailPage(AppContainer& container, QString entryId, QWidget* parent)
    : QWidget(parent), m_container(container), m_entryId(std::move(entryId)) {
    setObjectName(u"entryDetailPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBar = new kit::TopBar(u"詳細"_s, this);
    kit::IconButton* back = m_topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { leave(); });
    m_favoriteButton = m_topBar->addAction(u"star_border", u"お気に入りに追加"_s);
    m_favoriteButton->setObjectName(u"favoriteButton"_s);
    connect(m_favoriteButton, &QAbstractButton::clicked, this, [this] { toggleFavorite(); });
    m_editButton = m_topBar->addAction(u"edit", u"編集"_s);
    m_editButton->setObjectName(u"editButton"_s);
    connect(m_editButton, &QAbstractButton::clicked, this, &EntryDetailPage::startEditing);
    m_deleteButton = m_topBar->addAction(u"delete", u"削除"_s);
    m_deleteButton->setObjectName(u"deleteButton"_s);
    m_deleteButton->setIconColor(theme().error);
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] {
        // The entry is copied into the coroutine when the button is pressed, so the dialog names
        // and deletes that word whatever m_entry becomes.
        if (m_entry && !m_writing) confirmDelete(*m_entry);
    });

    m_cancelButton = new kit::Button(u"キャンセル"_s, kit::ButtonVariant::Text);
    m_cancelButton->setObjectName(u"cancelEditButton"_s);
    m_cancelButton->setAccessibleName(u"キャンセル"_s);
    m_topBar->addWidget(m_cancelButton);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &EntryDetailPage::cancelEditing);
    m_saveButton = new kit::Button(u"保存"_s, kit::ButtonVariant::Filled);
    m_saveButton->setObjectName(u"saveEditButton"_s);
    // The caption gives way to the progress circle while saving; the name stays for screen readers.
    m_saveButton->setAccessibleName(u"保存"_s);
    // Polishing applies the style sheet before sizeHint is read. The width with the caption then
    // becomes the minimum, or the button would shrink when the caption is cleared during a save.
    m_saveButton->ensurePolished();
    m_saveButton->setMinimumWidth(m_saveButton->sizeHint().width());
    m_topBar->addWidget(m_saveButton);
    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { saveEditing(); });
    m_saveProgress = new kit::CircularProgress(20, m_saveButton);
    m_saveProgress->setObjectName(u"saveProgress"_s);
    m_saveProgress->hide();

    layout->addWidget(m_topBar);
    layout->addWidget(kit::makeDivider(this));

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    m_loadingBody = new QWidget;
    auto* loadingLayout = new QVBoxLayout(m_loadingBody);
    auto* progress = new kit::CircularProgress(40, m_loadingBody);
    progress->setObjectName(u"loadingProgress"_s);
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingBody);

    m_notFoundBody = new QWidget;
    auto* notFoundLayout = new QVBoxLayout(m_notFoundBody);
    auto* notFound = new QLabel(u"データが見つかりません"_s, m_notFoundBody);
    notFound->setObjectName(u"notFoundText"_s);
    setTextColour(*notFound, theme().onSurfaceVariant);
    notFoundLayout->addWidget(notFound, 0, Qt::AlignCenter);
    m_body->addWidget(m_notFoundBody);

    // Built once and refilled by startEditing, so no field or connection is made anew for each
    // edit.
    m_editBody = buildEditBody();
    m_body->addWidget(m_editBody);

    refresh();
    load();
}

EntryDetailPage::~EntryDetailPage() = default;

QCoro::Task<> EntryDetailPage::load() {
    QPointer self(this);
    std::optional<DictionaryEntry> found;
    try {
        found = co_await m_container.getEntryDetailUseCaseProvider.read().execute(m_entryId);
        if (found) m_userWord = (co_await m_container.userRepositoryProvider.read().getById(m_entryId)).has_value();
    } catch (const std::exception& e) {
        qWarning("[EntryDetailPage] could not read the word: %s", e.what());
    }
    if (!self) co_return;
    // Set after success and failure alike, so a word that was not found or could not be read ends
    // on the not-found page rather than an endless progress circle.
    m_loaded = true;
    if (found && !m_entry) {
        m_entry = std::move(found);
        // The view page is built first, because refresh() switches to m_viewBody as soon as there
        // is an entry. The readings come later and fill labels that are already there.
        rebuildViewBody();
        loadReadings();
    }
    refresh();
}

// Runs after loading and after each saved edit, so two runs may overlap; only one whose entry is
// still shown may write m_readings.
QCoro::Task<> EntryDetailPage::loadReadings() {
    if (!m_entry) co_return;
    QPointer self(this);
    const DictionaryEntry entry = *m_entry;
    // A second copy is given away, since `entry` is still needed for the comparison after the
    // wait.
    DictionaryEntry asked = entry;
    const WordReadings readings = co_await m_container.wordReadingsProvider.read().readingsOf(std::move(asked));
    if (!self) co_return;
    // Edited meanwhile: the edit loads the readings of its own terms.
    if (!m_entry || !m_entry->isSameRecord(entry)) co_return;
    m_readings = readings;
    showReadings();
}

// Called both when the readings arrive and when a view page is built, so the labels are filled
// whichever comes last. With no readings, or an empty one, the label is hidden and takes no room.
void EntryDetailPage::showReadings() {
    const QString japanese = m_readings ? shownJapaneseReading(*m_readings) : QString();
    const QString pinyin = m_readings ? shownPinyin(*m_readings) : QString();
    for (const auto& [label, text] : {std::pair{m_lang1Reading.data(), japanese}, {m_lang2Reading.data(), pinyin}}) {
        if (!label) continue;
        label->setText(text);
        label->setVisible(!text.isEmpty());
    }
}

// The one place that picks the page of the stack. A missing entry is tested first: until loading
// ends it means the progress page, afterwards not-found. With an entry and no editing, m_viewBody
// has to be built already.
void EntryDetailPage::refresh() {
    refreshTopBar();
    if (!m_entry) {
        m_body->setCurrentWidget(m_loaded ? m_notFoundBody : m_loadingBody);
    } else if (m_editing) {
        m_body->setCurrentWidget(m_editBody);
    } else {
        m_body->setCurrentWidget(m_viewBody);
    }
}

// Derives the whole bar from the state flags, so it can be called after any change to them. The
// three view actions show only with an entry and outside editing; while a write runs, or once the
// word is deleted, they stay visible but disabled.
void EntryDetailPage::refreshTopBar() {
    m_topBar->setTitle(m_editing ? u"編集"_s : u"詳細"_s);

    const bool viewing = !m_editing && m_entry;
    for (kit::IconButton* action : {m_favoriteButton, m_editButton, m_deleteButton}) {
        action->setVisible(viewing);
        action->setEnabled(!m_writing && !m_deleted);
    }
    if (m_deleted) {
        // The labels now say why the buttons are off; the star keeps the icon it had.
        for (kit::IconButton* action : {m_favoriteButton, m_editButton, m_deleteButton})
            action->setLabel(deletedText());
    } else if (m_entry && m_entry->isFavorite()) {
        m_favoriteButton->setIconName(u"star");
        m_favoriteButton->setIconColor(theme().primary);
        m_favoriteButton->setLabel(u"お気に入り解除"_s);
    } else {
        m_favoriteButton->setIconName(u"star_border");
        m_favoriteButton->setIconColor(theme().onSurfaceVariant);
        m_favoriteButton->setLabel(u"お気に入りに追加"_s);
    }
    if (!m_deleted) {
        m_editButton->setLabel(u"編集"_s);
        m_deleteButton->setLabel(u"削除"_s);
    }

    m_cancelButton->setVisible(m_editing);
    m_saveButton->setVisible(m_editing);
    m_cancelButton->setEnabled(!m_saving);
    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setText(m_saving ? QString() : u"保存"_s);
    if (m_saving) {
        const int d = m_saveProgress->diameter();
        // Centred from the button's present size: a circle of 20 pixels in a button 64 by 40 goes
        // to 22, 10.
        m_saveProgress->move((m_saveButton->width() - d) / 2, (m_saveButton->height() - d) / 2);
    }
    m_saveProgress->setVisible(m_saving);
}

// Replaces the view page with one for the current entry. The new page only joins the stack;
// showing it is left to refresh().
void EntryDetailPage::rebuildViewBody() {
    if (!m_entry) return;
    QWidget* old = m_viewBody;
    m_viewBody = buildViewBody(*m_entry);
    m_body->addWidget(m_viewBody);
    if (old) {
        m_body->removeWidget(old);
        discard(old);
    }
}

// Builds the view for one entry. The buttons' lambdas keep copies of its texts, so they act on
// what the page shows and hold no reference to `entry`. Changed terms therefore need a new page;
// the readings alone are filled in afterwards, through the two label pointers kept here.
QWidget* EntryDetailPage::buildViewBody(const DictionaryEntry& entry) {
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(u"viewBody"_s, column);

    auto* langCard = new kit::Card;
    langCard->setObjectName(u"langCard"_s);
    langCard->contentLayout()->setSpacing(12);
    kit::IconButton* copyLang1 = smallAction(u"content_copy", u"ソース言語をコピー"_s, u"copyLang1"_s);
    connect(copyLang1, &QAbstractButton::clicked, this, [this, text = entry.lang1()] { copyToClipboard(text); });
    auto* lang1Row = new LangRow(
        u"ソース言語"_s, entry.lang1(), theme().primary, false, u"lang1Text"_s,
        makeSpeakerButton(
            m_container, SpeechLanguage::japanese,
            [this, text = entry.lang1(), memo = entry.memo()] {
                // m_readings is looked up each time this runs, so readings that arrive after the
                // page was built are used; until then a null pointer is passed.
                return spokenText(SpeechLanguage::japanese, text, memo, m_readings ? &*m_readings : nullptr).text;
            },
            u"speakLang1"_s),
        copyLang1);
    m_lang1Reading = lang1Row->readingLabel();
    langCard->contentLayout()->addWidget(lang1Row);
    auto* swap = new QHBoxLayout;
    swap->setSpacing(8);
    swap->addWidget(kit::makeDivider(), 1);
    swap->addWidget(iconLabel(u"swap_vert", theme().outline, 20));
    swap->addWidget(kit::makeDivider(), 1);
    langCard->contentLayout()->addLayout(swap);
    kit::IconButton* copyLang2 = smallAction(u"content_copy", u"ターゲット言語をコピー"_s, u"copyLang2"_s);
    connect(copyLang2, &QAbstractButton::clicked, this, [this, text = entry.lang2()] { copyToClipboard(text); });
    auto* lang2Row = new LangRow(u"ターゲット言語"_s, entry.lang2(), theme().secondary, true, u"lang2Text"_s,
                                 makeSpeakerButton(
                                     m_container, SpeechLanguage::chinese,
                                     [this, text = entry.lang2()] {
                                         // Also worked out on each run, so a change of voice
                                         // counts without rebuilding the page.
                                         const bool pinyinVoice =
                                             voiceReadsPinyin(speechVoiceFor(m_container, SpeechLanguage::chinese));
                                         return spokenText(SpeechLanguage::chinese, text, QString(),
                                                           m_readings ? &*m_readings : nullptr, pinyinVoice)
                                             .text;
                                     },
                                     u"speakLang2"_s),
                                 copyLang2);
    m_lang2Reading = lang2Row->readingLabel();
    kit::useChineseFace(*m_lang2Reading);
    langCard->contentLayout()->addWidget(lang2Row);
    column->addWidget(langCard);
    // Both label pointers belong to the new page by now; any earlier, this would have missed at
    // least one of its labels.
    showReadings();

    if (!entry.memo().isEmpty()) {
        auto* section = new QWidget;
        section->setObjectName(u"memoSection"_s);
        auto* sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(8);
        kit::IconButton* copyMemo = smallAction(u"content_copy", u"メモをコピー"_s, u"copyMemo"_s);
        connect(copyMemo, &QAbstractButton::clicked, this, [this, text = entry.memo()] { copyToClipboard(text); });
        sectionLayout->addWidget(sectionLabel(u"notes", u"メモ"_s, copyMemo));
        auto* box = new kit::Card;
        auto* memo = new QLabel(entry.memo());
        memo->setObjectName(u"memoText"_s);
        memo->setTextFormat(Qt::PlainText);
        memo->setWordWrap(true);
        memo->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->contentLayout()->addWidget(memo);
        sectionLayout->addWidget(box);
        column->addWidget(section);
    }

    if (!entry.categories().isEmpty()) {
        auto* section = new QWidget;
        section->setObjectName(u"categorySection"_s);
        auto* sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(8);
        sectionLayout->addWidget(sectionLabel(u"label", u"カテゴリ"_s));
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(chips);
        for (const QString& category : entry.categories()) {
            auto* chip = new kit::Chip(category, chips);
            chip->setObjectName(u"categoryChip"_s);
            chip->setTint(theme().secondaryContainer, theme().onSecondaryContainer);
            // Read-only: no hover, no focus, no pointing hand.
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            chip->setFocusPolicy(Qt::NoFocus);
            flow->addWidget(chip);
        }
        sectionLayout->addWidget(chips);
        column->addWidget(section);
    }

    column->addWidget(sectionLabel(u"info_outline", u"情報"_s));
    auto* info = new kit::Card;
    info->setObjectName(u"infoBox"_s);
    info->contentLayout()->setContentsMargins(16, 4, 16, 4);
    info->contentLayout()->setSpacing(0);
    // Collected first because the last two rows are optional; the dividers then go between rows
    // only. Two rows give one divider, four give three.
    QList<QWidget*> rows;
    rows.append(infoRow(u"reviewScoreRow"_s, u"trending_up", u"習熟度"_s, reviewScoreDisplay(entry.reviewScore())));

    auto* source = new QWidget;
    auto* sourceLayout = new QHBoxLayout(source);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(4);
    sourceLayout->addWidget(valueLabel(entrySourceLabel(entry.sourceType()), u"sourceLabel"_s));
    // The open button appears only with a URL; whether that may be opened is decided in openUrl.
    if (entry.sourceUrl()) {
        kit::IconButton* open = smallAction(u"open_in_new", u"リンクを開く"_s, u"openSourceUrl"_s);
        open->setParent(source);
        open->setFixedSize(32, 32);
        connect(open, &QAbstractButton::clicked, this, [this, url = *entry.sourceUrl()] { openUrl(url); });
        sourceLayout->addWidget(open);
    }
    rows.append(infoRow(u"sourceRow"_s, u"source", u"ソース"_s, source));

    if (entry.createdAt()) {
        rows.append(infoRow(u"createdAtRow"_s, u"file_download", u"取込日時"_s,
                            valueLabel(formatDateTime(*entry.createdAt()), u"createdAtValue"_s)));
    }
    if (entry.updatedAt()) {
        rows.append(infoRow(u"updatedAtRow"_s, u"update", u"更新日時"_s,
                            valueLabel(formatDateTime(*entry.updatedAt()), u"updatedAtValue"_s)));
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) info->contentLayout()->addWidget(kit::makeDivider());
        info->contentLayout()->addWidget(rows[i]);
    }
    column->addWidget(info);
    column->addStretch(1);
    return scroll;
}

// Builds the form empty; startEditing puts the entry's texts in. The controls are kept as members
// because refilling, checking for changes and saving all use them.
QWidget* EntryDetailPage::buildEditBody() {
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(u"editBody"_s, column);
    column->setSpacing(16);

    m_lang1Ctrl = termField(u"ソース言語"_s, u"lang1Field"_s, u"translate");
    column->addWidget(labelledField(u"ソース言語"_s, m_lang1Ctrl));
    m_lang2Ctrl = termField(u"ターゲット言語"_s, u"lang2Field"_s, u"school");
    kit::useChineseFace(*m_lang2Ctrl);
    column->addWidget(labelledField(u"ターゲット言語"_s, m_lang2Ctrl));
    m_readingCtrl = termField(u"読み"_s, u"readingField"_s, u"record_voice_over");
    m_readingCtrl->setPlaceholderText(u"空欄なら自動（例: ぎんこう / yín háng）"_s);
    column->addWidget(labelledField(u"読み"_s, m_readingCtrl));

    m_memoCtrl = new QPlainTextEdit;
    m_memoCtrl->setObjectName(u"memoField"_s);
    m_memoCtrl->setAccessibleName(u"メモ（任意）"_s);
    // Tab leaves the memo for the next control instead of typing a tab, or a keyboard user would
    // be stuck in it.
    m_memoCtrl->setTabChangesFocus(true);
    column->addWidget(labelledField(u"メモ（任意）"_s, m_memoCtrl));
    // The field grows and shrinks as the text is typed or wraps anew; the direct call below sets
    // the starting height, before any such signal.
    connect(m_memoCtrl->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, m_memoCtrl,
            [this] { fitMemoHeight(*m_memoCtrl); });
    fitMemoHeight(*m_memoCtrl);

    // Return moves on to the next field, as a form's "next" key does.
    connect(m_lang1Ctrl, &QLineEdit::returnPressed, m_lang2Ctrl, [this] { m_lang2Ctrl->setFocus(); });
    connect(m_lang2Ctrl, &QLineEdit::returnPressed, m_memoCtrl, [this] { m_memoCtrl->setFocus(); });

    auto* categories = new QWidget;
    auto* categoriesLayout = new QVBoxLayout(categories);
    categoriesLayout->setContentsMargins(0, 0, 0, 0);
    categoriesLayout->setSpacing(8);
    categoriesLayout->addWidget(sectionLabel(u"label", u"カテゴリ"_s));
    m_categoryChips = new QWidget;
    m_categoryChips->setObjectName(u"editCategories"_s);
    // The layout installs itself on the widget, which owns it; rebuildCategoryChips reaches it
    // through layout().
    new FlowLayout(m_categoryChips);
    categoriesLayout->addWidget(m_categoryChips);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_newCategoryCtrl = new QLineEdit;
    m_newCategoryCtrl->setObjectName(u"newCategoryField"_s);
    m_newCategoryCtrl->setPlaceholderText(u"カテゴリを追加"_s);
    m_newCategoryCtrl->setAccessibleName(u"カテゴリを追加"_s);
    connect(m_newCategoryCtrl, &QLineEdit::returnPressed, this, &EntryDetailPage::addCategory);
    addRow->addWidget(m_newCategoryCtrl, 1);
    auto* add = new kit::Button(QString(), kit::ButtonVariant::Filled, u"add");
    add->setObjectName(u"addCategoryButton"_s);
    add->setToolTip(u"追加"_s);
    add->setAccessibleName(u"追加"_s);
    add->setIconSize(QSize(24, 24));
    add->setIconName(u"add");
    add->setFixedSize(40, 40);
    add->setStyleSheet(u"QPushButton { padding: 0; border-radius: 20px; }"_s);
    connect(add, &QAbstractButton::clicked, this, &EntryDetailPage::addCategory);
    addRow->addWidget(add);
    categoriesLayout->addLayout(addRow);
    column->addWidget(categories);
    column->addStretch(1);
    return scroll;
}

// Throws all chips away and makes them anew from m_categories. That keeps the index in each chip's
// lambda equal to its place in the list, so a change to the list has to be followed by this call.
void EntryDetailPage::rebuildCategoryChips() {
    QLayout* flow = m_categoryChips->layout();
    // takeAt gives the item to the caller, who deletes it; the chip is a widget of its own and
    // goes through discard(), as its button may be the one that was just clicked.
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* chip = item->widget()) discard(chip);
        delete item;
    }
    for (qsizetype i = 0; i < m_categories.size(); ++i) {
        auto* chip = new RemovableChip(m_categories[i], m_categoryChips);
        connect(chip->removeButton(), &QAbstractButton::clicked, this, [this, i] {
            // Taking 1 out of a, b, c leaves a, c, and the new chip for c carries 1 where the old
            // one had 2. While a save runs the list stays as it was sent.
            if (m_saving || i >= m_categories.size()) return;
            m_categories.removeAt(i);
            rebuildCategoryChips();
        });
        flow->addWidget(chip);
    }
    // The number of lines the chips take may have changed, so the layout around them has to ask
    // again.
    m_categoryChips->updateGeometry();
}

// Refused while a write runs, as a finished favourite change would replace m_entry beneath the
// form, and refused after a deletion.
void EntryDetailPage::startEditing() {
    if (!m_entry || m_writing || m_deleted) return;
    m_lang1Ctrl->setText(m_entry->lang1());
    m_lang2Ctrl->setText(m_entry->lang2());
    m_memoCtrl->setPlainText(m_entry->memo());
    // Only userReading goes in, so the other readings shown on the page do not turn into typed
    // ones by saving.
    m_readingCtrl->setText(m_readings ? m_readings->userReading : QString());
    // The field takes the window's font only once the page is in it, and an unchanged text sends no size change.
    fitMemoHeight(*m_memoCtrl);
    m_newCategoryCtrl->clear();
    // A working copy: the entry itself stays as it is until a save succeeds, so cancelling has
    // nothing to undo.
    m_categories = m_entry->categories();
    rebuildCategoryChips();
    m_editing = true;
    refresh();
    // After refresh(), which brings the form to the front, so the field is on the visible page
    // when it gets the focus.
    m_lang1Ctrl->setFocus();
}

// Leaves the form without asking. The typed text stays in the hidden fields until startEditing
// overwrites it. During a save nothing happens, since the save itself ends the editing.
void EntryDetailPage::cancelEditing() {
    if (m_saving) return;
    m_editing = false;
    refresh();
    // The form's focused field is hidden now, so the focus goes to the button that opened it.
    m_editButton->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> EntryDetailPage::endEditing() {
    if (!m_editing || m_saving) co_return;
    if (!hasUnsavedEdits()) {
        cancelEditing();
        co_return;
    }
    QPointer self(this);
    const bool discard = co_await kit::confirmDialog(this, u"変更を破棄しますか？"_s, QString(), u"破棄"_s);
    // The page may be gone when the dialog is answered, so `self` is tested before any member is
    // used.
    if (self && discard) cancelEditing();
}

void EntryDetailPage::keyPressEvent(QKeyEvent* event) {
    // Plain Escape only; the keypad flag is ignored, and with Shift or Ctrl the key goes on to the
    // base class.
    const bool escape = event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (escape && m_editing) {
        // The event is settled before endEditing starts, because that returns here while its
        // dialog is still open. An accepted key does not travel on to the parent widgets, where
        // Escape could mean something else.
        event->accept();
        endEditing();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Compares the terms and memo as typed, so a space added to a term counts, although saving trims
// it. A category typed but not yet added counts as well. The reading is compared trimmed, and
// having no readings is the same as an empty one.
bool EntryDetailPage::hasUnsavedEdits() const {
    if (!m_editing || !m_entry) return false;
    return m_lang1Ctrl->text() != m_entry->lang1() || m_lang2Ctrl->text() != m_entry->lang2() ||
           m_memoCtrl->toPlainText() != m_entry->memo() || m_categories != m_entry->categories() ||
           !m_newCategoryCtrl->text().trimmed().isEmpty() ||
           m_readingCtrl->text().trimmed() != (m_readings ? m_readings->userReading : QString());
}

QCoro::Task<> EntryDetailPage::leave() {
    if (m_saving || !hasUnsavedEdits()) {
        Navigator::popIfTop(this);
        co_return;
    }
    QPointer self(this);
    const bool discard = co_await kit::confirmDialog(this, u"変更を破棄しますか？"_s, QString(), u"破棄"_s);
    if (self && discard) Navigator::popIfTop(this);
}

void EntryDetailPage::addCategory() {
    if (m_saving) return;
    const QString category = m_newCategoryCtrl->text().trimmed();
    // Blank and duplicate names are refused, and the text stays in the field for correction. The
    // comparison is exact, so two names that differ only in case both go in.
    if (category.isEmpty() || m_categories.contains(category)) return;
    m_categories.append(category);
    m_newCategoryCtrl->clear();
    rebuildCategoryChips();
}

// Turns the saving state on or off in one step: flag, fields, top bar. As long as the page lives,
// each way out of saveEditing after the start has to switch it off, or the form stays locked.
void EntryDetailPage::setSaving(bool saving) {
    m_saving = saving;
    // Typing into the form while it is being stored would be lost when the view comes back.
    for (QLineEdit* field : {m_lang1Ctrl, m_lang2Ctrl, m_readingCtrl, m_newCategoryCtrl}) field->setReadOnly(saving);
    m_memoCtrl->setReadOnly(saving);
    refreshTopBar();
}

// Checks, stores, then changes the page. m_entry and m_editing change only once the store has
// answered, so after a failure the form is still open with the typed text and the user can try
// again.
QCoro::Task<> EntryDetailPage::saveEditing() {
    if (!m_entry || !m_editing || m_saving) co_return;
    const QString lang1 = m_lang1Ctrl->text().trimmed();
    const QString lang2 = m_lang2Ctrl->text().trimmed();
    // Both terms have to hold something other than white space; otherwise the form stays open and
    // nothing is written.
    if (lang1.isEmpty() || lang2.isEmpty()) co_return;

    DictionaryEntryChanges changes;
    changes.lang1 = lang1;
    changes.lang2 = lang2;
    changes.memo = m_memoCtrl->toPlainText().trimmed();
    changes.categories = m_categories;
    changes.updatedAt = m_container.platform().clock->now();
    const DictionaryEntry updated = m_entry->copyWith(changes);

    const QString userReading = m_readingCtrl->text().trimmed();
    // Compared with the known one first, so an untouched field causes no write. A field that was
    // cleared does count, and sends an empty reading.
    const bool readingChanged = userReading != (m_readings ? m_readings->userReading : QString());

    QPointer self(this);
    setSaving(true);
    bool present = true;
    try {
        present = co_await storeEdit(updated);
        // Tested after each wait here, in the handler too, because the page may be closed during
        // any of them.
        if (!self) co_return;
        // A word deleted meanwhile gets no reading either.
        if (present && readingChanged) {
            QString id = updated.id();
            QString typed = userReading;
            co_await m_container.wordReadingsProvider.read().setUserReading(std::move(id), std::move(typed));
        }
    } catch (const std::exception&) {
        if (!self) co_return;
        setSaving(false);
        kit::showSnackbar(this, u"保存できませんでした"_s, kit::SnackbarDuration::Medium);
        co_return;
    }
    if (!self) co_return;
    if (!present) {
        // The edit is dropped: the page goes back to the old texts, and showDeleted() turns the
        // actions off.
        m_editing = false;
        setSaving(false);
        showDeleted();
        co_return;
    }
    // The new entry comes first, as the view is built from it. refresh() then shows that view, and
    // only with the bar out of editing is the edit button there to take the focus.
    m_entry = updated;
    m_editing = false;
    rebuildViewBody();
    setSaving(false);
    refresh();
    // The terms or the typed reading may have changed, so the readings are asked for again.
    loadReadings();
    m_editButton->setFocus(Qt::OtherFocusReason);
}

// Shared by saving an edit and toggling the favourite. False means the word was gone from the
// list; a failure comes as an exception, which both callers turn into a message.
QCoro::Task<bool> EntryDetailPage::storeEdit(DictionaryEntry updated) {
    SharedPrefsUserDictionaryRepository& store = m_container.userRepositoryProvider.read();
    // A word of the user's list that has been deleted since it was opened is not stored again; a built-in one
    // joins the list.
    if (m_userWord) co_return co_await store.updateIfPresent(std::move(updated));
    co_await store.upsert(std::move(updated));
    m_userWord = true;
    co_return true;
}

// Keeps the old entry on the page to read and copy, but with its actions off for good.
void EntryDetailPage::showDeleted() {
    m_deleted = true;
    refresh();
    kit::showSnackbar(this, deletedText(), kit::SnackbarDuration::Medium);
}

QCoro::Task<> EntryDetailPage::toggleFavorite() {
    if (!m_entry || m_editing || m_writing || m_deleted) co_return;
    DictionaryEntryChanges changes;
    changes.isFavorite = !m_entry->isFavorite();
    const DictionaryEntry updated = m_entry->copyWith(changes);

    QPointer self(this);
    // Set before the wait. Deleting uses the same flag, so a second press cannot start another
    // write while this one runs.
    m_writing = true;
    refreshTopBar();
    bool present = true;
    try {
        present = co_await storeEdit(updated);
    } catch (const std::exception&) {
        if (!self) co_return;
        m_writing = false;
        refreshTopBar();
        kit::showSnackbar(this, u"保存できませんでした"_s, kit::SnackbarDuration::Medium);
        co_return;
    }
    if (!self) co_return;
    m_writing = false;
    if (!present) {
        showDeleted();
        co_return;
    }
    // The view page does not show the favourite flag, so redrawing the top bar is enough.
    m_entry = updated;
    refreshTopBar();
}

QCoro::Task<> EntryDetailPage::confirmDelete(DictionaryEntry entry) {
    QPointer self(this);
    const QString message = u"「"_s + entry.lang1() + u" / "_s + entry.lang2() + u"」を削除しますか？"_s + u'\n' +
                            u"この操作は元に戻せません。"_s;
    const bool confirmed = co_await kit::confirmDialog(this, u"削除の確認"_s, message, u"削除"_s);
    // m_writing is tested again, since a write may have begun while the dialog was open.
    if (!self || !confirmed || m_writing) co_return;

    m_writing = true;
    refreshTopBar();
    try {
        co_await m_container.userRepositoryProvider.read().deleteById(entry.id());
    } catch (const std::exception&) {
        if (!self) co_return;
        m_writing = false;
        refreshTopBar();
        kit::showSnackbar(this, u"削除できませんでした"_s, kit::SnackbarDuration::Medium);
        co_return;
    }
    if (!self) co_return;
    // m_writing stays set, so the buttons remain off while the page closes.
    Navigator::popIfTop(this);
}

// Nothing happens for a text that strict parsing rejects. A valid URL that is not a web page, a
// refusal by the platform and an exception all end in the same message. A file: URL, for example,
// parses but is not a web address, so the opener is not asked and `opened` stays false.
QCoro::Task<> EntryDetailPage::openUrl(QString url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) co_return;
    QPointer self(this);
    bool opened = false;
    if (isOpenableWebUrl(parsed)) {
        try {
            opened = co_await m_container.platform().urlOpener->open(parsed);
        } catch (const std::exception& e) {
            qWarning("[EntryDetailPage] could not open a link: %s", e.what());
        }
    }
    if (!self || opened) co_return;
    kit::showSnackbar(this, u"URLを開けませんでした"_s, kit::SnackbarDuration::Medium);
}

// The text is taken by value, as the view page holding the button's copy may be replaced during
// the wait.
QCoro::Task<> EntryDetailPage::copyToClipboard(QString text) {
    QPointer self(this);
    try {
        co_await m_container.platform().clipboard->setText(text);
    } catch (const std::exception& e) {
        qWarning("[EntryDetailPage] could not copy: %s", e.what());
        // A failed copy is only logged; the page shows a message for success alone.
        co_return;
    }
    if (!self) co_return;
    kit::showSnackbar(this, u"コピーしました"_s, kit::SnackbarDuration::Short);
}
