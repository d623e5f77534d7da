/*
 * Keeps named secrets in the system's credential service by running one QtKeychain job per
 * request. The first failed read or write switches the store to a map in memory, which then serves
 * reads and writes, while removals still go to the service.
 */
#include "platform/CredentialStore.h"

#include <QCoroSignal>
#include <QtDebug>

#include <qt6keychain/keychain.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The coroutine may resume from within the job's own finished signal, so the job must not be
// destroyed on the spot.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename JobType>
using JobPtr = std::unique_ptr<JobType, DeleteLater>;

template <typename JobType>
JobPtr<JobType> makeJob(const QString& service, const QString& name) {
    JobPtr<JobType> job(new JobType(service));
    // The job would otherwise delete itself after finishing, while its owner still reads the
    // result and deletes it too.
    job->setAutoDelete(false);
    // Never the plain-text settings file that QtKeychain offers where no service exists.
    job->setInsecureFallback(false);
    job->setKey(name);
    return job;
}

// Some backends report failure from within start(), so the signal is watched before the job starts.
QCoro::Task<> run(QKeychain::Job& job) {
    auto finished = std::make_shared<bool>(false);
    const auto connection = QObject::connect(&job, &QKeychain::Job::finished, &job, [finished] { *finished = true; });
    job.start();
    // Waiting for a signal that has already fired would never end, hence the flag.
    if (!*finished) co_await qCoro(&job, &QKeychain::Job::finished);
    QObject::disconnect(connection);
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString name) {
    if (!m_inMemory) {
        auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, name);
        co_await run(*job);
        if (job->error() == QKeychain::NoError) co_return job->textData();
        // A missing entry is a proper answer from the service, not a failure, so it does not
        // switch to memory.
        if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
        fallBackToMemory(job->errorString());
    }
    const auto it = m_memory.constFind(name);
    if (it == m_memory.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> KeychainCredentialStore::write(QString name, QString secret) {
    if (!m_inMemory) {
        auto job = makeJob<QKeychain::WritePasswordJob>(m_service, name);
        job->setTextData(secret);
        co_await run(*job);
        if (job->error() == QKeychain::NoError) co_return;
        fallBackToMemory(job->errorString());
    }
    // Also reached when the service has just failed, so the secret of that very call is kept.
    m_memory.insert(name, secret);
}

QCoro::Task<> KeychainCredentialStore::remove(QString name) {
    // The copy in memory goes first, so it is gone even when the service refuses.
    m_memory.remove(name);
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, name);
    co_await run(*job);
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) co_return;
    qWarning().noquote() << u"credential service refused to delete an item:"_s << job->errorString();
    throw CredentialStoreException(
        u"ログイン情報を資格情報の保管場所から削除できませんでした（%1）"_s.arg(job->errorString()));
}

void KeychainCredentialStore::fallBackToMemory(const QString& reason) {
    // Anything the service may still hold is ignored from now on, so a stale secret is not read back later.
    m_inMemory = true;
    qWarning().noquote() << u"credential service unavailable, secrets are kept in memory for this run:"_s << reason;
}
