#pragma once
// The identity toolkit and secure token calls of the sign-in extension. Every failure is thrown
// as PlatformException with the client's failure code.

#include <qcorotask.h>

#include <QJsonObject>
#include <QString>
#include <memory>

#include "tavrel/channel/cloud_auth_protocol.h"
#include "tavrel/channel/platform_exception.h"

class QNetworkAccessManager;

namespace tavrel::cloud {

// What a sign-in, an update or a refresh hands out.
struct TokenGrant {
  QString uid;
  QString email;
  QString displayName;
  QString photoUrl;
  QString idToken;
  QString refreshToken;
  qint64 expiresInSeconds = 3600;
  bool isNewUser = false;
};

// Failure codes of the sign-in client for a service message code such as "EMAIL_EXISTS".
QString failureCode(const QString& messageCode);

// A refresh that failed because the session itself is over (revoked, deleted, disabled), not
// because the service could not be reached.
bool endsSession(const PlatformException& failure);

class IdentityClient {
 public:
  IdentityClient(std::shared_ptr<QNetworkAccessManager> network, QString apiKey)
      : _network(std::move(network)), _apiKey(std::move(apiKey)) {}

  QCoro::Task<TokenGrant> signUp(QString email, QString password);
  QCoro::Task<TokenGrant> signInWithPassword(QString email, QString password);
  QCoro::Task<TokenGrant> signInWithIdp(QString idToken, QString accessToken);
  // Tokens in the grant may be empty when the service kept the old ones.
  QCoro::Task<TokenGrant> updateDisplayName(QString idToken, QString displayName);
  // The account as the service describes it.
  QCoro::Task<CloudUser> lookup(QString idToken);
  QCoro::Task<TokenGrant> refresh(QString refreshToken);

 private:
  QCoro::Task<QJsonObject> identityCall(QString call, QJsonObject body);

  std::shared_ptr<QNetworkAccessManager> _network;
  QString _apiKey;
};

}  // namespace tavrel::cloud
