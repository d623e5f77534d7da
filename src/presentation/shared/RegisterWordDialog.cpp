/*
 * Builds the form for one word and stores it through the use case, closing as accepted only when
 * that succeeds. The shorter constructors end in the one with an optional prefill, which decides
 * the memo's field and whether the form scrolls. Saving fixes the id, builds the entry from
 * texts(), locks the dialog and awaits the use case. It then either keeps the entry and accepts,
 * or unlocks and shows the problem, with the typed text and the id kept for a retry.
 */
#include "presentation/shared/RegisterWordDialog.h"

#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "domain/AppException.h"
#include "domain/Clock.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Snackbar.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Asks for room for all of its content, so the dialog opens showing every field, and scrolls only when the
// window cannot give that room.
class FittingScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea limits its own hint, so the hint is taken from the content and the frame:
    // content of 400 x 500 with margins of 1 asks for 402 x 502.
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const QMargins frame = contentsMargins();
        return widget()->sizeHint() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    }
    // Lets a layout make the area smaller than its content, which is when it scrolls.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    kit::setTextStyle(*label, kit::TextStyle::Small);
    return label;
}

// `Field` cannot be deduced and is named at the call. The label is a separate widget not tied to
// the field, so its text is also set as the field's accessible name.
template <typename Field>
Field* field(const QString& label, const QString& name, QVBoxLayout* layout, QWidget* parent) {
    auto* edit = new Field(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    layout->addWidget(fieldLabel(label, parent));
    layout->addWidget(edit);
    layout->addSpacing(4);
    return edit;
}

}  // namespace

RegisterWordDialog::RegisterWordDialog(CreateOrUpdateUserEntryUseCase& useCase, const Clock& clock, QWidget* parent)
    : RegisterWordDialog(useCase, clock, std::nullopt, parent) {}

RegisterWordDialog::RegisterWordDialog(CreateOrUpdateUserEntryUseCase& useCase, const Clock& clock,
                                       const QString& lang1, const QString& memo, QWidget* parent)
    : RegisterWordDialog(useCase, clock, Prefill{lang1, memo}, parent) {}

// What counts is whether a prefill is present, not what it holds: one with empty texts still gives
// the memo of several lines and the scrolling form.
RegisterWordDialog::RegisterWordDialog(CreateOrUpdateUserEntryUseCase& useCase, const Clock& clock,
                                       const std::optional<Prefill>& prefill, QWidget* parent)
    : kit::Dialog(u"単語を登録"_s, parent), m_useCase(useCase), m_clock(clock) {
    setObjectName(u"registerWordDialog"_s);
    setPreferredWidth(440);

    auto* fields = new QWidget(this);
    auto* layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_lang1 = field<QLineEdit>(u"ソース言語"_s, u"registerLang1"_s, layout, fields);
    m_lang2 = field<QLineEdit>(u"ターゲット言語"_s, u"registerLang2"_s, layout, fields);
    kit::useChineseFace(*m_lang2);
    m_reading = field<QLineEdit>(u"読み"_s, u"registerReading"_s, layout, fields);
    m_reading->setPlaceholderText(u"空欄なら自動（例: ぎんこう / yín háng）"_s);
    // Just one of the two memo fields is made, under the same object name; texts() tests
    // `m_memoText` to know which one to read.
    if (prefill) {
        m_memoText = field<QPlainTextEdit>(u"メモ"_s, u"registerMemo"_s, layout, fields);
        // Tab moves on to the categories instead of typing a tab into the memo.
        m_memoText->setTabChangesFocus(true);
        m_memoText->setPlainText(prefill->memo);
        // The margin is a fraction-capable value and is rounded up so that the third line is not
        // clipped. With a margin of 4 and a line spacing of 17, the height is 17 * 3 + 8 + 12 =
        // 71.
        const int margins = qCeil(m_memoText->document()->documentMargin() * 2);
        // Three lines, plus the document's margins and the field's padding and border.
        m_memoText->setFixedHeight(m_memoText->fontMetrics().lineSpacing() * 3 + margins + 12);
    } else {
        m_memoLine = field<QLineEdit>(u"メモ"_s, u"registerMemo"_s, layout, fields);
    }
    m_categories = field<QLineEdit>(u"カテゴリ(//区切り)"_s, u"registerCategories"_s, layout, fields);
    layout->addStretch(1);
    if (prefill) m_lang1->setText(prefill->lang1);

    if (prefill) {
        auto* scroll = new FittingScrollArea(this);
        scroll->setObjectName(u"registerFields"_s);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes over ownership of `fields` here.
        scroll->setWidget(fields);
        contentLayout()->addWidget(scroll);
    } else {
        contentLayout()->addWidget(fields);
    }

    m_cancel = addAction(u"キャンセル"_s, kit::ButtonVariant::Text);
    m_cancel->setObjectName(u"registerCancel"_s);
    m_cancel->setAccessibleName(m_cancel->text());
    m_save = addAction(u"保存"_s, kit::ButtonVariant::Filled);
    m_save->setObjectName(u"registerSave"_s);
    m_save->setAccessibleName(m_save->text());
    setConfirmButton(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &RegisterWordDialog::reject);
    // The returned task is dropped and the coroutine runs on by itself, so nobody receives an
    // exception from save(); it has to deal with failures inside.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    m_lang1->setFocus();
}

