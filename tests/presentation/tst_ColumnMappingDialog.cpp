/*
 * Drives the column mapping dialog through a real window and checks its texts, preselected chips,
 * keyboard handling, layout and the result it hands back. Each test starts from a fresh harness
 * and page, calls open() with a header row and options, then acts on child widgets looked up by
 * object name. open() starts a coroutine that awaits the dialog and stores its outcome in
 * m_result, so an empty m_result means that no answer has arrived yet. Tests therefore wait for
 * m_result with QTRY_VERIFY after they close the dialog, and must clear it before opening another
 * one in the same test.
 */
#include "presentation/kit/Chip.h"
#include "presentation/shared/ColumnMappingDialog.h"
#include "support/ScreenHarness.h"
#include "support/Shots.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ColumnMappingDialogResult)

namespace {

// Anything that is neither a confirm nor a skip counts as an abort. The returned words are the
// ones used in the "kind" column of the closing test.
QString kindOf(const ColumnMappingDialogResult& result) {
    if (std::holds_alternative<ColumnMappingConfirm>(result)) return u"confirm"_s;
    if (std::holds_alternative<ColumnMappingSkip>(result)) return u"skip"_s;
    return u"abort"_s;
}

// A header row of a sheet that was not exported by the app, wide enough to need scrolling.
const QStringList wideHeader{u"単語"_s, u"Chinese"_s, u"ピンイン"_s,       u"Notes"_s,
                             u"Tag"_s,  u""_s,        u"例文（日本語）"_s, u"例文（中国語）"_s,
                             u"出典"_s, u"難易度"_s,  u"品詞"_s,           u"登録日"_s};

}  // namespace

class TestColumnMappingDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test runs every test function and data row on the same object, so the members keep their
    // values between runs. The result of an earlier dialog has to be dropped here, or a later wait
    // for m_result would succeed at once.
    void init() {
        m_harness = std::make_unique<ScreenHarness>();
        m_page = new QWidget;
        m_harness->setHome(m_page);
        m_result.reset();
    }
    // The harness goes first, then the events posted by its teardown are delivered, so that they
    // do not run in the middle of the next test.
    void cleanup() {
        m_harness.reset();
        QCoreApplication::processEvents();
    }

    void showsEveryTextOfAPerSheetDialog() {
        // The sheet index counts from 1: sheet 2 of 5 gives "(2/5)" in the title and 5 - 2 = 3
        // sheets left in the info text. The empty name in the middle tests how an unnamed column
        // is shown.
        QVERIFY(open({u"単語"_s, u""_s, u"Chinese"_s}, u"動詞"_s, 5, false, 2));
        QCOMPARE(m_dialog->windowTitle(), u"列の割り当て — 動詞 (2/5)"_s);
        QCOMPARE(m_dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"列の割り当て — 動詞 (2/5)"_s);
        QCOMPARE(text(u"columnMappingInfoText"_s),
                 u"このシートは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\nあと 3 "
                 u"シート残っています。\n複数列を選ぶと値がスペースで結合されます。"_s);
        QCOMPARE(text(u"columnMappingColumnsLabel"_s), u"シートの列一覧"_s);
        // Columns are numbered from 0 in the object names and in the accessible names, so the
        // unnamed second column is number 1.
        QCOMPARE(find(u"columnMappingColumn_1"_s)->toolTip(), u"（空）"_s);
        QCOMPARE(find(u"columnMappingColumn_1"_s)->accessibleName(), u"1 （空）"_s);
        QCOMPARE(find(u"columnMappingColumn_0"_s)->accessibleName(), u"0 単語"_s);

        const QStringList sections{u"source"_s, u"target"_s, u"memo"_s, u"category"_s};
        const QStringList labels{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s};
        const QStringList descriptions{u"すでに知っている言語（例: 日本語）"_s,
                                       u"学びたい言語（例: 中国語・英語など）"_s, u"補足情報・用例など（任意）"_s,
                                       u"グループ分けに使う列（任意・複数可）"_s};
        for (int i = 0; i < sections.size(); ++i) {
            QWidget* section = find(u"columnMappingSection_"_s + sections.at(i));
            QVERIFY(section);
            // findChildren returns children in the order they were added, so comparing the whole
            // list also fixes the order: label, then the badge of a required role, then the
            // description. Labels without text are left out of the comparison.
            QStringList texts;
            for (const QLabel* label : section->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) texts.append(label->text());
            }
            // The first two entries of sections, source and target, are the required roles.
            // Reordering the lists above would break this test.
            const bool required = i < 2;
            QStringList expected{labels.at(i)};
            if (required) expected.append(u"必須"_s);
            expected.append(descriptions.at(i));
            QCOMPARE(texts, expected);
            QCOMPARE(bool(find(u"columnMappingRequired_"_s + sections.at(i))), required);
            QStringList chips;
            for (const kit::Chip* chip : section->findChildren<kit::Chip*>()) chips.append(chip->text());
            // On a chip an unnamed column reads as 列 plus its number from 0, here 列1, while the
            // column list shows the same column as （空）.
            QCOMPARE(chips, (QStringList{u"単語"_s, u"列1"_s, u"Chinese"_s}));
        }
        QCOMPARE(buttonTexts(), (QStringList{u"中止"_s, u"スキップ"_s, u"インポートする"_s}));
        QVERIFY(m_dialog->isModal());
        QCOMPARE(m_dialog->windowModality(), Qt::WindowModal);
    }

    void bulkModeAppliesToAllSheetsAndCannotSkip() {
        // A sheet count of 4 is passed, but without an index the title carries no counter. One
        // mapping covers every sheet, so the skip button is absent altogether and not just
        // disabled.
        QVERIFY(open({u"日本語"_s, u"中国語"_s}, u"単語帳"_s, 4, true, std::nullopt));
        QCOMPARE(m_dialog->windowTitle(), u"列の割り当て — 単語帳"_s);
        QCOMPARE(text(u"columnMappingInfoText"_s),
                 u"全シートに共通の列マッピングを設定します。\nこの設定がすべてのシートに適用されます。\n"
                 u"複数列を選ぶと値がスペースで結合されます。"_s);
        QCOMPARE(buttonTexts(), (QStringList{u"中止"_s, u"インポートする"_s}));
        QVERIFY(!find(u"columnMappingSkip"_s));
    }

    void showsThePreselectionAndRefusesToConfirmWithoutBothRequiredRoles() {
        // The header names decide the initial choice: "Japanese" is preselected as source and
        // "Notes" as memo, while 訳 is not taken as target. One required role is thus missing from
        // the start, which shows the error and disables the confirm button.
        QVERIFY(open({u"Japanese"_s, u"Notes"_s, u"訳"_s}, std::nullopt, std::nullopt, false, std::nullopt));
        QCOMPARE(m_dialog->windowTitle(), u"列の割り当て"_s);
        QVERIFY(chip(u"source"_s, 0)->isChecked());
        QVERIFY(chip(u"memo"_s, 1)->isChecked());
        QVERIFY(!chip(u"target"_s, 2)->isChecked());
        QVERIFY(find(u"columnMappingError"_s)->isVisible());
        QCOMPARE(text(u"columnMappingErrorText"_s),
                 u"ソース言語とターゲット言語は必須です。それぞれ少なくとも1列を選んでください。"_s);
        QVERIFY(!button(u"columnMappingConfirm"_s)->isEnabled());

        // Enter does nothing while confirming is not possible.
        QTest::keyClick(m_dialog, Qt::Key_Return);
        // Gives a close that the key press might have set off the chance to happen before the
        // checks below.
        QCoreApplication::processEvents();
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!m_result);

        QTest::mouseClick(chip(u"target"_s, 2), Qt::LeftButton);
        QVERIFY(!find(u"columnMappingError"_s)->isVisible());
        QVERIFY(button(u"columnMappingConfirm"_s)->isEnabled());
        // A second click on a checked chip clears it. Source is now the missing role, so the same
        // error must return although target is filled.
        QTest::mouseClick(chip(u"source"_s, 0), Qt::LeftButton);
        QVERIFY(find(u"columnMappingError"_s)->isVisible());
        QVERIFY(!button(u"columnMappingConfirm"_s)->isEnabled());
    }

    void confirmingGivesTheChosenColumnsSorted() {
        // None of these names is preselected for a role, so the result consists of exactly the
        // clicks below.
        QVERIFY(open({u"a"_s, u"b"_s, u"c"_s, u"d"_s}, u"シート1"_s, 2, false, 1));
        // The higher column is clicked first in both source and category, so that a result in
        // click order, {3, 1}, would fail. Column 3 is chosen for two roles, which is allowed.
        QTest::mouseClick(chip(u"source"_s, 3), Qt::LeftButton);
        QTest::mouseClick(chip(u"source"_s, 1), Qt::LeftButton);
        QTest::mouseClick(chip(u"target"_s, 2), Qt::LeftButton);
        QTest::mouseClick(chip(u"category"_s, 3), Qt::LeftButton);
        QTest::mouseClick(chip(u"category"_s, 0), Qt::LeftButton);
        QTest::mouseClick(button(u"columnMappingConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY(m_result);
        // The lists stand in the order source, target, memo, category. Memo was never touched and
        // comes back empty.
        QCOMPARE(*m_result, ColumnMappingDialogResult(ColumnMappingConfirm{{{1, 3}, {2}, {}, {0, 3}}}));
    }

    void eachWayOfClosingGivesItsResult_data() {
        // An action is either one of the keywords handled in the test body or the object name of a
        // button to click. A new keyword needs its own branch there, because the last branch
        // treats whatever is left as a button name.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("kind");
        QTest::newRow("中止 aborts") << u"columnMappingAbort"_s << u"abort"_s;
        QTest::newRow("スキップ skips the sheet") << u"columnMappingSkip"_s << u"skip"_s;
        QTest::newRow("インポートする confirms") << u"columnMappingConfirm"_s << u"confirm"_s;
        QTest::newRow("Escape aborts") << u"escape"_s << u"abort"_s;
        QTest::newRow("Enter confirms when both roles have a column") << u"enter"_s << u"confirm"_s;
        QTest::newRow("Enter on スキップ presses that button") << u"enterOnSkip"_s << u"skip"_s;
        QTest::newRow("Enter on 中止 presses that button") << u"enterOnAbort"_s << u"abort"_s;
        QTest::newRow("closing the window aborts") << u"close"_s << u"abort"_s;
        QTest::newRow("the screen behind going away aborts") << u"destroyParent"_s << u"abort"_s;
    }

    void eachWayOfClosingGivesItsResult() {
        QFETCH(QString, action);
        QFETCH(QString, kind);
        // These three names are preselected as source, target and memo, so confirming is possible
        // at once and no chip has to be clicked.
        QVERIFY(open({u"日本語"_s, u"中国語"_s, u"メモ"_s}, u"動詞"_s, 3, false, 1));
        if (action == u"escape"_s) {
            QTest::keyClick(m_dialog, Qt::Key_Escape);
        } else if (action == u"enter"_s) {
            // The key goes to a checked chip. It must confirm the dialog and leave the chip as it
            // was, which the expected memo column 2 below proves.
            QTest::keyClick(chip(u"memo"_s, 2), Qt::Key_Enter);
        } else if (action == u"enterOnSkip"_s || action == u"enterOnAbort"_s) {
            QPushButton* focused =
                button(action == u"enterOnSkip"_s ? u"columnMappingSkip"_s : u"columnMappingAbort"_s);
            // With the focus on a button, Return has to press that button and not confirm, even
            // though confirming would be possible here.
            focused->setFocus(Qt::TabFocusReason);
            QTest::keyClick(focused, Qt::Key_Return);
        } else if (action == u"close"_s) {
            m_dialog->close();
        } else if (action == u"destroyParent"_s) {
            // Deletes the widget that was passed to the dialog as its parent. The awaiting
            // coroutine must still resume with an abort. The pointer is cleared because the page
            // no longer exists.
            delete m_page;
            m_page = nullptr;
        } else {
            QTest::mouseClick(button(action), Qt::LeftButton);
        }
        // The result is stored when the coroutine resumes, which may need further turns of the
        // event loop.
        QTRY_VERIFY(m_result);
        QCOMPARE(kindOf(*m_result), kind);
        if (kind == u"confirm"_s) {
            QCOMPARE(*m_result, ColumnMappingDialogResult(ColumnMappingConfirm{{{0}, {1}, {2}, {}}}));
        }
    }

    void tabReachesEveryChipAndSpaceTogglesIt() {
        QVERIFY(open({u"単語"_s, u"意味"_s, u""_s}, std::nullopt, std::nullopt, false, std::nullopt));
        const QList<kit::Chip*> chips = m_dialog->findChildren<kit::Chip*>();
        // Three columns offered in each of four roles make 3 × 4 = 12 chips.
        QCOMPARE(chips.size(), 12);
        chips.first()->setFocus(Qt::OtherFocusReason);
        // The list begins with the first chip, so 11 Tab presses bring it to 12 entries. As it
        // must contain all 12 chips, each stop has to be a different chip: one other widget in
        // between, or one chip visited twice, would leave a chip out.
        QList<QWidget*> reached{QApplication::focusWidget()};
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.append(QApplication::focusWidget());
        }
        for (kit::Chip* each : chips) QVERIFY2(reached.contains(each), qPrintable(each->objectName()));

        kit::Chip* target = chip(u"target"_s, 1);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Space);
        QVERIFY(target->isChecked());
        QTest::keyClick(chip(u"source"_s, 0), Qt::Key_Space);
        QVERIFY(!find(u"columnMappingError"_s)->isVisible());
        // Clearing target again while source stays chosen must bring the error back, so Space
        // works in both directions.
        QTest::keyClick(target, Qt::Key_Space);
        QVERIFY(!target->isChecked());
        QVERIFY(find(u"columnMappingError"_s)->isVisible());
    }

    void longContentScrollsWithinItsLimitAndShadesWhatLiesBelow() {
        QVERIFY(open(wideHeader, u"旅行会話フレーズ集"_s, 5, false, 2));
        auto* scroll = m_dialog->findChild<QScrollArea*>(u"columnMappingContent"_s);
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        // Prints the actual height if the limit is exceeded. The comparison after it is stricter:
        // twelve columns in four sections need more room than the limit, so the box has to use all
        // 460 pixels.
        QVERIFY2(scroll->height() <= 460, qPrintable(QString::number(scroll->height())));
        QCOMPARE(scroll->height(), 460);
        // The scroll range is known only once the layout has settled, hence the retry.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 2);
        QWidget* fade = find(u"columnMappingFade"_s);
        QTRY_VERIFY(fade->isVisible());
        QVERIFY(m_dialog->hasMoreContent());
        QCOMPARE(fade->height(), 26);
        // The shade lies over the lower end of the content, so it must let clicks through to the
        // chips under it.
        QVERIFY(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QRect viewport = scroll->viewport()->geometry();
        QCOMPARE(fade->geometry().bottom(), viewport.bottom());
        QVERIFY(shots::saveWithFloating(m_harness->window(), *m_dialog, u"column-mapping-sheet-2-of-5"_s));

        // At the very end nothing lies below, so both the shade and hasMoreContent() have to
        // switch off.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_VERIFY(!fade->isVisible());
        QVERIFY(!m_dialog->hasMoreContent());
        QVERIFY(shots::saveWithFloating(m_harness->window(), *m_dialog, u"column-mapping-sheet-2-of-5-end"_s));

        // The last chip can be reached by the keyboard although it started out of sight.
        scroll->verticalScrollBar()->setValue(0);
        // Chip positions count from 0, so the last of the 12 columns is position 11.
        kit::Chip* last = chip(u"category"_s, int(wideHeader.size() - 1));
        last->setFocus(Qt::TabFocusReason);
        scroll->ensureWidgetVisible(last);
        QTRY_VERIFY(scroll->verticalScrollBar()->value() > 0);
    }

    void filesAndDecksAreNamedAsSuch_data() {
        // The origin is carried as an int in the table and cast back to the enum when the options
        // are built.
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("columnsTitle");
        QTest::addColumn<QString>("info");
        QTest::newRow("a CSV file") << int(ColumnMappingSelection::Origin::file) << u"ファイルの列一覧"_s
                                    << u"このファイルは標準のヘッダー名ではないため、どの列がどのデータかを指定してくだ"
                                       u"さい。\n複数列を選ぶと値がスペースで結合されます。"_s;
        // With index 2 of 3, one note type is left, which is the number in the expected text.
        QTest::newRow("the second of three note types of a deck")
            << int(ColumnMappingSelection::Origin::deck) << u"デッキの列一覧"_s
            << u"このデッキのノートタイプは標準のヘッダー名ではないため、どの列がどのデータかを指定してください。\nあ"
               u"と 1 件のノートタイプが残っています。\n複数列を選ぶと値がスペースで結合されます。"_s;
    }
    void filesAndDecksAreNamedAsSuch() {
        QFETCH(int, origin);
        QFETCH(QString, columnsTitle);
        QFETCH(QString, info);
        // Only the deck row gets a name, a count and an index. The file row passes none of them,
        // and its info text has no line about what remains.
        const bool deck = origin == int(ColumnMappingSelection::Origin::deck);
        QVERIFY(open({u"単語"_s, u"意味"_s}, deck ? std::optional(u"deck.apkg / Basic"_s) : std::nullopt,
                     deck ? std::optional(3) : std::nullopt, false, deck ? std::optional(2) : std::nullopt,
                     {.origin = ColumnMappingSelection::Origin(origin)}));
        QCOMPARE(text(u"columnMappingColumnsLabel"_s), columnsTitle);
        QCOMPARE(text(u"columnMappingInfoText"_s), info);
        // The sheet wording is the one used for the default options, so no label may fall back to
        // it for a file or a deck.
        for (const QLabel* label : m_dialog->findChildren<QLabel*>())
            QVERIFY2(!label->text().contains(u"シート"_s), qPrintable(label->text()));
    }

    void tagDeckAndIdColumnsAreNeverOfferedAsTerms() {
        // Columns 1 and 3 are declared as metadata. They get no chip under source or target, but
        // stay available for memo and category, and タグ is even preselected as category.
        QVERIFY(open({u"フィールド 1"_s, u"GUID"_s, u"フィールド 3"_s, u"タグ"_s}, std::nullopt, std::nullopt, false,
                     std::nullopt, {.origin = ColumnMappingSelection::Origin::file, .metadataColumns = {1, 3}}));
        for (const QString& role : {u"source"_s, u"target"_s}) {
            QVERIFY(chip(role, 0));
            QVERIFY(chip(role, 2));
            QCOMPARE(chip(role, 1), nullptr);
            QCOMPARE(chip(role, 3), nullptr);
        }
        QVERIFY(chip(u"memo"_s, 1));
        QVERIFY(chip(u"category"_s, 3)->isChecked());
        // Every column is still listed.
        QVERIFY(find(u"columnMappingColumn_3"_s));
    }

    void aFirstRowOfNoKnownNamesMayBeImportedAsAWord_data() {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<bool>("mayBeData");
        QTest::addColumn<bool>("offered");
        // The checkbox depends on two things: the caller must allow it, and the row must not
        // consist of known column names. The first and last rows use the same header and differ
        // only in the caller's permission.
        QTest::newRow("a first row holding a word") << QStringList{u"猫"_s, u"猫 māo"_s} << true << true;
        QTest::newRow("a first row of known names") << QStringList{u"Japanese"_s, u"単語"_s} << true << false;
        QTest::newRow("a first row of Anki's field names") << QStringList{u"Front"_s, u"Back"_s} << true << false;
        QTest::newRow("a header the caller made itself") << QStringList{u"猫"_s, u"猫 māo"_s} << false << false;
    }
    void aFirstRowOfNoKnownNamesMayBeImportedAsAWord() {
        QFETCH(QStringList, header);
        QFETCH(bool, mayBeData);
        QFETCH(bool, offered);
        QVERIFY(open(header, std::nullopt, std::nullopt, false, std::nullopt,
                     {.origin = ColumnMappingSelection::Origin::file, .firstRowMayBeData = mayBeData}));
        auto* box = m_dialog->findChild<QAbstractButton*>(u"columnMappingFirstRowIsData"_s);
        QCOMPARE(box != nullptr, offered);
        // The remaining steps use the checkbox, which is null in the rows where it is not offered.
        if (!offered) return;
        QCOMPARE(box->text(), u"1行目もデータとして取り込む"_s);
        QVERIFY(box->isVisible());
        QVERIFY(!box->isChecked());
        // The box starts unchecked, so one click turns it on. Neither word is preselected for a
        // role, so source and target must be chosen before the confirm button works.
        box->click();
        chip(u"source"_s, 0)->click();
        chip(u"target"_s, 1)->click();
        QTest::mouseClick(button(u"columnMappingConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY(m_result);
        const auto* confirmed = std::get_if<ColumnMappingConfirm>(&*m_result);
        QVERIFY(confirmed);
        QVERIFY(confirmed->firstRowIsData);
        QCOMPARE(confirmed->mapping.sourceColumns, QList<int>{0});
    }

    void chipsShowTheirWholeLabelAndTheButtonsShareARowWhereTheyFit_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("isBulk");
        QTest::newRow("the default window") << QSize(1100, 760) << false;
        QTest::newRow("a narrow window in bulk mode") << QSize(360, 760) << true;
        QTest::newRow("a narrow window with three buttons") << QSize(360, 760) << false;
    }
    void chipsShowTheirWholeLabelAndTheButtonsShareARowWhereTheyFit() {
        QFETCH(QSize, window);
        QFETCH(bool, isBulk);
        // The window gets its size before the dialog opens, so that the dialog is laid out for
        // that width.
        m_harness->window().resize(window);
        const QStringList header{u"translation"_s, u"Front"_s, u"Reading"_s, u"Tags"_s};
        QVERIFY(open(header, u"words.csv"_s, 2, isBulk, isBulk ? std::nullopt : std::optional(1)));
        const QList<kit::Chip*> chips = m_dialog->findChildren<kit::Chip*>();
        QCOMPARE(chips.size(), 4 * header.size());
        for (const kit::Chip* each : chips) {
            QVERIFY2(header.contains(each->text()), qPrintable(each->text()));
            QVERIFY2(each->width() >= each->sizeHint().width(), qPrintable(each->text()));
            // Measured with the font it paints with: the text fits between its paddings.
            QVERIFY2(each->width() > QFontMetrics(each->font()).horizontalAdvance(each->text()) + 16,
                     qPrintable(each->text()));
        }
        // The column list paints its labels whole: a wider copy of each chip shows the same up to its right padding.
        for (int i = 0; i < header.size(); ++i) {
            QWidget* listed = find(u"columnMappingColumn_%1"_s.arg(i));
            // If a label were shortened to fit, the copy with 100 more pixels would show more text
            // and the images would differ. The rightmost 12 pixels are left out because the right
            // edge moves with the width. The original size is put back so that later checks and
            // the screenshot see the real layout.
            const QSize size = listed->size();
            const QImage painted = listed->grab().toImage();
            listed->resize(size.width() + 100, size.height());
            const QImage roomy = listed->grab().toImage();
            listed->resize(size);
            const QRect text(0, 0, size.width() - 12, size.height());
            QVERIFY2(painted.copy(text) == roomy.copy(text), qPrintable(header[i]));
        }
        QList<QPushButton*> buttons = m_dialog->findChildren<QPushButton*>();
        // Starts at -8 because the loop adds a gap of 8 after each button, and the last button has
        // none. Three buttons thus need their widths plus 3 × 8 - 8 = 16.
        int needed = -8;
        for (const QPushButton* each : std::as_const(buttons)) needed += each->sizeHint().width() + 8;
        const int room = m_dialog->width() - 48;
        bool oneRow = true;
        for (const QPushButton* each : std::as_const(buttons)) oneRow = oneRow && each->y() == buttons[0]->y();
        // Checks both directions: buttons that fit must share a row, and buttons that do not fit
        // must not be squeezed into one.
        QCOMPARE(oneRow, needed <= room);
        // Bulk mode has only two buttons, which have to fit side by side even in the window 360
        // pixels wide.
        if (isBulk) QVERIFY(oneRow);
        QVERIFY(
            shots::saveWithFloating(m_harness->window(), *m_dialog,
                                    u"column-mapping-anki-%1%2"_s.arg(window.width()).arg(isBulk ? u"-bulk" : u"")));
    }

    void screenshots_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("the default window") << QSize(1100, 760) << u""_s;
        QTest::newRow("a small window") << QSize(800, 600) << u"-800"_s;
        QTest::newRow("a narrow window") << QSize(360, 760) << u"-360"_s;
    }

    void screenshots() {
        QFETCH(QSize, window);
        QFETCH(QString, suffix);
        m_harness->window().resize(window);
        QVERIFY(open({u"日本語"_s, u"中国語"_s, u"メモ"_s, u"カテゴリ"_s, u"ピンイン"_s}, u"N3 単語"_s, 6, true,
                     std::nullopt));
        QVERIFY(fitsTheWindow());
        QVERIFY(shots::saveWithFloating(m_harness->window(), *m_dialog, u"column-mapping-bulk"_s + suffix));
        QTest::mouseClick(button(u"columnMappingAbort"_s), Qt::LeftButton);
        QTRY_VERIFY(m_result);

        // Without this the wait at the end of the next part would pass at once on the previous
        // abort. Each dialog is also closed before the next one opens, because open() finds the
        // dialog by its name.
        m_result.reset();
        // A sheet without columns still opens the dialog. It has no chips, so the required roles
        // cannot be filled and only aborting is left.
        QVERIFY(open({}, u"空のシート"_s, 3, true, std::nullopt));
        QVERIFY(fitsTheWindow());
        QVERIFY(!button(u"columnMappingConfirm"_s)->isEnabled());
        QVERIFY(m_dialog->findChildren<kit::Chip*>().isEmpty());
        QVERIFY(shots::saveWithFloating(m_harness->window(), *m_dialog, u"column-mapping-empty-header"_s + suffix));
        QTest::mouseClick(button(u"columnMappingAbort"_s), Qt::LeftButton);
        QTRY_VERIFY(m_result);

        m_result.reset();
        // Combines a very long column name with a very long sheet name, the case most likely to
        // push the dialog or its content beyond the window.
        QVERIFY(open(
            {u"単語"_s, u"意味"_s, u"とても長い説明が書かれている列の見出しで、チップに収まらないほどの長さ"_s},
            u"2025年度 前期 中国語中級クラス 第3回〜第12回 授業で扱った単語と例文のまとめ"_s, 1, false, std::nullopt));
        QVERIFY(fitsTheWindow());
        QVERIFY(find(u"columnMappingError"_s)->isVisible());
        QScrollBar* bar = m_dialog->findChild<QScrollArea*>(u"columnMappingContent"_s)->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(m_dialog->y() + m_dialog->height() <= m_harness->window().y() + window.height());
        QVERIFY(shots::saveWithFloating(m_harness->window(), *m_dialog, u"column-mapping-error"_s + suffix));
        QTest::keyClick(m_dialog, Qt::Key_Escape);
        QTRY_VERIFY(m_result);
    }

private:
    // Centred in the window and inside it, with its content no wider than the scrolling box and no button cut.
    bool fitsTheWindow() const {
        QWidget& window = m_harness->window();
        const QRect placed(m_dialog->mapTo(&window, QPoint()), m_dialog->size());
        if (!window.rect().contains(placed)) return false;
        // QRect::right() is left + width - 1, hence the extra 1. A dialog 500 wide at x = 300 in a
        // window of 1100 has right = 799, and 1100 - 1 - 799 = 300 equals the left margin. A
        // difference of 1 is accepted because an odd remainder cannot be split evenly.
        if (std::abs(placed.left() - (window.width() - 1 - placed.right())) > 1) return false;
        auto* scroll = m_dialog->findChild<QScrollArea*>(u"columnMappingContent"_s);
        if (scroll->widget()->width() > scroll->viewport()->width()) return false;
        for (const QPushButton* each : m_dialog->findChildren<QPushButton*>()) {
            if (each->width() < each->sizeHint().width()) return false;
            if (!m_dialog->rect().contains(QRect(each->mapTo(m_dialog, QPoint()), each->size()))) return false;
        }
        return true;
    }

    // Starts the dialog without waiting for its result and returns once it is visible and exposed,
    // or false if that does not happen in time. Callers wrap it in QVERIFY so that a test stops
    // before it uses a missing dialog. It needs a live m_page and does not clear m_result.
    bool open(const QStringList& header, std::optional<QString> sheetName, std::optional<int> sheetCount, bool isBulk,
              std::optional<int> sheetIndex, const ColumnMappingOptions& options = {}) {
        m_running = run(header, std::move(sheetName), sheetCount, isBulk, sheetIndex, options);
        if (!testing::waitUntil([this] {
                // Looked up again on each poll, since the dialog may not exist yet when the
                // coroutine first suspends.
                m_dialog = m_harness->window().findChild<ColumnMappingDialog*>(u"columnMappingDialog"_s);
                return m_dialog && m_dialog->isVisible();
            })) {
            return false;
        }
        return QTest::qWaitForWindowExposed(m_dialog);
    }

    // The parameters are taken by value on purpose. The coroutine lives on after open() has
    // returned, and references to the caller's temporary header or options would dangle by then.
    QCoro::Task<> run(QStringList header, std::optional<QString> sheetName, std::optional<int> sheetCount, bool isBulk,
                      std::optional<int> sheetIndex, ColumnMappingOptions options) {
        m_result = co_await showColumnMappingDialog(m_page, header, sheetName, sheetCount, isBulk, sheetIndex, options);
    }

    // Returns null both without a dialog and for an unknown name, so it can also prove that a
    // widget is absent. The helpers below use m_dialog directly and need a successful open()
    // first.
    QWidget* find(const QString& name) const { return m_dialog ? m_dialog->findChild<QWidget*>(name) : nullptr; }
    // A missing label yields a marker text, so a comparison fails with a readable message instead
    // of crashing on a null pointer.
    QString text(const QString& name) const {
        auto* label = m_dialog->findChild<QLabel*>(name);
        return label ? label->text() : u"(missing)"_s;
    }
    QPushButton* button(const QString& name) const { return m_dialog->findChild<QPushButton*>(name); }
    // The position is the column's index in the header, counted from 0, as in
    // columnMappingChip_source_0. The result is null when the column is not offered for that role.
    kit::Chip* chip(const QString& role, int position) const {
        return m_dialog->findChild<kit::Chip*>(u"columnMappingChip_%1_%2"_s.arg(role).arg(position));
    }
    // Sorted by x because findChildren follows the order of creation, not the order on screen. The
    // outcome is the reading order only while the buttons share one row.
    QStringList buttonTexts() const {
        QList<QPushButton*> buttons = m_dialog->findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        QStringList texts;
        for (QPushButton* each : buttons) texts.append(each->text());
        return texts;
    }

    std::unique_ptr<ScreenHarness> m_harness;
    QWidget* m_page = nullptr;
    // Becomes null by itself when the dialog is destroyed, so a closed dialog leaves no dangling
    // pointer behind.
    QPointer<ColumnMappingDialog> m_dialog;
    // Set by run() when the dialog has given its answer, and empty while it is still open.
    std::optional<ColumnMappingDialogResult> m_result;
    QCoro::Task<> m_running;
};

QTEST_MAIN(TestColumnMappingDialog)
#include "tst_ColumnMappingDialog.moc"
