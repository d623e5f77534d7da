/*
 * Keeps the link row's settings: a shown flag for each link, indexed by the enum value, and a
 * separate list of keys for the order. One table ties each link to its key, its JSON flag name and
 * its default, and the lookups, defaults and JSON conversions all work from it. Changes are made
 * on a copy that is returned. Reading JSON starts from the defaults and overlays what the stored
 * object supplies.
 */
#include "domain/DictLinkSettings.h"

#include "domain/JsonText.h"

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

// The key is the text used in the order list, while the flag is the JSON member name: weblioJp has
// "weblioJp" and "showWeblioJp".
struct LinkRow {
    DictLink link;
    const char16_t* key;
    const char* flag;
    bool shownByDefault;
};

// Indexed by DictLink, in default order.
constexpr std::array<LinkRow, 9> linkTable{{
    {DictLink::aiAssist, u"aiAssist", "showAiAssist", true},
    {DictLink::super, u"super", "showSuper", true},
    {DictLink::google, u"google", "showGoogle", true},
    {DictLink::weblioJp, u"weblioJp", "showWeblioJp", true},
    {DictLink::weblioEj, u"weblioEj", "showWeblioEj", false},
    {DictLink::weblioCj, u"weblioCj", "showWeblioCj", false},
    {DictLink::kotobank, u"kotobank", "showKotobank", false},
    {DictLink::wikipedia, u"wikipedia", "showWikipedia", false},
    {DictLink::ctrans, u"ctrans", "showCtrans", false},
}};

const LinkRow& row(DictLink link) {
    // Indexes directly by the enum value, so the rows must stand in the enum's declaration order;
    // a misplaced row would give one link another link's key.
    return linkTable[std::size_t(link)];
}

}  // namespace

const std::array<DictLink, 9>& allDictLinks() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::array<DictLink, 9> links = [] {
        std::array<DictLink, 9> out{};
        for (std::size_t i = 0; i < linkTable.size(); ++i) out[i] = linkTable[i].link;
        return out;
    }();
    return links;
}

QString dictLinkKey(DictLink link) {
    return QString::fromUtf16(row(link).key);
}

std::optional<DictLink> dictLinkFromKey(QStringView key) {
    for (const LinkRow& r : linkTable) {
        // The comparison is exact and case-sensitive: "Google" finds no link.
        if (key == QStringView(r.key)) return r.link;
    }
    return std::nullopt;
}

bool isAiDictLink(DictLink link) {
    return link == DictLink::aiAssist || link == DictLink::super;
}

QStringList defaultDictLinkOrder() {
    QStringList keys;
    keys.reserve(qsizetype(linkTable.size()));
    for (const LinkRow& r : linkTable) keys.append(QString::fromUtf16(r.key));
    return keys;
}

const DictLinkSettings& DictLinkSettings::defaults() {
    static const DictLinkSettings value;
    return value;
}

DictLinkSettings::DictLinkSettings() : m_order(defaultDictLinkOrder()) {
    // The flag array has no initializer of its own, so the table must cover every link for each
    // flag to get a value here.
    for (const LinkRow& r : linkTable) m_shown[std::size_t(r.link)] = r.shownByDefault;
}

DictLinkSettings DictLinkSettings::copyWith(const DictLinkSettingsChanges& changes) const {
    DictLinkSettings s = *this;
    // Listed in enum order because the loop uses the same index for m_shown; swapping two items
    // would change the wrong link.
    const std::array<std::optional<bool>, 9> flags{changes.showAiAssist, changes.showSuper,     changes.showGoogle,
                                                   changes.showWeblioJp, changes.showWeblioEj,  changes.showWeblioCj,
                                                   changes.showKotobank, changes.showWikipedia, changes.showCtrans};
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) s.m_shown[i] = *flags[i];
    }
    // Replaces the whole list without checking its keys; effectiveOrder() later adds the ones it
    // lacks.
    if (changes.order) s.m_order = *changes.order;
    return s;
}

QStringList DictLinkSettings::effectiveOrder() const {
    QStringList keys = m_order;
    for (const LinkRow& r : linkTable) {
        const QString key = QString::fromUtf16(r.key);
        // A stored order of "google", "x" gives google, x, aiAssist, super, weblioJp and then the
        // remaining keys in table order.
        if (!m_order.contains(key)) keys.append(key);
    }
    return keys;
}

bool DictLinkSettings::isEnabled(QStringView key) const {
    const auto link = dictLinkFromKey(key);
    return link && shown(*link);
}

DictLinkSettings DictLinkSettings::setEnabled(QStringView key, bool value) const {
    DictLinkSettings s = *this;
    // The assignment is skipped for an unknown key, which leaves the copy equal to this object.
    if (const auto link = dictLinkFromKey(key)) s.m_shown[std::size_t(*link)] = value;
    return s;
}

ordered_json DictLinkSettings::toJson() const {
    ordered_json j = ordered_json::object();
    for (const LinkRow& r : linkTable) j[r.flag] = shown(r.link);
    j["order"] = jsonText::toArray(m_order);
    return j;
}

std::optional<DictLinkSettings> DictLinkSettings::fromJson(const ordered_json& map) {
    if (!map.is_object()) return std::nullopt;
    DictLinkSettings s;
    for (const LinkRow& r : linkTable) {
        const ordered_json* v = jsonText::member(map, r.flag);
        if (!v || v->is_null()) continue;
        // One flag of the wrong type refuses the whole object, including flags already read.
        if (!v->is_boolean()) return std::nullopt;
        s.m_shown[std::size_t(r.link)] = v->get<bool>();
    }
    const ordered_json* order = jsonText::member(map, "order");
    if (order && !order->is_null()) {
        if (!order->is_array()) return std::nullopt;
        QStringList keys;
        for (const ordered_json& item : *order) {
            if (item.is_string()) keys.append(jsonText::fromStd(item.get_ref<const std::string&>()));
        }
        // An empty array is accepted and replaces the default order with an empty one, from which
        // effectiveOrder() rebuilds the default order.
        s.m_order = keys;
    }
    return s;
}

DictLinkSettings DictLinkSettings::fromJsonString(const QString& text) {
    if (text.isEmpty()) return defaults();
    const auto json = jsonText::parse(text);
    if (!json) return defaults();
    return fromJson(*json).value_or(defaults());
}
