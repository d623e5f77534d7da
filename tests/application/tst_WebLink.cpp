/*
 * Passes URL texts through QUrl to isOpenableWebUrl and checks the yes or no answer: the accepted
 * rows have an http or https scheme and a host, and the others lack one or both.
 */
#include "application/WebLink.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestWebLink : public QObject {
    Q_OBJECT

private slots:
    void opensOnlyWebPages_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("an https page is opened") << u"https://docs.google.com/spreadsheets/d/abc/edit"_s << true;
        QTest::newRow("an http page is opened") << u"http://www.ctrans.org/search.php?word=%E6%B0%B4"_s << true;
        // QUrl stores the scheme in lower case, so capitals make no difference.
        QTest::newRow("a scheme in capitals is still the web") << u"HTTPS://example.com/"_s << true;
        QTest::newRow("a local file is not opened") << u"file:///etc/passwd"_s << false;
        // A host alone is not enough: "server" is one, but the scheme is file.
        QTest::newRow("a file URL with a host is not opened") << u"file://server/share/x.html"_s << false;
        QTest::newRow("script is not run") << u"javascript:alert(1)"_s << false;
        QTest::newRow("an ftp address is not opened") << u"ftp://example.com/file.zip"_s << false;
        QTest::newRow("a data URL is not opened") << u"data:text/html,<script>alert(1)</script>"_s << false;
        // Three slashes leave the host empty and make /path the path.
        QTest::newRow("an https URL without a host is not opened") << u"https:///path"_s << false;
        QTest::newRow("a relative path is not opened") << u"/static/changelog-mivora.html"_s << false;
        QTest::newRow("an empty text is not opened") << QString() << false;
    }

    void opensOnlyWebPages() {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(isOpenableWebUrl(QUrl(url)), openable);
    }
};

QTEST_GUILESS_MAIN(TestWebLink)
#include "tst_WebLink.moc"
