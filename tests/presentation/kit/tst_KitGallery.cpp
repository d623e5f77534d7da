/*
 * Builds a window full of kit parts, then checks their sizes, their names and how a sheet and a
 * dialog look over it. The Gallery constructor creates the whole widget tree and keeps pointers to
 * the parts that the size test measures. Each test makes its own Gallery, shows it and lets the
 * layout settle before reading sizes. Pictures are written on request through shoot(), so the same
 * run can serve for looking at the parts as well as for checking them.
 */
#include "KitTestSetup.h"
#include "presentation/kit/BottomSheet.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/Chip.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/Dialog.h"
#include "presentation/kit/ExpandablePanel.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/LinearProgress.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/SegmentedButton.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TopBar.h"
#include "support/TestAsync.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Word wrap keeps a long text from forcing its column wide, which matters in the 800 px window.
QLabel* label(const QString& text, kit::TextStyle style = kit::TextStyle::Body) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    kit::setTextStyle(*l, style);
    return l;
}

// The object name is a required argument because everyInteractivePartIsNamed() fails for a visible
// button without one.
kit::Button* button(const QString& name, const QString& text, kit::ButtonVariant variant, QStringView icon = {}) {
    auto* b = new kit::Button(text, variant, icon);
    b->setObjectName(name);
    return b;
}

// Every kit part on one window, with the texts screens will give them.
class Gallery final : public QWidget {
public:
    // Widgets are created without a parent and get one when a layout or the scroll area takes
    // them, so the Gallery on the test's stack owns them all. The order of the add calls is the
    // order on screen.
    Gallery() {
        // This copy supplies the icon colours and chip tints below; the theme the application
        // wears was applied by prepareKitTest().
        const kit::AppTheme theme = kit::buildAppTheme();
        auto* root = new QVBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);

        topBar = new kit::TopBar(u"検索オプション"_s);
        // The back button and the four actions after it make up the five icon buttons that the
        // size test counts. Adding or removing one means changing that number too.
        topBar->addBackButton(u"戻る"_s);
        topBar->addAction(u"history", u"検索履歴"_s);
        topBar->addAction(u"menu_book", u"マイ単語一覧"_s);
        topBar->addAction(u"style", u"単語カード"_s);
        topBar->addAction(u"account_circle", u"アカウント"_s);
        root->addWidget(topBar);
        root->addWidget(kit::makeDivider());

        auto* scroll = new QScrollArea;
        // Lets the page follow the width of the scroll area; otherwise it would keep its own size
        // when the window changes.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget;
        auto* columns = new QHBoxLayout(page);
        columns->setContentsMargins(16, 16, 16, 16);
        columns->setSpacing(24);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        left->setSpacing(12);
        right->setSpacing(12);
        // Equal stretch factors share the spare width evenly between the two columns.
        columns->addLayout(left, 1);
        columns->addLayout(right, 1);
        scroll->setWidget(page);
        // The scroll area is the one item here with a stretch factor, so it takes the spare height
        // and the top bar keeps its own.
        root->addWidget(scroll, 1);

        left->addWidget(label(u"ボタン"_s, kit::TextStyle::Section));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        filled = button(u"register"_s, u"単語登録"_s, kit::ButtonVariant::Filled, u"add");
        buttons->addWidget(filled);
        outlined = button(u"preview"_s, u"プレビュー"_s, kit::ButtonVariant::Outlined, u"preview");
        buttons->addWidget(outlined);
        buttons->addWidget(button(u"cancel"_s, u"キャンセル"_s, kit::ButtonVariant::Text));
        buttons->addWidget(button(u"delete"_s, u"削除"_s, kit::ButtonVariant::Danger, u"delete"));
        // The stretch takes the leftover width, so the buttons stay at their natural size on the
        // left.
        buttons->addStretch(1);
        left->addLayout(buttons);
        auto* moreButtons = new QHBoxLayout;
        moreButtons->setSpacing(8);
        busy = button(u"import"_s, u"取込中..."_s, kit::ButtonVariant::Filled, u"download");
        // The busy state may not change the button's height: the size test expects 40 px, the same
        // as for the other two buttons it measures.
        busy->setBusy(true);
        moreButtons->addWidget(busy);
        moreButtons->addWidget(button(u"previous"_s, u"前のカード"_s, kit::ButtonVariant::Tonal, u"chevron_left"));
        auto* disabled = button(u"export"_s, u"エクスポート実行"_s, kit::ButtonVariant::Filled, u"upload");
        // A disabled button is still visible, so the naming test covers it as well.
        disabled->setEnabled(false);
        moreButtons->addWidget(disabled);
        moreButtons->addStretch(1);
        left->addLayout(moreButtons);

