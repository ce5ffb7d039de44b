#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include "localcloud/attempt_limiter.h"
#include "localcloud/crypto.h"
#include "localcloud/http_server.h"
#include "localcloud/rules.h"
#include "localcloud/storage.h"

namespace localcloud {

struct Options {
  QString dataDir;
  QString projectId;
  QString adminEmail;
  // Google ID tokens are taken without a signature check, as the vendor's auth emulator takes
  // them; off unless the operator turns it on.
  bool acceptUnsignedGoogleTokens = false;
  // Wrong passwords taken in a burst, per account and per client, before further attempts are
  // refused with TOO_MANY_ATTEMPTS_TRY_LATER; the allowance comes back over ten minutes.
  int failedSignInsPerAccount = 10;
  int failedSignInsPerClient = 100;
};

// Whether a verified ID token's claims predate the account's last revocation of its tokens.
inline bool issuedBeforeRevocation(const QJsonObject& claims, const Account& account) {
  return qint64(claims.value(QStringLiteral("iat")).toDouble()) < account.tokensValidSince;
}

// The identity toolkit, secure token and document database interfaces over one storage.
class Service {
 public:
  explicit Service(Options options);

  // Opens the storage and the signing key; false with the reason in *error.
  bool open(QString* error);

  QCoro::Task<HttpResponse> handle(HttpRequest request);

 private:
  QCoro::Task<HttpResponse> route(HttpRequest request);

  // Identity toolkit and secure token (identity_service.cpp).
  QCoro::Task<HttpResponse> identity(QString call, QByteArray body, QString client);
  QCoro::Task<QJsonObject> signUp(QJsonObject body);
  QCoro::Task<QJsonObject> signInWithPassword(QJsonObject body, QString client);
  QJsonObject signInWithIdp(const QJsonObject& body);
  QJsonObject update(const QJsonObject& body);
  QJsonObject lookup(const QJsonObject& body);
  QJsonObject refresh(const HttpRequest& request);
  Account accountOfIdToken(const QJsonValue& idToken);
  QJsonObject issueTokens(const Account& account, const QString& provider, qint64 authTime);
  QString idTokenFor(const Account& account, const QString& provider, qint64 authTime);

  // Document database (document_service.cpp).
  QCoro::Task<HttpResponse> documents(HttpRequest request);
  QCoro::Task<QJsonObject> commit(Caller caller, QByteArray body);

  Caller callerOf(const HttpRequest& request);
  QString documentName(const QStringList& path) const;
  QJsonObject documentJson(const StoredDocument& doc) const;

  Options _options;
  Rules _rules;
  Storage _storage;
  TokenSigner _signer;
  qint64 _lastCommitMicros = 0;
  QElapsedTimer _clock;  // for the attempt limits: monotonic
  AttemptLimiter _accountAttempts;
  AttemptLimiter _clientAttempts;
};

}  // namespace localcloud
