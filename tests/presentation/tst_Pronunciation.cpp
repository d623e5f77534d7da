/*
 * Checks which text is spoken, in which voice and at what rate, from the detail page, the
 * flashcards, the AI sheet and the settings page. A ScreenHarness supplies the window, the
 * container and fakes, among them a speech engine that records each utterance instead of being
 * heard. A test usually prepares the fakes, opens a screen through one of the open helpers, clicks
 * or types, and then reads the recorded utterances. The harness is made on first use and dropped
 * by cleanup(), so fake settings and recordings do not carry over from one test to the next.
 */
#include "domain/JsonText.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/local/SpeechSettingsNotifier.h"
#include "presentation/EntryDetailPage.h"
#include "presentation/FlashcardPage.h"
#include "presentation/SettingsPage.h"
#include "presentation/kit/IconButton.h"
#include "presentation/shared/AiExplanationSheet.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/ScreenHarness.h"
#include "support/TestAsync.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Builds an entry with a fixed category and source type, so tests vary only the terms and the
// memo. The id matters because openDetail stores the entry and then opens the page by that id
// alone.
DictionaryEntry word(const QString& id, const QString& lang1, const QString& lang2, QString memo = {}) {
    return DictionaryEntry({.id = id,
                            .lang1 = lang1,
                            .lang2 = lang2,
                            .memo = std::move(memo),
                            .categories = {u"台所"_s},
                            .sourceType = EntrySourceType::manual});
}

// A voice list with neither Japanese nor Chinese, for the cases where the engine answers but has
// nothing for the two languages of an entry.
const QList<SpeechVoice> englishOnly{{u"English (America)"_s, u"en-US"_s}};

}  // namespace

// Qt Test calls cleanup() after every test function and after every data row, so each row starts
// without a harness.
class TestPronunciation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void theDetailScreenSpeaksEachTermInItsLanguage_data();
    void theDetailScreenSpeaksEachTermInItsLanguage();
    void withoutAVoiceTheButtonsSayWhyAndSpeakNothing();
    void aFlashcardSpeaksTheSideThatIsUp();
    void theAiSheetSpeaksItsWord();
    void theSettingsChooseTheVoiceAndTheRate();
    void theSettingsSayWhenALanguageHasNoVoice();
    void scrollingTheSettingsPastTheVoicesChangesNone_data();
    void scrollingTheSettingsPastTheVoicesChangesNone();
    void theStoredChoiceIsTheOneOfTheNextRun();
    void anUnreachableServiceIsSaidAndTriedAgain();
    void aRetryHandsTheFocusToNoSetting_data();
    void aRetryHandsTheFocusToNoSetting();
    void theSettingsListBaseVoicesAndNameTheOnesInUse();
    void aKanjiWordIsSpokenByItsReading_data();
    void aKanjiWordIsSpokenByItsReading();
    void theKeyboardReachesEveryNewControlAndRingsIt_data();
    void theKeyboardReachesEveryNewControlAndRingsIt();
    void screenshots();

private:
    // Made at `size` on first use; a later size resizes the window.
    ScreenHarness& harness(std::optional<QSize> size = std::nullopt);
    void openDetail(const DictionaryEntry& entry);
    bool openFlashcards(const DictionaryEntryList& words);
    void openSettings();
    // Searches the whole window by object name and gives null when nothing of type T matches.
    // Hidden widgets are found too, so tests check isVisible() separately. It does not create the
    // harness, so harness() or an open helper has to run first.
    template <typename T = QWidget>
    T* find(const QString& objectName) const {
        return m_harness->window().findChild<T*>(objectName);
    }
    // Refers to the list inside the current fake engine. The recordings add up for as long as the
    // harness lives, which is why the expected sizes within a test keep growing.
    QList<RecordingTextToSpeech::Utterance>& spoken() { return m_harness->fake.textToSpeech->spoken; }

    std::unique_ptr<ScreenHarness> m_harness;
    // The task returned by pushing the detail or flashcard page. It is kept here because the page
    // stays open after the helper returns.
    std::optional<QCoro::Task<QVariant>> m_closed;
};

