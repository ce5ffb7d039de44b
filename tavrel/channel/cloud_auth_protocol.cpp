/*
 * Converts the cloud sign-in channel's records to and from CBOR maps. Text members go through
 * key-to-member tables handled by the channel_fields helpers. The creation time travels as integer
 * milliseconds since the epoch, the providers as an array of maps, and a state as {seq, user},
 * where user is null when signed out. Decoding is lenient: missing or mistyped parts become empty,
 * absent or false, and only a state without an integer seq is dropped.
 */
#include "tavrel/channel/cloud_auth_protocol.h"

#include <QCborArray>
#include <QCborMap>
#include <QTimeZone>

#include "tavrel/channel/record_fields.h"

namespace tavrel::cloud_auth_protocol {

namespace {

using channel_fields::TextField;
using channel_fields::TextFields;

// Each table pairs a wire key with the QString member it fills, so encoding and decoding of a
// record share one list of names and cannot drift apart.
constexpr TextFields<EmailPassword, 2> kEmailPasswordFields{{
    {QLatin1StringView("email"), &EmailPassword::email},
    {QLatin1StringView("password"), &EmailPassword::password},
}};
constexpr TextFields<GoogleCredential, 2> kGoogleCredentialFields{{
    {QLatin1StringView("idToken"), &GoogleCredential::idToken},
    {QLatin1StringView("accessToken"), &GoogleCredential::accessToken},
}};
constexpr TextFields<CloudUser, 4> kUserFields{{
    {QLatin1StringView("uid"), &CloudUser::uid},
    {QLatin1StringView("email"), &CloudUser::email},
    {QLatin1StringView("displayName"), &CloudUser::displayName},
    {QLatin1StringView("photoUrl"), &CloudUser::photoUrl},
}};
constexpr TextFields<UserInfo, 5> kProviderFields{{
    {QLatin1StringView("providerId"), &UserInfo::providerId},
    {QLatin1StringView("uid"), &UserInfo::uid},
    {QLatin1StringView("email"), &UserInfo::email},
    {QLatin1StringView("displayName"), &UserInfo::displayName},
    {QLatin1StringView("photoUrl"), &UserInfo::photoUrl},
}};
// Keys for the parts that are not plain texts, written by hand below.
constexpr QLatin1StringView kDisplayName{"displayName"};
constexpr QLatin1StringView kProviderData{"providerData"};
constexpr QLatin1StringView kCreationTime{"creationTime"};
constexpr QLatin1StringView kSeq{"seq"};
constexpr QLatin1StringView kUser{"user"};
constexpr QLatin1StringView kIsNewUser{"isNewUser"};
constexpr QLatin1StringView kState{"state"};

// Null on the wire means signed out; userIfAny reads any non-map, null included, back as no user,
// so an absent user round-trips to nullopt.
QCborValue userOrNull(const std::optional<CloudUser>& user) {
  return user ? encodeUser(*user) : QCborValue(QCborValue::Null);
}

std::optional<CloudUser> userIfAny(const QCborValue& value) {
  if (!value.isMap()) return std::nullopt;
  return decodeUser(value);
}

}  // namespace

QCborValue encodeEmailPassword(const EmailPassword& arguments) {
  return channel_fields::encodeTexts(arguments, kEmailPasswordFields);
}

EmailPassword decodeEmailPassword(const QCborValue& value) {
  return channel_fields::decodeTexts(value.toMap(), kEmailPasswordFields);
}

QCborValue encodeGoogleCredential(const GoogleCredential& arguments) {
  return channel_fields::encodeTexts(arguments, kGoogleCredentialFields);
}

GoogleCredential decodeGoogleCredential(const QCborValue& value) {
  return channel_fields::decodeTexts(value.toMap(), kGoogleCredentialFields);
}

QCborValue encodeDisplayName(const QString& displayName) { return QCborMap{{kDisplayName, displayName}}; }

QString decodeDisplayName(const QCborValue& value) { return value.toMap().value(kDisplayName).toString(); }

QCborValue encodeUser(const CloudUser& user) {
  QCborMap map = channel_fields::encodeTexts(user, kUserFields);
  // The creation time is written only when known, as UTC milliseconds, so a decoder sees the key
  // missing rather than a zero time.
  if (user.creationTime) map.insert(kCreationTime, user.creationTime->toMSecsSinceEpoch());
  QCborArray providers;
  // Providers keep their order in the array, and the list is always written, even when empty.
  for (const UserInfo& info : user.providerData) providers.append(channel_fields::encodeTexts(info, kProviderFields));
  map.insert(kProviderData, providers);
  return map;
}

CloudUser decodeUser(const QCborValue& value) {
  const QCborMap map = value.toMap();
  CloudUser user = channel_fields::decodeTexts(map, kUserFields);
  // A missing or non-array providerData reads as an empty array, giving no providers.
  for (const QCborValue& entry : map.value(kProviderData).toArray()) {
    user.providerData.append(channel_fields::decodeTexts(entry.toMap(), kProviderFields));
  }
  const QCborValue created = map.value(kCreationTime);
  // A non-integer or absent creation time leaves creationTime unset; an integer such as 1500
  // becomes a UTC time 1.5 s after the epoch.
  if (created.isInteger()) user.creationTime = QDateTime::fromMSecsSinceEpoch(created.toInteger(), QTimeZone::utc());
  return user;
}

QCborValue encodeState(const AuthState& state) { return QCborMap{{kSeq, state.seq}, {kUser, userOrNull(state.user)}}; }

std::optional<AuthState> decodeState(const QCborValue& value) {
  const QCborMap map = value.toMap();
  const QCborValue seq = map.value(kSeq);
  // Without an integer seq the receiver cannot order this state against others, so the whole state
  // is rejected rather than given seq 0.
  if (!seq.isInteger()) return std::nullopt;
  return AuthState{seq.toInteger(), userIfAny(map.value(kUser))};
}

QCborValue encodeSignInAnswer(const SignInAnswer& answer) {
  QCborMap map{{kUser, userOrNull(answer.user)}, {kIsNewUser, answer.isNewUser}};
  // The state key is left out when the answer has none; decoding a missing key yields an empty
  // map, no seq, and so no state.
  if (answer.state) map.insert(kState, encodeState(*answer.state));
  return map;
}

SignInAnswer decodeSignInAnswer(const QCborValue& value) {
  const QCborMap map = value.toMap();
  // A missing isNewUser reads as false.
  return SignInAnswer{userIfAny(map.value(kUser)), map.value(kIsNewUser).toBool(), decodeState(map.value(kState))};
}

QCborValue encodeStateAnswer(const AuthState& state) { return QCborMap{{kState, encodeState(state)}}; }

// The state sits under its own key, matching encodeStateAnswer; an answer without it gives
// nullopt.
std::optional<AuthState> decodeStateAnswer(const QCborValue& value) { return decodeState(value.toMap().value(kState)); }

}  // namespace tavrel::cloud_auth_protocol
