/*
 * Checks that the search options panel shows the options it is given and reports user changes
 * through its callback. Tests build a panel from JSON text, then either read its widgets or click
 * them by object name and compare the reported options with expected ones. Clicks must report once
 * each and change a single field, while options set from code must report nothing. The helpers
 * above the test class turn JSON into options and find the control to click.
 */
#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/SegmentedButton.h"
#include "presentation/shared/LibrarySearchOptionsPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Both steps must succeed: parse throws on malformed text, and the result of fromJson is
// dereferenced directly. Pass only JSON that fromJson accepts. Keys left out are allowed, as in
// the "{}" row below.
LibrarySearchOptions optionsFrom(const char* json) {
    return *LibrarySearchOptions::fromJson(nlohmann::ordered_json::parse(json));
}

// The options with the candidate allowed, so that a control that dropped the flag would show.
LibrarySearchOptions startingOptions() {
    return optionsFrom(R"({"includeHokujiroWhenSearching":true})");
}

// Clicks a control of the panel by its object name; a segment is named "segmentN" inside the selector.
void clickControl(LibrarySearchOptionsPanel& panel, const QString& name) {
    // The segment number is whatever follows the seven letters of "segment", so "segment2" gives
    // index 2. Other names are looked up as check boxes. A failed QVERIFY returns from this helper
    // only, and the calling test goes on to its own comparisons.
    if (name.startsWith(u"segment"_s)) {
        auto* selector = panel.findChild<kit::SegmentedButton*>(u"matchModeSelector"_s);
        QVERIFY(selector);
        QAbstractButton* segment = selector->segment(name.mid(7).toInt());
        QVERIFY(segment);
        QTest::mouseClick(segment, Qt::LeftButton);
        return;
    }
    auto* box = panel.findChild<QCheckBox*>(name);
    QVERIFY2(box, qPrintable(name));
    // A check box takes clicks only on its indicator and label. In a wide panel the default click
    // position, the centre of the widget, can fall beyond the text, so the click goes 8 pixels
    // from the left edge at half height.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

}  // namespace

