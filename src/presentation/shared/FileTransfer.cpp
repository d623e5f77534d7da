/*
 * Moves dictionary words between the user's word store and files on disk. An import reads the file
 * on a worker, asks how to treat existing words, settles the columns of each table, works out the
 * changes on a worker again and writes them to the store in one call. An export lists the stored
 * words, asks for a target and writes CSV in the background. Both are coroutines on the screen's
 * thread, and since the screen may close during a wait, a QPointer to it is checked before it is
 * used again.
 */
#include "presentation/shared/FileTransfer.h"

#include "app/AppContainer.h"
#include "application/FileImport.h"
#include "application/SheetExportRows.h"
#include "application/SheetImportRows.h"
#include "application/ValidateImportFormatUseCase.h"
#include "domain/ImportValidationError.h"
#include "infrastructure/files/DelimitedText.h"
#include "infrastructure/files/ImportedFile.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/ColumnMappingDialog.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

namespace fileTransfer {

namespace {

LocalDateTime now(AppContainer& container) {
    return LocalDateTime::fromMicrosecondsSinceEpoch(container.platform().clock->nowMicrosecondsSinceEpoch());
}

// Clears what is showing first, so the new message does not queue behind older ones. Callers check
// their guard beforehand, because `context` may have been destroyed during a wait.
void report(QWidget* context, const QString& message, kit::SnackbarTone tone = kit::SnackbarTone::Standard) {
    kit::clearSnackbars(context);
    kit::showSnackbar(context, message, kit::SnackbarDuration::Medium, tone);
}

// An AppException carries its own QString message, so it is tried first; any other exception gives
// its what() text, read as UTF-8. The parameter must stay a reference: a copy would slice the
// object and the cast would fail.
QString failureText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

// Outside the coroutine: lambdas captured inside one are mishandled by the compiler.
QFuture<std::optional<QString>> writeInBackground(const QString& path, const DictionaryEntryList& words) {
    // The lambda captures copies, so the worker depends on neither the caller's frame nor later
    // changes to its variables. An empty result means the file was written; otherwise it holds the
    // problem to show.
    return QtConcurrent::run(
        [path, words] { return delimitedText::writeCsvFile(path, sheetExport::exportRows(words)); });
}

// "読み込み中" with its cancel button, shown once reading has taken a moment. Cancelling, closing the screen and
// quitting the app all set `cancelled`, which ends the read on the worker soon.
QPointer<kit::Dialog> showReading(QWidget* context, const QString& fileName,
                                  const std::shared_ptr<std::atomic<bool>>& cancelled) {
    auto* dialog = new kit::Dialog(u"ファイルから取り込む"_s, context ? context->window() : nullptr);
    dialog->setObjectName(u"importReadingDialog"_s);
    auto* text = new QLabel(u"「"_s + fileName + u"」を読み込んでいます…"_s, dialog);
    text->setObjectName(u"importReadingMessage"_s);
    text->setWordWrap(true);
    // File names may contain markup characters: as rich text, "a<b>.csv" would lose part of its
    // name.
    text->setTextFormat(Qt::PlainText);
    dialog->contentLayout()->addWidget(text);
    kit::Button* cancel = dialog->addAction(u"キャンセル"_s, kit::ButtonVariant::Text);
    cancel->setObjectName(u"importReadingCancel"_s);
    cancel->setAccessibleName(u"キャンセル"_s);
    // Captures the shared pointer by value, so the flag stays valid for whichever of dialog,
    // worker and coroutine lasts longest.
    const auto stop = [cancelled] { cancelled->store(true); };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::rejected, dialog, stop);
    QObject::connect(dialog, &QObject::destroyed, dialog, stop);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, dialog, stop);
    // The dialog is the timer's context object, so deleting it drops the pending call: a read that
    // ends after 100 ms never flashes a window.
    QTimer::singleShot(300, dialog, [dialog] { dialog->open(); });
    return dialog;
}

