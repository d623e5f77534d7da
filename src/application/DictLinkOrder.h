#pragma once

#include <QStringList>

// `order` with the item at `from` moved to the gap `dropAt`, both counted before the item is taken out (a gap
// of 0 is before the first item, order.size() after the last). Positions outside the list give it unchanged.
QStringList movedDictLink(QStringList order, qsizetype from, qsizetype dropAt);
