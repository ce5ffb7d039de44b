/*
 * Keeps the signed-in account of a cloud app, restores it from the credential store once the hub
 * has options, and writes each change back. Every sign-in path goes through completeSignIn, which
 * turns a TokenGrant into an Account, looks up the user, sets it and persists it. _generation
 * grows on every account change so that coroutines spanning an await can tell their result is
 * stale, and _seq grows before every reported state. answerState holds callers until the restore
 * has run. freshIdToken hands out the kept ID token or refreshes it, signing the user out when the
 * service has ended the session.
 */
#include "extensions/cloud_auth/auth_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "extensions/cloud_auth/credential_store.h"
#include "extensions/cloud_core/cloud_hub.h"
#include "tavrel/channel/extension_channel.h"

namespace tavrel::cloud {

namespace protocol = cloud_auth_protocol;

namespace {

// One service name for every read, write and removal; storeKey separates the records per project
// and API key.
const QString kStoreService = QStringLiteral("tavrel-cloud-sign-in");

PlatformException noApp() {
  return PlatformException(QStringLiteral("no-app"), QStringLiteral("The cloud app has not been started."));
}

PlatformException sessionGone() {
  return PlatformException(QStringLiteral("channel-error"), QStringLiteral("The sign-in extension has stopped."));
}

}  // namespace

AuthSession::AuthSession(std::shared_ptr<CloudHub> hub, std::function<void(const protocol::AuthState&)> report)
    : _hub(std::move(hub)), _report(std::move(report)) {
  // Connected before the check, so the restore starts now when options already exist, or later on
  // initialized; startRestore ignores the second trigger.
  connect(_hub.get(), &CloudHub::initialized, this, &AuthSession::startRestore);
  if (started()) startRestore();
}

AuthSession::~AuthSession() = default;

bool AuthSession::started() const { return _hub->options().has_value(); }

IdentityClient AuthSession::identity() const { return IdentityClient(_hub->network(), _hub->options()->apiKey); }

// Needs started(), since the options are dereferenced unchecked.
QString AuthSession::storeKey() const {
  return QStringLiteral("signed-in-user:%1:%2").arg(_hub->options()->projectId, _hub->options()->apiKey);
}

void AuthSession::startRestore() {
  // The two flags make the restore run at most once per session, even if initialized fires again.
  if (_restored || _restoring) return;
  _restoring = true;
  restore(this);
}

// Takes a QPointer because the session can be destroyed while the store is read; the generation is
// taken before the read so a sign-in or sign-out during it wins.
QCoro::Task<> AuthSession::restore(QPointer<AuthSession> self) {
  const quint64 generation = self->_generation;
  const std::optional<QByteArray> record = co_await CredentialStore(kStoreService, self->storeKey()).read();
  if (!self) co_return;
  self->_restoring = false;
  self->_restored = true;
  // A sign-in or sign-out while the store was read decides the state, not the stored record.
  if (generation == self->_generation && record) {
    // A record that fails to decode leaves nobody signed in, but the session still counts as
    // restored.
    if (auto account = decodeRecord(*record)) self->_account = std::move(account);
  }
  ++self->_seq;
  const protocol::AuthState now = self->state();
  self->_report(now);
  // Empties the queue; callers arriving after this are answered directly by answerState, since
  // _restored is now set.
  auto waiters = std::move(self->_stateWaiters);
  for (auto& waiter : waiters) waiter->success(protocol::encodeState(now));
}

void AuthSession::answerState(std::shared_ptr<MethodResult> result) {
  // Before the hub has options there is no store key to read, so the caller gets no-app rather
  // than waiting.
  if (!started()) {
    result->error(noApp().code(), noApp().message());
    return;
  }
  if (!_restored) {
    _stateWaiters.push_back(std::move(result));
    return;
  }
  result->success(protocol::encodeState(state()));
}

protocol::AuthState AuthSession::state() const {
  // The user part is empty when signed out; _seq lets receivers order the states.
  return protocol::AuthState{_seq, _account ? std::optional(_account->info) : std::nullopt};
}

// Every account change bumps _generation, which updateDisplayName, freshIdToken and restore
// compare after their awaits.
void AuthSession::setAccount(std::optional<Account> account) {
  _account = std::move(account);
  ++_generation;
  ++_seq;
  _report(state());
}

// Writes the record when an account is set and removes it otherwise; the store key is taken before
// the await, so it needs started().
QCoro::Task<> AuthSession::persist() {
  QPointer<AuthSession> self = this;
  const CredentialStore store(kStoreService, storeKey());
  if (_account) {
    co_await store.write(encodeRecord(*_account));
  } else {
    co_await store.remove();
  }
  if (!self) throw sessionGone();
}

QCoro::Task<protocol::SignInAnswer> AuthSession::completeSignIn(QCoro::Task<TokenGrant> step) {
  QPointer<AuthSession> self = this;
  const TokenGrant grant = co_await std::move(step);
  if (!self) throw sessionGone();
  // An answer without tokens (such as a Google account that first needs linking) signs nobody in.
  if (grant.uid.isEmpty() || grant.idToken.isEmpty() || grant.refreshToken.isEmpty()) {
    throw PlatformException(QStringLiteral("unknown"), QStringLiteral("The sign-in service handed out no session."));
  }
  Account account;
  account.refreshToken = grant.refreshToken;
  account.idToken = grant.idToken;
  // For example, expiresInSeconds of 3600 gives an expiry one hour from now, in UTC.
  account.idTokenExpiry = QDateTime::currentDateTimeUtc().addSecs(grant.expiresInSeconds);
  try {
    account.info = co_await identity().lookup(grant.idToken);
  } catch (const PlatformException&) {
    // The account is signed in all the same; what the lookup would add is left out.
    account.info = CloudUser{grant.uid, grant.email, grant.displayName, grant.photoUrl, {}, std::nullopt};
  }
  if (!self) throw sessionGone();
  // The new state is reported before the store write finishes.
  setAccount(std::move(account));
  co_await persist();
  protocol::SignInAnswer answer;
  // Read after persist, so a sign-out during the write leaves the answer's user empty.
  if (_account) answer.user = _account->info;
  answer.isNewUser = grant.isNewUser;
  answer.state = state();
  co_return answer;
}

QCoro::Task<protocol::SignInAnswer> AuthSession::signInWithPassword(QString email, QString password) {
  if (!started()) throw noApp();
  co_return co_await completeSignIn(identity().signInWithPassword(email, password));
}

QCoro::Task<protocol::SignInAnswer> AuthSession::createUser(QString email, QString password) {
  if (!started()) throw noApp();
  co_return co_await completeSignIn(identity().signUp(email, password));
}

QCoro::Task<protocol::SignInAnswer> AuthSession::signInWithGoogle(QString idToken, QString accessToken) {
  if (!started()) throw noApp();
  if (idToken.isEmpty() && accessToken.isEmpty()) {
    throw PlatformException(QStringLiteral("invalid-credential"), QStringLiteral("The credential holds no token."));
  }
  co_return co_await completeSignIn(identity().signInWithIdp(idToken, accessToken));
}

QCoro::Task<protocol::AuthState> AuthSession::updateDisplayName(QString displayName) {
  if (!started()) throw noApp();
  QPointer<AuthSession> self = this;
  const std::optional<QString> token = co_await freshIdToken();
  if (!self) throw sessionGone();
  if (!token || !_account) {
    throw PlatformException(QStringLiteral("no-current-user"), QStringLiteral("Nobody is signed in."));
  }
  // Taken after the token so that a sign-out or another sign-in during the request makes the
  // update fail instead of changing the wrong account.
  const quint64 generation = _generation;
  const TokenGrant grant = co_await identity().updateDisplayName(*token, displayName);
  if (!self) throw sessionGone();
  if (generation != _generation || !_account) {
    throw PlatformException(QStringLiteral("no-current-user"), QStringLiteral("The account signed out meanwhile."));
  }
  _account->info.displayName = displayName;
  // Only tokens the response carries replace the kept ones.
  if (!grant.idToken.isEmpty()) {
    _account->idToken = grant.idToken;
    _account->idTokenExpiry = QDateTime::currentDateTimeUtc().addSecs(grant.expiresInSeconds);
  }
  if (!grant.refreshToken.isEmpty()) _account->refreshToken = grant.refreshToken;
  ++_seq;
  _report(state());
  co_await persist();
  const protocol::AuthState now = state();
  co_return now;
}

QCoro::Task<protocol::AuthState> AuthSession::signOut() {
  if (!started()) throw noApp();
  // The signed-out state is reported at once; removing the stored record follows.
  setAccount(std::nullopt);
  co_await persist();
  const protocol::AuthState now = state();
  co_return now;
}

QCoro::Task<std::optional<QString>> AuthSession::freshIdToken() {
  if (!_account || !started()) co_return std::nullopt;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Returned as a copy: QCoro moves from an lvalue co_returned into another type.
  if (!_account->idToken.isEmpty() && now.secsTo(_account->idTokenExpiry) > kRefreshMarginSeconds) {
    co_return std::optional<QString>(_account->idToken);
  }
  QPointer<AuthSession> self = this;
  const quint64 generation = _generation;
  TokenGrant grant;
  bool ended = false;
  try {
    grant = co_await identity().refresh(_account->refreshToken);
  } catch (const PlatformException& failure) {
    // Failures that do not end the session are passed to the caller, as is any failure after the
    // session was destroyed.
    if (!self || !endsSession(failure)) throw;
    ended = true;
  }
  if (!self) co_return std::nullopt;
  if (ended) {
    // The service no longer knows this session: the user is signed out for good.
    if (generation == _generation) {
      setAccount(std::nullopt);
      co_await persist();
    }
    co_return std::nullopt;
  }
  // A sign-in or sign-out during the refresh drops the grant unused.
  if (!self || generation != _generation || !_account) co_return std::nullopt;
  _account->idToken = grant.idToken;
  _account->idTokenExpiry = QDateTime::currentDateTimeUtc().addSecs(grant.expiresInSeconds);
  // The record holds only the refresh token, so the store is written only when the service hands
  // out a different one.
  if (!grant.refreshToken.isEmpty() && grant.refreshToken != _account->refreshToken) {
    _account->refreshToken = grant.refreshToken;
    co_await persist();
    if (!self || !_account) co_return std::nullopt;
  }
  co_return std::optional<QString>(_account->idToken);
}

QByteArray AuthSession::encodeRecord(const Account& account) {
  const CloudUser& info = account.info;
  QJsonArray providers;
  for (const UserInfo& p : info.providerData) {
    providers.append(QJsonObject{{QStringLiteral("providerId"), p.providerId},
                                 {QStringLiteral("rawId"), p.uid},
                                 {QStringLiteral("email"), p.email},
                                 {QStringLiteral("displayName"), p.displayName},
                                 {QStringLiteral("photoUrl"), p.photoUrl}});
  }
  // The ID token and its expiry are not written; version 1 is the only one decodeRecord accepts.
  QJsonObject record{{QStringLiteral("version"), 1},
                     {QStringLiteral("uid"), info.uid},
                     {QStringLiteral("email"), info.email},
                     {QStringLiteral("displayName"), info.displayName},
                     {QStringLiteral("photoUrl"), info.photoUrl},
                     {QStringLiteral("providers"), providers},
                     {QStringLiteral("refreshToken"), account.refreshToken}};
  if (info.creationTime) {
    // Milliseconds since the epoch as a decimal string, read back with toLongLong.
    record.insert(QStringLiteral("createdAt"), QString::number(info.creationTime->toMSecsSinceEpoch()));
  }
  return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<AuthSession::Account> AuthSession::decodeRecord(const QByteArray& bytes) {
  const QJsonObject record = QJsonDocument::fromJson(bytes).object();
  const auto text = [&record](const char* key) { return record.value(QLatin1String(key)).toString(); };
  // Bytes that are not a JSON object give an empty object, whose version reads as 0, so they
  // decode to nothing.
  if (record.value(QLatin1String("version")).toInt() != 1 || text("uid").isEmpty() || text("refreshToken").isEmpty()) {
    return std::nullopt;
  }
  Account account;
  account.info.uid = text("uid");
  account.info.email = text("email");
  account.info.displayName = text("displayName");
  account.info.photoUrl = text("photoUrl");
  bool ok = false;
  // A missing createdAt reads as an empty string, ok stays false, and creationTime stays unset.
  const qint64 created = text("createdAt").toLongLong(&ok);
  if (ok) account.info.creationTime = QDateTime::fromMSecsSinceEpoch(created, QTimeZone::utc());
  for (const QJsonValue& entry : record.value(QLatin1String("providers")).toArray()) {
    const QJsonObject p = entry.toObject();
    const auto field = [&p](const char* key) { return p.value(QLatin1String(key)).toString(); };
    account.info.providerData.append(
        {field("providerId"), field("rawId"), field("email"), field("displayName"), field("photoUrl")});
  }
  account.refreshToken = text("refreshToken");
  // No ID token is kept: the first call after a restart fetches a fresh one.
  return account;
}

}  // namespace tavrel::cloud
