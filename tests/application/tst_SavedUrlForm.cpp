/*
 * Checks the two field validators of the saved URL form. Each returns an optional message, where
 * no value means that the text is accepted, and each runs over a table of named rows. The URL rows
 * keep two refusals apart: blank text asks for a URL, while other unsuitable text gets the format
 * message.
 */
#include "application/SavedUrlForm.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSavedUrlForm : public QObject {
    Q_OBJECT

private slots:
    void urlError_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");

        const QString format = u"Google スプレッドシートの URL 形式で入力してください"_s;
        QTest::newRow("a spreadsheet's browser address is accepted")
            << u"https://docs.google.com/spreadsheets/d/1AbC-dEf_123/edit"_s << QString();
        QTest::newRow("surrounding spaces and line breaks are ignored")
            << u"  https://docs.google.com/spreadsheets/d/1AbC/edit \n"_s << QString();
        QTest::newRow("a sheet tab reference after the identifier is accepted")
            << u"https://docs.google.com/spreadsheets/d/1AbC/edit?usp=sharing#gid=1234567"_s << QString();
        QTest::newRow("a host typed in capitals is accepted")
            << u"https://DOCS.Google.com/spreadsheets/d/1AbC"_s << QString();
        QTest::newRow("an empty text asks for a URL") << u""_s << u"URLを入力してください"_s;
        QTest::newRow("only spaces ask for a URL") << u"   "_s << u"URLを入力してください"_s;
        QTest::newRow("another host is refused") << u"https://example.com/spreadsheets/d/1AbC"_s << format;
        QTest::newRow("a document of the docs host is refused")
            << u"https://docs.google.com/document/d/1AbC/edit"_s << format;
        // The allowed name must be the URL's own host. A plain substring search would let this row
        // through.
        QTest::newRow("the host name only in the path is refused")
            << u"https://example.com/docs.google.com/spreadsheets/d/1AbC"_s << format;
        QTest::newRow("a text that is no URL is refused") << u"スプレッドシート"_s << format;
        QTest::newRow("a URL with a space in its host is refused")
            << u"https://docs google.com/spreadsheets/d/1AbC"_s << format;
    }

    void urlError() {
        QFETCH(QString, url);
        QFETCH(QString, error);
        const auto found = savedUrlForm::urlError(url, u"docs.google.com"_s);
        // An accepted URL gives no value, which turns into the empty string that the table uses
        // for "no error".
        QCOMPARE(found.value_or(QString()), error);
    }

    void titleError_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a title is accepted") << u"HSK 4級 単語"_s << false;
        QTest::newRow("a title with spaces around it is accepted") << u"  単語帳 "_s << false;
        QTest::newRow("an empty title is refused") << u""_s << true;
        QTest::newRow("an ideographic space alone is refused") << u"\u3000"_s << true;
    }

    void titleError() {
        QFETCH(QString, title);
        QFETCH(bool, refused);
        const auto found = savedUrlForm::titleError(title);
        QCOMPARE(found.has_value(), refused);
        // The comparison above ends the test function on a mismatch, so found holds a message here
        // whenever refused is true.
        if (refused) QCOMPARE(*found, u"タイトルを入力してください"_s);
    }
};

QTEST_GUILESS_MAIN(TestSavedUrlForm)
#include "tst_SavedUrlForm.moc"