// The columns of each table: from a standard header, else from the dialog. A deck's note types whose field names
// are recognised take the proposal without asking, so that a deck of many note types asks only for the others, and
// the dialog counts only those. None when the user aborted.
QCoro::Task<std::optional<QList<fileImport::PlannedSheet>>> planSheets(QWidget* context, AppContainer& container,
                                                                       QList<ImportedSheet> sheets) {
    QPointer guard(context);
    QList<fileImport::PlannedSheet> planned;
    // Positions in `planned` of the tables that need the dialog. They are gathered in a first pass
    // so that the total is known before the first question.
    QList<qsizetype> asked;
    const int count = int(sheets.size());
    for (int i = 0; i < count; ++i) {
        fileImport::PlannedSheet plan{.sheet = sheets[i], .mapping = std::nullopt};
        // A table without data rows keeps an empty mapping and is not asked about, but it still
        // goes into `planned`.
        if (fileImport::hasDataRows(plan.sheet)) {
            const QStringList& header = plan.sheet.rows.constFirst();
            // An ImportValidationError only means that the header is not a standard one, so the
            // mapping stays empty and the next steps decide. Other exceptions pass through to the
            // caller's handler.
            try {
                const FormatValidationResult found =
                    container.validateImportFormatUseCaseProvider.read().execute(header);
                plan.mapping = sheetImport::columnMappingFromValidation(found.sourceColumn, found.targetColumn,
                                                                        found.memoColumn, found.categoryColumns);
            } catch (const ImportValidationError&) {
            }
            // A deck with a single table still gets the dialog, even when its proposal is
            // complete.
            if (!plan.mapping && plan.sheet.origin == ImportedSheet::Origin::deck && count > 1) {
                const ColumnMappingSelection proposal(header, plan.sheet.metadataColumns);
                if (proposal.canConfirm()) plan.mapping = proposal.result();
            }
            // The size is read before the append below, so it is the index this plan is about to
            // get.
            if (!plan.mapping) asked.append(planned.size());
        }
        planned.append(std::move(plan));
    }
    const int askedCount = int(asked.size());
    for (int n = 0; n < askedCount; ++n) {
        if (!guard) co_return std::nullopt;
        // Kept out of the co_await expression: the compiler mishandles temporaries made there.
        QStringList header;
        std::optional<QString> sheetName;
        std::optional<int> sheetCount;
        std::optional<int> sheetIndex;
        ColumnMappingOptions options;
        {
            // This reference ends with the block; what the dialog needs is copied out, so nothing
            // points into `planned` during the wait.
            const ImportedSheet& sheet = planned[asked[n]].sheet;
            header = sheet.rows.constFirst();
            if (count > 1) sheetName = sheet.name;
            // With four tables of which two need an answer, the dialogs are numbered 1 of 2 and 2
            // of 2; a single question gets no numbering.
            if (askedCount > 1) {
                sheetCount = askedCount;
                sheetIndex = n + 1;
            }
            options = {.origin = sheet.origin == ImportedSheet::Origin::deck ? ColumnMappingSelection::Origin::deck
                                                                             : ColumnMappingSelection::Origin::file,
                       .metadataColumns = sheet.metadataColumns,
                       .firstRowMayBeData = sheet.headerFromFile};
        }
        const ColumnMappingDialogResult choice =
            co_await showColumnMappingDialog(context, header, sheetName, sheetCount, false, sheetIndex, options);
        // One abort drops the whole plan, including answers already given. A closed screen gives
        // the same empty result, so the caller tests its own guard first to tell the two apart.
        if (!guard || std::holds_alternative<ColumnMappingAbort>(choice)) co_return std::nullopt;
        if (const auto* confirmed = std::get_if<ColumnMappingConfirm>(&choice)) {
            fileImport::PlannedSheet& answered = planned[asked[n]];
            answered.mapping = confirmed->mapping;
            // The first row is a word: an empty header goes before it, so it is a data row like the rest.
            if (confirmed->firstRowIsData) answered.sheet.rows.prepend(QStringList());
        }
    }
    co_return planned;
}

}  // namespace

