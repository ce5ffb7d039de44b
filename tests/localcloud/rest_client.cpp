/*
 * Sends HTTP requests to the host the fixture reports and turns each answer into a RestReply of
 * status, raw body and parsed JSON object. Every typed call (identity, refresh, getDocument,
 * listDocuments, commit) goes through send, which is start followed at once by finish; calling
 * start several times before finishing lets requests be in flight together. The path helpers build
 * identity, token and document paths from the fixture's API key and project id. updateWrite and
 * the free functions build JSON request bodies and unsigned tokens for the tests.
 */
#include "rest_client.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "support/localcloud_fixture.h"

namespace orvessa::test {

// A reply with no "error" object, or whose body was not a JSON object, gives an empty string here.
QString RestReply::errorMessage() const {
  return json.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

QString RestReply::errorStatus() const {
  return json.value(QStringLiteral("error")).toObject().value(QStringLiteral("status")).toString();
}

// Only a reference is kept, so the fixture must outlive the client; host, API key and project id
// are read again at each call.
RestClient::RestClient(const LocalcloudFixture& cloud) : _cloud(cloud) {}

QNetworkReply* RestClient::start(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                 const QByteArray& contentType, const QString& idToken) {
  QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(_cloud.host(), pathAndQuery)));
  if (!contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  // An empty token sends no Authorization header, which is how unauthenticated calls are made.
  if (!idToken.isEmpty()) request.setRawHeader("Authorization", "Bearer " + idToken.toLatin1());
  // A reply that transfers nothing for 60 seconds is aborted, so finish cannot wait forever on a
  // stalled server.
  request.setTransferTimeout(60000);
  // sendCustomRequest takes any verb, which lets send issue malformed requests; the reply belongs
  // to the caller until finish.
  return _network.sendCustomRequest(request, method, body);
}

RestReply RestClient::finish(QNetworkReply* started) {
  // Ownership passes to finish, which deletes the reply on return; the caller must not touch the
  // pointer afterwards.
  std::unique_ptr<QNetworkReply> reply(started);
  // A reply finished while other replies were awaited will not emit finished again, so the loop
  // runs only when it is still pending.
  if (!reply->isFinished()) {
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  RestReply result;
  // Without any HTTP answer (refused connection, timeout) the attribute is invalid and toInt gives
  // 0, matching RestReply's "no answer" status.
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.body = reply->readAll();
  // A non-JSON body or a JSON array gives an empty object; body keeps the raw bytes for those
  // cases.
  result.json = QJsonDocument::fromJson(result.body).object();
  return result;
}

RestReply RestClient::send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                           const QByteArray& contentType, const QString& idToken) {
  return finish(start(method, pathAndQuery, body, contentType, idToken));
}

QString RestClient::identityPath(const QString& call) const {
  // For call "accounts:signUp" this gives
  // "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=" followed by the API key.
  return QStringLiteral("/identitytoolkit.googleapis.com/v1/%1?key=%2").arg(call, _cloud.apiKey());
}

QString RestClient::commitPath() const {
  return QStringLiteral("/v1/projects/%1/databases/(default)/documents:commit").arg(_cloud.projectId());
}

RestReply RestClient::identity(const QString& call, const QJsonObject& body) {
  return send("POST", identityPath(call), QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {});
}

RestReply RestClient::refresh(const QString& refreshToken) {
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
  // The token is percent-encoded first so that characters such as '&', '=' or '+' in it cannot
  // split or alter the form fields.
  form.addQueryItem(QStringLiteral("refresh_token"), QString::fromLatin1(QUrl::toPercentEncoding(refreshToken)));
  return send("POST", QStringLiteral("/securetoken.googleapis.com/v1/token?key=%1").arg(_cloud.apiKey()),
              form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded", {});
}

RestReply RestClient::getDocument(const QString& path, const QString& idToken) {
  // For "users/u1" the request goes to "/v1/projects/<id>/databases/(default)/documents/users/u1",
  // with no body or content type.
  return send("GET", QStringLiteral("/v1/") + documentName(path), {}, {}, idToken);
}

RestReply RestClient::listDocuments(const QString& collection, const QString& idToken, int pageSize,
                                    const QString& pageToken) {
  QUrlQuery query;
  // A pageSize of 0 or less, and an empty page token, leave their parameters out.
  if (pageSize > 0) query.addQueryItem(QStringLiteral("pageSize"), QString::number(pageSize));
  if (!pageToken.isEmpty()) query.addQueryItem(QStringLiteral("pageToken"), pageToken);
  // The '?' is added only when a parameter exists: pageSize 2 alone gives "?pageSize=2".
  const QString q = query.isEmpty() ? QString() : QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
  return send("GET", QStringLiteral("/v1/") + documentName(collection) + q, {}, {}, idToken);
}

RestReply RestClient::commit(const QJsonObject& body, const QString& idToken) {
  return send("POST", commitPath(), QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", idToken);
}

QString RestClient::documentName(const QString& path) const {
  // path is inserted unencoded, so its slashes become segments of the document name.
  return QStringLiteral("projects/%1/databases/(default)/documents/%2").arg(_cloud.projectId(), path);
}

QJsonObject RestClient::updateWrite(const QString& path, const QJsonObject& fields, const QStringList* mask,
                                    const QStringList& serverTimeFields) const {
  // fields must already be in typed-value form, such as the output of stringFields.
  QJsonObject write{{QStringLiteral("update"),
                     QJsonObject{{QStringLiteral("name"), documentName(path)}, {QStringLiteral("fields"), fields}}}};
  // A null mask sends no updateMask at all, while an empty list sends an empty fieldPaths array.
  if (mask)
    write.insert(QStringLiteral("updateMask"),
                 QJsonObject{{QStringLiteral("fieldPaths"), QJsonArray::fromStringList(*mask)}});
  QJsonArray transforms;
  // serverTimeFields {"updatedAt"} gives one transform setting "updatedAt" to REQUEST_TIME.
  for (const QString& field : serverTimeFields) {
    transforms.append(QJsonObject{{QStringLiteral("fieldPath"), field},
                                  {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}});
  }
  // With no server-time fields the updateTransforms key is left out entirely.
  if (!transforms.isEmpty()) write.insert(QStringLiteral("updateTransforms"), transforms);
  return write;
}

QJsonObject RestClient::signUp(const QString& email, const QString& password) {
  // The HTTP status is dropped; a failed sign-up shows only as an "error" object in the returned
  // JSON, or as an empty object without a JSON answer.
  return identity(QStringLiteral("accounts:signUp"), {{QStringLiteral("email"), email},
                                                      {QStringLiteral("password"), password},
                                                      {QStringLiteral("returnSecureToken"), true}})
      .json;
}

QJsonObject googleSignInBody(const QString& credential) {
  // The credential is percent-encoded so it stays one value inside the postBody form.
  const QString form =
      QStringLiteral("id_token=%1&providerId=google.com").arg(QString::fromLatin1(QUrl::toPercentEncoding(credential)));
  return {{QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
          {QStringLiteral("postBody"), form},
          {QStringLiteral("returnSecureToken"), true},
          {QStringLiteral("returnIdpCredential"), true}};
}

QJsonObject stringFields(std::initializer_list<std::pair<QString, QString>> fields) {
  QJsonObject object;
  // Each value is wrapped as {"stringValue": value}: {"name","Ann"} gives
  // {"name":{"stringValue":"Ann"}}; a repeated key keeps its last value.
  for (const auto& [key, value] : fields) object.insert(key, QJsonObject{{QStringLiteral("stringValue"), value}});
  return object;
}

QString unsignedJwt(const QJsonObject& claims) {
  // Base64url without '=' padding.
  const auto part = [](const QByteArray& json) {
    return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  // Header, claims and an empty signature, so the token ends in '.' and still splits into three
  // parts.
  return QString::fromLatin1(part("{\"alg\":\"none\",\"typ\":\"JWT\"}") + '.' +
                             part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.');
}

QJsonObject jwtClaims(const QString& token) {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  // Any count of parts other than three gives an empty object.
  if (parts.size() != 3) return {};
  // An undecodable or non-object payload also gives an empty object.
  return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
}

}  // namespace orvessa::test
