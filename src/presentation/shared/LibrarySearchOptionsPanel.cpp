/*
 * Builds the controls for the search options and keeps them in step with `m_options` in both
 * directions. A user's change goes through report(), which replaces one field of `m_options` and
 * hands the whole to the handler. Options from outside go through setOptions() to showOptions(),
 * which sets the controls without reporting. The constructor fills the controls before it connects
 * them.
 */
#include "presentation/shared/LibrarySearchOptionsPanel.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/SegmentedButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The segments in the order of the modes.
constexpr LibraryMatchMode segmentModes[] = {LibraryMatchMode::contains, LibraryMatchMode::prefix,
                                             LibraryMatchMode::exact};

// The inverse of segmentModes: exact gives 2, and a mode not in the array falls back to 0, the
// segment for contains. The bound of 3 has to follow the array's length.
int segmentOf(LibraryMatchMode mode) {
    for (int i = 0; i < 3; ++i)
        if (segmentModes[i] == mode) return i;
    return 0;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    kit::setTextStyle(*label, kit::TextStyle::Section);
    return label;
}

QCheckBox* checkRow(const QString& text, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setAccessibleName(text);
    return box;
}

}  // namespace

// `onChanged` may be empty; changes are then only kept in `m_options`, where options() reads them.
LibrarySearchOptionsPanel::LibrarySearchOptionsPanel(const LibrarySearchOptions& options, ChangeHandler onChanged,
                                                     QWidget* parent)
    : QWidget(parent), m_options(options), m_onChanged(std::move(onChanged)) {
    setObjectName(u"librarySearchOptionsPanel"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    layout->addWidget(sectionTitle(u"一致の仕方"_s, this));
    layout->addSpacing(4);
    // The labels stand in the order of segmentModes. The index is translated both ways through
    // that array, so a segment added or moved here must be added or moved there too.
    m_matchMode = new kit::SegmentedButton({u"部分"_s, u"前方"_s, u"完全一致"_s}, this);
    m_matchMode->setObjectName(u"matchModeSelector"_s);
    m_matchMode->setAccessibleName(u"一致の仕方"_s);
    m_matchMode->setMaximumWidth(420);
    layout->addWidget(m_matchMode);
    layout->addSpacing(12);

    layout->addWidget(sectionTitle(u"検索するフィールド"_s, this));
    m_searchLang1 = checkRow(u"ソース言語"_s, u"searchLang1Check"_s, this);
    m_searchLang2 = checkRow(u"ターゲット言語"_s, u"searchLang2Check"_s, this);
    m_searchMemo = checkRow(u"メモ"_s, u"searchMemoCheck"_s, this);
    m_searchCategory = checkRow(u"カテゴリ"_s, u"searchCategoryCheck"_s, this);
    m_searchReadings = checkRow(u"読み・字形でも探す"_s, u"searchReadingsCheck"_s, this);
    m_searchReadings->setAccessibleDescription(u"かな・ピンインの読みや、全角半角・繁体字の違いを越えて探します"_s);
    // As wide as their labels: a check box only reacts to presses on its box and label.
    for (QCheckBox* box : {m_searchLang1, m_searchLang2, m_searchMemo, m_searchCategory, m_searchReadings})
        layout->addWidget(box, 0, Qt::AlignLeft);
    // The licences of the reading data ask for their sources to be named where the data is used.
    auto* attribution = new QLabel(
        u"読みの辞書: EDICT（© Electronic Dictionary Research and Development Group, CC BY-SA 3.0）、"
        u"terra_pinyin（CC-CEDICT 由来, CC BY-SA 3.0）、pinyin_simp（Apache-2.0）、MeCab + IPAdic、OpenCC"_s,
        this);
    attribution->setObjectName(u"readingDataAttribution"_s);
    attribution->setWordWrap(true);
    kit::setTextStyle(*attribution, kit::TextStyle::Small);
    layout->addWidget(attribution);
    layout->addSpacing(12);

    layout->addWidget(sectionTitle(u"外部連携"_s, this));
    m_showExternalLinks = checkRow(u"外部リンクを表示（Google 検索など）"_s, u"showExternalLinksCheck"_s, this);
    // One text serves both the accessible description and the visible second line, so the two stay
    // the same.
    const QString explanation = u"設定画面で有効にしたサービスへのリンクを検索中に表示します"_s;
    m_showExternalLinks->setAccessibleDescription(explanation);
    layout->addWidget(m_showExternalLinks, 0, Qt::AlignLeft);
    auto* secondLine = new QLabel(explanation, this);
    secondLine->setObjectName(u"showExternalLinksExplanation"_s);
    secondLine->setWordWrap(true);
    kit::setTextStyle(*secondLine, kit::TextStyle::Small);
    // Lines up with the check box's text rather than its indicator.
    QStyleOptionButton option;
    // Gives the style the state and font of this very check box to measure with. An indicator of
    // 16 pixels and a spacing of 6, for example, indent the explanation by 22.
    option.initFrom(m_showExternalLinks);
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, m_showExternalLinks) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, m_showExternalLinks);
    secondLine->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(secondLine);

    showOptions();

    // The index picks the mode, so segment 1 reports prefix. The changes name a single field and
    // leave the others unset, which is how copyWith() knows to keep them.
    connect(m_matchMode, &kit::SegmentedButton::currentIndexChanged, this,
            [this](int index) { report({.matchMode = segmentModes[index]}); });
    // The check boxes use clicked because it comes from a press and not from setChecked(). With
    // toggled, showOptions() would report loaded options back as if the user had changed them.
    connect(m_searchLang1, &QCheckBox::clicked, this, [this](bool on) { report({.searchLang1 = on}); });
    connect(m_searchLang2, &QCheckBox::clicked, this, [this](bool on) { report({.searchLang2 = on}); });
    connect(m_searchMemo, &QCheckBox::clicked, this, [this](bool on) { report({.searchMemo = on}); });
    connect(m_searchCategory, &QCheckBox::clicked, this, [this](bool on) { report({.searchCategory = on}); });
    connect(m_showExternalLinks, &QCheckBox::clicked, this, [this](bool on) { report({.showExternalLinks = on}); });
    connect(m_searchReadings, &QCheckBox::clicked, this, [this](bool on) { report({.searchReadings = on}); });
}

// The new options also become the base of the next change: after a load that turned searchMemo on,
// a press on another box reports searchMemo as on.
void LibrarySearchOptionsPanel::setOptions(const LibrarySearchOptions& options) {
    m_options = options;
    showOptions();
}

void LibrarySearchOptionsPanel::report(const LibrarySearchOptionsChanges& changes) {
    // Kept before reporting, so a second change builds on the first even if the owner never calls setOptions.
    m_options = m_options.copyWith(changes);
    // The handler gets a reference to the member itself, so it has to copy the options if it keeps
    // them beyond the call.
    if (m_onChanged) m_onChanged(m_options);
}

void LibrarySearchOptionsPanel::showOptions() {
    {
        // Without the blocker, setting another index could come back through report() as a user's
        // choice. The inner scope ends the blocking as soon as the index is set.
        const QSignalBlocker quiet(m_matchMode);
        m_matchMode->setCurrentIndex(segmentOf(m_options.matchMode()));
    }
    m_searchLang1->setChecked(m_options.searchLang1());
    m_searchLang2->setChecked(m_options.searchLang2());
    m_searchMemo->setChecked(m_options.searchMemo());
    m_searchCategory->setChecked(m_options.searchCategory());
    m_showExternalLinks->setChecked(m_options.showExternalLinks());
    m_searchReadings->setChecked(m_options.searchReadings());
}
