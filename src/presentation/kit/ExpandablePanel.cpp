/*
 * Builds a clickable header over a holder widget and opens or closes the holder by animating its
 * maximum height. A click and a call to setExpanded() take the same path: the state is stored, the
 * chevron swapped, the animation started and the signal emitted. The handler for the animation's
 * end reads the stored state, so that state has to be set before the animation starts. At rest the
 * holder is either hidden or shown without a height limit.
 */
#include "presentation/kit/ExpandablePanel.h"

#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/MaterialIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

constexpr int animationMs = 200;

class PanelHeader final : public QAbstractButton {
public:
    explicit PanelHeader(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    }

    // The layout is installed after construction, so fixed sizes stand in until then. The minimum
    // height of 56 still applies when the layout asks for less.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 56); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(0, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Nothing is painted at rest, which lets the panel's background show through. The enter
        // and leave handlers request repaints because this test depends on the pointer.
        if (!underMouse() && !isDown() && !hasVisibleFocus(*this)) return;
        QColor layer = buildAppTheme().onSurface;
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        QPainter painter(this);
        painter.fillRect(rect(), layer);
    }
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

void setGlyph(QLabel& label, QStringView name, const QColor& colour) {
    label.setPixmap(materialIcon(name, colour, 24).pixmap(QSize(24, 24), label.devicePixelRatioF()));
}

// Lets clicks on a label reach the header button beneath it; otherwise the label would be the
// mouse target. Returns its argument so that it can wrap a `new` expression.
QLabel* passive(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

ExpandablePanel::ExpandablePanel(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* header = new PanelHeader(this);
    header->setObjectName(u"expandablePanelHeader"_s);
    header->setAccessibleName(title);
    m_header = header;

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    m_icon = passive(new QLabel(header));
    m_icon->setFixedSize(24, 24);
    m_icon->hide();
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = passive(new QLabel(title, header));
    // A long title wraps in a narrow window instead of widening the panel past it.
    m_title->setWordWrap(true);
    m_summary = passive(new QLabel(header));
    m_summary->setWordWrap(true);
    setTextStyle(*m_summary, TextStyle::Small);
    m_summary->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_summary);
    row->addLayout(texts, 1);

    m_chevron = passive(new QLabel(header));
    m_chevron->setFixedSize(24, 24);
    setGlyph(*m_chevron, u"expand_more", buildAppTheme().onSurfaceVariant);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);

    m_holder = new QWidget(this);
    m_holder->setObjectName(u"expandablePanelBody"_s);
    auto* holderLayout = new QVBoxLayout(m_holder);
    holderLayout->setContentsMargins(16, 4, 16, 16);
    // Matches the collapsed state that m_expanded starts with, so the first opening grows from 0.
    m_holder->setMaximumHeight(0);
    m_holder->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_holder);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_holder->setMaximumHeight(value.toInt()); });
    // Stopping the animation half-way does not emit finished, so a reversed run cannot hide or
    // release the holder early.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Whatever was asked last wins, also when a close was reversed half-way.
        if (m_expanded) {
            // Lifts the limit so that a body that grows while open is not cut at the height
            // measured when it opened.
            m_holder->setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            m_holder->hide();
        }
    });
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void ExpandablePanel::setTitle(const QString& title) {
    m_title->setText(title);
    m_header->setAccessibleName(title);
}

QString ExpandablePanel::title() const {
    return m_title->text();
}

// The summary is also the header's accessible description, so both are updated together. A hidden
// label takes no room in the layout, leaving the title alone.
void ExpandablePanel::setSummary(const QString& summary) {
    m_summary->setText(summary);
    m_summary->setVisible(!summary.isEmpty());
    m_header->setAccessibleDescription(summary);
}

QString ExpandablePanel::summary() const {
    return m_summary->text();
}

void ExpandablePanel::setIconName(QStringView name) {
    m_iconName = name.toString();
    if (m_iconName.isEmpty()) {
        m_icon->hide();
        return;
    }
    setGlyph(*m_icon, m_iconName, buildAppTheme().onSurfaceVariant);
    m_icon->show();
}

void ExpandablePanel::setBody(QWidget* body) {
    // Passing the current body again must return here, or the next line would delete the widget
    // about to be added.
    if (m_body == body) return;
    // m_body is a QPointer, so it is null if the body was already destroyed elsewhere, and
    // deleting null does nothing.
    delete m_body;
    m_body = body;
    // Adding it to the layout makes the holder its parent, which gives the panel ownership. A null
    // body leaves the holder empty.
    if (body) m_holder->layout()->addWidget(body);
}

void ExpandablePanel::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    setGlyph(*m_chevron, expanded ? u"expand_less" : u"expand_more", buildAppTheme().onSurfaceVariant);
    animateTo(expanded);
    // Emitted once the animation has been started, not when it ends, so listeners may still see
    // the holder at an intermediate height.
    emit expandedChanged(expanded);
}

void ExpandablePanel::animateTo(bool expanded) {
    m_animation->stop();
    // Starts from the current height, so a close reversed at 80 pixels grows again from 80 instead
    // of jumping. isHidden() reports the holder's own flag, so it also works while the panel's
    // window is not shown.
    const int from = m_holder->isHidden() ? 0 : m_holder->height();
    int to = 0;
    if (expanded) {
        // The limit has to be in place before show(), or the holder could appear at full height
        // before the first animation step.
        m_holder->setMaximumHeight(from);
        m_holder->show();
        // Wrapped text needs a width to work out its height; a holder that has no width yet
        // borrows the panel's.
        const int width = m_holder->width() > 0 ? m_holder->width() : this->width();
        to = m_holder->hasHeightForWidth() ? m_holder->heightForWidth(width) : m_holder->sizeHint().height();
    }
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    startAnimation(*m_animation);
}

}  // namespace kit