        left->addWidget(label(u"テキストフィールド"_s, kit::TextStyle::Section));
        field = new QLineEdit;
        field->setObjectName(u"searchField"_s);
        field->setPlaceholderText(u"検索"_s);
        // QLineEdit makes a button of its own for this action. It gets no object name here, which
        // is why the naming test skips buttons inside a line edit.
        field->addAction(kit::materialIcon(u"search", theme.onSurfaceVariant), QLineEdit::LeadingPosition);
        left->addWidget(field);
        auto* wrongUrl = new QLineEdit(u"https://example.com/sheet"_s);
        wrongUrl->setObjectName(u"importUrl"_s);
        // Qt evaluates style sheet rules on a property when it polishes the widget. Setting it
        // before the first show avoids a repolish.
        wrongUrl->setProperty("error", true);
        left->addWidget(label(u"インポート元スプレッドシートURL"_s, kit::TextStyle::Small));
        left->addWidget(wrongUrl);
        left->addWidget(label(u"Google スプレッドシートの URL 形式で入力してください"_s, kit::TextStyle::Error));
        auto* sheets = new QComboBox;
        sheets->setObjectName(u"sheetChoice"_s);
        sheets->addItem(kit::materialIcon(u"select_all", theme.primary), u"（全シート）"_s);
        sheets->addItem(u"Sheet1"_s);
        left->addWidget(sheets);

        left->addWidget(label(u"チップ"_s, kit::TextStyle::Section));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        aiChip = new kit::Chip(u"AI (残3/10)"_s);
        aiChip->setObjectName(u"aiChip"_s);
        aiChip->setIconName(u"auto_awesome");
        aiChip->setTint(theme.primaryContainer, theme.onPrimaryContainer);
        chips->addWidget(aiChip);
        auto* super = new kit::Chip(u"リア検索"_s);
        super->setObjectName(u"superChip"_s);
        super->setIconName(u"rocket_launch");
        super->setTint(theme.secondaryContainer, theme.onSecondaryContainer);
        chips->addWidget(super);
        auto* link = new kit::Chip(u"Google"_s);
        link->setObjectName(u"googleChip"_s);
        link->setIconName(u"open_in_new");
        link->setIconSize(QSize(14, 14));
        chips->addWidget(link);
        auto* filter = new kit::Chip(u"お気に入りのみ"_s);
        filter->setObjectName(u"favouritesChip"_s);
        filter->setCheckable(true);
        // Starts checked, so the pictures include the check mark.
        filter->setChecked(true);
        chips->addWidget(filter);
        chips->addStretch(1);
        left->addLayout(chips);

        left->addWidget(label(u"一致の仕方"_s, kit::TextStyle::Section));
        segmented = new kit::SegmentedButton({u"部分"_s, u"前方"_s, u"完全一致"_s});
        segmented->setObjectName(u"matchMode"_s);
        left->addWidget(segmented);
        auto* strategy = new kit::SegmentedButton({u"自動"_s, u"一括設定"_s, u"シートごと"_s});
        strategy->setObjectName(u"strategy"_s);
        strategy->setShowsCheckMark(false);
        // Index 1 is 一括設定, the choice that the explanation below it describes.
        strategy->setCurrentIndex(1);
        left->addWidget(strategy);
        left->addWidget(
            label(u"最初のシートで列の割り当てを設定し、全シートに同じ設定を適用します。"_s, kit::TextStyle::Small));
        auto* check = new QCheckBox(u"メモ"_s);
        check->setObjectName(u"searchMemo"_s);
        check->setChecked(true);
        left->addWidget(check);
        left->addStretch(1);