// The order matters: the harness and its window go first, then queued events run while the task is
// still held, and the task goes last. Calling this with nothing open does no harm, so tests may
// call it themselves to begin afresh, and Qt Test still calls it afterwards.
void TestPronunciation::cleanup() {
    m_harness.reset();
    QCoreApplication::processEvents();
    m_closed.reset();
}

// A call without a size leaves an existing window as it is. After harness(QSize(360, 480)), the
// harness() inside openSettings keeps 360 by 480. With no harness yet and no size given, the
// window is made 1100 by 760.
ScreenHarness& TestPronunciation::harness(std::optional<QSize> size) {
    if (!m_harness) m_harness = std::make_unique<ScreenHarness>(size.value_or(QSize(1100, 760)));
    if (size) m_harness->window().resize(*size);
    return *m_harness;
}

void TestPronunciation::openDetail(const DictionaryEntry& entry) {
    ScreenHarness& h = harness();
    // The entry has to be stored before the page is pushed, since the page receives only its id
    // and must load the rest.
    testing::waitFor(h.container().userRepositoryProvider.read().upsert(entry));
    h.setHome(new QWidget);
    m_closed.emplace(h.navigator().push(new EntryDetailPage(h.container(), entry.id())));
    QTRY_VERIFY(find(u"viewBody"_s));
}

// Returns false instead of using QVERIFY, which would end only this helper. The caller wraps the
// call in QVERIFY and so stops its own test when the study view does not appear.
bool TestPronunciation::openFlashcards(const DictionaryEntryList& words) {
    ScreenHarness& h = harness();
    for (const DictionaryEntry& e : words) testing::waitFor(h.container().userRepositoryProvider.read().upsert(e));
    h.setHome(new QWidget);
    auto* page = new FlashcardPage(h.container());
    m_closed.emplace(h.navigator().push(page));
    // Key presses in the tests go to QApplication::focusWidget(), which is null unless a window of
    // the application is active.
    h.window().activateWindow();
    if (!QTest::qWaitForWindowActive(&h.window())) return false;
    auto* start = find<QAbstractButton>(u"startButton"_s);
    // The start button can exist before it is shown, and a click on a hidden button would not
    // start the study.
    if (!testing::waitUntil([start] { return start->isVisible(); })) return false;
    QTest::mouseClick(start, Qt::LeftButton);
    return testing::waitUntil([this] { return find(u"studyView"_s)->isVisible(); });
}

void TestPronunciation::openSettings() {
    ScreenHarness& h = harness();
    h.setHome(new SettingsPage(h.container()));
    QTRY_VERIFY(find(u"speechSettingsSection"_s));
    // The section being there does not mean the page has settled, so events already queued get one
    // more pass before the caller looks at the controls.
    QCoreApplication::processEvents();
}

// The voices named here are those the fake engine offers when a test does not replace its list.
void TestPronunciation::theDetailScreenSpeaksEachTermInItsLanguage_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("voice");
    QTest::newRow("the source term in the first Japanese voice") << u"speakLang1"_s << u"炊飯器"_s << u"Japanese"_s;
    QTest::newRow("the target term in the first Mandarin voice")
        << u"speakLang2"_s << u"电饭锅"_s << u"Chinese (Mandarin)"_s;
}

void TestPronunciation::theDetailScreenSpeaksEachTermInItsLanguage() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, voice);
    openDetail(word(u"w1"_s, u"炊飯器"_s, u"电饭锅"_s));
    auto* speaker = find<kit::IconButton>(button);
    QVERIFY(speaker);
    QVERIFY(speaker->isEnabled());
    QCOMPARE(speaker->toolTip(), u"読み上げ"_s);
    QTest::mouseClick(speaker, Qt::LeftButton);
    QCOMPARE(spoken().size(), 1);
    QCOMPARE(spoken().first().text, text);
    QCOMPARE(spoken().first().voice.name, voice);
    // No speech settings were stored in this harness, so the rate has to be the neutral one.
    QCOMPARE(spoken().first().rate, 0.0);
}

