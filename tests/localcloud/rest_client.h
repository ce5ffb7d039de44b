#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>

class QNetworkReply;

namespace orvessa::test {

class LocalcloudFixture;

struct RestReply {
  int status = 0;  // 0: no answer at all
  QByteArray body;
  QJsonObject json;

  QString errorMessage() const;
  QString errorStatus() const;
};

// The REST calls of the tests, answered synchronously (each waits for its reply).
class RestClient {
 public:
  explicit RestClient(const LocalcloudFixture& cloud);

  RestReply identity(const QString& call, const QJsonObject& body);
  RestReply refresh(const QString& refreshToken);
  RestReply getDocument(const QString& path, const QString& idToken);
  RestReply listDocuments(const QString& collection, const QString& idToken, int pageSize = 0,
                          const QString& pageToken = {});
  RestReply commit(const QJsonObject& body, const QString& idToken);

  // Raw access for malformed requests.
  RestReply send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                 const QByteArray& contentType, const QString& idToken);
  // The same without waiting, for requests that are to be in flight together; finish()
  // waits for the answer and deletes the reply.
  QNetworkReply* start(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                       const QByteArray& contentType, const QString& idToken);
  static RestReply finish(QNetworkReply* reply);

  QString identityPath(const QString& call) const;
  QString commitPath() const;

  QString documentName(const QString& path) const;
  // One update write with fields, an optional mask and REQUEST_TIME transforms.
  QJsonObject updateWrite(const QString& path, const QJsonObject& fields, const QStringList* mask,
                          const QStringList& serverTimeFields = {}) const;

  // Signs up an account and gives its sign-up answer (localId, idToken, refreshToken).
  QJsonObject signUp(const QString& email, const QString& password = QStringLiteral("secret12"));

 private:
  const LocalcloudFixture& _cloud;
  QNetworkAccessManager _network;
};

// The accounts:signInWithIdp body for a Google credential: an unsigned JWT or a JSON object of
// claims, the forms localcloud takes.
QJsonObject googleSignInBody(const QString& credential);
QJsonObject stringFields(std::initializer_list<std::pair<QString, QString>> fields);
// An unsigned JWT of these claims, the form of a Google ID token that localcloud takes when told to.
QString unsignedJwt(const QJsonObject& claims);
// The claims of a JWT, without checking it.
QJsonObject jwtClaims(const QString& token);

}  // namespace orvessa::test
