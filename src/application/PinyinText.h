#pragma once

#include <QString>
#include <QStringView>

// Syllables with tone numbers ("yin2 hang2", "lv3") written with tone marks ("yín háng", "lǚ"); the fifth tone
// and a missing number leave the syllable unmarked.
QString pinyinWithToneMarks(QStringView numbered);

// The form in which pinyin is compared: lower case, without tone marks, tone numbers, spaces and apostrophes,
// ü and v as u. None of "yín háng", "yin2hang2", "YinHang" differ in it. Empty for a text that is not pinyin
// (anything but Latin letters, tone marks, digits, spaces and apostrophes).
QString pinyinSearchKey(QStringView text);
