#pragma once

#include "domain/DictLinkSettings.h"

#include <QString>
#include <QUrl>

#include <optional>

// Host names of the seven web dictionaries, without scheme ("www.weblio.jp").
struct DictLinkHosts {
    QString google;
    QString weblioJp;
    QString weblioEj;
    QString weblioCj;
    QString kotobank;
    QString wikipedia;
    QString hokujiro;
};

// UTF-8 bytes with letters, digits and - _ . ! ~ * ' ( ) kept and everything else as %XX.
QString encodeUriComponent(const QString& text);

// Where a web dictionary looks up `word`, taken as typed (not trimmed); none for the AI links.
std::optional<QUrl> dictLinkUrl(DictLink link, const QString& word, const DictLinkHosts& hosts);

// The label of the link's chip on the search screen, without the AI allowance.
QString dictLinkChipLabel(DictLink link);
// The label of the link's row on the link settings screen.
QString dictLinkSettingsLabel(DictLink link, const DictLinkHosts& hosts);
// What the row on the link settings screen says the link does: for a web dictionary its address with "…" for the
// word.
QString dictLinkDescription(DictLink link, const DictLinkHosts& hosts);

// `host` without a scheme and without a leading "www." label.
QString shortDictLinkHost(const QString& host);