        card = new kit::Card;
        card->setObjectName(u"entryCard"_s);
        card->contentLayout()->addWidget(label(u"炊飯器"_s, kit::TextStyle::Headline));
        auto* chinese = label(u"电饭锅 · 热"_s, kit::TextStyle::Title);
        // Chinese and Japanese share characters that are drawn differently, so the Chinese line
        // gets a face of its own.
        kit::useChineseFace(*chinese);
        card->contentLayout()->addWidget(chinese);
        card->contentLayout()->addWidget(label(u"メモ: ご飯を炊く家電。"_s, kit::TextStyle::Small));
        right->addWidget(card);

        panel = new kit::ExpandablePanel(u"検索オプション"_s);
        panel->setObjectName(u"optionsPanel"_s);
        panel->setIconName(u"tune");
        panel->setSummary(u"部分一致 · ソース言語, ターゲット言語, メモ, カテゴリ"_s);
        auto* body = new QWidget;
        auto* bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        bodyLayout->addWidget(label(u"外部リンクを表示（Google 検索など）"_s));
        bodyLayout->addWidget(
            label(u"設定画面で有効にしたサービスへのリンクを検索中に表示します"_s, kit::TextStyle::Small));
        panel->setBody(body);
        // Animations are off, so the body is open at once; the size test relies on it being
        // visible.
        panel->setExpanded(true);
        right->addWidget(panel);
        right->addWidget(kit::makeDivider());

        auto* list = new QListWidget;
        list->setObjectName(u"words"_s);
        list->addItem(u"炊飯器 ／ 电饭锅\nご飯を炊く家電"_s);
        list->addItem(u"東京 ／ 东京\n—"_s);
        // A list would otherwise grow into the spare height of the column.
        list->setFixedHeight(140);
        right->addWidget(list);

        auto* progressRow = new QHBoxLayout;
        progressRow->addWidget(new kit::CircularProgress(18));
        progressRow->addWidget(label(u"シート一覧を取得しています（接続中）"_s, kit::TextStyle::Term), 1);
        right->addLayout(progressRow);
        linear = new kit::LinearProgress;
        right->addWidget(linear);
        right->addWidget(new kit::LinearProgress(3));
        right->addStretch(1);
    }

    // These pointers do not own anything: they refer to children that the constructor creates, and
    // stay valid as long as the Gallery does.
    kit::TopBar* topBar;
    kit::Button* filled;
    kit::Button* outlined;
    kit::Button* busy;
    QLineEdit* field;
    kit::Chip* aiChip;
    kit::SegmentedButton* segmented;
    kit::Card* card;
    kit::ExpandablePanel* panel;
    kit::LinearProgress* linear;
};

QWidget* sheetContent() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 0, 24, 16);
    auto* header = new QHBoxLayout;
    header->addWidget(label(u"保存済みスプレッドシート"_s, kit::TextStyle::Title), 1);
    auto* manage = new kit::Button(u"URL管理"_s, kit::ButtonVariant::Text, u"settings");
    manage->setObjectName(u"manageUrls"_s);
    header->addWidget(manage);
    layout->addLayout(header);
    layout->addWidget(kit::makeDivider());
    layout->addWidget(label(u"単語帳 2025"_s, kit::TextStyle::Term));
    layout->addWidget(label(u"インポート: 2025/03/07 09:05"_s, kit::TextStyle::Small));
    // The stretch takes the spare height, so the texts stay at the top when the sheet is taller
    // than they need.
    layout->addStretch(1);
    return content;
}

// Does nothing unless the environment variable names a directory, so an ordinary run leaves no
// files. A failed save marks the test as failed, but QVERIFY2 returns only from this helper and
// the calling test goes on.
void shoot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("MIVORA_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QVERIFY2(widget.grab().save(path), qPrintable(path));
}

// Asks Qt's accessibility layer as a screen reader would, so a name taken from the button's text
// counts too. A widget without an interface gives an empty string, which the caller treats as
// unnamed.
QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

