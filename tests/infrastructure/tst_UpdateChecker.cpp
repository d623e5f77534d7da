/*
 * Checks how UpdateChecker learns about a newer release from meta tags on a web page.
 * UpdateInfo::fromHtml turns the page text into an optional result, and the version rules then
 * decide whether an update is available or forced; both are tested directly with tables. The later
 * tests run the whole path over HTTP: check() requests the page from a local fake service, and a
 * bad status, a page without the tags, a stalled server or an unresolvable host must all end as an
 * empty optional instead of an exception.
 */
#include "infrastructure/update/UpdateChecker.h"
#include "support/FakePlatform.h"
#include "support/FakeWebService.h"
#include "support/StallingHttpServer.h"
#include "support/TestAsync.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = FakeWebService::Reply;

// Optional results travel through the data tables as typed columns, so that "no value" can be an
// expected result of its own.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<UpdateInfo>)

namespace {

// Stands for the running version in every comparison below; changing it shifts the meaning of the
// version rows, which are chosen around 1.1.0.
const QString appVersion = u"1.1.0"_s;

// Puts the given tags into an otherwise complete page, so the parser has to find them among other
// markup. The body holds Japanese text, which makes the page multi-byte UTF-8.
QByteArray page(const QByteArray& head) {
    return "<!doctype html>\n<html><head><title>Mivora</title>\n" + head + "\n</head><body>更新履歴</body></html>";
}

// The smallest set that yields a result: version and download address. Rows append to it to add a
// minimum or a duplicate tag.
const QByteArray regularTags = R"(<meta name="mivora:version" content="1.2.0">
<meta name="mivora:download-url" content="https://downloads.example/mivora-1.2.0.dmg">)";

}  // namespace

class TestUpdateChecker : public QObject {
    Q_OBJECT

private slots:
    void readsTheMetaTagsOfTheReleasePage_data() {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<std::optional<UpdateInfo>>("expected");
        // Expected values use the same running version as the parsed ones, so a mismatch can only
        // come from the tags.
        const auto info = [](const char* version, const char* url, std::optional<QString> min = std::nullopt) {
            return std::optional<UpdateInfo>(
                UpdateInfo(QString::fromUtf8(version), QString::fromUtf8(url), std::move(min), appVersion));
        };
        QTest::newRow("the two needed tags without a minimum")
            << page(regularTags) << info("1.2.0", "https://downloads.example/mivora-1.2.0.dmg");
        QTest::newRow("all three tags") << page(regularTags + R"(<meta name="mivora:min-version" content="1.0.0" />)")
                                        << info("1.2.0", "https://downloads.example/mivora-1.2.0.dmg", u"1.0.0"_s);
        // The second tag also has its name value in capitals, so the match ignores case there too
        // and not just in the tag and attribute names.
        QTest::newRow("upper-case tag and attribute names match")
            << page(R"(<META NAME="mivora:version" CONTENT="2.0"><Meta Name="MIVORA:DOWNLOAD-URL" Content="u">)")
            << info("2.0", "u");
        QTest::newRow("line breaks and tabs count as whitespace")
            << page(
                   "<meta\n\tname=\"mivora:version\"\n  content=\"2.0\">\n<meta name=\"mivora:download-url\"\r\n"
                   "content=\"u\">")
            << info("2.0", "u");
        // Neither trimming nor entity decoding takes place: the spaces around 2.0 stay, and &amp;
        // is not turned into &.
        QTest::newRow("values are kept as written")
            << page(
                   R"(<meta name="mivora:version" content=" 2.0 "><meta name="mivora:download-url" content="a?b=1&amp;c">)")
            << info(" 2.0 ", "a?b=1&amp;c");
        // The appended 9.9.9 comes after the regular 1.2.0, so a parser that let later tags
        // overwrite earlier ones would fail here.
        QTest::newRow("the first tag of a name wins")
            << page(regularTags + R"(<meta name="mivora:version" content="9.9.9">)")
            << info("1.2.0", "https://downloads.example/mivora-1.2.0.dmg");
        QTest::newRow("a page without the download address gives none")
            << page(R"(<meta name="mivora:version" content="2.0">)") << std::optional<UpdateInfo>();
        // The accepted form is strict: name first, then content, both in double quotes and with
        // nothing but whitespace between them. This row and the next two each break one part of it
        // in the version tag and leave the address tag valid.
        QTest::newRow("content before name gives none")
            << page(R"(<meta content="2.0" name="mivora:version"><meta name="mivora:download-url" content="u">)")
            << std::optional<UpdateInfo>();
        QTest::newRow("single quotes give none")
            << page(R"(<meta name='mivora:version' content='2.0'><meta name="mivora:download-url" content="u">)")
            << std::optional<UpdateInfo>();
        QTest::newRow("another attribute between name and content gives none")
            << page(
                   R"(<meta name="mivora:version" lang="en" content="2.0"><meta name="mivora:download-url" content="u">)")
            << std::optional<UpdateInfo>();
        // An empty needed value counts as a missing tag, so the whole result is empty and not an
        // UpdateInfo with a blank version.
        QTest::newRow("an empty content gives none")
            << page(R"(<meta name="mivora:version" content=""><meta name="mivora:download-url" content="u">)")
            << std::optional<UpdateInfo>();
        QTest::newRow("a name that only begins with the tag name gives none")
            << page(R"(<meta name="mivora:version-old" content="2.0"><meta name="mivora:download-url" content="u">)")
            << std::optional<UpdateInfo>();
        QTest::newRow("an empty page gives none") << QByteArray() << std::optional<UpdateInfo>();
    }
    void readsTheMetaTagsOfTheReleasePage() {
        QFETCH(QByteArray, html);
        QFETCH(std::optional<UpdateInfo>, expected);
        QCOMPARE(UpdateInfo::fromHtml(QString::fromUtf8(html), appVersion), expected);
    }

