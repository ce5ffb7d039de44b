/*
 * Sign-in client built on one AuthStateHub per application context. The hub keeps the last
 * reported user and accepts states from the state-channel events and from the replies of sign-in,
 * display-name and sign-out calls. It takes only states with a sequence number newer than the last
 * one. CloudAuth's calls invoke the auth channel and feed the returned state into the hub before
 * they resume. Each AuthStateSubscription listens to the hub's changed and failed signals and
 * reports the first state on a later event-loop turn, then each change of account.
 */
#include "tavrel/services/cloud/cloud_auth.h"

#include <QPointer>
#include <QTimer>

#include "tavrel/channel/method_codec.h"
#include "tavrel/engine/app_context.h"
#include "tavrel/services/channel/method_channel.h"

namespace tavrel {

namespace protocol = cloud_auth_protocol;

// The sign-in state of one application context as the extension last reported it. Events and
// replies carry the extension's sequence number, so a late event never undoes a newer reply.
class AuthStateHub : public QObject {
  Q_OBJECT

 public:
  explicit AuthStateHub(AppContext* context) : _context(context) {
    if (_context != nullptr) {
      QPointer<AuthStateHub> self = this;
      // The QPointer guard drops events that arrive after this hub is destroyed.
      _context->setHandler(protocol::kStateChannel, [self](const QByteArray& bytes) {
        if (!self) return;
        if (auto event = MethodCodec::decodeEvent(bytes)) self->apply(protocol::decodeState(*event));
      });
    }
  }
  ~AuthStateHub() override {
    // A context already destroyed is null in the QPointer and is skipped.
    if (_context) _context->setHandler(protocol::kStateChannel, {});
  }

  // A null context never matches, so with no current engine hub() makes a fresh hub on every call.
  bool belongsTo(AppContext* context) const { return _context != nullptr && _context == context; }
  bool known() const { return _known; }
  const std::optional<CloudUser>& user() const { return _user; }

  // Applies a state from an event or a reply, unless it is older than the last one.
  void apply(std::optional<protocol::AuthState> state) {
    // With _seq at 5, states numbered 4 or 5 are ignored and 6 is applied. The start value of -1
    // lets a first state numbered 0 through.
    if (!state || state->seq <= _seq) return;
    _seq = state->seq;
    std::optional<CloudUser> user = std::move(state->user);
    // Followers hear of sign-ins and sign-outs; a changed name only updates the current user.
    const bool accountChanged = !_known || user.has_value() != _user.has_value() || (user && user->uid != _user->uid);
    _known = true;
    _user = std::move(user);
    if (accountChanged) Q_EMIT changed();
  }

  // Asks the extension for the current state when nobody has yet.
  void ensureKnown() {
    // At most one fetch is in flight, and none starts once the state is known.
    if (_known || _fetching) return;
    _fetching = true;
    // The returned task is not awaited; its outcome comes back through apply() or the failed
    // signal.
    fetch(this);
  }

 Q_SIGNALS:
  void changed();
  void failed(const tavrel::PlatformException& error);

 private:
  static QCoro::Task<> fetch(AuthStateHub* hub) {
    // The hub can be replaced and destroyed while the call is awaited, so each resumption checks
    // this pointer first.
    QPointer<AuthStateHub> self = hub;
    try {
      const QCborValue state = co_await MethodChannel(protocol::kChannel, hub->_context).invoke(protocol::kAuthState);
      if (!self) co_return;
      // The flag is cleared on both outcomes, so a later ensureKnown() can try again after a
      // failure.
      self->_fetching = false;
      self->apply(protocol::decodeState(state));
    } catch (const PlatformException& error) {
      if (!self) co_return;
      self->_fetching = false;
      Q_EMIT self->failed(error);
    }
  }

