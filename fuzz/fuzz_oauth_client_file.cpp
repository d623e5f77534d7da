// The OAuth client file a builder puts in the configuration folder. A usable one has both values; an unusable one
// is named with a reason that repeats none of its values.
#include "FuzzInput.h"
#include "platform/GoogleOAuthClientFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(u"google-oauth-client.json"_s);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return 0;
    }
    const GoogleOAuthClientFileReading reading = GoogleOAuthClientFile::read(path);
    if (reading.client.has_value() == reading.problem.has_value()) fuzzing::fail("neither a client nor a reason");
    if (reading.client && (reading.client->clientId.isEmpty() || reading.client->clientSecret.isEmpty()))
        fuzzing::fail("a client without its identifier or secret");
    if (reading.problem) {
        // The reason may name the file's keys; a value that is only a piece of such a name repeats nothing.
        QString reason = *reading.problem;
        for (const QString& key : {u"client_secret"_s, u"client_id"_s, u"installed"_s}) reason.remove(key);
        const QJsonObject installed = QJsonDocument::fromJson(bytes).object().value(u"installed"_s).toObject();
        for (const QString& name : {u"client_id"_s, u"client_secret"_s}) {
            const QString value = installed.value(name).toString();
            if (value.size() >= 8 && reason.contains(value)) fuzzing::fail("the reason repeats a value");
        }
    }
    return 0;
}
