#pragma once
// The cloud sign-in channel: its calls, the account record both sides pass, and the sign-in
// state {seq, user} that replies and the state events carry. The sequence number grows with
// every change, so a receiver can tell a late state from a newer one.

#include <QCborValue>
#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <optional>

namespace tavrel {

// One way the account can sign in ("password", "google.com", ...).
struct UserInfo {
  QString providerId;
  QString uid;
  QString email;
  QString displayName;
  QString photoUrl;

  friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

// A signed-in account. Texts the account does not have are empty.
struct CloudUser {
  QString uid;
  QString email;
  QString displayName;
  QString photoUrl;
  QList<UserInfo> providerData;
  // When the account was created (UTC, to the millisecond); none when the service did not say.
  std::optional<QDateTime> creationTime;

  friend bool operator==(const CloudUser&, const CloudUser&) = default;
};

namespace cloud_auth_protocol {

inline constexpr QLatin1StringView kChannel{"tavrel/cloud_auth"};
// The state events that the extension sends on its own, on a channel of their own.
inline constexpr QLatin1StringView kStateChannel{"tavrel/cloud_auth/state"};

// Arguments: none. Answer: the state.
inline constexpr QLatin1StringView kAuthState{"authState"};
// Arguments: EmailPassword. Answer: SignInAnswer.
inline constexpr QLatin1StringView kSignInWithEmailAndPassword{"signInWithEmailAndPassword"};
inline constexpr QLatin1StringView kCreateUserWithEmailAndPassword{"createUserWithEmailAndPassword"};
// Arguments: GoogleCredential. Answer: SignInAnswer.
inline constexpr QLatin1StringView kSignInWithGoogleCredential{"signInWithGoogleCredential"};
// Arguments: the display name. Answer: the state alone.
inline constexpr QLatin1StringView kUpdateDisplayName{"updateDisplayName"};
// Arguments: none. Answer: the state alone.
inline constexpr QLatin1StringView kSignOut{"signOut"};

// The arguments of a password sign-in or an account creation.
struct EmailPassword {
  QString email;
  QString password;
};
QCborValue encodeEmailPassword(const EmailPassword& arguments);
EmailPassword decodeEmailPassword(const QCborValue& value);

// The arguments of a Google sign-in: the provider's tokens (one of them may be empty).
struct GoogleCredential {
  QString idToken;
  QString accessToken;
};
QCborValue encodeGoogleCredential(const GoogleCredential& arguments);
GoogleCredential decodeGoogleCredential(const QCborValue& value);

QCborValue encodeDisplayName(const QString& displayName);
QString decodeDisplayName(const QCborValue& value);

// Fields that the value does not carry are empty; a value that is no map is an empty user.
QCborValue encodeUser(const CloudUser& user);
CloudUser decodeUser(const QCborValue& value);

struct AuthState {
  qint64 seq = 0;
  // None: signed out.
  std::optional<CloudUser> user;

  friend bool operator==(const AuthState&, const AuthState&) = default;
};
QCborValue encodeState(const AuthState& state);
// None when the value carries no sequence number.
std::optional<AuthState> decodeState(const QCborValue& value);

// The answer to a sign-in or an account creation.
struct SignInAnswer {
  std::optional<CloudUser> user;
  bool isNewUser = false;
  std::optional<AuthState> state;

  friend bool operator==(const SignInAnswer&, const SignInAnswer&) = default;
};
QCborValue encodeSignInAnswer(const SignInAnswer& answer);
SignInAnswer decodeSignInAnswer(const QCborValue& value);

// The answer to a display-name change or a sign-out: the state after it.
QCborValue encodeStateAnswer(const AuthState& state);
std::optional<AuthState> decodeStateAnswer(const QCborValue& value);

}  // namespace cloud_auth_protocol
}  // namespace tavrel
