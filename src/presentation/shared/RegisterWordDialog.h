#pragma once

#include "application/RegisteredWord.h"
#include "presentation/kit/Dialog.h"

#include <QCoroTask>

#include <optional>

class Clock;
class CreateOrUpdateUserEntryUseCase;
class QLineEdit;
class QPlainTextEdit;

// "単語を登録": four texts in, one new manual word stored through the register use case, and an optional "読み"
// that is kept with the word's readings. "保存" keeps the
// dialog open while the word is stored, and after a failure, which it reports in a snackbar; it closes
// accepted once the word is stored.
class RegisterWordDialog final : public kit::Dialog {
    Q_OBJECT

public:
    // Four empty single-line fields.
    RegisterWordDialog(CreateOrUpdateUserEntryUseCase& useCase, const Clock& clock, QWidget* parent);
    // The source term and the memo filled in; the memo shows three lines and takes line breaks, and the
    // fields scroll when the window is short.
    RegisterWordDialog(CreateOrUpdateUserEntryUseCase& useCase, const Clock& clock, const QString& lang1,
                       const QString& memo, QWidget* parent);
    Q_DISABLE_COPY_MOVE(RegisterWordDialog)

    RegisterWordTexts texts() const;
    // The word "保存" stored; none until then.
    const std::optional<DictionaryEntry>& savedWord() const { return m_saved; }

public slots:
    // Ignored while a word is being stored, so that the word stored and the dialog's result agree.
    void reject() override;

private:
    struct Prefill {
        QString lang1;
        QString memo;
    };
    RegisterWordDialog(CreateOrUpdateUserEntryUseCase& useCase, const Clock& clock,
                       const std::optional<Prefill>& prefill, QWidget* parent);

    QCoro::Task<> save();
    void setSaving(bool saving);

    CreateOrUpdateUserEntryUseCase& m_useCase;
    const Clock& m_clock;
    QLineEdit* m_lang1;
    QLineEdit* m_lang2;
    QLineEdit* m_reading;
    QLineEdit* m_memoLine = nullptr;
    QPlainTextEdit* m_memoText = nullptr;
    QLineEdit* m_categories;
    kit::Button* m_cancel;
    kit::Button* m_save;
    bool m_saving = false;
    std::optional<qint64> m_firstAttempt;
    std::optional<DictionaryEntry> m_saved;
};