// Gives the mode whose button was pressed, or nothing when the dialog ends any other way.
// `fileName` is taken by value because a coroutine's reference parameter could dangle after a
// suspension.
QCoro::Task<std::optional<ImportConflictMode>> chooseConflictMode(QWidget* parent, QString fileName) {
    auto* dialog = new kit::Dialog(u"ファイルから取り込む"_s, parent ? parent->window() : nullptr);
    dialog->setObjectName(u"importModeDialog"_s);
    dialog->setPreferredWidth(520);
    auto* text =
        new QLabel(u"「"_s + fileName +
                       u"」の単語を取り込みます。\n\n"
                       "上書き: 前回このファイルから取り込んだ単語を置き換えます。\nファイルから消えた行の単語は"
                       "削除されます。\n"
                       "新規追加のみ: すでにある単語と同じソース言語の行は取り込みません。"_s,
                   dialog);
    text->setObjectName(u"importModeMessage"_s);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    QPalette muted = text->palette();
    muted.setColor(QPalette::WindowText, kit::buildAppTheme().onSurfaceVariant);
    text->setPalette(muted);
    dialog->contentLayout()->addWidget(text);

    // Lives in the coroutine's frame, which stays in place while the dialog is open, so the click
    // handlers may write through a reference. They set it before accept(), so it is ready when the
    // wait ends.
    std::optional<ImportConflictMode> chosen;
    // The choices stacked over the whole width, so both labels fit in a narrow window too.
    auto* overwrite = new kit::Button(u"上書き"_s, kit::ButtonVariant::Filled, u"sync", dialog);
    overwrite->setObjectName(u"importModeOverwrite"_s);
    auto* addOnly = new kit::Button(u"新規追加のみ"_s, kit::ButtonVariant::Outlined, u"playlist_add", dialog);
    addOnly->setObjectName(u"importModeAddOnly"_s);
    dialog->contentLayout()->addSpacing(8);
    dialog->contentLayout()->addWidget(overwrite);
    dialog->contentLayout()->addWidget(addOnly);
    kit::Button* cancel = dialog->addAction(u"キャンセル"_s, kit::ButtonVariant::Text);
    cancel->setObjectName(u"importModeCancel"_s);
    dialog->setConfirmButton(overwrite);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(addOnly, &QAbstractButton::clicked, dialog, [dialog, &chosen] {
        chosen = ImportConflictMode::addOnly;
        dialog->accept();
    });
    QObject::connect(overwrite, &QAbstractButton::clicked, dialog, [dialog, &chosen] {
        chosen = ImportConflictMode::overwrite;
        dialog->accept();
    });
    // The parent window may take the dialog with it during the wait; then there is nothing left to
    // delete.
    QPointer guard(dialog);
    const int result = co_await kit::openDialog(dialog);
    if (guard) guard->deleteLater();
    co_return result == QDialog::Accepted ? chosen : std::nullopt;
}

// Gives false without a message when the chooser is cancelled or the screen has closed.
QCoro::Task<bool> importWordsFromFile(QWidget* context, AppContainer& container) {
    QPointer guard(context);
    const std::optional<QString> path = co_await container.platform().fileChooser->chooseFileToOpen(
        u"ファイルから取り込む"_s, importedFile::nameFilters());
    if (!guard || !path) co_return false;
    co_return co_await importWordsFromPath(context, container, *path);
}

