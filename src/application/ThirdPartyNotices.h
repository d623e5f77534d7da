#pragma once

#include <QList>
#include <QString>

// A library, font or data set that Mivora links, bundles or installs with it, and its licence.
struct ThirdPartyNotice {
    QString name;
    // SPDX identifier or the licence's own name.
    QString licence;
    // What the app uses it for, in Japanese.
    QString use;
};

// Every such part, in the order the about screen lists them.
const QList<ThirdPartyNotice>& thirdPartyNotices();
