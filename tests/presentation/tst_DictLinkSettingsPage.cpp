/*
 * Drives the screen on which dictionary links are ordered and switched on or off, and checks both
 * what it shows and what reaches the key-value store. A test calls open(), which seeds the fake
 * store if asked, pushes the page over a blank home and waits until the settings were read; the
 * helpers below then find rows and controls by object name and read them from top to bottom. A
 * test that needs a prepared store or provider makes m_harness itself first, and open() keeps it.
 * After each test cleanup() takes the window down before the task that waits for the page.
 */
#include "application/DictLinkUrls.h"
#include "domain/JsonText.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "presentation/DictLinkSettingsPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Snackbar.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Used both to seed the store and to count writes, so it has to be the very key the settings
// notifier uses.
const QString storageKey = u"dict_link_settings_v1"_s;

// The order with nothing stored. Other tests derive their expectations from it, since links
// missing from a stored order are appended in this sequence.
const QStringList defaultOrder{u"aiAssist"_s, u"super"_s,    u"google"_s,    u"weblioJp"_s, u"weblioEj"_s,
                               u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s};

// Mixes each channel in proportion, as painting a translucent colour over an opaque one does: 200
// below and 100 above at opacity 0.3 give 140 + 30 = 170. Alpha is left out.
QColor blend(const QColor& below, const QColor& above, double opacity) {
    return QColor::fromRgbF(float(below.redF() * (1 - opacity) + above.redF() * opacity),
                            float(below.greenF() * (1 - opacity) + above.greenF() * opacity),
                            float(below.blueF() * (1 - opacity) + above.blueF() * opacity));
}

// Allows two steps per channel, because a painted colour and a computed one may be rounded
// differently.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

}  // namespace

class TestDictLinkSettingsPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() {
        // The window goes first: the navigator then completes the awaited push.
        m_harness.reset();
        // Lets whatever the closing of the page has queued run while m_closed still holds the
        // task; only then is the task dropped.
        QCoreApplication::processEvents();
        m_closed.reset();
    }

    // With nothing stored, the first four links are on and the other five off. The title of the
    // last row and the description of Google are built from the configured hosts, so the test
    // takes those from the container too.
    void showsTheNineLinksInDefaultOrder() {
        open();
        QCOMPARE(rowKeys(), defaultOrder);
        const DictLinkHosts& hosts = m_harness->container().settings().dictLinkHosts;
        const QStringList labels{u"AI"_s,          u"リア検索"_s,          u"Google 検索"_s,
                                 u"Weblio 国語"_s, u"Weblio 英和・和英"_s, u"Weblio 日中・中日"_s,
                                 u"コトバンク"_s,  u"Wikipedia"_s,         u"北辞郎（"_s + hosts.hokujiro + u"）"_s};
        QCOMPARE(rowTexts(u"dictLinkTitle"_s), labels);
        const QStringList descriptions = rowTexts(u"dictLinkDescription"_s);
        QCOMPARE(descriptions.first(), u"Gemini AI による例文・解説をボトムシートに表示"_s);
        QCOMPARE(descriptions.at(1), u"Gemini AI による詳細分析を検索バー直下にインライン表示"_s);
        QCOMPARE(descriptions.at(2), dictLinkDescription(DictLink::google, hosts));
        QVERIFY(descriptions.at(2).endsWith(u"/search?q=…"_s));
        QCOMPARE(switchStates(), (QList<bool>{true, true, true, true, false, false, false, false, false}));
        for (QWidget* tile : tiles()) {
            QVERIFY(linkSwitch(*tile)->isEnabled());
            // A switch has no text of its own here, so it must carry its row's title as its
            // accessible name; the grip needs some name as well.
            QCOMPARE(linkSwitch(*tile)->accessibleName(), tile->findChild<QLabel*>(u"dictLinkTitle"_s)->text());
            QVERIFY(!handle(*tile)->accessibleName().isEmpty());
        }
        QVERIFY(m_harness->shoot(u"dict-link-settings"_s));
    }

    // Only two switches and two keys are stored; the rest falls back to the defaults. So ctrans is
    // on, google off, then aiAssist, super and weblioJp are on by default and the last four off.
    void followsTheStoredSettingsOnceRead() {
        open(u"{\"showCtrans\":true,\"showGoogle\":false,\"order\":[\"ctrans\",\"google\"]}"_s);
        QCOMPARE(rowKeys(), (QStringList{u"ctrans"_s, u"google"_s, u"aiAssist"_s, u"super"_s, u"weblioJp"_s,
                                         u"weblioEj"_s, u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s}));
        QCOMPARE(switchStates(), (QList<bool>{true, false, true, true, true, false, false, false, false}));
    }

    // This screen keeps a row for a stored key it has no link for, with the key as title and a
    // dead switch, whereas the chip row leaves such a key out.
    void aStoredKeyOfNoLinkIsListedByItsNameWithoutSwitching() {
        open(u"{\"order\":[\"dictcn\",\"super\"]}"_s);
        QCOMPARE(rowKeys().first(), u"dictcn"_s);
        QWidget* unknown = tiles().first();
        QCOMPARE(unknown->findChild<QLabel*>(u"dictLinkTitle"_s)->text(), u"dictcn"_s);
        QVERIFY(unknown->findChild<QLabel*>(u"dictLinkDescription"_s)->text().isEmpty());
        QVERIFY(!linkSwitch(*unknown)->isChecked());
        QVERIFY(!linkSwitch(*unknown)->isEnabled());
    }

    void turningASwitchOffSavesAtOnceAndSurvivesARestart() {
        open();
        DictLinkSettingsNotifier& notifier = m_harness->container().dictLinkSettingsProvider.read();
        QSignalSpy changed(&notifier, &DictLinkSettingsNotifier::changed);
        QAbstractButton* google = linkSwitch(*tile(u"google"_s));
        QTest::mouseClick(google, Qt::LeftButton);
        // The state, the signal and the switch change within the click itself; only the write to
        // the store is waited for.
        QVERIFY(!notifier.state().showGoogle());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!google->isChecked());
        QTRY_COMPARE(m_harness->fake.preferences->writeCount(storageKey), 1);
        QCOMPARE(DictLinkSettings::fromJsonString(*m_harness->fake.preferences->value(storageKey)),
                 DictLinkSettings::defaults().setEnabled(u"google"_s, false));

        // A second notifier on the same store plays the next start of the program. Requests run in
        // order, so once the read below returns, the notifier's own earlier read is done too.
        DictLinkSettingsNotifier nextRun(*m_harness->fake.preferences);
        testing::waitFor(m_harness->fake.preferences->read(storageKey));
        QVERIFY(!nextRun.state().showGoogle());
        QVERIFY(nextRun.state().showWeblioJp());

        QTest::mouseClick(google, Qt::LeftButton);
        QVERIFY(notifier.state().showGoogle());
        QVERIFY(google->isChecked());
    }

    // A gap is counted in the list as it stands before the move, 0 being above the first row and 9
    // below the ninth. Moving row 0 to gap 3 therefore ends at index 2, because taking it out
    // shifts the others up.
    void draggingARowByItsHandleSavesTheNewOrder_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the first row dropped below the third")
            << 0 << 3 << QStringList{u"super"_s,    u"google"_s,   u"aiAssist"_s,  u"weblioJp"_s, u"weblioEj"_s,
                                     u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s};
        // The drop changes nothing, yet one write is still expected, unlike a press without
        // movement.
        QTest::newRow("a row dropped onto its own place saves the same order again") << 2 << 2 << defaultOrder;
        QTest::newRow("the last row dropped at the top")
            << 8 << 0 << QStringList{u"ctrans"_s,   u"aiAssist"_s, u"super"_s,    u"google"_s,   u"weblioJp"_s,
                                     u"weblioEj"_s, u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s};
        QTest::newRow("the second row dropped after the last")
            << 1 << 9 << QStringList{u"aiAssist"_s, u"google"_s,    u"weblioJp"_s, u"weblioEj"_s, u"weblioCj"_s,
                                     u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s,   u"super"_s};
    }
    void draggingARowByItsHandleSavesTheNewOrder() {
        QFETCH(int, from);
        QFETCH(int, gap);
        QFETCH(QStringList, expected);
        // At 800 by 600 the list has to scroll; the taller window leaves more of it in view for
        // the drag.
        open({}, QSize(800, 900));
        drag(from, gap);
        // The new order shows as soon as the button is let go. One drag makes one write, and the
        // stored text itself is parsed, so the check does not lean on the notifier's state.
        QCOMPARE(rowKeys(), expected);
        QTRY_COMPARE(m_harness->fake.preferences->writeCount(storageKey), 1);
        const auto stored = jsonText::parse(*m_harness->fake.preferences->value(storageKey));
        QVERIFY(stored);
        QCOMPARE(jsonText::toStringList((*stored)["order"]), expected);
    }

    void aPressOnTheHandleWithoutMovingSavesNothing() {
        open();
        QTest::mouseClick(handle(*tile(u"google"_s)), Qt::LeftButton);
        // Any write asked for would be carried out before this read.
        testing::waitFor(m_harness->fake.preferences->read(u"unrelated"_s));
        QCOMPARE(m_harness->fake.preferences->writeCount(storageKey), 0);
        QCOMPARE(rowKeys(), defaultOrder);
    }

    // The keys have to work from both the grip and the switch of a row, and with either Alt or
    // Ctrl.
    void modifiedUpAndDownMoveTheFocusedRow_data() {
        QTest::addColumn<Qt::KeyboardModifier>("modifier");
        QTest::addColumn<bool>("onSwitch");
        QTest::newRow("Alt on the grip") << Qt::AltModifier << false;
        QTest::newRow("Alt on the row's switch") << Qt::AltModifier << true;
        QTest::newRow("Ctrl on the grip") << Qt::ControlModifier << false;
    }
    // Google starts at index 2. The first Up takes it to 1, the second to 0, the third has nowhere
    // to go, and Down returns it to 1. Four key presses thus make three writes, because a move
    // past the top saves nothing.
    void modifiedUpAndDownMoveTheFocusedRow() {
        QFETCH(Qt::KeyboardModifier, modifier);
        QFETCH(bool, onSwitch);
        open();
        QWidget* focused =
            onSwitch ? static_cast<QWidget*>(linkSwitch(*tile(u"google"_s))) : handle(*tile(u"google"_s));
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Up, modifier);
        QCOMPARE(rowKeys().mid(0, 3), (QStringList{u"aiAssist"_s, u"google"_s, u"super"_s}));
        QTest::keyClick(focused, Qt::Key_Up, modifier);
        QTest::keyClick(focused, Qt::Key_Up, modifier);
        QCOMPARE(rowKeys().mid(0, 3), (QStringList{u"google"_s, u"aiAssist"_s, u"super"_s}));
        // The same widget must still hold the focus after the moves; a row built anew would lose
        // it and end the key sequence.
        QVERIFY(focused->hasFocus());
        QTest::keyClick(focused, Qt::Key_Down, modifier);
        QCOMPARE(rowKeys().mid(0, 3), (QStringList{u"aiAssist"_s, u"google"_s, u"super"_s}));
        QTRY_COMPARE(m_harness->fake.preferences->writeCount(storageKey), 3);
    }

    // Ctrl moves a row as well, but the tip names only the Alt keys.
    void theGripNamesTheKeysTheHelpLists() {
        open();
        const QString tip = handle(*tile(u"google"_s))->toolTip();
        QVERIFY2(tip.contains(u"Alt+↑ / Alt+↓"_s), qPrintable(tip));
        QVERIFY2(!tip.contains(u"Ctrl"_s), qPrintable(tip));
    }

    // Three states are told apart: only an explicit false shows the mark, an unknown state does
    // not.
    void theHeaderMarksAnAccountWithoutAi_data() {
        QTest::addColumn<std::optional<bool>>("enabled");
        QTest::addColumn<bool>("chipShown");
        QTest::newRow("not yet known shows no mark") << std::optional<bool>() << false;
        QTest::newRow("allowed shows no mark") << std::optional<bool>(true) << false;
        QTest::newRow("not allowed shows the mark") << std::optional<bool>(false) << true;
    }
    void theHeaderMarksAnAccountWithoutAi() {
        QFETCH(std::optional<bool>, enabled);
        QFETCH(bool, chipShown);
        // The harness is made before open() so that the provider already has its value when the
        // page is built.
        m_harness = std::make_unique<ScreenHarness>();
        m_harness->container().brelkaAiEnabledProvider.set(enabled);
        open();
        auto* chip = find<QLabel>(u"aiNotEligibleChip"_s);
        QVERIFY(chip);
        QCOMPARE(chip->isVisible(), chipShown);
        QCOMPARE(chip->text(), u"このアカウントは対象外"_s);
        QCOMPARE(find<QLabel>(u"dictLinkAiHeaderText"_s)->text(), u"AI 機能（利用者限定）"_s);
        // The mark is only a notice: the switches of both AI rows stay usable without the
        // permission.
        QVERIFY(linkSwitch(*tile(u"aiAssist"_s))->isEnabled());
        QVERIFY(linkSwitch(*tile(u"super"_s))->isEnabled());
        if (chipShown) QVERIFY(m_harness->shoot(u"dict-link-settings-not-eligible"_s));

        // Flips the state while the page is open: a hidden mark must appear on false and a shown
        // one vanish on true, both at once.
        m_harness->container().brelkaAiEnabledProvider.set(!chipShown ? std::optional<bool>(false)
                                                                      : std::optional<bool>(true));
        QCOMPARE(chip->isVisible(), !chipShown);
    }

    void onlyTheAiRowsAreTinted() {
        open();
        // Takes the pixel one in from the left edge at half height, where the row's background
        // shows rather than its contents.
        const auto sample = [](QWidget* row) { return row->grab().toImage().pixelColor(1, row->height() / 2); };
        const QColor plain = sample(tile(u"google"_s));
        QCOMPARE(sample(tile(u"ctrans"_s)), plain);
        // The tint is the theme's primaryContainer at 30 percent over the colour of a plain row.
        const QColor expected = blend(plain, kit::buildAppTheme().primaryContainer, 0.3);
        QVERIFY2(near(sample(tile(u"aiAssist"_s)), expected), qPrintable(sample(tile(u"aiAssist"_s)).name()));
        QVERIFY(near(sample(tile(u"super"_s)), expected));
    }

    void aFailedSaveIsReported() {
        m_harness = std::make_unique<ScreenHarness>();
        // Only writes to the settings key fail, and this is arranged before the page opens. The
        // store must still hold no value at the end.
        m_harness->fake.preferences->failWrites = [](const QString& k) { return k == storageKey; };
        open();
        QTest::mouseClick(linkSwitch(*tile(u"kotobank"_s)), Qt::LeftButton);
        QTRY_COMPARE(snackbarMessage(), u"保存できませんでした"_s);
        QCOMPARE(m_harness->fake.preferences->value(storageKey), std::nullopt);
    }

    void theBackButtonClosesTheScreen() {
        open();
        auto* back = find<QAbstractButton>(u"topBarBack"_s);
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        // m_page turns null by itself when the page is deleted; a depth of 1 means that only the
        // home is left.
        QTRY_VERIFY(!m_page);
        QCOMPARE(m_harness->navigator().depth(), 1);
    }

    void fitsASmallWindow() {
        open({}, QSize(800, 600));
        auto* scroll = find<QScrollArea>(u"dictLinkScroll"_s);
        const int viewportWidth = scroll->viewport()->width();
        for (QWidget* row : tiles()) {
            QAbstractButton* toggle = linkSwitch(*row);
            // The point at x = width lies just past the switch's last pixel, so it may equal the
            // viewport's width but not exceed it.
            const QPoint right = toggle->mapTo(scroll->viewport(), QPoint(toggle->width(), 0));
            QVERIFY(right.x() <= viewportWidth);
        }
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(m_harness->shoot(u"dict-link-settings-800x600"_s));
    }

