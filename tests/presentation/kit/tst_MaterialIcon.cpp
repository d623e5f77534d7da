/*
 * Exercises the icon helpers at two levels: whether a name is a glyph of the icon font, and what
 * the icon looks like once painted. The painting tests render an icon to a pixmap, turn it into an
 * image and measure it with inkOf, so they judge real pixels rather than the icon object. Checks
 * on colour and fading rely on the most opaque pixel, because the softened edges of a glyph carry
 * partial alpha. The font has to be ready before a name is looked up, which is why prepareKitTest
 * runs once ahead of the tests.
 */
#include "KitTestSetup.h"
#include "presentation/kit/MaterialIcon.h"

#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What inkOf measures: how many pixels are not fully transparent, and the colour of the most
// opaque one.
struct Ink {
    int pixels = 0;
    QColor strongest;
};

// Scans row by row and replaces the strongest colour only on a strictly greater alpha, so the
// first of several equally opaque pixels wins. A fully transparent image gives a count of 0 and
// leaves the strongest colour invalid.
Ink inkOf(const QImage& image) {
    Ink ink;
    int bestAlpha = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) continue;
            ++ink.pixels;
            if (pixel.alpha() > bestAlpha) {
                bestAlpha = pixel.alpha();
                ink.strongest = pixel;
            }
        }
    }
    return ink;
}

}  // namespace

class TestMaterialIcon : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void namesTheScreensUseAreGlyphsOfTheFont_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("history, for the search history") << u"history"_s;
        QTest::newRow("menu_book, for the word list") << u"menu_book"_s;
        QTest::newRow("style, for the flashcards") << u"style"_s;
        QTest::newRow("tune, for the search options") << u"tune"_s;
        QTest::newRow("auto_awesome, for the AI chip") << u"auto_awesome"_s;
        QTest::newRow("rocket_launch, for the inline AI search") << u"rocket_launch"_s;
        QTest::newRow("open_in_new, for the dictionary links") << u"open_in_new"_s;
        QTest::newRow("cloud_download, for the import panel") << u"cloud_download"_s;
        QTest::newRow("cloud_upload, for the export panel") << u"cloud_upload"_s;
        QTest::newRow("error_outline, for load failures") << u"error_outline"_s;
        QTest::newRow("star_border, for a word that is not a favourite") << u"star_border"_s;
        QTest::newRow("expand_more, for the panel chevron") << u"expand_more"_s;
        QTest::newRow("check, for selected segments and chips") << u"check"_s;
    }

    void namesTheScreensUseAreGlyphsOfTheFont() {
        QFETCH(QString, name);
        QVERIFY2(kit::hasMaterialIcon(name), qPrintable(name + u" is not a ligature of the icon font"_s));
    }

    // An empty name has to count as missing too, just like a name the font does not know.
    void anUnknownNameIsReportedMissing() {
        QVERIFY(!kit::hasMaterialIcon(u"no_such_icon_here"));
        QVERIFY(!kit::hasMaterialIcon(u""));
    }

    void theGlyphIsDrawnInItsColourAtTheScreensPixelRatio_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("an ordinary screen") << 1.0;
        QTest::newRow("a high-density screen") << 2.0;
    }

    void theGlyphIsDrawnInItsColourAtTheScreensPixelRatio() {
        QFETCH(qreal, ratio);
        const QColor tint(0x4A, 0x65, 0x74);
        const QPixmap pixmap = kit::materialIcon(u"history", tint).pixmap(QSize(24, 24), ratio);
        // The requested size is in logical pixels: at ratio 2 a 24 by 24 request must give a
        // pixmap of 48 by 48 device pixels.
        QCOMPARE(pixmap.size(), QSize(24, 24) * ratio);
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        const Ink ink = inkOf(pixmap.toImage());
        // Counted in device pixels, like the ink: 576 at ratio 1 and 2304 at ratio 2. The ink must
        // then lie between 57 and 432, or between 230 and 1728, both ends excluded.
        const int area = pixmap.width() * pixmap.height();
        // A glyph covers part of its square; drawn letters or nothing at all would not.
        QVERIFY2(ink.pixels > area / 10 && ink.pixels < area * 3 / 4, qPrintable(QString::number(ink.pixels)));
        // rgb() leaves the alpha out, so this compares the colour alone.
        QCOMPARE(ink.strongest.rgb(), tint.rgb());
    }

    void aDisabledIconIsFainter() {
        const QIcon icon = kit::materialIcon(u"star", Qt::black);
        const QImage normal = icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
        // The halving is integer division: if the normal icon peaks at alpha 255, the disabled one
        // must stay below 127.
        QVERIFY(inkOf(disabled).strongest.alpha() < inkOf(normal).strongest.alpha() / 2);
    }
};

QTEST_MAIN(TestMaterialIcon)
#include "tst_MaterialIcon.moc"