// All questions come before the single write to the store, so aborting at any of them leaves the
// dictionary as it was. The result tells the caller whether there was something to write or
// delete.
QCoro::Task<bool> importWordsFromPath(QWidget* context, AppContainer& container, QString path) {
    QPointer guard(context);
    const QString fileName = QFileInfo(path).fileName();

    // Atomic because the screen's thread sets it while the worker may be reading it.
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QPointer<kit::Dialog> readingDialog = showReading(context, fileName, cancelled);
    importedFile::FileReading reading = co_await importedFile::readInBackground(path, cancelled);
    if (readingDialog) {
        // Done: no longer a cancel.
        readingDialog->disconnect(readingDialog);
        readingDialog->hide();
        readingDialog->deleteLater();
    }
    if (!guard) co_return false;
    // Tested before the reading's problem, so a cancelled read is reported as aborted whatever it
    // brought back.
    if (cancelled->load()) {
        report(context, u"インポートを中止しました"_s);
        co_return false;
    }
    if (reading.problem) {
        report(context, u"「"_s + fileName + u"」を取り込めません: "_s + *reading.problem, kit::SnackbarTone::Error);
        co_return false;
    }
    // An empty file or one with only its header has nothing to ask the mode for.
    if (std::none_of(reading.sheets.cbegin(), reading.sheets.cend(), fileImport::hasDataRows)) {
        // Lower-cased first, so "Words.APKG" counts as a deck too and gets the message about
        // notes, not rows.
        const QString suffix = QFileInfo(path).suffix().toLower();
        const bool deck = suffix == u"apkg"_s || suffix == u"colpkg"_s;
        report(context,
               u"「"_s + fileName +
                   (deck ? u"」には取り込めるノートがありません。"_s
                         : u"」には取り込める行がありません（1 行目は見出しとして扱います）。"_s),
               kit::SnackbarTone::Error);
        co_return false;
    }

    const std::optional<ImportConflictMode> mode = co_await chooseConflictMode(context, fileName);
    if (!guard || !mode) co_return false;

    try {
        SharedPrefsUserDictionaryRepository& store = container.userRepositoryProvider.read();
        // Taken before the column dialogs, so the session identifier marks the start of the
        // import, while `convertedAt` below is read after the last answer.
        const qint64 startedAt = container.platform().clock->nowMicrosecondsSinceEpoch();
        DictionaryEntryList existing = co_await store.listAll();
        if (!guard) co_return false;

        std::optional<QList<fileImport::PlannedSheet>> planned =
            co_await planSheets(context, container, reading.sheets);
        // The guard comes first because an empty plan can also mean that the screen closed, and
        // then there is nowhere to report.
        if (!guard) co_return false;
        if (!planned) {
            report(context, u"インポートを中止しました"_s);
            co_return false;
        }

        const QString sourceUrl = importedFile::sourceUrl(path);
        const QString sessionId = sheetImport::sessionIdentifier(startedAt);
        const LocalDateTime convertedAt = now(container);
        const fileImport::Result result = co_await importedFile::runInBackground(sourceUrl, *mode, sessionId, existing,
                                                                                 *planned, convertedAt, convertedAt);
        // Freeing ten thousand rows, and the words the write replaces, takes longer than a frame.
        auto release = [r = std::move(reading), p = std::move(planned), e = std::move(existing)] {};
        // The lambda's body is empty: the work is the destruction of its captures on a pool
        // thread. `reading`, `planned` and `existing` are moved from here on and must not be used
        // below.
        QThreadPool::globalInstance()->start(std::move(release));
        co_await store.upsertManyAndDelete(result.toWrite, result.toDelete);
        if (!guard) co_return !result.toWrite.isEmpty();

        const ImportOutcome& outcome = result.outcome;
        if (outcome.kind == ImportOutcome::Kind::nothingImportable)
            report(context, outcome.message + u" "_s + outcome.hint, kit::SnackbarTone::Error);
        else
            report(context, outcome.message);
        // Deletions count too: an overwrite that writes 0 words and removes 3 gives true.
        co_return !result.toWrite.isEmpty() || !result.toDelete.isEmpty();
    } catch (const std::exception& e) {
        if (guard)
            report(context, u"インポート中にエラーが発生しました: "_s + failureText(e), kit::SnackbarTone::Error);
    }
    co_return false;
}

QCoro::Task<> exportWordsToFile(QWidget* context, AppContainer& container) {
    QPointer guard(context);
    try {
        // Listed before the chooser opens, so an empty dictionary ends here without asking for a
        // file name, and words changed while the chooser is open are not in the export.
        const DictionaryEntryList words = co_await container.userRepositoryProvider.read().listAll();
        if (!guard) co_return;
        if (words.isEmpty()) {
            report(context, u"書き出す単語がありません"_s);
            co_return;
        }
        const QString suggested = sheetExport::defaultSpreadsheetTitle(now(container)) + u".csv"_s;
        const QStringList filters(u"CSV (*.csv)"_s);
        const std::optional<QString> path =
            co_await container.platform().fileChooser->chooseFileToSave(u"ファイルに書き出す"_s, suggested, filters);
        if (!guard || !path) co_return;
        const QString target = *path;
        // The writer reports trouble as a returned text, while the store's failures arrive as
        // exceptions below; both end in the same kind of message.
        const std::optional<QString> problem = co_await writeInBackground(target, words);
        if (!guard) co_return;
        if (problem) {
            report(context, u"書き出しに失敗しました: "_s + *problem, kit::SnackbarTone::Error);
            co_return;
        }
        report(context,
               QString::number(words.size()) + u" 件を「"_s + QFileInfo(target).fileName() + u"」に書き出しました"_s);
    } catch (const std::exception& e) {
        if (guard) report(context, u"書き出しに失敗しました: "_s + failureText(e), kit::SnackbarTone::Error);
    }
}

}  // namespace fileTransfer
