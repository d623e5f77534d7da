#pragma once

#include "domain/DictionaryEntry.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The four texts of the register-a-word dialog, as typed.
struct RegisterWordTexts {
    QString lang1;
    QString lang2;
    QString memo;
    QString categories;
};

// The category text split at every "//", each piece trimmed, empty pieces dropped, in order.
QStringList categoriesFromText(QStringView text);

// A new manually registered word: id "user-" followed by `nowMicrosecondsSinceEpoch` in decimal, the texts
// trimmed, created and updated at that same moment (local time). No text is required.
DictionaryEntry registeredWord(const RegisterWordTexts& texts, qint64 nowMicrosecondsSinceEpoch);