void TestPronunciation::withoutAVoiceTheButtonsSayWhyAndSpeakNothing() {
    // Replaced before the page opens, so that the page meets an engine without suitable voices
    // from the start.
    harness().fake.textToSpeech->engineVoices = englishOnly;
    openDetail(word(u"w1"_s, u"炊飯器"_s, u"电饭锅"_s));
    for (const QString& name : {u"speakLang1"_s, u"speakLang2"_s}) {
        auto* speaker = find<kit::IconButton>(name);
        QVERIFY2(speaker, qPrintable(name));
        QVERIFY(!speaker->isEnabled());
        QCOMPARE(speaker->toolTip(), u"この言語の音声がありません"_s);
        // The button is disabled, so this click must have no effect. The check for an empty list
        // after the loop covers both buttons.
        QTest::mouseClick(speaker, Qt::LeftButton);
    }
    QVERIFY(spoken().isEmpty());
}

// Both speaker buttons exist at the same time and their visibility tells which side is up. The
// count of utterances rises by one at each step, from 1 to 4, so a step that spoke twice or stayed
// silent is noticed at once.
void TestPronunciation::aFlashcardSpeaksTheSideThatIsUp() {
    QVERIFY(openFlashcards({word(u"w1"_s, u"切符"_s, u"车票"_s)}));
    auto* source = find<QAbstractButton>(u"speakSourceButton"_s);
    auto* target = find<QAbstractButton>(u"speakTargetButton"_s);
    QVERIFY(source && target);
    QTRY_VERIFY(source->isVisible());
    QVERIFY(!target->isVisible());
    QTest::mouseClick(source, Qt::LeftButton);
    QCOMPARE(spoken().size(), 1);
    QCOMPARE(spoken().last().text, u"切符"_s);
    QCOMPARE(spoken().last().voice.name, u"Japanese"_s);
    // The click spoke without turning the card.
    QVERIFY(source->isVisible());

    // The click may have left no widget with the focus. The key then goes to the card pager, so
    // that the shortcut is still tried.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : find(u"cardPager"_s), Qt::Key_P);
    QCOMPARE(spoken().size(), 2);
    QCOMPARE(spoken().last().text, u"切符"_s);

    // Space turns the card. The same P key must now speak the target term in the Chinese voice, so
    // the shortcut follows the visible side.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(target->isVisible());
    QVERIFY(!source->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P);
    QCOMPARE(spoken().size(), 3);
    QCOMPARE(spoken().last().text, u"车票"_s);
    QCOMPARE(spoken().last().voice.name, u"Chinese (Mandarin)"_s);
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(spoken().size(), 4);
    QCOMPARE(spoken().last().text, u"车票"_s);
}

void TestPronunciation::theAiSheetSpeaksItsWord() {
    ScreenHarness& h = harness();
    h.setHome(new QWidget);
    // The coroutine captures nothing. Captures of a lambda live in the lambda object and not in
    // the coroutine frame, so any added here would have to outlive the sheet's use of them.
    auto fetch = []() -> QCoro::Task<GeminiResult> { co_return GeminiResult{.message = u"説明"_s}; };
    // No language is named in this call, yet the word has to be spoken by the Chinese voice.
    auto* sheet = new AiExplanationSheet(h.container(), u"电饭锅"_s, fetch, {});
    AiExplanationSheet::open(&h.window(), sheet);
    auto* speaker = sheet->findChild<QAbstractButton*>(u"aiSheetSpeakButton"_s);
    QVERIFY(speaker);
    QTRY_VERIFY(speaker->isVisible());
    QTest::mouseClick(speaker, Qt::LeftButton);
    QCOMPARE(spoken().size(), 1);
    QCOMPARE(spoken().first().text, u"电饭锅"_s);
    QCOMPARE(spoken().first().voice.name, u"Chinese (Mandarin)"_s);
}

