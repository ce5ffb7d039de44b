#include "extensions/cloud_auth/credential_store.h"

#include <qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QLoggingCategory>
#include <QPointer>
#include <memory>

namespace tavrel::cloud {

namespace {

Q_LOGGING_CATEGORY(lcStore, "tavrel.cloud.credentials")

// Runs a started job to its end. A job that overruns the limit is left to delete itself when it
// finishes at last; its result is then ignored.
template <typename JobType>
QCoro::Task<std::unique_ptr<JobType, void (*)(JobType*)>> run(JobType* job) {
  std::unique_ptr<JobType, void (*)(JobType*)> owned(job, [](JobType* j) { j->deleteLater(); });
  job->setAutoDelete(false);
  // Never fall back to a plain file when no secure store is there.
  job->setInsecureFallback(false);
  job->start();
  const auto done = co_await qCoro(job, &QKeychain::Job::finished, CredentialStore::timeLimit());
  if (!done) {
    QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    owned.release();
    co_return std::unique_ptr<JobType, void (*)(JobType*)>(nullptr, [](JobType*) {});
  }
  co_return owned;
}

// An unreachable store is told once per run, not at every sign-in.
void warnOnce(const QString& what) {
  static bool warned = false;
  if (warned) return;
  warned = true;
  qCWarning(lcStore) << "the credential store cannot be used, so the signed-in user is not kept:" << what;
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> CredentialStore::read() const {
  auto* job = new QKeychain::ReadPasswordJob(_service);
  job->setKey(_key);
  auto finished = co_await run(job);
  if (!finished) {
    warnOnce(QStringLiteral("no answer"));
    co_return std::nullopt;
  }
  if (finished->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (finished->error() != QKeychain::NoError) {
    warnOnce(finished->errorString());
    co_return std::nullopt;
  }
  co_return finished->binaryData();
}

QCoro::Task<bool> CredentialStore::write(QByteArray record) const {
  auto* job = new QKeychain::WritePasswordJob(_service);
  job->setKey(_key);
  job->setBinaryData(record);
  auto finished = co_await run(job);
  if (!finished || finished->error() != QKeychain::NoError) {
    warnOnce(finished ? finished->errorString() : QStringLiteral("no answer"));
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> CredentialStore::remove() const {
  auto* job = new QKeychain::DeletePasswordJob(_service);
  job->setKey(_key);
  auto finished = co_await run(job);
  if (!finished) co_return false;
  co_return finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound;
}

}  // namespace tavrel::cloud