private:
    // Opens the screen over a blank home with `stored` under the settings key, and waits until it was read.
    void open(const std::optional<QString>& stored = std::nullopt, QSize windowSize = QSize(1100, 760)) {
        // A harness made earlier by the test keeps its prepared fakes; it may have been built with
        // another size, hence the resize that follows.
        if (!m_harness) m_harness = std::make_unique<ScreenHarness>(windowSize);
        m_harness->window().resize(windowSize);
        // The value has to be in the store before the page exists, because the settings are read
        // only once on opening.
        if (stored) m_harness->fake.preferences->setValue(storageKey, *stored);
        m_harness->setHome(new QWidget);
        m_page = new DictLinkSettingsPage(m_harness->container());
        m_closed.emplace(m_harness->navigator().push(m_page));
        // Requests are carried out in order, so this returns after the screen's settings were read.
        testing::waitFor(m_harness->fake.preferences->read(u"unrelated"_s));
        QCoreApplication::processEvents();
    }

    // Returns null both when the name is not found and when the page has already been deleted.
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        return m_page ? m_page->findChild<T*>(objectName) : nullptr;
    }

    // The rows from top to bottom.
    QList<QWidget*> tiles() const {
        // findChildren() follows the object tree, which need not match the screen once rows were
        // moved, so the rows are sorted by their height on the page.
        QList<QWidget*> rows = m_page->findChildren<QWidget*>(u"dictLinkTile"_s);
        std::sort(rows.begin(), rows.end(), [this](QWidget* a, QWidget* b) {
            return a->mapTo(m_page, QPoint()).y() < b->mapTo(m_page, QPoint()).y();
        });
        return rows;
    }
    // Returns null for a key without a row. Most callers dereference the result directly, so they
    // have to ask for a key that is listed.
    QWidget* tile(const QString& key) const {
        for (QWidget* row : tiles()) {
            if (row->property("linkKey").toString() == key) return row;
        }
        return nullptr;
    }
    QStringList rowKeys() const {
        QStringList keys;
        for (QWidget* row : tiles()) keys.append(row->property("linkKey").toString());
        return keys;
    }
    QStringList rowTexts(const QString& labelName) const {
        QStringList texts;
        for (QWidget* row : tiles()) texts.append(row->findChild<QLabel*>(labelName)->text());
        return texts;
    }
    static QAbstractButton* linkSwitch(QWidget& row) { return row.findChild<QAbstractButton*>(u"dictLinkSwitch"_s); }
    static QWidget* handle(QWidget& row) { return row.findChild<QWidget*>(u"dictLinkDragHandle"_s); }
    QList<bool> switchStates() const {
        QList<bool> states;
        for (QWidget* row : tiles()) states.append(linkSwitch(*row)->isChecked());
        return states;
    }
    // An empty string stands for no snackbar as well as for one that shows nothing, so a QTRY
    // comparison can poll until the message arrives.
    QString snackbarMessage() const {
        const kit::Snackbar* snackbar = kit::Snackbar::find(m_page);
        return snackbar && snackbar->isShowingMessage() ? snackbar->message() : QString();
    }

    // Presses the grip of row `from`, moves in steps to the gap `gap` (0 above the first row, the row count below
    // the last) and lets go there.
    void drag(int from, int gap) {
        const QList<QWidget*> rows = tiles();
        QWidget* grip = handle(*rows.at(from));
        const QPoint start = grip->rect().center();
        // Aims two pixels inside a row rather than at its border: just below the top of the row at
        // `gap`, or just above the bottom of the last row when `gap` equals the row count.
        const int targetY = gap < rows.size() ? rows.at(gap)->mapToGlobal(QPoint(0, 2)).y()
                                              : rows.last()->mapToGlobal(QPoint(0, rows.last()->height() - 2)).y();
        // The mouse functions take positions relative to the grip, so the target is mapped back
        // into it; x stays the same for a straight vertical drag.
        const QPoint target(start.x(), grip->mapFromGlobal(QPoint(0, targetY)).y());
        QTest::mousePress(grip, Qt::LeftButton, {}, start);
        // A first step of 12 pixels toward the target starts the drag, and the next one covers the
        // rest.
        QTest::mouseMove(grip, start + QPoint(0, target.y() > start.y() ? 12 : -12));
        QTest::mouseMove(grip, target);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, target);
    }

    std::unique_ptr<ScreenHarness> m_harness;
    QPointer<DictLinkSettingsPage> m_page;
    // Holds the task returned by push() as long as the page is open; it is optional because there
    // is none before open().
    std::optional<QCoro::Task<QVariant>> m_closed;
};

QTEST_MAIN(TestDictLinkSettingsPage)
#include "tst_DictLinkSettingsPage.moc"
