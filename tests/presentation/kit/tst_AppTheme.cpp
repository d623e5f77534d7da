/*
 * Compares seven of the theme's colours with fixed values, one data row per role. The data
 * function builds the theme and stores the actual and the expected colour side by side, so the
 * test body needs no theme of its own. It runs under QTEST_GUILESS_MAIN, so buildAppTheme() has to
 * work without a QApplication.
 */
#include "presentation/kit/AppTheme.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Roles the seed scheme generates and the theme does not replace: they must come from the seed, not from
// Material's baseline palette.
class TestAppTheme : public QObject {
    Q_OBJECT

private slots:
    void seedRolesComeFromTheSeedScheme_data() {
        const kit::AppTheme theme = kit::buildAppTheme();
        QTest::addColumn<QColor>("role");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("error is the seed scheme's error") << theme.error << QColor(0xBA, 0x1A, 0x1A);
        QTest::newRow("on-error is white") << theme.onError << QColor(0xFF, 0xFF, 0xFF);
        QTest::newRow("error container is the seed scheme's") << theme.errorContainer << QColor(0xFF, 0xDA, 0xD6);
        QTest::newRow("on-error-container is the seed scheme's") << theme.onErrorContainer << QColor(0x93, 0x00, 0x0A);
        QTest::newRow("inverse surface is the seed's neutral tone 20")
            << theme.inverseSurface << QColor(0x2F, 0x31, 0x32);
        QTest::newRow("inverse on-surface is the seed's neutral tone 95")
            << theme.inverseOnSurface << QColor(0xF1, 0xF0, 0xF2);
        QTest::newRow("inverse primary is the seed's primary tone 80")
            << theme.inversePrimary << QColor(0xA9, 0xCB, 0xDE);
    }
    void seedRolesComeFromTheSeedScheme() {
        QFETCH(QColor, role);
        QFETCH(QColor, expected);
        // HexArgb includes alpha: the three-argument QColor is opaque, so a translucent role fails
        // even when its red, green and blue match.
        QCOMPARE(role.name(QColor::HexArgb), expected.name(QColor::HexArgb));
    }
};

QTEST_GUILESS_MAIN(TestAppTheme)
#include "tst_AppTheme.moc"
