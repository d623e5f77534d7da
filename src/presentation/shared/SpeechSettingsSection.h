#pragma once

#include <QCoroTask>
#include <QWidget>

class AppContainer;
class QComboBox;
class QLabel;
class QSlider;
class SpeechSettings;

namespace kit {
class Button;
}

// The settings screen's "読み上げ" card: the voice for each language, from the engine's voices for it, and the
// speaking rate. Each change is stored at once. It names the voice each language is spoken with, says when the
// Japanese voice reads kanji poorly, and when the speech service cannot be reached offers to try again.
class SpeechSettingsSection final : public QWidget {
    Q_OBJECT

public:
    explicit SpeechSettingsSection(AppContainer& container, QWidget* parent = nullptr);

private:
    void refresh();
    QCoro::Task<> store(SpeechSettings settings);

    AppContainer& m_container;
    QComboBox* m_japaneseVoice;
    QComboBox* m_chineseVoice;
    QSlider* m_rate;
    QLabel* m_voicesInUse;
    QLabel* m_unreachable;
    kit::Button* m_retry;
    // The retry button had the focus when it hid for a new try; the section holds it meanwhile.
    bool m_retryHoldsFocus = false;
};
