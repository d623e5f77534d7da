#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The two languages a word is spoken in: its source term in Japanese, its target term in Mandarin Chinese.
enum class SpeechLanguage { japanese, chinese };

// One voice of the speech engine. `locale` is a BCP 47 name such as "ja-JP" or "cmn"; `variant` names the
// engine's variation of a base voice (espeak-ng's "Edward", "whisper"), empty for a base voice.
struct SpeechVoice {
    QString name;
    QString locale;
    QString variant = {};

    friend bool operator==(const SpeechVoice&, const SpeechVoice&) = default;
};

// The voice chosen for each language (empty: the engine's first voice for it) and the speaking rate, from -1
// (slowest) through 0 (the engine's normal rate) to 1 (fastest). Stored under `speech_settings_v1`.
class SpeechSettings {
public:
    static constexpr double minRate = -1.0;
    static constexpr double maxRate = 1.0;

    SpeechSettings() = default;
    SpeechSettings(QString japaneseVoice, QString chineseVoice, double rate);

    const QString& japaneseVoice() const { return m_japaneseVoice; }
    const QString& chineseVoice() const { return m_chineseVoice; }
    const QString& voiceFor(SpeechLanguage language) const;
    double rate() const { return m_rate; }

    SpeechSettings withVoice(SpeechLanguage language, QString voiceName) const;
    SpeechSettings withRate(double rate) const;

    // {"japaneseVoice": text, "chineseVoice": text, "rate": number}
    nlohmann::ordered_json toJson() const;
    // None when a member is missing or of another type; a rate out of range is clamped.
    static std::optional<SpeechSettings> fromJson(const nlohmann::ordered_json& map);

    friend bool operator==(const SpeechSettings&, const SpeechSettings&) = default;

private:
    QString m_japaneseVoice;
    QString m_chineseVoice;
    double m_rate = 0.0;
};