void TestPronunciation::theSettingsChooseTheVoiceAndTheRate() {
    openSettings();
    auto* chinese = find<QComboBox>(u"chineseVoiceSelect"_s);
    auto* japanese = find<QComboBox>(u"japaneseVoiceSelect"_s);
    QVERIFY(chinese && japanese);
    QCOMPARE(japanese->count(), 1);
    QCOMPARE(chinese->count(), 2);
    QCOMPARE(chinese->currentData().toString(), u"Chinese (Mandarin)"_s);

    chinese->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only when a user picks an item. The
    // test sends it by hand to stand for that choice.
    emit chinese->activated(1);
    auto* rate = find<QSlider>(u"speechRateSlider"_s);
    // The slider works in whole steps of a tenth, so -5 stands for the rate -0.5 expected below.
    rate->setValue(-5);
    // Only the Chinese voice and the rate were changed, so the Japanese voice keeps its unset
    // value even though its drop-down shows a voice.
    const SpeechSettings expected(QString(), u"Chinese (Taiwan)"_s, -0.5);
    QTRY_COMPARE(m_harness->container().speechSettingsProvider.read().state(), expected);
    // The state and the stored text are polled separately, because a new state alone does not
    // prove that the choice was also written to the preferences.
    QTRY_COMPARE(m_harness->fake.preferences->value(u"speech_settings_v1"_s),
                 std::optional(jsonText::dump(expected.toJson())));

    // The try button must use the new choice straight away, both the voice and the rate.
    auto* tryChinese = find<QAbstractButton>(u"chineseVoiceSelectTry"_s);
    QTest::mouseClick(tryChinese, Qt::LeftButton);
    QCOMPARE(spoken().size(), 1);
    QCOMPARE(spoken().first().voice.name, u"Chinese (Taiwan)"_s);
    QCOMPARE(spoken().first().rate, -0.5);
}

void TestPronunciation::scrollingTheSettingsPastTheVoicesChangesNone_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("the Chinese voice drop-down") << u"chineseVoiceSelect"_s;
    QTest::newRow("the rate slider") << u"speechRateSlider"_s;
}

void TestPronunciation::scrollingTheSettingsPastTheVoicesChangesNone() {
    QFETCH(QString, control);
    // Made before openSettings, which keeps this size. The window has to be small enough for the
    // settings to need scrolling.
    harness(QSize(360, 480));
    openSettings();
    QWidget* widget = find(control);
    QVERIFY(widget);
    const SpeechSettings before = m_harness->container().speechSettingsProvider.read().state();
    QScrollArea* screen = nullptr;
    // Climbs from the control to the nearest scroll area around it, which is the one that has to
    // move when the wheel turns over the control.
    for (QWidget* w = widget->parentWidget(); w && !screen; w = w->parentWidget())
        screen = qobject_cast<QScrollArea*>(w);
    QVERIFY(screen);
    screen->ensureWidgetVisible(widget);
    // Read after the control was brought into view, since that step may scroll the page itself.
    // Only movement beyond this position counts as the work of the wheel.
    const int scrolled = screen->verticalScrollBar()->value();

    // The page must scroll while the control under the pointer keeps its value. A drop-down or
    // slider that took the wheel would change a setting unnoticed.
    wheelDownOver(*widget);
    wheelDownOver(*widget);
    QTRY_VERIFY(screen->verticalScrollBar()->value() > scrolled);
    QCoreApplication::processEvents();
    QCOMPARE(m_harness->container().speechSettingsProvider.read().state(), before);
    // Comparing the state alone would miss a write of unchanged values. An absent key shows that
    // nothing was saved at all.
    QCOMPARE(m_harness->fake.preferences->value(u"speech_settings_v1"_s), std::nullopt);
}

void TestPronunciation::theSettingsSayWhenALanguageHasNoVoice() {
    harness().fake.textToSpeech->engineVoices = englishOnly;
    openSettings();
    for (const QString& name : {u"japaneseVoiceSelect"_s, u"chineseVoiceSelect"_s}) {
        auto* choice = find<QComboBox>(name);
        QVERIFY(!choice->isEnabled());
        // The reason is shown as the text of the disabled drop-down, so a user sees it without
        // opening a list.
        QCOMPARE(choice->currentText(), u"この言語の音声がありません"_s);
    }
    QVERIFY(!find<QAbstractButton>(u"japaneseVoiceSelectTry"_s)->isEnabled());
}