RegisterWordTexts RegisterWordDialog::texts() const {
    return {
        .lang1 = m_lang1->text(),
        .lang2 = m_lang2->text(),
        .memo = m_memoText ? m_memoText->toPlainText() : m_memoLine->text(),
        .categories = m_categories->text(),
    };
}

// Cancel, Esc and closing the window all come through here, so the dialog stays open until storing
// has ended and its outcome can be shown.
void RegisterWordDialog::reject() {
    if (m_saving) return;
    kit::Dialog::reject();
}

void RegisterWordDialog::setSaving(bool saving) {
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setBusy(saving);
    m_cancel->setEnabled(!saving);
}

QCoro::Task<> RegisterWordDialog::save() {
    // A second press while storing would register the word twice under two ids.
    if (m_saving) co_return;
    // The dialog may be destroyed during the await, for example with its parent. After it, no
    // member may be touched until this pointer has been checked.
    QPointer self(this);
    // A failed save may still have left the word in the word list's memory, to be written by its next change;
    // a retry therefore keeps the first attempt's id, so that it replaces that word instead of adding another.
    if (!m_firstAttempt) m_firstAttempt = m_clock.nowMicrosecondsSinceEpoch();
    // Built before the await, so typing during the save changes neither what is stored nor what
    // `m_saved` gets. If the first press came at 1000000, a retry at 5000000 passes the current
    // texts with 1000000 again.
    const DictionaryEntry entry = registeredWord(texts(), *m_firstAttempt);
    setSaving(true);
    // The catches only note the failure, because touching the dialog has to wait for the check of
    // `self`. Both are needed: an exception leaving here would skip setSaving(false), and reject()
    // would go on refusing to close.
    std::optional<QString> failure;
    try {
        co_await m_useCase.execute(entry, m_reading->text());
    } catch (const AppException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    setSaving(false);
    if (failure) {
        qWarning() << "RegisterWordDialog: the word could not be stored:" << *failure;
        QString message = u"単語を保存できませんでした"_s;
        // An empty detail leaves the sentence without a dangling colon.
        if (!failure->isEmpty()) message += u": "_s + *failure;
        // The dialog's own window is too small for a snackbar; the window behind it shows it below the dialog.
        kit::showSnackbar(parentWidget() ? parentWidget() : this, message, kit::SnackbarDuration::Medium);
        co_return;
    }
    // Set before accept(), so that code reacting to the dialog's closing already finds the word.
    m_saved = entry;
    accept();
}
