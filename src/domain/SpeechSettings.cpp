/*
 * Holds a voice per language and a speaking rate, and converts them to and from JSON. The rate is
 * brought into range in the constructor, which both `withRate` and `fromJson` go through;
 * `withVoice` copies the object and so keeps a rate already in range.
 */
#include "domain/SpeechSettings.h"

#include "domain/JsonText.h"

#include <algorithm>
#include <cmath>

// NaN would pass through `clamp` unchanged, so a rate that isn't finite becomes 0, infinity
// included. A finite one outside the range goes to the nearer limit: 2.5 becomes 1.
SpeechSettings::SpeechSettings(QString japaneseVoice, QString chineseVoice, double rate)
    : m_japaneseVoice(std::move(japaneseVoice)),
      m_chineseVoice(std::move(chineseVoice)),
      m_rate(std::isfinite(rate) ? std::clamp(rate, minRate, maxRate) : 0.0) {}

const QString& SpeechSettings::voiceFor(SpeechLanguage language) const {
    return language == SpeechLanguage::japanese ? m_japaneseVoice : m_chineseVoice;
}

SpeechSettings SpeechSettings::withVoice(SpeechLanguage language, QString voiceName) const {
    SpeechSettings next = *this;
    (language == SpeechLanguage::japanese ? next.m_japaneseVoice : next.m_chineseVoice) = std::move(voiceName);
    return next;
}

SpeechSettings SpeechSettings::withRate(double rate) const {
    return SpeechSettings(m_japaneseVoice, m_chineseVoice, rate);
}

nlohmann::ordered_json SpeechSettings::toJson() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["japaneseVoice"] = jsonText::toStd(m_japaneseVoice);
    map["chineseVoice"] = jsonText::toStd(m_chineseVoice);
    map["rate"] = m_rate;
    return map;
}

std::optional<SpeechSettings> SpeechSettings::fromJson(const nlohmann::ordered_json& map) {
    if (!map.is_object()) return std::nullopt;
    const auto* japanese = jsonText::member(map, "japaneseVoice");
    const auto* chinese = jsonText::member(map, "chineseVoice");
    const auto* rate = jsonText::member(map, "rate");
    // Whole numbers count as a rate too, and one bad member refuses all the settings.
    if (!japanese || !japanese->is_string() || !chinese || !chinese->is_string() || !rate || !rate->is_number()) {
        return std::nullopt;
    }
    return SpeechSettings(jsonText::fromStd(japanese->get<std::string>()),
                          jsonText::fromStd(chinese->get<std::string>()), rate->get<double>());
}