class TestKitGallery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Qt only logs a warning when it cannot parse a style sheet, so a broken one would pass
        // unnoticed. The patterns must be registered before prepareKitTest() applies the theme.
        QTest::failOnWarning(QRegularExpression(u"Could not parse"_s));
        QTest::failOnWarning(QRegularExpression(u"No Material icon"_s));
        prepareKitTest();
    }

    void everyPartKeepsItsSizeAndFits_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("the default window size") << QSize(1280, 800);
        QTest::newRow("a small window") << QSize(800, 600);
    }

    void everyPartKeepsItsSizeAndFits() {
        QFETCH(QSize, size);
        Gallery gallery;
        gallery.resize(size);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        // The long duration helps the message stay up until the picture is taken at the end of the
        // test.
        kit::showSnackbar(&gallery, u"コピーしました"_s, kit::SnackbarDuration::Long);
        // Lets pending layout work finish, so the sizes below are the final ones.
        QCoreApplication::processEvents();

        QCOMPARE(gallery.topBar->height(), 64);
        const auto actions = gallery.topBar->findChildren<kit::IconButton*>();
        QCOMPARE(actions.size(), 5);
        for (kit::IconButton* action : actions) {
            QCOMPARE(action->size(), QSize(40, 40));
            QCOMPARE(action->iconSize(), QSize(24, 24));
            // right() is the last pixel column of the button, so in the 800 px window it may be
            // 799 at most.
            QVERIFY(action->geometry().right() < size.width());
        }
        QCOMPARE(gallery.filled->height(), 40);
        QCOMPARE(gallery.outlined->height(), 40);
        QCOMPARE(gallery.busy->height(), 40);
        QCOMPARE(gallery.aiChip->height(), 32);
        QCOMPARE(gallery.segmented->height(), 40);
        QCOMPARE(gallery.linear->height(), 4);
        QVERIFY(gallery.field->height() >= 40);
        // A layout short of room can make a widget narrower than its hint, so the real width is
        // compared with the wanted one.
        QVERIFY2(gallery.aiChip->width() >= gallery.aiChip->sizeHint().width(), "the chip's label is cut");
        QVERIFY(gallery.panel->body()->isVisible());

        // The size is part of the name, so the two rows do not overwrite each other's picture: the
        // small window gives kit-gallery-800x600.png.
        shoot(gallery, u"kit-gallery-%1x%2.png"_s.arg(size.width()).arg(size.height()));
    }

    void everyInteractivePartIsNamed() {
        Gallery gallery;
        gallery.resize(1280, 800);
        gallery.show();
        for (QAbstractButton* control : gallery.findChildren<QAbstractButton*>()) {
            // A line edit's own action buttons are named by the line edit.
            if (!control->isVisibleTo(&gallery) || qobject_cast<QLineEdit*>(control->parentWidget())) continue;
            // The class and the text identify the button in a failure message, since the missing
            // object name may be the very problem.
            const QString what = QString::fromLatin1(control->metaObject()->className()) + u' ' + control->text();
            QVERIFY2(!control->objectName().isEmpty(), qPrintable(what));
            QVERIFY2(!accessibleName(control).isEmpty(), qPrintable(what));
        }
    }

    void theSheetAndTheDialogOverAWindow() {
        Gallery gallery;
        gallery.resize(800, 600);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        auto* sheet = new kit::BottomSheet(&gallery, sheetContent(), {0.3, 0.9, 0.45});
        sheet->open();
        QCoreApplication::processEvents();
        // The initial fraction applies to the 600 px window, which gives 270 px.
        QCOMPARE(sheet->panel()->height(), qRound(600 * 0.45));
        // The handle spans the whole panel, so a drag can start anywhere along its top.
        QCOMPARE(sheet->findChild<QWidget*>(u"bottomSheetHandle"_s)->width(), sheet->panel()->width());
        shoot(gallery, u"kit-sheet-800x600.png"_s);
        // The sheet is dismissed before the question is asked, so the dialog does not open over an
        // active sheet.
        sheet->dismiss();

        auto asked = kit::confirmDialog(&gallery, u"単語を削除"_s,
                                        u"「炊飯器」を削除しますか？この操作は取り消せません。"_s, u"削除"_s);
        auto* dialog = gallery.findChild<QDialog*>(u"confirmDialog"_s);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        shoot(*dialog, u"kit-dialog.png"_s);
        // Rejecting answers the question, so the task can finish with false before the Gallery is
        // destroyed.
        dialog->reject();
        QCOMPARE(testing::waitFor(std::move(asked)), false);
    }
};

QTEST_MAIN(TestKitGallery)
#include "tst_KitGallery.moc"