    void comparesTheNewestAndTheMinimumVersionWithTheRunningOne_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<std::optional<QString>>("minVersion");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("force");
        const std::optional<QString> none;
        QTest::newRow("the same version is no update") << u"1.1.0"_s << none << false << false;
        QTest::newRow("a fourth piece is ignored") << u"1.1.0.9"_s << none << false << false;
        QTest::newRow("a missing third piece counts as 0") << u"1.1"_s << none << false << false;
        QTest::newRow("1.2 is newer") << u"1.2"_s << none << true << false;
        QTest::newRow("pieces compare as numbers, not as text") << u"1.10.0"_s << none << true << false;
        QTest::newRow("an older version is no update") << u"1.0.9"_s << none << false << false;
        // The minimum is inclusive: running 1.1.0 with a minimum of 1.1.0 is still allowed, while
        // the next row's 1.1.1 forces the update.
        QTest::newRow("a minimum equal to the running version does not force")
            << u"2.0.0"_s << std::optional<QString>(u"1.1.0"_s) << true << false;
        QTest::newRow("a minimum above the running version forces")
            << u"2.0.0"_s << std::optional<QString>(u"1.1.1"_s) << true << true;
        // v2 is not a number and becomes 0, so v2.0.0 compares as 0.0.0, which is older than
        // 1.1.0.
        QTest::newRow("a letter before the first number makes the first piece 0")
            << u"v2.0.0"_s << none << false << false;
        // The third piece, 1-beta, becomes 0 as a whole, giving 1.1.0. Reading just its leading 1
        // would give 1.1.1 and wrongly offer an update.
        QTest::newRow("a piece such as 1-beta counts as 0") << u"1.1.1-beta"_s << none << false << false;
        QTest::newRow("an empty version is no update") << u""_s << none << false << false;
    }
    void comparesTheNewestAndTheMinimumVersionWithTheRunningOne() {
        QFETCH(QString, version);
        QFETCH(std::optional<QString>, minVersion);
        QFETCH(bool, update);
        QFETCH(bool, force);
        const UpdateInfo info(version, u"u"_s, minVersion, appVersion);
        QCOMPARE(info.isUpdateAvailable(), update);
        QCOMPARE(info.isForceUpdate(), force);
    }

    void checksTheReleasePageOfTheService() {
        FakeClock clock;
        FakeWebService service(clock);
        service.releasePage = Reply{200, page(regularTags), "text/html; charset=utf-8"};
        QNetworkAccessManager network;
        UpdateChecker checker(network, service.baseUrl(), appVersion);
        const auto info = testing::waitFor(checker.check());
        // QVERIFY leaves the test on failure, so the optional is not dereferenced below when it is
        // empty.
        QVERIFY(info.has_value());
        QCOMPARE(info->version(), u"1.2.0"_s);
        QVERIFY(info->isUpdateAvailable());
        QCOMPARE(service.releasePageRequests, 1);
        // The path begins with a slash, so resolving it replaces any path of the base address and
        // keeps the scheme, host and port.
        QCOMPARE(checker.releasePageUrl(), service.baseUrl().resolved(QUrl(u"/static/changelog-mivora.html"_s)));
    }

    void anyFailureMeansNoUpdateInformation_data() {
        QTest::addColumn<Reply>("reply");
        // The error replies carry a page with valid tags, so it is the status alone that must make
        // the result empty.
        QTest::newRow("the page is missing") << Reply{404, page(regularTags), "text/html"};
        QTest::newRow("the server fails") << Reply{500, page(regularTags), "text/html"};
        QTest::newRow("the page is empty") << Reply{200, {}, "text/html"};
        QTest::newRow("the page has no tags") << Reply{200, page("<meta charset=\"utf-8\">"), "text/html"};
    }
    void anyFailureMeansNoUpdateInformation() {
        QFETCH(Reply, reply);
        FakeClock clock;
        FakeWebService service(clock);
        service.releasePage = reply;
        QNetworkAccessManager network;
        UpdateChecker checker(network, service.baseUrl(), appVersion);
        QCOMPARE(testing::waitFor(checker.check()), std::nullopt);
        // The count rules out an empty result that came without asking the service, and also a
        // repeated request after a failure.
        QCOMPARE(service.releasePageRequests, 1);
    }

    void aStalledOrUnreachableServerMeansNoUpdateInformation() {
        QNetworkAccessManager network;
        StallingHttpServer stalled(StallingHttpServer::Behaviour::silent);
        // Short limits keep the test quick; the check has to end by its own timeout, since the
        // server will not finish an answer.
        UpdateChecker slow(network, stalled.baseUrl(), appVersion, HttpTimeouts{1s, 200ms});
        QCOMPARE(testing::waitFor(slow.check()), std::nullopt);
        // The .invalid top-level domain is reserved and does not resolve, so this fails at the
        // host lookup and not at a server.
        UpdateChecker nowhere(network, QUrl(u"https://service.mivora.invalid"_s), appVersion);
        QCOMPARE(testing::waitFor(nowhere.check()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_UpdateChecker.moc"
