#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>

// The nine entries of the search screen's link row: two AI features, then seven web dictionaries.
enum class DictLink { aiAssist, super, google, weblioJp, weblioEj, weblioCj, kotobank, wikipedia, ctrans };

// All nine, in default order.
const std::array<DictLink, 9>& allDictLinks();
// The key stored in `order`, such as "weblioJp".
QString dictLinkKey(DictLink link);
// None for a string that is none of the nine keys.
std::optional<DictLink> dictLinkFromKey(QStringView key);
bool isAiDictLink(DictLink link);
QStringList defaultDictLinkOrder();

struct DictLinkSettingsChanges {
    std::optional<bool> showAiAssist;
    std::optional<bool> showSuper;
    std::optional<bool> showGoogle;
    std::optional<bool> showWeblioJp;
    std::optional<bool> showWeblioEj;
    std::optional<bool> showWeblioCj;
    std::optional<bool> showKotobank;
    std::optional<bool> showWikipedia;
    std::optional<bool> showCtrans;
    std::optional<QStringList> order;
};

// Which link chips the search screen shows, and in which order.
class DictLinkSettings {
public:
    // The one shared default value.
    static const DictLinkSettings& defaults();

    DictLinkSettings();

    bool showAiAssist() const { return shown(DictLink::aiAssist); }
    bool showSuper() const { return shown(DictLink::super); }
    bool showGoogle() const { return shown(DictLink::google); }
    bool showWeblioJp() const { return shown(DictLink::weblioJp); }
    bool showWeblioEj() const { return shown(DictLink::weblioEj); }
    bool showWeblioCj() const { return shown(DictLink::weblioCj); }
    bool showKotobank() const { return shown(DictLink::kotobank); }
    bool showWikipedia() const { return shown(DictLink::wikipedia); }
    bool showCtrans() const { return shown(DictLink::ctrans); }
    // As stored; screens use effectiveOrder().
    const QStringList& order() const { return m_order; }

    DictLinkSettings copyWith(const DictLinkSettingsChanges& changes) const;

    // The stored order unchanged (unknown strings and repeats included), then each of the nine keys it lacks, in
    // default order.
    QStringList effectiveOrder() const;
    // False for a string that is none of the nine keys.
    bool isEnabled(QStringView key) const;
    // For a string that is none of the nine keys, the settings unchanged.
    DictLinkSettings setEnabled(QStringView key, bool value) const;

    // The nine flags in table order, then "order".
    nlohmann::ordered_json toJson() const;
    // Absent or null members take their defaults; none when the value is not an object, a flag is not a boolean
    // or "order" is not an array. Items of "order" that are not strings are dropped: they can name no link.
    static std::optional<DictLinkSettings> fromJson(const nlohmann::ordered_json& map);
    // The complete defaults for an empty text or for anything that fromJson would not take.
    static DictLinkSettings fromJsonString(const QString& text);

    friend bool operator==(const DictLinkSettings&, const DictLinkSettings&) = default;

private:
    bool shown(DictLink link) const { return m_shown[std::size_t(link)]; }

    std::array<bool, 9> m_shown;
    QStringList m_order;
};