  QPointer<AppContext> _context;
  bool _known = false;
  bool _fetching = false;
  qint64 _seq = -1;
  std::optional<CloudUser> _user;
};

AuthStateSubscription::AuthStateSubscription(AuthStateHub* hub, QObject* parent) : QObject(parent), _hub(hub) {
  connect(_hub, &AuthStateHub::changed, this, &AuthStateSubscription::offer);
  connect(_hub, &AuthStateHub::failed, this, [this](const PlatformException& error) {
    // A failure reaches the follower only before its first state; later failures are not reported.
    if (!_delivered) Q_EMIT failed(error);
  });
  // A known state is offered on the next turn, never from inside the constructor.
  if (_hub->known()) {
    QTimer::singleShot(0, this, &AuthStateSubscription::offer);
  } else {
    // Fetched on the next turn too, so the first report never comes from inside this constructor.
    QPointer<AuthStateHub> target = _hub;
    // Once the fetch applies its state, the hub's changed signal calls offer().
    QTimer::singleShot(0, this, [target] {
      if (target) target->ensureKnown();
    });
  }
}

AuthStateSubscription::~AuthStateSubscription() = default;

void AuthStateSubscription::offer() {
  // Nothing is reported while the hub is gone or has no state yet.
  if (!_hub || !_hub->known()) return;
  const std::optional<CloudUser>& now = _hub->user();
  // Same means already reported with the same account: both none, or equal uid. A name-only change
  // is therefore not reported again.
  const bool same = _delivered && now.has_value() == _user.has_value() && (!now || now->uid == _user->uid);
  if (same) return;
  _delivered = true;
  _user = now;
  Q_EMIT stateChanged(_user);
}

CloudAuth& CloudAuth::instance() {
  static CloudAuth auth;
  return auth;
}

AuthStateHub& CloudAuth::hub() {
  // Replacing the hub destroys the old one, which unregisters its state handler on its own
  // context. Subscriptions to the old hub then stop reporting.
  static std::unique_ptr<AuthStateHub> hub;
  AppContext* context = AppContext::current();
  if (!hub || !hub->belongsTo(context)) hub = std::make_unique<AuthStateHub>(context);
  return *hub;
}

QCoro::Task<UserCredential> CloudAuth::signIn(QString method, QCborValue arguments) {
  const QCborValue reply = co_await MethodChannel(protocol::kChannel).invoke(method, arguments);
  protocol::SignInAnswer answer = protocol::decodeSignInAnswer(reply);
  // The answer's state is applied first, so subscriptions hear of the sign-in before the caller
  // resumes with the credential.
  hub().apply(std::move(answer.state));
  UserCredential credential;
  credential.user = std::move(answer.user);
  credential.isNewUser = answer.isNewUser;
  co_return credential;
}

// The arguments are made before each await: GCC 12 destroys a braced temporary inside a co_await
// expression twice.
QCoro::Task<UserCredential> CloudAuth::signInWithEmailAndPassword(QString email, QString password) {
  const protocol::EmailPassword login{email, password};
  const QCborValue arguments = protocol::encodeEmailPassword(login);
  co_return co_await signIn(protocol::kSignInWithEmailAndPassword, arguments);
}

QCoro::Task<UserCredential> CloudAuth::createUserWithEmailAndPassword(QString email, QString password) {
  const protocol::EmailPassword login{email, password};
  const QCborValue arguments = protocol::encodeEmailPassword(login);
  co_return co_await signIn(protocol::kCreateUserWithEmailAndPassword, arguments);
}

QCoro::Task<UserCredential> CloudAuth::signInWithGoogleCredential(QString idToken, QString accessToken) {
  const protocol::GoogleCredential credential{idToken, accessToken};
  const QCborValue arguments = protocol::encodeGoogleCredential(credential);
  co_return co_await signIn(protocol::kSignInWithGoogleCredential, arguments);
}

QCoro::Task<> CloudAuth::updateDisplayName(QString displayName) {
  const QCborValue arguments = protocol::encodeDisplayName(displayName);
  const QCborValue reply = co_await MethodChannel(protocol::kChannel).invoke(protocol::kUpdateDisplayName, arguments);
  // The reply's state goes through the same sequence check, so an older reply never overwrites a
  // newer event.
  hub().apply(protocol::decodeStateAnswer(reply));
}

QCoro::Task<> CloudAuth::signOut() {
  const QCborValue reply = co_await MethodChannel(protocol::kChannel).invoke(protocol::kSignOut);
  hub().apply(protocol::decodeStateAnswer(reply));
}

std::optional<CloudUser> CloudAuth::currentUser() const {
  // The const_cast is needed because hub() may replace the hub.
  AuthStateHub& state = const_cast<CloudAuth*>(this)->hub();
  // While the state is unknown, this starts a fetch and returns nullopt now; a later call sees the
  // fetched user.
  state.ensureKnown();
  return state.user();
}

std::unique_ptr<AuthStateSubscription> CloudAuth::authStateChanges(QObject* parent) {
  // The caller owns the subscription; it follows the hub that is current at this moment.
  return std::unique_ptr<AuthStateSubscription>(new AuthStateSubscription(&hub(), parent));
}

}  // namespace tavrel

#include "cloud_auth.moc"
