/*
 * Finds the voice for a language and speaks text with it, directly or from a button. Both ways go
 * through speechVoiceFor, which weighs the engine's voice list against the choice saved in the
 * speech settings. The button listens to both sources, so its state and label follow whichever
 * changes.
 */
#include "presentation/shared/SpeakerButton.h"

#include "app/AppContainer.h"
#include "application/SpeechVoices.h"
#include "infrastructure/local/SpeechSettingsNotifier.h"
#include "presentation/kit/IconButton.h"

using namespace Qt::StringLiterals;

QList<SpeechVoice> knownSpeechVoices(AppContainer& container) {
    AsyncValue<QList<SpeechVoice>>& voices = container.speechVoicesProvider;
    voices.watch();
    return voices.status() == AsyncValue<QList<SpeechVoice>>::Status::value ? voices.value() : QList<SpeechVoice>();
}

std::optional<SpeechVoice> speechVoiceFor(AppContainer& container, SpeechLanguage language) {
    const SpeechSettings& settings = container.speechSettingsProvider.read().state();
    return chooseVoice(knownSpeechVoices(container), language, settings.voiceFor(language));
}

bool speakTerm(AppContainer& container, SpeechLanguage language, const QString& text) {
    // Text of nothing but white space counts as empty.
    if (text.trimmed().isEmpty()) return false;
    const std::optional<SpeechVoice> voice = speechVoiceFor(container, language);
    if (!voice) return false;
    container.platform().textToSpeech->say(text.trimmed(), *voice,
                                           container.speechSettingsProvider.read().state().rate());
    return true;
}

kit::IconButton* makeSpeakerButton(AppContainer& container, SpeechLanguage language, std::function<QString()> text,
                                   const QString& objectName, QWidget* parent) {
    auto* button = new kit::IconButton(u"volume_up", u"読み上げ"_s, parent);
    button->setObjectName(objectName);
    // Holds the container by reference, so the container must outlive the button.
    auto refresh = [&container, language, button] {
        // Asked before the status is read, because this call may start the listing and the label
        // should reflect the state after that.
        const bool available = speechVoiceFor(container, language).has_value();
        using Status = AsyncValue<QList<SpeechVoice>>::Status;
        const Status status = container.speechVoicesProvider.status();
        button->setEnabled(available);
        // While the engine is still starting the button waits, without saying that a voice is missing.
        if (available || status == Status::loading) {
            button->setLabel(u"読み上げ"_s);
        } else if (status == Status::failure) {
            button->setLabel(u"読み上げサービスに接続できません"_s);
        } else {
            button->setLabel(u"この言語の音声がありません"_s);
        }
    };
    // The button is the context object, so these connections end with it. They are made before the
    // first refresh, so a change that follows it is not missed.
    QObject::connect(&container.speechVoicesProvider, &AsyncValueSignals::changed, button, refresh);
    QObject::connect(&container.speechSettingsProvider.read(), &SpeechSettingsNotifier::changed, button, refresh);
    refresh();
    // Text, voice and rate are all looked up at the click; whatever the text function refers to
    // must therefore live as long as the button.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [&container, language, text = std::move(text)] { speakTerm(container, language, text()); });
    return button;
}
