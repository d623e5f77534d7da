/*
 * Checks the row of link chips for a search word: which chips it shows for given settings and AI
 * state, what a click sends out, and how the row behaves in a narrow window. Tests of the row
 * alone put it into a ScreenHarness and drive it through its setters and the container's
 * providers; the layout and focus tests type a word into an AiSearchHarness and use its page.
 * Chips are looked up by object name, "linkChip_" plus the link's key. Results due at once are
 * compared directly, while those that need the event loop are polled with the QTRY macros.
 */
#include "app/AppContainer.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "presentation/SearchPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Chip.h"
#include "presentation/shared/DictLinkChipRow.h"
#include "support/AiSearchHarness.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

// Data columns and QFETCH pass their values through the meta-type system, to which these lines
// declare the two optionals. The macro has to stay at global scope, so it cannot move into the
// namespace below.
Q_DECLARE_METATYPE(std::optional<BrelkaAiUsage>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Lists labels in the order of the object tree and does not look at visibility, so a chip that
// should be gone must have left the tree, not merely be hidden.
QStringList chipLabels(const DictLinkChipRow& row) {
    QStringList labels;
    for (const kit::Chip* chip : row.findChildren<kit::Chip*>()) labels.append(chip->text());
    return labels;
}

// Gives an empty string when either the row or the line is hidden, so one comparison covers both
// text and visibility. The label is dereferenced only once the row counts as visible.
QString shownResetLine(const DictLinkChipRow& row) {
    const auto* line = row.findChild<QLabel*>(u"aiResetLine"_s);
    return row.isVisibleTo(row.window()) && line->isVisibleTo(&row) ? line->text() : QString();
}

}  // namespace

class TestDictLinkChipRow : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test: test mode keeps QStandardPaths away from the user's own
    // files, and the theme is in place before a chip is measured or its ring colour compared.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        kit::applyAppTheme(*qApp);
    }

    void showsTheChipsThatApply_data();
    void showsTheChipsThatApply();
    void followsTheStoredOrderAndSwitches();
    void anEmptyTextShowsNoRow();
    void everyChipSignalsBeforeItsAction();
    void aLinkChipRecordsTheKeywordAndOpensTheEncodedText();
    void theRowKeepsItsHeightAndScrollsSidewaysWithoutABar();
    void aChipReachedByTabIsRingedWhole();
};

// An empty aiEnabled stands for "not known yet" and still shows the AI chips; only an explicit
// false removes them. An empty usage leaves their labels without counts.
void TestDictLinkChipRow::showsTheChipsThatApply_data() {
    QTest::addColumn<bool>("showExternalLinks");
    QTest::addColumn<std::optional<bool>>("aiEnabled");
    QTest::addColumn<std::optional<BrelkaAiUsage>>("usage");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("resetLine");

    // The total comes first and the remainder second: {10, 3} is shown as 残3/10. The ISO date
    // reappears with slashes in the reset line.
    const BrelkaAiUsage counted{10, 3, u"2025-04-01"_s};
    const BrelkaAiUsage uncounted{-1, -1, std::nullopt};
    QTest::newRow("defaults show the AI chips and the default links")
        << true << std::optional<bool>() << std::optional<BrelkaAiUsage>()
        << QStringList{u"AI"_s, u"リア検索"_s, u"Google"_s, u"Weblio"_s} << QString();
    QTest::newRow("links switched off leave only the AI chips")
        << false << std::optional<bool>() << std::optional<BrelkaAiUsage>() << QStringList{u"AI"_s, u"リア検索"_s}
        << QString();
    QTest::newRow("AI known to be enabled counts as available")
        << false << std::optional<bool>(true) << std::optional<BrelkaAiUsage>() << QStringList{u"AI"_s, u"リア検索"_s}
        << QString();
    // The reset line does not depend on the AI chips: with AI off but a usage record present it
    // still stands beside the links.
    QTest::newRow("AI unavailable leaves only the links")
        << true << std::optional<bool>(false) << std::optional<BrelkaAiUsage>(counted)
        << QStringList{u"Google"_s, u"Weblio"_s} << u"リセット: 2025/04/01"_s;
    // The same usage record as above, but without a single chip the whole row is hidden and takes
    // the reset line with it.
    QTest::newRow("no links and no AI show no row and no reset line")
        << false << std::optional<bool>(false) << std::optional<BrelkaAiUsage>(counted) << QStringList() << QString();
    QTest::newRow("a usage record labels the AI chips with the allowance and the reset date with slashes")
        << true << std::optional<bool>() << std::optional<BrelkaAiUsage>(counted)
        << QStringList{u"AI (残3/10)"_s, u"リア検索 (残3/10)"_s, u"Google"_s, u"Weblio"_s} << u"リセット: 2025/04/01"_s;
    QTest::newRow("counts the service did not send show as -1")
        << false << std::optional<bool>() << std::optional<BrelkaAiUsage>(uncounted)
        << QStringList{u"AI (残-1/-1)"_s, u"リア検索 (残-1/-1)"_s} << QString();
}

