#pragma once
// The application's sign-in client of the default cloud app: e-mail and password, Google
// credentials, the display name, sign-out, the current user and the sign-in state.

#include <qcorotask.h>

#include <QCborValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "tavrel/channel/cloud_auth_protocol.h"
#include "tavrel/channel/platform_exception.h"

namespace tavrel {

// The result of a sign-in or an account creation.
struct UserCredential {
  std::optional<CloudUser> user;
  bool isNewUser = false;
};

class AuthStateHub;

// One follower of the sign-in state. It reports the current state once, soon after it is made
// (on a later turn of the event loop, never inside the call that made it), and then every
// sign-in and sign-out, for as long as it lives.
class AuthStateSubscription : public QObject {
  Q_OBJECT

 public:
  ~AuthStateSubscription() override;

  // Whether a state has been reported yet, and the last one reported.
  bool hasState() const { return _delivered; }
  const std::optional<CloudUser>& user() const { return _user; }

 Q_SIGNALS:
  // The signed-in account, or none when signed out.
  void stateChanged(const std::optional<tavrel::CloudUser>& user);
  // The state could not be obtained; a new subscription tries again.
  void failed(const tavrel::PlatformException& error);

 private:
  friend class CloudAuth;
  AuthStateSubscription(AuthStateHub* hub, QObject* parent);
  void offer();

  QPointer<AuthStateHub> _hub;
  bool _delivered = false;
  std::optional<CloudUser> _user;
};

class CloudAuth {
 public:
  // The client of the default app in the current application context.
  static CloudAuth& instance();

  // Each throws PlatformException with the sign-in service's failure code.
  QCoro::Task<UserCredential> signInWithEmailAndPassword(QString email, QString password);
  QCoro::Task<UserCredential> createUserWithEmailAndPassword(QString email, QString password);
  QCoro::Task<UserCredential> signInWithGoogleCredential(QString idToken, QString accessToken);
  // Sets the signed-in account's display name.
  QCoro::Task<> updateDisplayName(QString displayName);
  QCoro::Task<> signOut();

  // The signed-in account as last reported, or none.
  std::optional<CloudUser> currentUser() const;

  // A new follower of the sign-in state (see AuthStateSubscription).
  std::unique_ptr<AuthStateSubscription> authStateChanges(QObject* parent = nullptr);

 private:
  CloudAuth() = default;
  AuthStateHub& hub();
  QCoro::Task<UserCredential> signIn(QString method, QCborValue arguments);
};

}  // namespace tavrel
