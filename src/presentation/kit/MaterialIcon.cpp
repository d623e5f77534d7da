/*
 * Turns icon names into QIcons that are drawn as text in an icon font, whose ligatures render a
 * whole name as one glyph. materialIcon() checks the name, warns if it is unknown, and wraps it in
 * an engine that does the drawing at paint time. The font family and the answers about names are
 * kept in function-local statics; the hash of names has no lock, so calls must stay on one thread.
 */
#include "presentation/kit/MaterialIcon.h"

#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>
#include <QtDebug>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

QFont glyphFont(int pixelSize) {
    QFont font(materialIconFamily());
    font.setPixelSize(qMax(1, pixelSize));
    // Without merging, a character the icon font lacks stays glyph 0 instead of being borrowed
    // from another font, which is what hasMaterialIcon() tests for.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// The font's ligatures turn a name into one glyph; without them the name would be shaped letter by letter.
QList<quint32> glyphsOf(QStringView name) {
    QTextLayout layout(name.toString(), glyphFont(24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns()) glyphs.append(run.glyphIndexes());
    return glyphs;
}

class MaterialIconEngine final : public QIconEngine {
public:
    MaterialIconEngine(QString name, QColor colour, int px) : m_name(std::move(name)), m_colour(colour), m_px(px) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const int side = qMin(rect.width(), rect.height());
        if (side <= 0) return;
        QColor colour = m_colour;
        // Scales the colour's own alpha, so a tint at 0.5 drops to 0.19 when disabled.
        if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.38f);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(glyphFont(side));
        painter->setPen(colour);
        // Centres the largest square that fits: in a 40 by 24 rectangle the side is 24 and the
        // square starts 8 px in.
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawText(square, Qt::AlignCenter, m_name);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents, so it has to be cleared before the glyph is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_px, m_px)}; }
    QIconEngine* clone() const override { return new MaterialIconEngine(m_name, m_colour, m_px); }
    QString key() const override { return u"kit.material"_s; }
    QString iconName() override { return m_name; }
    bool isNull() override { return m_name.isEmpty(); }

private:
    QString m_name;
    QColor m_colour;
    int m_px;
};

}  // namespace

QString materialIconFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(u":/kit/MaterialIcons-Regular.ttf"_s);
        // A failed load gives the id -1, for which Qt returns an empty family list, so one check
        // covers it.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning("The Material Icons font is missing from the resources; icons will be blank");
            return u"Material Icons"_s;
        }
        return families.first();
    }();
    return family;
}

bool hasMaterialIcon(QStringView name) {
    // Widgets ask on every paint; shaping once per name is enough.
    static QHash<QString, bool> known;
    const QString key = name.toString();
    const auto found = known.constFind(key);
    if (found != known.cend()) return *found;
    const QList<quint32> glyphs = glyphsOf(name);
    // A name without a ligature shapes into several glyphs, and index 0 is the font's
    // missing-glyph mark; both count as unknown.
    const bool isGlyph = glyphs.size() == 1 && glyphs.first() != 0;
    known.insert(key, isGlyph);
    return isGlyph;
}

QIcon materialIcon(QStringView name, const QColor& colour, int px) {
    if (name.isEmpty()) return {};
    if (!hasMaterialIcon(name)) qWarning() << "No Material icon is named" << name;
    // The QIcon takes ownership of the engine. An unknown name still gets an icon, after the
    // warning.
    return QIcon(new MaterialIconEngine(name.toString(), colour, px));
}

}  // namespace kit
