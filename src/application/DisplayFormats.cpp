/*
 * Turns a date and time and a word's origin into display text; the functions are pure and keep no
 * state.
 */
#include "application/DisplayFormats.h"

using namespace Qt::StringLiterals;

namespace {

QString twoDigits(int value) {
    // 7 becomes "07"; a value already two digits long stays as it is.
    return QString::number(value).rightJustified(2, u'0');
}

}  // namespace

QString formatDateTime(const LocalDateTime& t) {
    return QString::number(t.year()) + u'/' + twoDigits(t.month()) + u'/' + twoDigits(t.day()) + u' ' +
           twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

QString entrySourceLabel(EntrySourceType type) {
    switch (type) {
        case EntrySourceType::hokujiro:
            return u"辞書データ"_s;
        case EntrySourceType::userSheet:
            return u"スプレッドシート取込"_s;
        case EntrySourceType::manual:
            return u"手動登録"_s;
    }
    // Reached only with a value outside the listed cases.
    return u"スプレッドシート取込"_s;
}
