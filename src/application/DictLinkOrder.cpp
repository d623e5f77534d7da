/*
 * Moves one list item: in A, B, C, moving 0 to gap 3 inserts at 2, giving B, C, A.
 */
#include "application/DictLinkOrder.h"

QStringList movedDictLink(QStringList order, qsizetype from, qsizetype dropAt) {
    if (from < 0 || from >= order.size() || dropAt < 0 || dropAt > order.size()) return order;
    const QString key = order.takeAt(from);
    order.insert(from < dropAt ? dropAt - 1 : dropAt, key);
    return order;
}
