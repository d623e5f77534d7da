/*
 * Builds a sign-in button from two layers: paintEvent draws the frame and focus ring, and child
 * widgets above it show either the mark with its label or a spinner. refresh sets the children's
 * colours, visibility and positions by hand from the current width, m_loading and the enabled
 * state. It therefore runs at the end of construction and again after a resize, a loading change,
 * and an enabled or palette change. Both layers take their colours from colours(), so they follow
 * the same theme.
 */
#include "presentation/shared/GoogleSignInBrandButton.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/kit/CircularProgress.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr int buttonHeight = 40;
constexpr int sidePadding = 12;
constexpr int markSize = 18;
constexpr int markGap = 12;

// Renders at physical size so that the mark stays sharp: at a pixel ratio of 2 the pixmap is 36 by
// 36 pixels and still takes 18 by 18 in the layout.
QPixmap gMark(qreal pixelRatio) {
    QSvgRenderer renderer(u":/branding/google_g_mark.svg"_s);
    const int side = qRound(markSize * pixelRatio);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    // Set after painting; set earlier, the painter would scale the 36-pixel target by the ratio
    // again and push most of the mark out of the pixmap.
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

// The app's families follow Roboto as fallbacks, for when it is not installed or lacks a glyph.
QFont labelFont(const QFont& base) {
    QFont font = base;
    QStringList families{u"Roboto"_s};
    families.append(kit::interfaceFontFamilies());
    font.setFamilies(families);
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

GoogleSignInBrandButton::GoogleSignInBrandButton(const QString& label, QWidget* parent)
    : QPushButton(parent),
      m_label(label),
      m_content(new QWidget(this)),
      m_mark(new QLabel(m_content)),
      m_text(new QLabel(m_content)),
      m_progress(new kit::CircularProgress(20, this)) {
    setObjectName(u"googleSignInButton"_s);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The frame is painted here; the app's button rules must not add their own.
    setStyleSheet(
        u"QPushButton { background: transparent; border: none; padding: 0; min-height: 40px; max-height: 40px; }"_s);

    // The content lies over the button, so presses must pass through it to arrive there.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(markGap);
    m_mark->setObjectName(u"googleSignInMark"_s);
    m_mark->setFixedSize(markSize, markSize);
    m_mark->setPixmap(gMark(devicePixelRatioF()));
    row->addWidget(m_mark);
    m_text->setObjectName(u"googleSignInLabel"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(labelFont(font()));
    m_text->setAlignment(Qt::AlignCenter);
    // Line height 20 for the 14-pixel text.
    m_text->setFixedHeight(20);
    row->addWidget(m_text);

    m_progress->setObjectName(u"googleSignInProgress"_s);
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
}

// m_loading changes before setEnabled, because that call can run refresh through changeEvent, and
// colours() must already see a loading button rather than a plainly disabled one. The last refresh
// covers the case where the enabled state did not change.
void GoogleSignInBrandButton::setLoading(bool loading) {
    if (loading == m_loading) return;
    m_loading = loading;
    setEnabled(!loading);
    refresh();
}

QSize GoogleSignInBrandButton::sizeHint() const {
    // Rounded up with a pixel to spare: at exactly the rounded advance, elidedText already cuts the label.
    const int textWidth = qCeil(QFontMetricsF(m_text->font()).horizontalAdvance(m_label)) + 1;
    // A label 100.2 pixels wide counts as 102, which gives 12 + 18 + 12 + 102 + 12 = 156.
    return {sidePadding + markSize + markGap + textWidth + sidePadding, buttonHeight};
}

QSize GoogleSignInBrandButton::minimumSizeHint() const {
    return {sidePadding + markSize + sidePadding, buttonHeight};
}

GoogleSignInBrandButton::Colours GoogleSignInBrandButton::colours() const {
    // The app's palette, since this button's own carries the transparent background of its style sheet.
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    Colours c = dark ? Colours{QColor(0x13, 0x13, 0x14), QColor(0xE3, 0xE3, 0xE3), QColor(0x8E, 0x91, 0x8F)}
                     : Colours{QColor(0xFF, 0xFF, 0xFF), QColor(0x1F, 0x1F, 0x1F), QColor(0x74, 0x77, 0x75)};
    // Loading also disables the button, but the spinner uses the text colour and must not fade.
    if (!isEnabled() && !m_loading) c.text.setAlphaF(0.38f);
    return c;
}

void GoogleSignInBrandButton::refresh() {
    const Colours c = colours();
    // HexArgb keeps the alpha, so the dimmed light-theme text becomes #611f1f1f; the default name
    // format would drop the dimming.
    m_text->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(c.text.name(QColor::HexArgb)));
    m_progress->setColor(c.text);
    m_content->setVisible(!m_loading);
    m_progress->setVisible(m_loading);

    // Only as wide as the content, centred; the label gives way with an ellipsis.
    const int available = width() - 2 * sidePadding;
    // At a width of 300, 276 is available and 246 is left for text; a 120-pixel label then makes
    // the content 150 wide, starting at x = 75.
    const int textRoom = qMax(0, available - markSize - markGap);
    const QString shown = QFontMetrics(m_text->font()).elidedText(m_label, Qt::ElideRight, textRoom);
    m_text->setText(shown);
    const int contentWidth =
        qMin(available, markSize + markGap + QFontMetrics(m_text->font()).horizontalAdvance(shown));
    // Below a width of 24 the available space is negative, hence the lower bound of 0.
    m_content->setGeometry((width() - contentWidth) / 2, (height() - 20) / 2, qMax(0, contentWidth), 20);
    m_progress->setGeometry((width() - 20) / 2, (height() - 20) / 2, 20, 20);
    update();
}

void GoogleSignInBrandButton::paintEvent(QPaintEvent*) {
    const Colours c = colours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.fill);
    // The half-pixel inset puts the 1-pixel pen exactly on the outermost pixels, where it stays
    // crisp and uncut.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (hasFocus() && kit::hasVisibleFocus(*this)) {
        painter.setPen(QPen(c.text, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
}

void GoogleSignInBrandButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    refresh();
}

void GoogleSignInBrandButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) refresh();
}
