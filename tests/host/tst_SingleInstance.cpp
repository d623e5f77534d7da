/*
 * Runs two SingleInstance objects against one socket path in a temporary folder and checks what
 * start() reports to each. The first object lives on the test thread and answers through its event
 * loop, while the later one blocks in a worker thread until it has a reply or its timeout ends.
 * Files handed over arrive as the argument of the first one's activationRequested signal.
 */
#include "host/SingleInstance.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

using namespace Qt::StringLiterals;

namespace {

// A later start blocks on its reply, so it runs on a thread of its own while the first one's event loop answers.
SingleInstance::Start startInThread(const QString& name, const QStringList& files, int replyTimeoutMs = 5000) {
    // The lambda borrows name and files by reference, which holds because this function does not
    // return before later.get(). The second object is created, used and destroyed on the worker
    // thread.
    std::future<SingleInstance::Start> later = std::async(std::launch::async, [&] {
        SingleInstance second(name);
        return second.start(files, replyTimeoutMs);
    });
    // Waiting on the future without running events would keep the first instance from replying,
    // and the later start would run into its timeout.
    while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return later.get();
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void aLaterStartHandsItsFilesToTheRunningOne() {
        QTemporaryDir dir;
        const QString name = dir.filePath(u"instance"_s);
        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        QCOMPARE(startInThread(name, {u"/home/me/単語.csv"_s, u"/home/me/deck.apkg"_s}),
                 SingleInstance::Start::Forwarded);
        // The reply can reach the later start before the signal is seen here, so the check keeps
        // running events until it arrives.
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated[0][0].toStringList(), (QStringList{u"/home/me/単語.csv"_s, u"/home/me/deck.apkg"_s}));

        // A start without files only raises the window.
        QCOMPARE(startInThread(name, {}), SingleInstance::Start::Forwarded);
        QTRY_COMPARE(activated.size(), 2);
        QVERIFY(activated[1][0].toStringList().isEmpty());
    }

    void theSocketOfACrashedRunDoesNotBlockTheStart() {
        QTemporaryDir dir;
        const QString name = dir.filePath(u"instance"_s);
        // A socket bound and never listened on, its file left behind: what a killed run leaves.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = name.toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        // bind() creates the socket file and close() does not remove it, so the path stays taken
        // with nobody behind it.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(name));

        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QCOMPARE(startInThread(name, {u"/a.csv"_s}), SingleInstance::Start::Forwarded);
        QTRY_COMPARE(activated.size(), 1);
    }

    void aRunningOneThatNeverAnswersIsNotJoinedBySecondWindow() {
        QTemporaryDir dir;
        const QString name = dir.filePath(u"instance"_s);
        QLocalServer hung;  // listens, never reads
        QVERIFY(hung.listen(name));
        // The 300 ms timeout keeps the test short, as no reply will come.
        QCOMPARE(startInThread(name, {}, 300), SingleInstance::Start::RunningButSilent);
    }

    void eachPreferencesFileHasItsOwnSocket() {
        const QString a = SingleInstance::serverNameFor(u"/home/a/.local/share/Mivora/Mivora/preferences.sqlite"_s);
        const QString b = SingleInstance::serverNameFor(u"/home/b/.local/share/Mivora/Mivora/preferences.sqlite"_s);
        QVERIFY(a != b);
        // The doubled slash names the same file, so both spellings must give one socket name.
        QCOMPARE(SingleInstance::serverNameFor(u"/home/a//.local/share/Mivora/Mivora/preferences.sqlite"_s), a);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
