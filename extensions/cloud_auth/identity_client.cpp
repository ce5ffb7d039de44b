/*
 * Speaks the identity service's REST calls. Each account call posts a JSON body to an "accounts:"
 * endpoint through identityCall, which adds the API key and turns a missing answer or a failed
 * status into a thrown PlatformException. grantFrom and lookup copy the answer's fields into a
 * TokenGrant or CloudUser, leaving a missing field as empty text. refresh goes to the secure token
 * endpoint instead, with a form body and snake_case field names. failureCode and endsSession
 * translate the service's raw message codes for callers.
 */
#include "extensions/cloud_auth/identity_client.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTimeZone>
#include <optional>

#include "extensions/cloud_core/rest_call.h"

namespace tavrel::cloud {

namespace {

// A missing key or a value that is not a string gives an empty string.
QString text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

// "expiresIn" comes as a decimal text; a number is taken too.
qint64 seconds(const QJsonValue& value) {
  // For example, "3600" gives 3600 and 3600.0 gives 3600. A missing value or text such as "abc"
  // falls through to 3600, the same as TokenGrant's default.
  if (value.isString()) {
    bool ok = false;
    const qint64 n = value.toString().toLongLong(&ok);
    if (ok) return n;
  }
  if (value.isDouble()) return static_cast<qint64>(value.toDouble());
  return 3600;
}

// The service's failure: "CODE" or "CODE : detail" in error.message.
PlatformException serviceFailure(const RestReply& reply) {
  const QJsonObject error = reply.json().value(QLatin1String("error")).toObject();
  const QString message = error.value(QLatin1String("message")).toString();
  // A failure body without error.message still fails, as "unknown" with the HTTP status in the
  // message.
  if (message.isEmpty()) {
    return PlatformException(QStringLiteral("unknown"),
                             QStringLiteral("The sign-in service answered with status %1.").arg(reply.status));
  }
  // For example, "WEAK_PASSWORD : Password should be at least 6 characters" gives messageCode
  // "WEAK_PASSWORD" and code "weak-password". The full message is kept, and the raw code becomes
  // the details that endsSession reads.
  const QString messageCode = message.section(QLatin1Char(':'), 0, 0).trimmed();
  const QString code = failureCode(messageCode);
  return PlatformException(code, message, QCborValue(messageCode));
}

PlatformException networkFailure(const RestReply& reply) {
  return PlatformException(QStringLiteral("network-request-failed"), reply.failure);
}

TokenGrant grantFrom(const QJsonObject& body) {
  TokenGrant grant;
  grant.uid = text(body, "localId");
  grant.email = text(body, "email");
  grant.displayName = text(body, "displayName");
  grant.photoUrl = text(body, "photoUrl");
  grant.idToken = text(body, "idToken");
  grant.refreshToken = text(body, "refreshToken");
  grant.expiresInSeconds = seconds(body.value(QLatin1String("expiresIn")));
  // An absent isNewUser reads as false; signUp and signInWithPassword overwrite the flag anyway.
  grant.isNewUser = body.value(QLatin1String("isNewUser")).toBool();
  return grant;
}

// Unlike seconds, this has no default: a value that cannot be read gives none, and lookup then
// leaves creationTime unset.
std::optional<qint64> milliseconds(const QJsonValue& value) {
  bool ok = false;
  const qint64 n = value.isString() ? value.toString().toLongLong(&ok) : 0;
  if (ok) return n;
  if (value.isDouble()) return static_cast<qint64>(value.toDouble());
  return std::nullopt;
}

}  // namespace

QString failureCode(const QString& messageCode) {
  static const QHash<QString, QString> codes{
      {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
      {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
      {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
      {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), QStringLiteral("credential-already-in-use")},
      {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
      {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
  };
  // A message code not in the table maps to "unknown".
  return codes.value(messageCode, QStringLiteral("unknown"));
}

bool endsSession(const PlatformException& failure) {
  static const QStringList ending{QStringLiteral("TOKEN_EXPIRED"),      QStringLiteral("USER_DISABLED"),
                                  QStringLiteral("USER_NOT_FOUND"),     QStringLiteral("INVALID_REFRESH_TOKEN"),
                                  QStringLiteral("INVALID_GRANT_TYPE"), QStringLiteral("MISSING_REFRESH_TOKEN")};
  // A network failure never ends the session, even if its details happen to match. Matching uses
  // the raw message code that serviceFailure stores as details.
  return failure.code() != QLatin1String("network-request-failed") && ending.contains(failure.details().toString());
}

QCoro::Task<QJsonObject> IdentityClient::identityCall(QString call, QJsonObject body) {
  // The call name is appended after "/accounts:", for example "/accounts:signUp". The API key is
  // percent-encoded into the query.
  QUrl url(identityToolkitBase() + QStringLiteral("/accounts:") + call);
  url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(_apiKey)));
  const RestReply reply =
      co_await sendRequest(_network, jsonRequest(url), "POST", QJsonDocument(body).toJson(QJsonDocument::Compact));
  // If no HTTP answer arrived, the failure is network-request-failed. An answer that arrived but
  // is not ok is decoded as the service's own failure.
  if (!reply.answered) throw networkFailure(reply);
  if (!reply.ok()) throw serviceFailure(reply);
  co_return reply.json();
}

QCoro::Task<TokenGrant> IdentityClient::signUp(QString email, QString password) {
  QJsonObject body{{QStringLiteral("email"), email},
                   {QStringLiteral("password"), password},
                   {QStringLiteral("returnSecureToken"), true}};
  TokenGrant grant = grantFrom(co_await identityCall(QString::fromLatin1("signUp"), body));
  // signUp always creates an account, so the flag is forced to true whatever the body says.
  grant.isNewUser = true;
  co_return grant;
}

QCoro::Task<TokenGrant> IdentityClient::signInWithPassword(QString email, QString password) {
  QJsonObject body{{QStringLiteral("email"), email},
                   {QStringLiteral("password"), password},
                   {QStringLiteral("returnSecureToken"), true}};
  TokenGrant grant = grantFrom(co_await identityCall(QString::fromLatin1("signInWithPassword"), body));
  grant.isNewUser = false;
  co_return grant;
}

QCoro::Task<TokenGrant> IdentityClient::signInWithIdp(QString idToken, QString accessToken) {
  QStringList parts;
  // The Google tokens travel form-encoded inside postBody, and an empty token is left out. With
  // both tokens present this gives "id_token=…&access_token=…&providerId=google.com".
  if (!idToken.isEmpty()) parts << QStringLiteral("id_token=") + QString::fromLatin1(QUrl::toPercentEncoding(idToken));
  if (!accessToken.isEmpty()) {
    parts << QStringLiteral("access_token=") + QString::fromLatin1(QUrl::toPercentEncoding(accessToken));
  }
  parts << QStringLiteral("providerId=google.com");
  QJsonObject body{{QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                   {QStringLiteral("postBody"), parts.join(QLatin1Char('&'))},
                   {QStringLiteral("returnSecureToken"), true},
                   {QStringLiteral("returnIdpCredential"), true}};
  const QJsonObject answer = co_await identityCall(QString::fromLatin1("signInWithIdp"), body);
  // With returnIdpCredential the service reports a failed link in the body, not as an error.
  const QString errorMessage = text(answer, "errorMessage");
  if (!errorMessage.isEmpty()) {
    // This is the same "CODE : detail" parse as serviceFailure, so both kinds of failure carry the
    // same code and details.
    const QString messageCode = errorMessage.section(QLatin1Char(':'), 0, 0).trimmed();
    throw PlatformException(failureCode(messageCode), errorMessage, QCborValue(messageCode));
  }
  co_return grantFrom(answer);
}

QCoro::Task<TokenGrant> IdentityClient::updateDisplayName(QString idToken, QString displayName) {
  QJsonObject body{{QStringLiteral("idToken"), idToken},
                   {QStringLiteral("displayName"), displayName},
                   {QStringLiteral("returnSecureToken"), true}};
  // Fields missing from the update answer come out empty or default through grantFrom.
  co_return grantFrom(co_await identityCall(QString::fromLatin1("update"), body));
}

QCoro::Task<CloudUser> IdentityClient::lookup(QString idToken) {
  const QJsonObject body{{QStringLiteral("idToken"), idToken}};
  const QString call = QStringLiteral("lookup");
  const QJsonObject answer = co_await identityCall(call, body);
  const QJsonArray users = answer.value(QLatin1String("users")).toArray();
  // Only the first entry of users is read; an empty list is thrown as user-not-found.
  if (users.isEmpty()) throw PlatformException(QStringLiteral("user-not-found"), QStringLiteral("USER_NOT_FOUND"));
  const QJsonObject user = users.first().toObject();
  CloudUser info;
  info.uid = text(user, "localId");
  info.email = text(user, "email");
  info.displayName = text(user, "displayName");
  info.photoUrl = text(user, "photoUrl");
  if (const std::optional<qint64> created = milliseconds(user.value(QLatin1String("createdAt")))) {
    // createdAt is taken as milliseconds since the epoch, in UTC.
    info.creationTime = QDateTime::fromMSecsSinceEpoch(*created, QTimeZone::utc());
  }
  // Each providerUserInfo entry becomes one providerData item, in the order given.
  for (const QJsonValue& entry : user.value(QLatin1String("providerUserInfo")).toArray()) {
    const QJsonObject p = entry.toObject();
    info.providerData.append(
        {text(p, "providerId"), text(p, "rawId"), text(p, "email"), text(p, "displayName"), text(p, "photoUrl")});
  }
  co_return info;
}

QCoro::Task<TokenGrant> IdentityClient::refresh(QString refreshToken) {
  QUrl url(secureTokenBase() + QStringLiteral("/token"));
  url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(_apiKey)));
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  // The refresh token is percent-encoded into the form body.
  const QByteArray body = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
  const RestReply reply = co_await sendRequest(_network, request, "POST", body);
  if (!reply.answered) throw networkFailure(reply);
  if (!reply.ok()) throw serviceFailure(reply);
  const QJsonObject answer = reply.json();
  TokenGrant grant;
  // The refresh answer has no email, name or photo fields, so those stay empty and isNewUser stays
  // false.
  grant.uid = text(answer, "user_id");
  grant.idToken = text(answer, "id_token");
  grant.refreshToken = text(answer, "refresh_token");
  grant.expiresInSeconds = seconds(answer.value(QLatin1String("expires_in")));
  co_return grant;
}

}  // namespace tavrel::cloud