void TestDictLinkChipRow::showsTheChipsThatApply() {
    QFETCH(bool, showExternalLinks);
    QFETCH(std::optional<bool>, aiEnabled);
    QFETCH(std::optional<BrelkaAiUsage>, usage);
    QFETCH(QStringList, labels);
    QFETCH(QString, resetLine);

    ScreenHarness h;
    // The row gets a parent of its own, so that isVisibleTo(home) can tell whether the row hid
    // itself.
    auto* home = new QWidget;
    auto* row = new DictLinkChipRow(h.container(), home);
    (new QVBoxLayout(home))->addWidget(row);
    h.setHome(home);
    // Text, switch and both providers are set after the row was built, so the comparisons below
    // also prove that it follows later changes, and without a turn of the event loop.
    row->setText(u"熱い"_s);
    row->setShowExternalLinks(showExternalLinks);
    h.container().brelkaAiEnabledProvider.set(aiEnabled);
    h.container().brelkaAiUsageProvider.set(usage);

    QCOMPARE(chipLabels(*row), labels);
    QCOMPARE(row->isVisibleTo(home), !labels.isEmpty());
    QCOMPARE(shownResetLine(*row), resetLine);
    QVERIFY(h.shoot(u"chip-row-"_s + QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-')));
}

// The stored order names ctrans, an unknown key and google. The unknown key gives no chip, the two
// known ones lead, and the links not named follow in default order: AI, then Weblio. リア検索 would
// stand between those two but is switched off.
void TestDictLinkChipRow::followsTheStoredOrderAndSwitches() {
    ScreenHarness h;
    auto* row = new DictLinkChipRow(h.container());
    h.setHome(row);
    row->setText(u"熱い"_s);
    DictLinkSettingsNotifier& settings = h.container().dictLinkSettingsProvider.read();
    DictLinkSettingsChanges changes;
    changes.showCtrans = true;
    changes.showSuper = false;
    changes.order = QStringList{u"ctrans"_s, u"unknown"_s, u"google"_s};
    testing::waitFor(settings.update(DictLinkSettings::defaults().copyWith(changes)));

    QCOMPARE(chipLabels(*row), (QStringList{u"ctrans"_s, u"Google"_s, u"AI"_s, u"Weblio"_s}));
}

void TestDictLinkChipRow::anEmptyTextShowsNoRow() {
    ScreenHarness h;
    auto* home = new QWidget;
    auto* row = new DictLinkChipRow(h.container(), home);
    h.setHome(home);
    // A single space still counts as text, because the row does not trim; only the empty string
    // hides it and removes its chips.
    row->setText(u" "_s);
    QVERIFY(row->isVisibleTo(home));
    row->setText(QString());
    QVERIFY(!row->isVisibleTo(home));
    QVERIFY(chipLabels(*row).isEmpty());
}

// Each click has to emit aboutToAct before the action itself, so that a listener can record the
// word first.
void TestDictLinkChipRow::everyChipSignalsBeforeItsAction() {
    ScreenHarness h;
    auto* row = new DictLinkChipRow(h.container());
    h.setHome(row);
    row->setText(u"熱い"_s);
    QStringList seen;
    connect(row, &DictLinkChipRow::aboutToAct, this, [&] { seen.append(u"record"_s); });
    connect(row, &DictLinkChipRow::aiRequested, this, [&] { seen.append(u"ai"_s); });
    connect(row, &DictLinkChipRow::superRequested, this, [&] { seen.append(u"super"_s); });

    QTest::mouseClick(row->findChild<kit::Chip*>(u"linkChip_aiAssist"_s), Qt::LeftButton);
    QTest::mouseClick(row->findChild<kit::Chip*>(u"linkChip_super"_s), Qt::LeftButton);
    QTest::mouseClick(row->findChild<kit::Chip*>(u"linkChip_weblioJp"_s), Qt::LeftButton);

    // Three clicks give five entries: record and ai, record and super, then record alone, since a
    // link chip opens its address instead of emitting a request. The single opened address below
    // is therefore Weblio's.
    QCOMPARE(seen, (QStringList{u"record"_s, u"ai"_s, u"record"_s, u"super"_s, u"record"_s}));
    QTRY_COMPARE(h.fake.urls->opened.size(), 1);
}

void TestDictLinkChipRow::aLinkChipRecordsTheKeywordAndOpensTheEncodedText() {
    ScreenHarness h;
    auto* page = new SearchPage(h.container());
    h.setHome(page);
    auto* field = page->findChild<QLineEdit*>(u"searchField"_s);
    field->setFocus();
    // A commit string reaches the field the way input method text does, as an edit by the user,
    // which setText() would not be.
    QInputMethodEvent typed;
    typed.setCommitString(u" 熱 い "_s);
    QCoreApplication::sendEvent(field, &typed);
    auto* google = page->findChild<kit::Chip*>(u"linkChip_google"_s);
    QVERIFY(google);
    QTest::mouseClick(google, Qt::LeftButton);

    QTRY_COMPARE(h.fake.urls->opened.size(), 1);
    // The address keeps the text exactly as typed, outer spaces included as %20, while the history
    // entry below has lost them and kept only the inner space.
    QCOMPARE(h.fake.urls->opened[0].toEncoded(), "https://www.google.com/search?q=%20%E7%86%B1%20%E3%81%84%20"_ba);
    SearchHistoryNotifier& history = h.container().searchHistoryProvider.read();
    QTRY_COMPARE(history.state().size(), 1);
    QCOMPARE(history.state()[0].query(), u"熱 い"_s);
    QVERIFY(h.shoot(u"search-page-chip-row"_s));
}

void TestDictLinkChipRow::theRowKeepsItsHeightAndScrollsSidewaysWithoutABar() {
    AiSearchHarness h;
    h.type(u"熱い"_s);
    auto* row = h.page->findChild<QWidget*>(u"dictLinkChipRow"_s);
    auto* scroll = h.page->findChild<QScrollArea*>(u"dictLinkChipScroll"_s);
    auto* fadeLeft = row->findChild<QWidget*>(u"chipFadeLeft"_s);
    auto* fadeRight = row->findChild<QWidget*>(u"chipFadeRight"_s);
    QVERIFY(fadeLeft && fadeRight);
    // Measured once from the content's size hint and used for every width below, so a scroll bar
    // taking room from the strip would show up as a difference.
    const int chipsHeight = scroll->widget()->sizeHint().height();
    // However narrow the window, the strip is as high as its chips: no bar takes room, an edge fades instead.
    for (const auto& [windowWidth, overflows] :
         {std::pair{1100, false}, std::pair{360, true}, std::pair{1100, false}}) {
        // The wide size comes twice, to prove that the fade goes away again after the narrow one.
        h.window.resize(windowWidth, 600);
        QTRY_COMPARE(scroll->height(), chipsHeight);
        QTRY_VERIFY(row->height() >= chipsHeight);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QTRY_COMPARE(fadeRight->isVisible(), overflows);
        QVERIFY(!fadeLeft->isVisible());
        auto* first = h.page->findChild<kit::Chip*>(u"linkChip_aiAssist"_s);
        QVERIFY(first);
        QVERIFY(row->rect().contains(QRect(first->mapTo(row, QPoint(0, 0)), first->size())));
        // Packed from the left, eight apart, however much room is left over.
        int x = 0;
        // Each chip must start where the one before it ends plus 8: if the first is 60 wide, the
        // second sits at 68. Stretched or centred chips would fail here.
        for (const QString& key : {u"aiAssist"_s, u"super"_s, u"google"_s, u"weblioJp"_s}) {
            auto* chip = h.page->findChild<kit::Chip*>(u"linkChip_"_s + key);
            QCOMPARE(chip->x(), x);
            x += chip->width() + 8;
        }
        QVERIFY(h.shoot(u"chip-row-window-"_s + QString::number(windowWidth)));
    }

    // At 360 px the last chip is out of sight; the wheel brings it in, and so does the keyboard.
    h.window.resize(360, 600);
    QTRY_VERIFY(fadeRight->isVisible());
    // Found afresh each time: a focus change may rebuild the chips.
    const auto lastChip = [&] { return h.page->findChild<kit::Chip*>(u"linkChip_weblioJp"_s); };
    // The whole chip has to lie inside the viewport; one cut off at the edge does not count as in
    // sight.
    const auto lastInSight = [&] {
        const kit::Chip* last = lastChip();
        const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        return scroll->viewport()->rect().contains(inViewport);
    };
    QVERIFY(!lastInSight());
    // An angle delta of -360 is three notches of 120 on the vertical axis, so the row must turn an
    // ordinary wheel movement into a sideways one.
    QWheelEvent wheel(QPointF(10, 10), scroll->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    QTRY_VERIFY(lastInSight());
    QTRY_VERIFY(fadeLeft->isVisible());
    QVERIFY(!fadeRight->isVisible());
    QVERIFY(h.shoot(u"chip-row-window-360-scrolled"_s));

    // Back to the start, so that the next part shows the keyboard alone bringing the chip in.
    // Keyboard focus needs an active window first.
    scroll->horizontalScrollBar()->setValue(0);
    h.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    QTRY_VERIFY(!lastInSight());
    auto* beforeLast = h.page->findChild<kit::Chip*>(u"linkChip_google"_s);
    beforeLast->setFocus(Qt::TabFocusReason);
    QTest::keyClick(beforeLast, Qt::Key_Tab);
    QTRY_VERIFY(lastChip()->hasFocus());
    QTRY_VERIFY(lastInSight());
}

// The generated code included next needs just the class definition above, so a slot may still be
// defined after it.
QTEST_MAIN(TestDictLinkChipRow)
#include "tst_DictLinkChipRow.moc"

void TestDictLinkChipRow::aChipReachedByTabIsRingedWhole() {
    // Checks by pixels that the focus ring surrounds the chip on all four sides and is not clipped
    // by the scroll area.
    AiSearchHarness h;
    h.type(u"熱い"_s);
    const auto chip = [&h](const QString& key) { return h.page->findChild<QWidget*>(u"linkChip_"_s + key); };
    QTRY_VERIFY(chip(u"google"_s) && chip(u"google"_s)->isVisible());
    h.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // From the chip before it, as the keyboard goes along the row.
    chip(u"super"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip(u"super"_s), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), chip(u"google"_s));
    QWidget* google = chip(u"google"_s);
    // The ring is looked up in the window rather than in the chip, and the window is what gets
    // grabbed, because the ring lies outside the chip's own rectangle.
    const QWidget* ring = h.window.findChild<QWidget*>(u"focusRing"_s);
    QTRY_VERIFY(ring && ring->isVisible());

    const QImage shot = h.window.grab().toImage();
    const QColor primary = kit::theme().primary;
    // Takes a point inside the chip and a step outward, and accepts a pixel whose red and blue are
    // each less than 24 from the theme's primary colour, which leaves room for smoothed edges.
    const auto ringAt = [&](QPoint inChip, QPoint out) {
        const QColor seen = shot.pixelColor(google->mapTo(&h.window, inChip) + out);
        return qAbs(seen.red() - primary.red()) < 24 && qAbs(seen.blue() - primary.blue()) < 24;
    };
    const int midX = google->width() / 2;
    const int midY = google->height() / 2;
    // Each sample lies two pixels beyond the middle of one edge. For a chip 32 high, these are y =
    // -2 above and 31 + 2 = 33 below.
    QVERIFY2(ringAt(QPoint(midX, 0), QPoint(0, -2)), "above");
    QVERIFY2(ringAt(QPoint(midX, google->height() - 1), QPoint(0, 2)), "below");
    QVERIFY2(ringAt(QPoint(0, midY), QPoint(-2, 0)), "left");
    QVERIFY2(ringAt(QPoint(google->width() - 1, midY), QPoint(2, 0)), "right");
}
