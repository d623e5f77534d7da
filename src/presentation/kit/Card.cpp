#include "presentation/kit/Card.h"

#include "presentation/kit/AppTheme.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

QString css(const QColor& c) {
    return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

Card::Card(QWidget* parent) : QFrame(parent) {
    setProperty("variant", u"card"_s);
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(16, 16, 16, 16);
    m_content->setSpacing(8);
}

void Card::setFillColor(const QColor& colour) {
    // Scoped to this frame by its own selector, so children keep the application's looks.
    setStyleSheet(u"kit--Card[variant=\"card\"] { background: %1; }"_s.arg(css(colour)));
}

}  // namespace kit
