#pragma once
// The signed-in user of one engine: its tokens, kept fresh; the record in the credential store,
// restored when the app starts; and the sign-in state, reported on every change.

#include <qcorotask.h>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "extensions/cloud_auth/identity_client.h"

namespace tavrel {
class MethodResult;
}

namespace tavrel::cloud {

class CloudHub;

class AuthSession : public QObject {
  Q_OBJECT

 public:
  // `report` sends a state to the application.
  AuthSession(std::shared_ptr<CloudHub> hub, std::function<void(const cloud_auth_protocol::AuthState&)> report);
  ~AuthSession() override;

  // Each gives the channel's answer or throws PlatformException.
  QCoro::Task<cloud_auth_protocol::SignInAnswer> signInWithPassword(QString email, QString password);
  QCoro::Task<cloud_auth_protocol::SignInAnswer> createUser(QString email, QString password);
  QCoro::Task<cloud_auth_protocol::SignInAnswer> signInWithGoogle(QString idToken, QString accessToken);
  // The state after the change.
  QCoro::Task<cloud_auth_protocol::AuthState> updateDisplayName(QString displayName);
  QCoro::Task<cloud_auth_protocol::AuthState> signOut();
  // Answers the current state once the stored user has been restored.
  void answerState(std::shared_ptr<MethodResult> result);

  // The signed-in user's ID token, refreshed when it is about to expire; none when nobody is
  // signed in or the session has ended.
  QCoro::Task<std::optional<QString>> freshIdToken();

  // How long before its expiry a token is already replaced.
  static constexpr qint64 kRefreshMarginSeconds = 300;

 private:
  struct Account {
    CloudUser info;
    QString refreshToken;
    QString idToken;
    QDateTime idTokenExpiry;
  };

  IdentityClient identity() const;
  bool started() const;
  void startRestore();
  static QCoro::Task<> restore(QPointer<AuthSession> self);
  // Signs in the account that `step` hands out, once it has.
  QCoro::Task<cloud_auth_protocol::SignInAnswer> completeSignIn(QCoro::Task<TokenGrant> step);
  // Replaces the account (none: signed out) and reports the new state.
  void setAccount(std::optional<Account> account);
  QCoro::Task<> persist();
  cloud_auth_protocol::AuthState state() const;
  QString storeKey() const;
  static QByteArray encodeRecord(const Account& account);
  static std::optional<Account> decodeRecord(const QByteArray& record);

  std::shared_ptr<CloudHub> _hub;
  std::function<void(const cloud_auth_protocol::AuthState&)> _report;
  std::optional<Account> _account;
  // Raised at every sign-in and sign-out, so a step that began under an earlier account
  // changes nothing of the current one.
  quint64 _generation = 0;
  qint64 _seq = 0;
  bool _restored = false;
  bool _restoring = false;
  std::vector<std::shared_ptr<MethodResult>> _stateWaiters;
};

}  // namespace tavrel::cloud