void TestPronunciation::theStoredChoiceIsTheOneOfTheNextRun() {
    // What an earlier run stored is all the next run has.
    const SpeechSettings stored(QString(), u"Chinese (Taiwan)"_s, -0.5);
    harness().fake.preferences->setValue(u"speech_settings_v1"_s, jsonText::dump(stored.toJson()));
    openSettings();
    auto* chinese = find<QComboBox>(u"chineseVoiceSelect"_s);
    QTRY_COMPARE(chinese->currentData().toString(), u"Chinese (Taiwan)"_s);
    // The stored settings name no Japanese voice, and the drop-down then shows the one that is
    // available.
    QCOMPARE(find<QComboBox>(u"japaneseVoiceSelect"_s)->currentData().toString(), u"Japanese"_s);
    QCOMPARE(find<QSlider>(u"speechRateSlider"_s)->value(), -5);
    // Ends the first run, and its fake preferences go with the harness. That is why the stored
    // choice is written again below before the detail page opens.
    cleanup();

    harness().fake.preferences->setValue(u"speech_settings_v1"_s, jsonText::dump(stored.toJson()));
    openDetail(word(u"w1"_s, u"炊飯器"_s, u"电饭锅"_s));
    // Waits for the stored settings to be loaded before the click, which could otherwise speak
    // with the defaults.
    QTRY_COMPARE(m_harness->container().speechSettingsProvider.read().state(), stored);
    QTest::mouseClick(find<QAbstractButton>(u"speakLang2"_s), Qt::LeftButton);
    QCOMPARE(spoken().size(), 1);
    QCOMPARE(spoken().first().voice.name, u"Chinese (Taiwan)"_s);
    QCOMPARE(spoken().first().rate, -0.5);
}

void TestPronunciation::anUnreachableServiceIsSaidAndTriedAgain() {
    // This reference is valid only while the harness lives, so it must not be used after
    // cleanup().
    RecordingTextToSpeech& engine = *harness().fake.textToSpeech;
    engine.unreachable = true;
    openSettings();
    auto* japanese = find<QComboBox>(u"japaneseVoiceSelect"_s);
    auto* tryJapanese = find<kit::IconButton>(u"japaneseVoiceSelectTry"_s);
    auto* retry = find<QAbstractButton>(u"speechRetryButton"_s);
    QTRY_COMPARE(japanese->currentText(), u"読み上げサービスに接続できません"_s);
    QVERIFY(!japanese->isEnabled());
    QCOMPARE(find<QComboBox>(u"chineseVoiceSelect"_s)->currentText(), u"読み上げサービスに接続できません"_s);
    QVERIFY(find(u"speechServiceUnreachable"_s)->isVisible());
    QVERIFY(retry->isVisible());
    // The speaker buttons neither wait for ever nor claim that the language has no voice.
    QVERIFY(!tryJapanese->isEnabled());
    QCOMPARE(tryJapanese->toolTip(), u"読み上げサービスに接続できません"_s);
    // The page has asked for the voices once and has not repeated the request by itself. The click
    // on the retry button below must raise the count to 2.
    QCOMPARE(engine.listings, 1);

    engine.unreachable = false;
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(japanese->isEnabled());
    QCOMPARE(engine.listings, 2);
    QCOMPARE(japanese->currentData().toString(), u"Japanese"_s);
    QVERIFY(!find(u"speechServiceUnreachable"_s)->isVisible());
    QVERIFY(!retry->isVisible());
    // The controls found before the retry are checked again here, so the page has to update them
    // in place and not replace them.
    QVERIFY(tryJapanese->isEnabled());
    QCOMPARE(tryJapanese->toolTip(), u"読み上げ"_s);
    QTest::mouseClick(tryJapanese, Qt::LeftButton);
    QCOMPARE(spoken().size(), 1);
}

// Both outcomes matter, because the retry button comes back in one and stays hidden in the other,
// and the focus must be right in each.
void TestPronunciation::aRetryHandsTheFocusToNoSetting_data() {
    QTest::addColumn<bool>("answersNow");
    QTest::newRow("the service still does not answer") << false;
    QTest::newRow("the service answers now") << true;
}

