#pragma once
// The identity toolkit and secure token interfaces: accounts with passwords or Google
// credentials, ID tokens signed by localcloud's key, refresh tokens, and the attempt limits of
// password sign-ins.

#include <qcorotask.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include "localcloud/attempt_limiter.h"
#include "localcloud/crypto.h"
#include "localcloud/http_server.h"
#include "localcloud/options.h"
#include "localcloud/storage.h"

namespace localcloud {

class IdentityService {
 public:
  // `options`, `storage` and `signer` outlive the service.
  IdentityService(const Options& options, Storage& storage, TokenSigner& signer);

  // One identity toolkit call ("accounts:signUp", ...) with its JSON body, from `client`.
  QCoro::Task<HttpResponse> handle(QString call, QByteArray body, QString client);
  // The secure token service's exchange of a refresh token for a fresh ID token.
  QJsonObject refresh(const HttpRequest& request);

 private:
  QCoro::Task<QJsonObject> signUp(QJsonObject body);
  QCoro::Task<QJsonObject> signInWithPassword(QJsonObject body, QString client);
  QJsonObject signInWithIdp(const QJsonObject& body);
  QJsonObject update(const QJsonObject& body);
  QJsonObject lookup(const QJsonObject& body);
  Account accountOfIdToken(const QJsonValue& idToken);
  QJsonObject issueTokens(const Account& account, const QString& provider, qint64 authTime);
  QString idTokenFor(const Account& account, const QString& provider, qint64 authTime);

  const Options& _options;
  Storage& _storage;
  TokenSigner& _signer;
  QElapsedTimer _clock;  // for the attempt limits: monotonic
  AttemptLimiter _accountAttempts;
  AttemptLimiter _clientAttempts;
};

}  // namespace localcloud
