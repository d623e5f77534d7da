/*
 * Lets the user choose a voice per language and a speaking rate, try them out, and retry when the
 * speech service fails. Each control derives a full SpeechSettings value from the notifier's
 * present state with one part changed, and store passes it to the notifier. Changes of the
 * settings or of the voice list come back through refresh, which rebuilds both voice lists, the
 * note below them and the retry row. The notifier and the voice provider hold the data; apart from
 * a flag for the focus, the section keeps only widgets.
 */
#include "presentation/shared/SpeechSettingsSection.h"

#include "app/AppContainer.h"
#include "application/SpeechVoices.h"
#include "domain/AppException.h"
#include "infrastructure/local/SpeechSettingsNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/SpeakerButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The slider moves in tenths of the engine's range.
constexpr int rateSteps = 10;

QString sampleFor(SpeechLanguage language) {
    return language == SpeechLanguage::japanese ? u"こんにちは。よろしくお願いします。"_s : u"你好，很高兴认识你。"_s;
}

}  // namespace

SpeechSettingsSection::SpeechSettingsSection(AppContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container) {
    setObjectName(u"speechSettingsSection"_s);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);

    // Used only during construction, hence the capture by reference; the handlers connected inside
    // outlive it and copy the combo box and the language instead.
    const auto addVoiceRow = [&](int row, const QString& caption, SpeechLanguage language, const QString& name) {
        auto* label = new QLabel(caption, this);
        auto* choice = new QComboBox(this);
        choice->setObjectName(name);
        choice->setAccessibleName(caption);
        // Sizes the box for a few characters and an icon, so a long voice name does not widen the
        // whole section.
        choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        choice->setMinimumContentsLength(4);
        label->setBuddy(choice);
        grid->addWidget(label, row, 0);
        grid->addWidget(choice, row, 1);
        // The trial button speaks with the stored choice, the same one real terms get. Its object
        // name is the row's with "Try" added, as in "japaneseVoiceSelectTry".
        grid->addWidget(makeSpeakerButton(
                            m_container, language, [language] { return sampleFor(language); }, name + u"Try"_s, this),
                        row, 2);
        // Only a choice by the user emits activated, so refilling the list in refresh stores
        // nothing.
        connect(choice, &QComboBox::activated, this, [this, choice, language](int index) {
            const SpeechSettings& now = m_container.speechSettingsProvider.read().state();
            store(now.withVoice(language, choice->itemData(index).toString()));
        });
        return choice;
    };
    m_japaneseVoice = addVoiceRow(0, u"日本語の音声"_s, SpeechLanguage::japanese, u"japaneseVoiceSelect"_s);
    m_chineseVoice = addVoiceRow(1, u"中国語の音声"_s, SpeechLanguage::chinese, u"chineseVoiceSelect"_s);

    auto* rateLabel = new QLabel(u"速さ"_s, this);
    m_rate = new QSlider(Qt::Horizontal, this);
    m_rate->setObjectName(u"speechRateSlider"_s);
    m_rate->setAccessibleName(u"速さ"_s);
    // Runs from -10 to 10 with normal speed in the middle, for rates from -1.0 to 1.0.
    m_rate->setRange(-rateSteps, rateSteps);
    m_rate->setPageStep(2);
    // Stored when the handle is let go, not at every step of a drag.
    m_rate->setTracking(false);
    rateLabel->setBuddy(m_rate);
    auto* rateRow = new QHBoxLayout;
    rateRow->setSpacing(8);
    auto* slow = new QLabel(u"遅い"_s, this);
    auto* fast = new QLabel(u"速い"_s, this);
    for (QLabel* end : {slow, fast}) kit::setTextStyle(*end, kit::TextStyle::Small);
    rateRow->addWidget(slow);
    rateRow->addWidget(m_rate, 1);
    rateRow->addWidget(fast);
    grid->addWidget(rateLabel, 2, 0);
    grid->addLayout(rateRow, 2, 1, 1, 2);
    connect(m_rate, &QSlider::valueChanged, this, [this](int value) {
        const SpeechSettings& now = m_container.speechSettingsProvider.read().state();
        // The cast to double keeps the fraction: position 3 becomes 0.3, where integer division
        // would give 0.
        store(now.withRate(double(value) / rateSteps));
    });

    m_voicesInUse = new QLabel(this);
    m_voicesInUse->setObjectName(u"speechVoicesInUse"_s);
    m_voicesInUse->setWordWrap(true);
    kit::setTextStyle(*m_voicesInUse, kit::TextStyle::Small);
    grid->addWidget(m_voicesInUse, 3, 0, 1, 3);

    auto* unreachableRow = new QHBoxLayout;
    unreachableRow->setSpacing(12);
    m_unreachable = new QLabel(u"読み上げサービスに接続できません。"_s, this);
    m_unreachable->setObjectName(u"speechServiceUnreachable"_s);
    m_unreachable->setWordWrap(true);
    m_retry = new kit::Button(u"再試行"_s, kit::ButtonVariant::Outlined, u"refresh", this);
    m_retry->setObjectName(u"speechRetryButton"_s);
    m_retry->setAccessibleName(u"再試行"_s);
    unreachableRow->addWidget(m_unreachable, 1);
    unreachableRow->addWidget(m_retry);
    grid->addLayout(unreachableRow, 4, 0, 1, 3);
    // The restart reports back through the provider's changed signal, which brings refresh.
    connect(m_retry, &QAbstractButton::clicked, this, [this] { m_container.speechVoicesProvider.restart(); });

    connect(&m_container.speechSettingsProvider.read(), &SpeechSettingsNotifier::changed, this,
            &SpeechSettingsSection::refresh);
    connect(&m_container.speechVoicesProvider, &AsyncValueSignals::changed, this, &SpeechSettingsSection::refresh);
    // Needs every widget above to exist, so it stays at the end.
    refresh();
}

