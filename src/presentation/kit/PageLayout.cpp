#include "presentation/kit/PageLayout.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kit {

void centreInside(QWidget& outer, QWidget* child, QMargins margins, int maxWidth) {
    auto* centring = new QHBoxLayout(&outer);
    centring->setContentsMargins(margins);
    centring->setSpacing(0);
    child->setParent(&outer);
    child->setMaximumWidth(maxWidth);
    child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
    // The stretches take only what the child cannot, so a wide window centres it.
    centring->addStretch(1);
    centring->addWidget(child, 1000);
    centring->addStretch(1);
}

QVBoxLayout* centredColumn(QWidget& outer, QMargins margins, int maxWidth) {
    auto* inner = new QWidget(&outer);
    centreInside(outer, inner, margins, maxWidth);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

QScrollArea* verticalScrollArea(const QString& objectName, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

}  // namespace kit
