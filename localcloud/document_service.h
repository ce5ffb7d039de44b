#pragma once
// The document database interface: documents read one by one or a collection page by page, and
// commits of several writes at once, each checked against the access rules.

#include <qcorotask.h>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "localcloud/crypto.h"
#include "localcloud/http_server.h"
#include "localcloud/options.h"
#include "localcloud/rules.h"
#include "localcloud/storage.h"

namespace localcloud {

// One write of a commit, read and checked, not yet applied (document_service.cpp).
struct ParsedWrite;

class DocumentService {
 public:
  // `options`, `storage` and `signer` outlive the service.
  DocumentService(const Options& options, Storage& storage, TokenSigner& signer);

  // A request below "v1/projects/P/databases/D/".
  QCoro::Task<HttpResponse> handle(HttpRequest request);

 private:
  // Reads and checks the commit's body off the main thread, then applies it.
  QCoro::Task<QJsonObject> commit(Caller caller, QByteArray body);
  // Applies checked writes in one transaction and answers with their results.
  QJsonObject apply(const QList<ParsedWrite>& writes);
  // A commit time later than every one handed out before.
  QString nextCommitTime();

  Caller callerOf(const HttpRequest& request);
  // The account `uid` while it exists, is enabled and has not revoked tokens issued at
  // `issuedAt`; otherwise the request fails as unauthenticated.
  Account liveAccount(const QString& uid, qint64 issuedAt);
  QString documentName(const QStringList& path) const;
  QJsonObject documentJson(const StoredDocument& doc) const;

  const Options& _options;
  Storage& _storage;
  TokenSigner& _signer;
  Rules _rules;
  qint64 _lastCommitMicros = 0;
};

}  // namespace localcloud