void TestPronunciation::aRetryHandsTheFocusToNoSetting() {
    QFETCH(bool, answersNow);
    RecordingTextToSpeech& engine = *harness().fake.textToSpeech;
    engine.unreachable = true;
    openSettings();
    m_harness->window().activateWindow();
    // Without an active window there would be no focus widget, and the checks on its type would
    // pass without showing anything.
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    auto* retry = find<QAbstractButton>(u"speechRetryButton"_s);
    QTRY_VERIFY(retry->isVisible());
    find<QScrollArea>(u"settingsScroll"_s)->ensureWidgetVisible(retry);
    // Set before the click, so the second request already meets the intended answer. With
    // answersNow true the engine is reachable again.
    engine.unreachable = !answersNow;
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(engine.listings, 2);
    // Waiting for the second listing is not enough, since the button changes only once the page
    // has handled the answer. If the service still fails, the button must be visible again.
    QTRY_COMPARE(retry->isVisible(), !answersNow);
    QCoreApplication::processEvents();
    // The button hides while the service is asked; Qt would hand its focus on to the next field, where the wheel
    // then changes a setting.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(!qobject_cast<QComboBox*>(focused) && !qobject_cast<QAbstractSpinBox*>(focused) &&
            !qobject_cast<QAbstractSlider*>(focused));
    // After a failed retry the button is back and must have the focus again, so the user can press
    // it once more from the keyboard.
    if (!answersNow) QCOMPARE(focused, retry);
}

void TestPronunciation::theSettingsListBaseVoicesAndNameTheOnesInUse() {
    RecordingTextToSpeech& engine = *harness().fake.textToSpeech;
    // As speech-dispatcher with espeak-ng lists them, shortened: variants beside each base voice.
    engine.engineVoices = {
        {u"Japanese"_s, u"ja"_s},
        {u"Japanese+Adam"_s, u"ja"_s, u"Adam"_s},
        {u"Japanese+Edward"_s, u"ja"_s, u"Edward"_s},
        {u"Chinese (Mandarin, latin as English)"_s, u"cmn"_s},
        {u"Chinese (Mandarin, latin as English)+Adam"_s, u"cmn"_s, u"Adam"_s},
        {u"Chinese (Mandarin, latin as Pinyin)"_s, u"cmn-Latn-pinyin"_s},
        {u"Chinese (Mandarin, latin as Pinyin)+Adam"_s, u"cmn-Latn-pinyin"_s, u"Adam"_s},
    };
    // Makes the fake engine count as one that reads kanji badly, which the note about the Japanese
    // voice further down depends on.
    engine.kanjiPoorly = true;
    openSettings();
    auto* japanese = find<QComboBox>(u"japaneseVoiceSelect"_s);
    auto* chinese = find<QComboBox>(u"chineseVoiceSelect"_s);
    QTRY_VERIFY(chinese->isEnabled());
    // Of the seven voices, the three Japanese ones shrink to one base voice and the four Chinese
    // ones to two, because the "+Adam" and "+Edward" variants are left out.
    QCOMPARE(japanese->count(), 1);
    QCOMPARE(chinese->count(), 2);
    // No voice was chosen or stored, and the Pinyin voice is selected although the engine lists
    // the English one before it.
    QCOMPARE(chinese->currentData().toString(), u"Chinese (Mandarin, latin as Pinyin)"_s);
    auto* inUse = find<QLabel>(u"speechVoicesInUse"_s);
    QVERIFY(inUse->isVisible());
    QVERIFY2(inUse->text().contains(u"中国語は「Chinese (Mandarin, latin as Pinyin)」"_s), qPrintable(inUse->text()));
    QVERIFY2(inUse->text().contains(u"日本語の音声「Japanese」は漢字をうまく読めません"_s), qPrintable(inUse->text()));
    QVERIFY(!find(u"speechServiceUnreachable"_s)->isVisible());

    // The voice shown as selected must also be the one that speaks.
    QTest::mouseClick(find<QAbstractButton>(u"chineseVoiceSelectTry"_s), Qt::LeftButton);
    QCOMPARE(spoken().size(), 1);
    QCOMPARE(spoken().first().voice.name, u"Chinese (Mandarin, latin as Pinyin)"_s);
}