void SpeechSettingsSection::refresh() {
    const SpeechSettings& settings = m_container.speechSettingsProvider.read().state();
    // Comes before the status is read, since the first call starts the listing and can change that
    // status.
    const QList<SpeechVoice> all = knownSpeechVoices(m_container);
    using Status = AsyncValue<QList<SpeechVoice>>::Status;
    const Status status = m_container.speechVoicesProvider.status();
    const auto fill = [&](QComboBox* choice, SpeechLanguage language) {
        const QSignalBlocker blocker(choice);
        choice->clear();
        const QList<SpeechVoice> voices = listedVoicesFor(all, language, settings.voiceFor(language));
        if (voices.isEmpty()) {
            // The single entry only explains why there is no list. It carries no voice name, and
            // the box is disabled so that it cannot be picked and stored.
            choice->addItem(status == Status::loading   ? u"音声を確認しています…"_s
                            : status == Status::failure ? u"読み上げサービスに接続できません"_s
                                                        : u"この言語の音声がありません"_s);
            choice->setEnabled(false);
            return;
        }
        // The user sees name and locale; the item data holds the bare name, which is what the
        // settings store.
        for (const SpeechVoice& voice : voices)
            choice->addItem(voice.name + u" ("_s + voice.locale + u")"_s, voice.name);
        const std::optional<SpeechVoice> chosen = chooseVoice(all, language, settings.voiceFor(language));
        // If the chosen voice is not among the listed ones, indexOf gives -1 and the first entry
        // is shown instead, as it is when no voice was chosen.
        choice->setCurrentIndex(chosen ? std::max(0, int(voices.indexOf(*chosen))) : 0);
        choice->setEnabled(true);
    };
    fill(m_japaneseVoice, SpeechLanguage::japanese);
    fill(m_chineseVoice, SpeechLanguage::chinese);

    QStringList inUse;
    const std::optional<SpeechVoice> japanese = chooseVoice(all, SpeechLanguage::japanese, settings.japaneseVoice());
    const std::optional<SpeechVoice> chinese = chooseVoice(all, SpeechLanguage::chinese, settings.chineseVoice());
    if (japanese) inUse.append(u"日本語は「%1」"_s.arg(japanese->name));
    if (chinese) inUse.append(u"中国語は「%1」"_s.arg(chinese->name));
    // With voices A and B this reads "日本語は「A」、中国語は「B」で読み上げます。"; with neither it is empty and the
    // label is hidden below.
    QString note = inUse.isEmpty() ? QString() : inUse.join(u"、"_s) + u"で読み上げます。"_s;
    // The engine pointer is tested first, so it is not asked when there is none.
    if (japanese && m_container.platform().textToSpeech &&
        m_container.platform().textToSpeech->readsKanjiPoorly(*japanese)) {
        note +=
            u"この環境の日本語の音声「%1」は漢字をうまく読めません。読み（メモの「読み:」の行、またはかなだけの語）があれば、それを読み上げます。"_s
                .arg(japanese->name);
    }
    m_voicesInUse->setText(note);
    m_voicesInUse->setVisible(!note.isEmpty());
    const bool unreachable = status == Status::failure;
    // Has to happen before the button is hidden below. A retry by click usually passes here while
    // loading: the section takes the focus and remembers that it did.
    if (!unreachable && m_retry->hasFocus()) {
        // Hidden, the button would hand the focus on to the next field, where the wheel then changes a setting.
        setFocus(Qt::OtherFocusReason);
        m_retryHoldsFocus = true;
    }
    m_unreachable->setVisible(unreachable);
    m_retry->setVisible(unreachable);
    // Waits for the new try to end. After another failure the button, visible again by now, gets
    // the focus back, but only if the section still has it; a user who has moved on is left alone.
    // After success the flag is just cleared.
    if (m_retryHoldsFocus && status != Status::loading) {
        m_retryHoldsFocus = false;
        if (unreachable && hasFocus()) m_retry->setFocus(Qt::OtherFocusReason);
    }
    // Setting the slider emits valueChanged, which would store the rate. Blocking matters most for
    // a rate between two steps: 0.26 is shown at position 3, and merely showing it must not turn
    // it into 0.3.
    const QSignalBlocker blocker(m_rate);
    m_rate->setValue(int(std::lround(settings.rate() * rateSteps)));
}

// Takes the settings by value, as the coroutine needs its own copy across the wait. The handlers
// ignore the returned task, so failures are caught and shown here, and self guards against a
// section closed in the meantime.
QCoro::Task<> SpeechSettingsSection::store(SpeechSettings settings) {
    QPointer self(this);
    try {
        co_await m_container.speechSettingsProvider.read().update(std::move(settings));
    } catch (const AppException& e) {
        if (self) kit::showSnackbar(this, u"読み上げの設定を保存できませんでした: "_s + e.message());
    } catch (const std::exception& e) {
        if (self) kit::showSnackbar(this, u"読み上げの設定を保存できませんでした: "_s + QString::fromUtf8(e.what()));
    }
    // A write that did not start shows the stored choice again.
    if (self) refresh();
}
