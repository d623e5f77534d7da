/*
 * Maps each DictLink to its web address, its two labels and its description. For an address the
 * word is percent-encoded, joined to a host from DictLinkHosts and a fixed path, and the finished
 * text is parsed as already encoded. aiAssist and super have labels and descriptions but no
 * address. A new link needs a case in all four switches; without one it yields no address and
 * empty texts.
 */
#include "application/DictLinkUrls.h"

using namespace Qt::StringLiterals;

namespace {

// Kept as plain text because the description shows it readably; dictLinkUrl() encodes it for the
// query.
const QString hokujiroOption = u"中国語前方一致"_s;

QUrl encodedUrl(const QString& text) {
    // Already percent-encoded; parsing strictly keeps every byte as built.
    return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
}

}  // namespace

// Leaves !*'() as they are besides the unreserved characters, the same set as JavaScript's
// encodeURIComponent. A slash becomes %2F, so "a/b" stays one path segment, and & becomes %26, so
// it cannot start a new query parameter.
QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

std::optional<QUrl> dictLinkUrl(DictLink link, const QString& word, const DictLinkHosts& hosts) {
    // Encoded once, here; a second pass would turn each % into %25 and search for the wrong text.
    const QString w = encodeUriComponent(word);
    switch (link) {
        // Callers have to handle an empty result: these two links open no web page.
        case DictLink::aiAssist:
        case DictLink::super:
            return std::nullopt;
        case DictLink::google:
            return encodedUrl(u"https://"_s + hosts.google + u"/search?q="_s + w);
        case DictLink::weblioJp:
            return encodedUrl(u"https://"_s + hosts.weblioJp + u"/content/"_s + w);
        case DictLink::weblioEj:
            // This dictionary is opened over plain http.
            return encodedUrl(u"http://"_s + hosts.weblioEj + u"/content/"_s + w);
        case DictLink::weblioCj:
            return encodedUrl(u"https://"_s + hosts.weblioCj + u"/content/"_s + w);
        case DictLink::kotobank:
            return encodedUrl(u"https://"_s + hosts.kotobank + u"/word/"_s + w);
        case DictLink::wikipedia:
            return encodedUrl(u"https://"_s + hosts.wikipedia + u"/wiki/"_s + w);
        case DictLink::ctrans:
            // The option is Japanese text and needs encoding like the word; for 猫 the query starts
            // with word=%E7%8C%AB.
            return encodedUrl(u"https://"_s + hosts.hokujiro + u"/search.php?word="_s + w + u"&opts=fw&optext="_s +
                              encodeUriComponent(hokujiroOption));
    }
    // Reached only by a value that has no case above. With no default label, a compiler can warn
    // when an enumerator is missing.
    return std::nullopt;
}

QString dictLinkChipLabel(DictLink link) {
    switch (link) {
        case DictLink::aiAssist:
            return u"AI"_s;
        case DictLink::super:
            return u"リア検索"_s;
        case DictLink::google:
            return u"Google"_s;
        case DictLink::weblioJp:
            return u"Weblio"_s;
        case DictLink::weblioEj:
            return u"Weblio 英和"_s;
        case DictLink::weblioCj:
            return u"Weblio 日中・中日"_s;
        case DictLink::kotobank:
            return u"コトバンク"_s;
        case DictLink::wikipedia:
            return u"Wikipedia"_s;
        case DictLink::ctrans:
            return u"ctrans"_s;
    }
    return {};
}

// Names the links more fully than the chips do: weblioJp is "Weblio" there and "Weblio 国語" here.
// The ctrans label shows its host as configured, not shortened.
QString dictLinkSettingsLabel(DictLink link, const DictLinkHosts& hosts) {
    switch (link) {
        case DictLink::aiAssist:
            return u"AI"_s;
        case DictLink::super:
            return u"リア検索"_s;
        case DictLink::google:
            return u"Google 検索"_s;
        case DictLink::weblioJp:
            return u"Weblio 国語"_s;
        case DictLink::weblioEj:
            return u"Weblio 英和・和英"_s;
        case DictLink::weblioCj:
            return u"Weblio 日中・中日"_s;
        case DictLink::kotobank:
            return u"コトバンク"_s;
        case DictLink::wikipedia:
            return u"Wikipedia"_s;
        case DictLink::ctrans:
            return u"北辞郎（"_s + hosts.hokujiro + u"）"_s;
    }
    return {};
}

// The web links show their address pattern with "…" in place of the word. These patterns are
// written separately from dictLinkUrl(), so a changed path has to be changed in both.
QString dictLinkDescription(DictLink link, const DictLinkHosts& hosts) {
    switch (link) {
        case DictLink::aiAssist:
            return u"Gemini AI による例文・解説をボトムシートに表示"_s;
        case DictLink::super:
            return u"Gemini AI による詳細分析を検索バー直下にインライン表示"_s;
        case DictLink::google:
            return shortDictLinkHost(hosts.google) + u"/search?q=…"_s;
        case DictLink::weblioJp:
            return shortDictLinkHost(hosts.weblioJp) + u"/content/…"_s;
        case DictLink::weblioEj:
            return shortDictLinkHost(hosts.weblioEj) + u"/content/…"_s;
        case DictLink::weblioCj:
            return shortDictLinkHost(hosts.weblioCj) + u"/content/…"_s;
        case DictLink::kotobank:
            return shortDictLinkHost(hosts.kotobank) + u"/word/…"_s;
        case DictLink::wikipedia:
            return shortDictLinkHost(hosts.wikipedia) + u"/wiki/…"_s;
        case DictLink::ctrans:
            return shortDictLinkHost(hosts.hokujiro) + u"/search.php?word=…&optext="_s + hokujiroOption;
    }
    return {};
}

QString shortDictLinkHost(const QString& host) {
    QString h = host;
    if (const qsizetype scheme = h.indexOf(u"://"_s); scheme >= 0) h = h.mid(scheme + 3);
    if (h.startsWith(u"www."_s, Qt::CaseInsensitive)) h = h.mid(4);
    return h;
}
