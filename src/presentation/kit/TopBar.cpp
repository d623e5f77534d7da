/*
 * Lays out a fixed-height bar as one row: back button, stretching title, then added widgets in
 * call order. The title takes the spare width, which pushes later widgets to the right end. The
 * bar filters events of its back button so that the left margin follows whether that button is
 * hidden.
 */
#include "presentation/kit/TopBar.h"

#include "presentation/kit/IconButton.h"
#include "presentation/kit/TextLines.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

constexpr int sidePadding = 16;
constexpr int paddingBesideButton = 8;

}  // namespace

TopBar::TopBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(u"topBar"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(sidePadding, 12, 12, 12);
    m_layout->setSpacing(8);

    m_title = new ElidedLabel(title, this);
    m_title->setObjectName(u"topBarTitle"_s);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout->addWidget(m_title, 1);
}

void TopBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString TopBar::title() const {
    return m_title->text();
}

IconButton* TopBar::addBackButton(const QString& label) {
    // A second call returns the existing button and ignores the new label.
    if (m_back) return m_back;
    m_back = new IconButton(u"arrow_back", label, this);
    m_back->setObjectName(u"topBarBack"_s);
    m_layout->insertWidget(0, m_back);
    m_back->installEventFilter(this);
    updateMargins();
    return m_back;
}

bool TopBar::eventFilter(QObject* watched, QEvent* event) {
    // These two events also come when the button is shown or hidden inside a window that is not on
    // screen.
    if (watched == m_back && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        updateMargins();
    return QWidget::eventFilter(watched, event);
}

void TopBar::updateMargins() {
    // isHidden is used because isVisible would be false for the button until the whole window is
    // shown.
    const bool withBack = m_back && !m_back->isHidden();
    m_layout->setContentsMargins(withBack ? paddingBesideButton : sidePadding, 12, 12, 12);
}

IconButton* TopBar::addAction(QStringView iconName, const QString& label) {
    auto* button = new IconButton(iconName, label, this);
    addWidget(button);
    return button;
}

void TopBar::addWidget(QWidget* widget) {
    m_layout->addWidget(widget, 0, Qt::AlignVCenter);
}

}  // namespace kit
