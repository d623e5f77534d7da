#pragma once

#include <QStringView>

// Finds one needle in long texts, code unit for code unit. The first and the last code unit of the needle are
// compared for a whole block of positions at once, so most of the text is passed over in wide steps.
class SubstringFinder final {
public:
    // The needle's data must outlive the finder.
    explicit SubstringFinder(QStringView needle);

    // The first position at or after `from` where the needle starts, or -1.
    qsizetype indexIn(QStringView text, qsizetype from = 0) const;

private:
    QStringView m_needle;
};
