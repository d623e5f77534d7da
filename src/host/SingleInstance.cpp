/*
 * Settles over a local socket which process runs. start() first acts as a client: it connects to
 * the name, sends its files as one line of JSON and waits for the acknowledgement. When no
 * connection comes about, it becomes the server on that name, and accept() then reads a later
 * start's line, acknowledges it and emits activationRequested. Both ends share the line format and
 * the acknowledgement bytes, so these must change together.
 */
#include "host/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstance, "mivora.instance")

namespace {

constexpr qint64 maxMessageBytes = 1 << 20;
const QByteArray acknowledgement = "ok\n"_ba;

// Compact JSON escapes line breaks inside strings, so the one added here can only be the end of
// the message, even when a file name holds one.
QByteArray message(const QStringList& files) {
    return QJsonDocument(QJsonObject{{u"files"_s, QJsonArray::fromStringList(files)}}).toJson(QJsonDocument::Compact) +
           '\n';
}

QStringList filesOf(const QByteArray& line) {
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    QStringList files;
    for (const QJsonValue& file : object.value(u"files"_s).toArray())
        if (file.isString()) files.append(file.toString());
    return files;
}

}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString& preferencesPath) {
    const QByteArray key =
        QCryptographicHash::hash(QDir::cleanPath(preferencesPath).toUtf8(), QCryptographicHash::Sha256);
    // Sixteen hex digits stand for the first 8 of the hash's 32 bytes, which keeps the name short
    // whatever the length of the path.
    const QString name = u"mivora-"_s + QString::fromLatin1(key.toHex().left(16));
    // The runtime folder is the user's own; without one the socket goes to the temporary folder, guarded by
    // its access rights.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : runtime + u'/' + name;
}

SingleInstance::Start SingleInstance::start(const QStringList& files, int replyTimeoutMs) {
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(1000)) {
        probe.write(message(files));
        probe.flush();
        // The timeout bounds each wait for more bytes, not the whole exchange.
        QByteArray reply;
        while (!reply.endsWith('\n') && probe.waitForReadyRead(replyTimeoutMs)) reply += probe.readAll();
        probe.disconnectFromServer();
        return reply == acknowledgement ? Start::Forwarded : Start::RunningButSilent;
    }

    m_server = new QLocalServer(this);
    // The access option applies when listening begins, so it has to be set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (!m_server->listen(m_serverName)) {
        // Nobody answered, so the socket is a crashed run's.
        QLocalServer::removeServer(m_serverName);
        if (!m_server->listen(m_serverName))
            qCWarning(lcInstance) << "cannot listen for later starts:" << m_server->errorString();
    }
    return Start::First;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto read = [this, socket] {
            // A message may arrive in pieces: without a line end yet, the next readyRead tries
            // again, unless more than 1 MiB is already waiting.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxMessageBytes) socket->abort();
                return;
            }
            const QStringList files = filesOf(socket->readLine(maxMessageBytes));
            socket->write(acknowledgement);
            socket->flush();
            emit activationRequested(files);
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // The message may have come in before the socket was taken.
        read();
    }
}
