#include "tavrel/channel/cloud_auth_protocol.h"

#include <QCborArray>
#include <QCborMap>
#include <QTimeZone>

namespace tavrel::cloud_auth_protocol {

namespace {
const QString kEmail = QStringLiteral("email");
const QString kPassword = QStringLiteral("password");
const QString kIdToken = QStringLiteral("idToken");
const QString kAccessToken = QStringLiteral("accessToken");
const QString kDisplayName = QStringLiteral("displayName");
const QString kUid = QStringLiteral("uid");
const QString kPhotoUrl = QStringLiteral("photoUrl");
const QString kProviderId = QStringLiteral("providerId");
const QString kProviderData = QStringLiteral("providerData");
const QString kCreationTime = QStringLiteral("creationTime");
const QString kSeq = QStringLiteral("seq");
const QString kUser = QStringLiteral("user");
const QString kIsNewUser = QStringLiteral("isNewUser");
const QString kState = QStringLiteral("state");

QCborValue userOrNull(const std::optional<CloudUser>& user) {
  return user ? encodeUser(*user) : QCborValue(QCborValue::Null);
}

std::optional<CloudUser> userIfAny(const QCborValue& value) {
  if (!value.isMap()) return std::nullopt;
  return decodeUser(value);
}
}  // namespace

QCborValue encodeEmailPassword(const EmailPassword& arguments) {
  QCborMap map;
  map.insert(kEmail, arguments.email);
  map.insert(kPassword, arguments.password);
  return map;
}

EmailPassword decodeEmailPassword(const QCborValue& value) {
  const QCborMap map = value.toMap();
  return EmailPassword{map.value(kEmail).toString(), map.value(kPassword).toString()};
}

QCborValue encodeGoogleCredential(const GoogleCredential& arguments) {
  QCborMap map;
  map.insert(kIdToken, arguments.idToken);
  map.insert(kAccessToken, arguments.accessToken);
  return map;
}

GoogleCredential decodeGoogleCredential(const QCborValue& value) {
  const QCborMap map = value.toMap();
  return GoogleCredential{map.value(kIdToken).toString(), map.value(kAccessToken).toString()};
}

QCborValue encodeDisplayName(const QString& displayName) {
  QCborMap map;
  map.insert(kDisplayName, displayName);
  return map;
}

QString decodeDisplayName(const QCborValue& value) { return value.toMap().value(kDisplayName).toString(); }

QCborValue encodeUser(const CloudUser& user) {
  QCborMap map;
  map.insert(kUid, user.uid);
  map.insert(kEmail, user.email);
  map.insert(kDisplayName, user.displayName);
  map.insert(kPhotoUrl, user.photoUrl);
  if (user.creationTime) map.insert(kCreationTime, user.creationTime->toMSecsSinceEpoch());
  QCborArray providers;
  for (const UserInfo& info : user.providerData) {
    QCborMap entry;
    entry.insert(kProviderId, info.providerId);
    entry.insert(kUid, info.uid);
    entry.insert(kEmail, info.email);
    entry.insert(kDisplayName, info.displayName);
    entry.insert(kPhotoUrl, info.photoUrl);
    providers.append(entry);
  }
  map.insert(kProviderData, providers);
  return map;
}

CloudUser decodeUser(const QCborValue& value) {
  const QCborMap map = value.toMap();
  CloudUser user;
  user.uid = map.value(kUid).toString();
  user.email = map.value(kEmail).toString();
  user.displayName = map.value(kDisplayName).toString();
  user.photoUrl = map.value(kPhotoUrl).toString();
  for (const QCborValue& entry : map.value(kProviderData).toArray()) {
    const QCborMap info = entry.toMap();
    user.providerData.append({info.value(kProviderId).toString(), info.value(kUid).toString(),
                              info.value(kEmail).toString(), info.value(kDisplayName).toString(),
                              info.value(kPhotoUrl).toString()});
  }
  const QCborValue created = map.value(kCreationTime);
  if (created.isInteger()) user.creationTime = QDateTime::fromMSecsSinceEpoch(created.toInteger(), QTimeZone::utc());
  return user;
}

QCborValue encodeState(const AuthState& state) {
  QCborMap map;
  map.insert(kSeq, state.seq);
  map.insert(kUser, userOrNull(state.user));
  return map;
}

std::optional<AuthState> decodeState(const QCborValue& value) {
  const QCborValue seq = value.toMap().value(kSeq);
  if (!seq.isInteger()) return std::nullopt;
  return AuthState{seq.toInteger(), userIfAny(value.toMap().value(kUser))};
}

QCborValue encodeSignInAnswer(const SignInAnswer& answer) {
  QCborMap map;
  map.insert(kUser, userOrNull(answer.user));
  map.insert(kIsNewUser, answer.isNewUser);
  if (answer.state) map.insert(kState, encodeState(*answer.state));
  return map;
}

SignInAnswer decodeSignInAnswer(const QCborValue& value) {
  const QCborMap map = value.toMap();
  return SignInAnswer{userIfAny(map.value(kUser)), map.value(kIsNewUser).toBool(), decodeState(map.value(kState))};
}

QCborValue encodeStateAnswer(const AuthState& state) {
  QCborMap map;
  map.insert(kState, encodeState(state));
  return map;
}

std::optional<AuthState> decodeStateAnswer(const QCborValue& value) { return decodeState(value.toMap().value(kState)); }

}  // namespace tavrel::cloud_auth_protocol
