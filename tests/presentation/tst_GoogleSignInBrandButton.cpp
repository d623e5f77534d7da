/*
 * Puts one sign-in button in a window and checks what a user would meet: presses count only while
 * it is idle, its parts have set sizes and places, and its fill, border and mark have the expected
 * colours. place() builds the page and hands back the button, which each test then presses,
 * measures or grabs while its local harness is still alive. The button's inner parts are reached
 * by object name, so those names are part of what is tested.
 */
#include "presentation/shared/GoogleSignInBrandButton.h"
#include "support/ScreenHarness.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class TestGoogleSignInBrandButton : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void pressesRunTheActionOnlyWhenIdle_data();
    void pressesRunTheActionOnlyWhenIdle();
    void isDrawnInGooglesColours();
    void aNarrowButtonCutsItsLabel();

private:
    GoogleSignInBrandButton* place(ScreenHarness& harness, int width = 360);
};

// The width is fixed on the holder rather than on the button, so the button has to fill the space
// a layout gives it. With 24 px margins a 420 px window leaves 372 px, enough for the default 360.
GoogleSignInBrandButton* TestGoogleSignInBrandButton::place(ScreenHarness& harness, int width) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* holder = new QWidget(page);
    holder->setFixedWidth(width);
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* button = new GoogleSignInBrandButton(u"Googleでログイン"_s, holder);
    inner->addWidget(button);
    layout->addWidget(holder);
    layout->addStretch(1);
    harness.setHome(page);
    return button;
}

void TestGoogleSignInBrandButton::pressesRunTheActionOnlyWhenIdle_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<int>("presses");
    // Two presses: one mouse click and one space key.
    QTest::newRow("an idle button runs its action on a click and on the space key") << false << 2;
    QTest::newRow("a loading button ignores presses") << true << 0;
}

void TestGoogleSignInBrandButton::pressesRunTheActionOnlyWhenIdle() {
    QFETCH(bool, loading);
    QFETCH(int, presses);
    ScreenHarness harness(QSize(420, 140));
    GoogleSignInBrandButton* button = place(harness);
    button->setLoading(loading);
    QSignalSpy pressed(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(pressed.size(), presses);

    auto* progress = button->findChild<QWidget*>(u"googleSignInProgress"_s);
    auto* mark = button->findChild<QLabel*>(u"googleSignInMark"_s);
    auto* label = button->findChild<QLabel*>(u"googleSignInLabel"_s);
    QCOMPARE(progress->isVisible(), loading);
    QCOMPARE(mark->isVisible(), !loading);
    QCOMPARE(label->isVisible(), !loading);
    QCOMPARE(button->height(), 40);
    QCOMPARE(button->width(), 360);
    if (loading) {
        QCOMPARE(progress->size(), QSize(20, 20));
        QCOMPARE(progress->geometry().center(), button->rect().center());
    } else {
        QCOMPARE(label->text(), u"Googleでログイン"_s);
        QCOMPARE(mark->size(), QSize(18, 18));
        QVERIFY(!mark->pixmap().isNull());
        // The content row is centred and as wide as the mark, the gap and the label.
        const QRect row = mark->parentWidget()->geometry();
        QVERIFY(qAbs(row.center().x() - button->rect().center().x()) <= 1);
        QVERIFY(row.width() < button->width() - 24);
        // right() is the last pixel inside the mark, so 1 more is taken off: a mark at 0 to 17 and
        // a label at 30 give 12.
        QCOMPARE(label->x() - mark->geometry().right() - 1, 12);
    }
    QVERIFY(harness.shoot(loading ? u"brand-button-loading"_s : u"brand-button-idle"_s));
}

void TestGoogleSignInBrandButton::isDrawnInGooglesColours() {
    ScreenHarness harness(QSize(420, 140));
    GoogleSignInBrandButton* button = place(harness);
    QCoreApplication::processEvents();
    const QImage image = button->grab().toImage();
    // The grab is in device pixels, so points are scaled: at ratio 2, (6, 20) reads pixel (12,
    // 40).
    const qreal ratio = image.devicePixelRatio();
    // Inside, left of the centred content: the white fill; on the middle of the top edge: the grey border.
    QCOMPARE(image.pixelColor(QPoint(qRound(6 * ratio), qRound(20 * ratio))), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(image.pixelColor(QPoint(qRound(180 * ratio), 0)).name(), u"#747775"_s);
    // The mark is drawn in colour, not blank.
    const QImage mark = button->findChild<QLabel*>(u"googleSignInMark"_s)->pixmap().toImage();
    QSet<QRgb> colours;
    // Only opaque pixels count, as blended edges would add colours of their own; the mask drops
    // the alpha byte to match the plain RGB values below.
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            if (qAlpha(mark.pixel(x, y)) == 255) colours.insert(mark.pixel(x, y) & 0xFFFFFF);
    for (QRgb brand : {0xEA4335u, 0x4285F4u, 0xFBBC05u, 0x34A853u}) QVERIFY(colours.contains(brand));
}

void TestGoogleSignInBrandButton::aNarrowButtonCutsItsLabel() {
    ScreenHarness harness(QSize(200, 140));
    GoogleSignInBrandButton* button = place(harness, 100);
    QCoreApplication::processEvents();
    auto* label = button->findChild<QLabel*>(u"googleSignInLabel"_s);
    // The label's text itself is shortened, not just its painting.
    QVERIFY(label->text().endsWith(u"…"_s));
    QVERIFY(label->geometry().right() <= button->width() - 12);
}

QTEST_MAIN(TestGoogleSignInBrandButton)
#include "tst_GoogleSignInBrandButton.moc"
