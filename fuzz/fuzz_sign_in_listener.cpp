// The sign-in's loopback listener, over real TCP on 127.0.0.1: the input is what a browser (or anything else on
// the machine) sends it, with "@STATE@" standing for the attempt's state so that the redirect's own path is
// reached too. The token endpoint refuses every connection, so no input may sign anyone in or show the success
// page, and every request that ends its headers is answered.
#include "FuzzInput.h"
#include "platform/DesktopGoogleSignIn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

class HeldCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override {
        co_return m_values.contains(name) ? std::optional(m_values.value(name)) : std::nullopt;
    }
    QCoro::Task<> write(QString name, QString secret) override {
        m_values.insert(name, secret);
        co_return;
    }
    QCoro::Task<> remove(QString name) override {
        m_values.remove(name);
        co_return;
    }

private:
    QHash<QString, QString> m_values;
};

class FixedClock final : public Clock {
public:
    qint64 nowMicrosecondsSinceEpoch() const override { return 1'741'305'900'000'000; }
};

// Sends the input to the listener the authorization URL names, and keeps what comes back.
class SendingBrowser final : public UrlOpener {
public:
    explicit SendingBrowser(QByteArray request) : m_request(std::move(request)) {}

    QCoro::Task<bool> open(QUrl url) override {
        const QUrlQuery query(url);
        const QUrl redirect(query.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
        const QByteArray state = query.queryItemValue(u"state"_s, QUrl::FullyDecoded).toLatin1();
        socket.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        if (!socket.waitForConnected(2000)) fuzzing::fail("the listener took no connection");
        socket.write(QByteArray(m_request).replace("@STATE@", state));
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { answer += socket.readAll(); });
        co_return true;
    }

    QTcpSocket socket;
    QByteArray answer;

private:
    QByteArray m_request;
};

QCoro::Task<> runSignIn(DesktopGoogleSignIn& signIn, bool& signedIn, bool& ended) {
    try {
        co_await signIn.authenticate({u"https://www.googleapis.com/auth/spreadsheets"_s});
        signedIn = true;
    } catch (const GoogleSignInException&) {
    }
    ended = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray request(reinterpret_cast<const char*>(data), qsizetype(size));
    SendingBrowser browser(request);
    HeldCredentialStore credentials;
    fuzzing::HeldKeyValueStore preferences;
    FixedClock clock;
    DesktopGoogleSignInOptions options{u"1234-desktop.apps.googleusercontent.com"_s,
                                       u"GOCSPX-fuzz"_s,
                                       QUrl(u"http://127.0.0.1:9/auth"_s),
                                       QUrl(u"http://127.0.0.1:9/token"_s),
                                       std::chrono::seconds(5),
                                       HttpTimeouts{std::chrono::seconds(2), std::chrono::seconds(2)}};
    DesktopGoogleSignIn desktop(options, browser, credentials, preferences, clock);
    bool signedIn = false;
    bool ended = false;
    QEventLoop loop;
    // A request that never ends its headers gets no answer; the user gives up on it.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, [&desktop] { desktop.cancel(); });
    giveUp.start(50);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (browser.socket.state() != QAbstractSocket::UnconnectedState) return;
        // Answered and closed: the browser step is over, whatever the sign-in still waits for.
        if (ended)
            loop.quit();
        else
            desktop.cancel();
    });
    poll.start(1);
    runSignIn(desktop, signedIn, ended);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [] { fuzzing::fail("the sign-in or the listener hung"); });
    limit.start(8000);
    loop.exec();
    if (signedIn) fuzzing::fail("a sign-in succeeded without a token endpoint");
    if (browser.answer.contains("ログインが完了しました")) fuzzing::fail("the success page without a sign-in");
    if (request.contains("\r\n\r\n") && !browser.answer.startsWith("HTTP/1.1 "))
        fuzzing::fail("a complete request was not answered");
    return 0;
}