// The first memo has its reading on the second line, so the marker must be found beyond the start
// of the text. Only what follows the marker is spoken: "読み: きっぷ" gives "きっぷ". The last memo has no
// marker, so the written term is spoken.
void TestPronunciation::aKanjiWordIsSpokenByItsReading_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("lang1");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the detail screen speaks the memo's reading")
        << u"detail"_s << u"漢字"_s << u"よく使う\n読み: かんじ"_s << u"かんじ"_s;
    QTest::newRow("a flashcard speaks the memo's reading")
        << u"flashcard"_s << u"切符"_s << u"読み: きっぷ"_s << u"きっぷ"_s;
    QTest::newRow("without a reading the term is spoken as written")
        << u"detail"_s << u"学生"_s << u"大学の"_s << u"学生"_s;
}

void TestPronunciation::aKanjiWordIsSpokenByItsReading() {
    QFETCH(QString, screen);
    QFETCH(QString, lang1);
    QFETCH(QString, memo);
    QFETCH(QString, expected);
    const DictionaryEntry entry = word(u"w1"_s, lang1, u"车票"_s, memo);
    // The two screens name their source speaker button differently. The detail name is the
    // default, and the flashcard branch replaces it.
    QString button = u"speakLang1"_s;
    if (screen == u"detail"_s) {
        openDetail(entry);
    } else {
        QVERIFY(openFlashcards({entry}));
        button = u"speakSourceButton"_s;
    }
    auto* speaker = find<QAbstractButton>(button);
    QTRY_VERIFY(speaker->isEnabled());
    QTest::mouseClick(speaker, Qt::LeftButton);
    QCOMPARE(spoken().size(), 1);
    QCOMPARE(spoken().first().text, expected);
    // The reading changes only the text, and the Japanese voice still speaks it.
    QCOMPARE(spoken().first().voice.name, u"Japanese"_s);
}

void TestPronunciation::theKeyboardReachesEveryNewControlAndRingsIt_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("controls");
    QTest::newRow("the detail screen's speaker buttons")
        << u"detail"_s << QStringList{u"speakLang1"_s, u"speakLang2"_s};
    QTest::newRow("the flashcard's speaker button") << u"flashcard"_s << QStringList{u"speakSourceButton"_s};
    QTest::newRow("the settings screen's speech and backup controls")
        << u"settings"_s
        << QStringList{u"japaneseVoiceSelect"_s,   u"japaneseVoiceSelectTry"_s, u"chineseVoiceSelect"_s,
                       u"chineseVoiceSelectTry"_s, u"speechRateSlider"_s,       u"saveBackupButton"_s,
                       u"restoreBackupButton"_s};
}

void TestPronunciation::theKeyboardReachesEveryNewControlAndRingsIt() {
    QFETCH(QString, screen);
    QFETCH(QStringList, controls);
    if (screen == u"detail"_s) {
        openDetail(word(u"w1"_s, u"炊飯器"_s, u"电饭锅"_s));
    } else if (screen == u"flashcard"_s) {
        QVERIFY(openFlashcards({word(u"w1"_s, u"切符"_s, u"车票"_s)}));
    } else {
        openSettings();
    }
    m_harness->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    QStringList missing = controls;
    // Each step is one press of Tab. The limit of 80 ends the walk when a control cannot be
    // reached, and the names left in the list then appear in the failure message.
    for (int step = 0; step < 80 && !missing.isEmpty(); ++step) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &m_harness->window(), Qt::Key_Tab);
        focus = QApplication::focusWidget();
        // Focus passes through many other widgets on the way, and those are not checked. A control
        // is struck off when first reached, so meeting it again does not repeat the checks.
        if (!focus || !missing.contains(focus->objectName())) continue;
        missing.removeAll(focus->objectName());
        // Drop-downs show their focus in their own border; every other control gets the ring.
        if (qobject_cast<QComboBox*>(focus)) continue;
        const QWidget* ring = m_harness->window().findChild<QWidget*>(u"focusRing"_s);
        QVERIFY2(ring && ring->isVisible(), qPrintable(focus->objectName()));
        // The geometry of the ring is relative to its parent, so the centre of the focused control
        // is mapped into the same coordinates. The check is repeated for a while because the ring
        // may follow the focus with a delay.
        QTRY_VERIFY2(ring->geometry().contains(focus->mapTo(ring->parentWidget(), focus->rect().center())),
                     qPrintable(focus->objectName()));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
}