// Qt Test runs each private slot as a test, apart from initTestCase and the slots ending in _data,
// which supply the rows for the slot of the same name.
class TestLibrarySearchOptionsPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        kit::applyAppTheme(*qApp);
        // Set before any panel exists, so that the tests do not read or click a control in the
        // middle of a transition.
        kit::setAnimationsEnabled(false);
    }

    void showsTheSectionsAndLabels() {
        LibrarySearchOptionsPanel panel(LibrarySearchOptions::defaults, {});
        QStringList labels;
        for (QLabel* label : panel.findChildren<QLabel*>()) labels.append(label->text());
        for (const QString& title : {u"一致の仕方"_s, u"検索するフィールド"_s, u"外部連携"_s,
                                     u"設定画面で有効にしたサービスへのリンクを検索中に表示します"_s})
            QVERIFY2(labels.contains(title), qPrintable(title));
        QStringList checks;
        // Comparing the whole list fixes the number of boxes and their order as well as their
        // texts. The rows of showsTheOptionsItIsGiven depend on this order.
        for (QCheckBox* box : panel.findChildren<QCheckBox*>()) checks.append(box->text());
        QCOMPARE(checks, (QStringList{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s,
                                      u"読み・字形でも探す"_s, u"外部リンクを表示（Google 検索など）"_s}));
        auto* selector = panel.findChild<kit::SegmentedButton*>(u"matchModeSelector"_s);
        QVERIFY(selector);
        QCOMPARE(selector->count(), 3);
        QCOMPARE(selector->segment(0)->text(), u"部分"_s);
        QCOMPARE(selector->segment(1)->text(), u"前方"_s);
        QCOMPARE(selector->segment(2)->text(), u"完全一致"_s);
    }

    void showsTheOptionsItIsGiven_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("segment");
        // One value per check box, in the order source term, target term, memo, category,
        // readings, external links. In the prefix row the values at index 2 and 5 are false, which
        // are the memo and the links.
        QTest::addColumn<QList<bool>>("checks");
        QTest::newRow("the defaults select the first segment and every box")
            << u"{}"_s << 0 << QList<bool>{true, true, true, true, true, true};
        QTest::newRow("prefix with the memo and the links off")
            << uR"({"matchMode":"prefix","searchMemo":false,"showExternalLinks":false})"_s << 1
            << QList<bool>{true, true, false, true, true, false};
        QTest::newRow("exact with only the category searched")
            << uR"({"matchMode":"exact","searchLang1":false,"searchLang2":false,"searchMemo":false})"_s << 2
            << QList<bool>{false, false, false, true, true, true};
    }

    void showsTheOptionsItIsGiven() {
        QFETCH(QString, json);
        QFETCH(int, segment);
        QFETCH(QList<bool>, checks);
        const LibrarySearchOptions options = optionsFrom(json.toUtf8().constData());
        int reports = 0;
        // The first pass hands the options to the constructor. The second starts from the defaults
        // and applies them with setOptions. Both must end in the same display, so every row is
        // checked twice.
        for (const bool viaSetOptions : {false, true}) {
            LibrarySearchOptionsPanel panel(viaSetOptions ? LibrarySearchOptions::defaults : options,
                                            [&reports](const LibrarySearchOptions&) { ++reports; });
            if (viaSetOptions) panel.setOptions(options);
            QCOMPARE(panel.findChild<kit::SegmentedButton*>(u"matchModeSelector"_s)->currentIndex(), segment);
            QList<bool> shown;
            for (QCheckBox* box : panel.findChildren<QCheckBox*>()) shown.append(box->isChecked());
            QCOMPARE(shown, checks);
        }
        // The counter lives outside the loop, so a report from either way of setting the options
        // fails the row.
        QCOMPARE(reports, 0);
    }

    void eachControlReportsItsOneField_data() {
        QTest::addColumn<QStringList>("clicks");
        // The complete options after the last click. Each text repeats
        // includeHokujiroWhenSearching because the panel starts with that flag set, and the
        // comparison covers the whole object.
        QTest::addColumn<QString>("expected");
        QTest::newRow("unchecking the memo turns only it off")
            << QStringList{u"searchMemoCheck"_s} << uR"({"includeHokujiroWhenSearching":true,"searchMemo":false})"_s;
        QTest::newRow("unchecking the source term")
            << QStringList{u"searchLang1Check"_s} << uR"({"includeHokujiroWhenSearching":true,"searchLang1":false})"_s;
        QTest::newRow("unchecking the target term")
            << QStringList{u"searchLang2Check"_s} << uR"({"includeHokujiroWhenSearching":true,"searchLang2":false})"_s;
        QTest::newRow("unchecking the category")
            << QStringList{u"searchCategoryCheck"_s}
            << uR"({"includeHokujiroWhenSearching":true,"searchCategory":false})"_s;
        QTest::newRow("unchecking the external links")
            << QStringList{u"showExternalLinksCheck"_s}
            << uR"({"includeHokujiroWhenSearching":true,"showExternalLinks":false})"_s;
        QTest::newRow("the prefix segment")
            << QStringList{u"segment1"_s} << uR"({"includeHokujiroWhenSearching":true,"matchMode":"prefix"})"_s;
        QTest::newRow("the exact segment")
            << QStringList{u"segment2"_s} << uR"({"includeHokujiroWhenSearching":true,"matchMode":"exact"})"_s;
        // Two clicks give two reports, and the second must equal the starting options again.
        QTest::newRow("checking a box again turns it back on")
            << QStringList{u"searchMemoCheck"_s, u"searchMemoCheck"_s} << uR"({"includeHokujiroWhenSearching":true})"_s;
        // Three different controls in a row show that each report builds on the one before: the
        // last must hold the memo off, the exact mode and the links off together.
        QTest::newRow("a second change keeps the first")
            << QStringList{u"searchMemoCheck"_s, u"segment2"_s, u"showExternalLinksCheck"_s}
            << uR"({"includeHokujiroWhenSearching":true,"searchMemo":false,"matchMode":"exact",)"
               uR"("showExternalLinks":false})"_s;
    }

    void eachControlReportsItsOneField() {
        QFETCH(QStringList, clicks);
        QFETCH(QString, expected);
        QList<LibrarySearchOptions> reported;
        LibrarySearchOptionsPanel panel(startingOptions(),
                                        [&reported](const LibrarySearchOptions& o) { reported.append(o); });
        // The clicks are sent to positions inside widgets, so the panel gets a real size and is
        // shown before the first one.
        panel.resize(600, panel.sizeHint().height());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        for (const QString& name : clicks) clickControl(panel, name);
        // Exactly one report per click: a control that reported twice, or not at all, would make
        // the sizes differ.
        QCOMPARE(reported.size(), clicks.size());
        QCOMPARE(reported.last(), optionsFrom(expected.toUtf8().constData()));
        QCOMPARE(panel.options(), reported.last());
        // This flag has no click in the rows, so it must survive in every intermediate report and
        // not just in the last.
        for (const LibrarySearchOptions& options : reported) QVERIFY(options.includeHokujiroWhenSearching());
    }

    void readingsBoxReportsOnlyItsOwnFlag() {
        QList<LibrarySearchOptions> reported;
        LibrarySearchOptionsPanel panel(startingOptions(),
                                        [&reported](const LibrarySearchOptions& o) { reported.append(o); });
        panel.resize(600, panel.sizeHint().height());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const auto* attribution = panel.findChild<QLabel*>(u"readingDataAttribution"_s);
        QVERIFY(attribution && attribution->isVisible());
        QVERIFY(attribution->text().contains(u"EDICT"_s) && attribution->text().contains(u"CC BY-SA 3.0"_s));
        clickControl(panel, u"searchReadingsCheck"_s);
        QCOMPARE(reported.size(), 1);
        // The expected value is the starting options with one field replaced, so a change to any
        // other field would also fail here.
        QCOMPARE(reported.last(), startingOptions().copyWith({.searchReadings = false}));
        // The click left the box unchecked. Applying the defaults must check it again, which shows
        // that setOptions refreshes this box too.
        panel.setOptions(LibrarySearchOptions::defaults);
        QVERIFY(panel.findChild<QCheckBox*>(u"searchReadingsCheck"_s)->isChecked());
    }

    // The owner's refresh must not come back as a change, or a save would start a loop.
    void refreshingFromOutsideReportsNothing() {
        int reports = 0;
        LibrarySearchOptionsPanel panel(LibrarySearchOptions::defaults,
                                        [&reports](const LibrarySearchOptions&) { ++reports; });
        // Two refreshes that really change the controls: first to exact mode with the memo off,
        // then back. Setting equal values would not show whether a changed control sends a report.
        panel.setOptions(optionsFrom(R"({"matchMode":"exact","searchMemo":false})"));
        panel.setOptions(LibrarySearchOptions::defaults);
        QCOMPARE(reports, 0);
        QCOMPARE(panel.options(), LibrarySearchOptions::defaults);
    }
};

// The class uses Q_OBJECT inside a source file, so the generated .moc file has to be included
// after it, or its meta-object code would be missing at link time.
QTEST_MAIN(TestLibrarySearchOptionsPanel)
#include "tst_LibrarySearchOptionsPanel.moc"
