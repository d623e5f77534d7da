/*
 * Pins down how kit::wrappedLines cuts text to a number of lines. There are two reasons to cut,
 * tested apart: paragraphs left over after the last line, and a paragraph too long for the width.
 * Either way the last line kept must end in an ellipsis.
 */
#include "KitTestSetup.h"
#include "presentation/kit/TextLines.h"

#include <QFontMetricsF>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTextLines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareKitTest(); }

    void paragraphsBeyondTheLastLineAreMarkedCut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("as many paragraphs as lines are shown whole")
            << u"一\n二\n三"_s << 3 << QStringList{u"一"_s, u"二"_s, u"三"_s};
        // The second line is complete in itself, but two paragraphs follow it, so it still has to
        // say that text is missing.
        QTest::newRow("a last line that ends its paragraph still gets the ellipsis")
            << u"一\n二\n三\n四"_s << 2 << QStringList{u"一"_s, u"二…"_s};
        QTest::newRow("paragraphs after the last line are not pulled up into it")
            << u"1. 意味\n2. 例文\n3. 類義語"_s << 2 << QStringList{u"1. 意味"_s, u"2. 例文…"_s};
    }

    void paragraphsBeyondTheLastLineAreMarkedCut() {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(QStringList, lines);
        const QFont font = QApplication::font();
        QCOMPARE(kit::wrappedLines(text, font, 400, maxLines), lines);
    }

    void aLongParagraphIsCutWithinTheWidth() {
        const QFont font = QApplication::font();
        const QFontMetricsF metrics(font);
        // Just wide enough for five characters; the extra pixel absorbs rounding. Twenty
        // characters would need four lines, so a limit of two forces a cut.
        const qreal width = metrics.horizontalAdvance(u"あああああ"_s) + 1;
        const QStringList lines = kit::wrappedLines(QString(20, u'あ'), font, width, 2);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], u"あああああ"_s);
        // The ellipsis takes room from the last line, and how many characters remain depends on
        // the font. So only its start, its end and its measured width are checked, not its exact
        // text.
        QVERIFY2(lines[1].endsWith(u'…'), qPrintable(lines[1]));
        QVERIFY(lines[1].startsWith(u'あ'));
        QVERIFY(metrics.horizontalAdvance(lines[1]) <= width);
    }
};

QTEST_MAIN(TestTextLines)
#include "tst_TextLines.moc"