// Takes the same set of pictures at three window sizes, with the width in the file name, such as
// "-360". Every screen gets its own harness between two calls of cleanup(), and harness(size)
// comes first because the open helpers ask for it without a size.
void TestPronunciation::screenshots() {
    for (const QSize size : {QSize(1100, 760), QSize(800, 600), QSize(360, 640)}) {
        const QString suffix = u"-%1"_s.arg(size.width());
        harness(size);
        openDetail(word(u"w1"_s, u"電気炊飯器（マイコン式・五合炊き）"_s, u"电饭锅（微电脑式）"_s,
                        u"炊飯器は「すいはんき」。中国語では电饭煲とも言う。"_s));
        QVERIFY(m_harness->shoot(u"pronunciation-detail"_s + suffix));
        cleanup();
        harness(size);
        QVERIFY(openFlashcards({word(u"w1"_s, u"切符"_s, u"车票"_s, u"乗車券のこと"_s)}));
        QVERIFY(m_harness->shoot(u"pronunciation-flashcard"_s + suffix));
        // Turns the card, so the second picture shows the target side. The wait keeps the picture
        // from being taken before its button is up.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(find(u"speakTargetButton"_s)->isVisible());
        QVERIFY(m_harness->shoot(u"pronunciation-flashcard-back"_s + suffix));
        cleanup();
        harness(size);
        m_harness->setHome(new QWidget);
        auto fetch = []() -> QCoro::Task<GeminiResult> {
            co_return GeminiResult{.message = u"「电饭锅」は炊飯器のこと。"_s};
        };
        auto* sheet = new AiExplanationSheet(m_harness->container(), u"电饭锅（微电脑式）"_s, fetch, {});
        AiExplanationSheet::open(&m_harness->window(), sheet);
        // Tests for null first, since the expression is evaluated repeatedly and the button may
        // not be in the window yet.
        QTRY_VERIFY(find(u"aiSheetSpeakButton"_s) && find(u"aiSheetSpeakButton"_s)->isVisible());
        QVERIFY(m_harness->shoot(u"pronunciation-ai-sheet"_s + suffix));
        cleanup();
        harness(size);
        // Both changes to the fake come before openSettings, so the picture shows the settings
        // with the extra voice and the poor kanji reading.
        m_harness->fake.textToSpeech->kanjiPoorly = true;
        m_harness->fake.textToSpeech->engineVoices.append(
            {u"Chinese (Mandarin, latin as Pinyin)"_s, u"cmn-Latn-pinyin"_s});
        openSettings();
        auto* scroll = find<QScrollArea>(u"settingsScroll"_s);
        scroll->ensureWidgetVisible(find(u"speechSettingsCard"_s));
        QVERIFY(m_harness->shoot(u"pronunciation-settings"_s + suffix));
        m_harness->fake.textToSpeech->unreachable = true;
        // Changing the fake does not tell the open page anything. Restarting the provider makes it
        // ask for the voices again and meet the failure, which brings up the retry button.
        m_harness->container().speechVoicesProvider.restart();
        QTRY_VERIFY(find(u"speechRetryButton"_s)->isVisible());
        // The card may have changed its height with the error text, so it is brought into view
        // again before the picture.
        scroll->ensureWidgetVisible(find(u"speechSettingsCard"_s));
        QVERIFY(m_harness->shoot(u"pronunciation-settings-unreachable"_s + suffix));
        m_harness->fake.textToSpeech->unreachable = false;
        scroll->ensureWidgetVisible(find(u"backupCard"_s));
        QVERIFY(m_harness->shoot(u"backup-settings"_s + suffix));
        cleanup();
    }
}

QTEST_MAIN(TestPronunciation)
#include "tst_Pronunciation.moc"
