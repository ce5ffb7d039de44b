#include "tavrel/services/cloud/cloud_auth.h"

#include <QCborArray>
#include <QCborMap>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include "tavrel/engine/app_context.h"
#include "tavrel/services/channel/method_channel.h"
#include "tavrel/services/channel/method_codec.h"
#include "tavrel/services/platform/channel_names.h"

namespace tavrel {

namespace {

QString text(const QCborMap& map, const char* key) { return map.value(QLatin1String(key)).toString(); }

QString authChannel() { return QString::fromLatin1(channels::kCloudAuth); }

}  // namespace

CloudUser CloudUser::fromCbor(const QCborValue& value) {
  const QCborMap map = value.toMap();
  CloudUser user;
  user.uid = text(map, "uid");
  user.email = text(map, "email");
  user.displayName = text(map, "displayName");
  user.photoUrl = text(map, "photoUrl");
  for (const QCborValue& entry : map.value(QLatin1String("providerData")).toArray()) {
    const QCborMap info = entry.toMap();
    user.providerData.append({text(info, "providerId"), text(info, "uid"), text(info, "email"),
                              text(info, "displayName"), text(info, "photoUrl")});
  }
  const QCborValue created = map.value(QLatin1String("creationTime"));
  if (created.isInteger()) user.creationTime = QDateTime::fromMSecsSinceEpoch(created.toInteger(), QTimeZone::utc());
  return user;
}

// The sign-in state of one application context as the extension last reported it. Events and
// replies carry the extension's sequence number, so a late event never undoes a newer reply.
class AuthStateHub : public QObject {
  Q_OBJECT

 public:
  explicit AuthStateHub(AppContext* context) : context_(context) {
    if (context_ != nullptr) {
      QPointer<AuthStateHub> self = this;
      context_->setHandler(QString::fromLatin1(channels::kCloudAuthState), [self](const QByteArray& bytes) {
        if (!self) return;
        if (auto event = MethodCodec::decodeEvent(bytes)) self->apply(*event);
      });
    }
  }
  ~AuthStateHub() override {
    if (context_) context_->setHandler(QString::fromLatin1(channels::kCloudAuthState), {});
  }

  bool belongsTo(AppContext* context) const { return context_ != nullptr && context_ == context; }
  bool known() const { return known_; }
  const std::optional<CloudUser>& user() const { return user_; }

  // Applies a state {seq, user} from an event or a reply.
  void apply(const QCborValue& state) {
    const QCborMap map = state.toMap();
    const qint64 seq = map.value(QLatin1String("seq")).toInteger(-1);
    if (seq <= seq_) return;
    seq_ = seq;
    const QCborValue userValue = map.value(QLatin1String("user"));
    std::optional<CloudUser> user;
    if (userValue.isMap()) user = CloudUser::fromCbor(userValue);
    // Followers hear of sign-ins and sign-outs; a changed name only updates the current user.
    const bool accountChanged = !known_ || user.has_value() != user_.has_value() || (user && user->uid != user_->uid);
    known_ = true;
    user_ = std::move(user);
    if (accountChanged) Q_EMIT changed();
  }

  // Asks the extension for the current state when nobody has yet.
  void ensureKnown() {
    if (known_ || fetching_) return;
    fetching_ = true;
    fetch(this);
  }

 Q_SIGNALS:
  void changed();
  void failed(const tavrel::PlatformException& error);

 private:
  static QCoro::Task<> fetch(AuthStateHub* hub) {
    QPointer<AuthStateHub> self = hub;
    try {
      const QCborValue state = co_await MethodChannel(authChannel(), hub->context_).invoke(QStringLiteral("authState"));
      if (!self) co_return;
      self->fetching_ = false;
      self->apply(state);
    } catch (const PlatformException& error) {
      if (!self) co_return;
      self->fetching_ = false;
      Q_EMIT self->failed(error);
    }
  }

  QPointer<AppContext> context_;
  bool known_ = false;
  bool fetching_ = false;
  qint64 seq_ = -1;
  std::optional<CloudUser> user_;
};

AuthStateSubscription::AuthStateSubscription(AuthStateHub* hub, QObject* parent) : QObject(parent), hub_(hub) {
  connect(hub_, &AuthStateHub::changed, this, &AuthStateSubscription::offer);
  connect(hub_, &AuthStateHub::failed, this, [this](const PlatformException& error) {
    if (!delivered_) Q_EMIT failed(error);
  });
  if (hub_->known()) {
    QTimer::singleShot(0, this, &AuthStateSubscription::offer);
  } else {
    // Fetched on the next turn too, so the first report never comes from inside this constructor.
    QPointer<AuthStateHub> target = hub_;
    QTimer::singleShot(0, this, [target] {
      if (target) target->ensureKnown();
    });
  }
}

AuthStateSubscription::~AuthStateSubscription() = default;

void AuthStateSubscription::offer() {
  if (!hub_ || !hub_->known()) return;
  const std::optional<CloudUser>& now = hub_->user();
  const bool same = delivered_ && now.has_value() == user_.has_value() && (!now || now->uid == user_->uid);
  if (same) return;
  delivered_ = true;
  user_ = now;
  Q_EMIT stateChanged(user_);
}

CloudAuth& CloudAuth::instance() {
  static CloudAuth auth;
  return auth;
}

AuthStateHub& CloudAuth::hub() {
  static std::unique_ptr<AuthStateHub> hub;
  AppContext* context = AppContext::current();
  if (!hub || !hub->belongsTo(context)) hub = std::make_unique<AuthStateHub>(context);
  return *hub;
}

QCoro::Task<UserCredential> CloudAuth::signIn(QString method, QCborValue arguments) {
  const QCborValue reply = co_await MethodChannel(authChannel()).invoke(method, arguments);
  const QCborMap map = reply.toMap();
  hub().apply(map.value(QLatin1String("state")));
  UserCredential credential;
  const QCborValue user = map.value(QLatin1String("user"));
  if (user.isMap()) credential.user = CloudUser::fromCbor(user);
  credential.isNewUser = map.value(QLatin1String("isNewUser")).toBool();
  co_return credential;
}

QCoro::Task<UserCredential> CloudAuth::signInWithEmailAndPassword(QString email, QString password) {
  QCborMap args;
  args.insert(QStringLiteral("email"), email);
  args.insert(QStringLiteral("password"), password);
  co_return co_await signIn(QStringLiteral("signInWithEmailAndPassword"), args);
}

QCoro::Task<UserCredential> CloudAuth::createUserWithEmailAndPassword(QString email, QString password) {
  QCborMap args;
  args.insert(QStringLiteral("email"), email);
  args.insert(QStringLiteral("password"), password);
  co_return co_await signIn(QStringLiteral("createUserWithEmailAndPassword"), args);
}

QCoro::Task<UserCredential> CloudAuth::signInWithGoogleCredential(QString idToken, QString accessToken) {
  QCborMap args;
  args.insert(QStringLiteral("idToken"), idToken);
  args.insert(QStringLiteral("accessToken"), accessToken);
  co_return co_await signIn(QStringLiteral("signInWithGoogleCredential"), args);
}

QCoro::Task<> CloudAuth::updateDisplayName(QString displayName) {
  QCborMap args;
  args.insert(QStringLiteral("displayName"), displayName);
  const QCborValue reply = co_await MethodChannel(authChannel()).invoke(QStringLiteral("updateDisplayName"), args);
  hub().apply(reply.toMap().value(QLatin1String("state")));
}

QCoro::Task<> CloudAuth::signOut() {
  const QCborValue reply = co_await MethodChannel(authChannel()).invoke(QStringLiteral("signOut"));
  hub().apply(reply.toMap().value(QLatin1String("state")));
}

std::optional<CloudUser> CloudAuth::currentUser() const {
  AuthStateHub& state = const_cast<CloudAuth*>(this)->hub();
  state.ensureKnown();
  return state.user();
}

std::unique_ptr<AuthStateSubscription> CloudAuth::authStateChanges(QObject* parent) {
  return std::unique_ptr<AuthStateSubscription>(new AuthStateSubscription(&hub(), parent));
}

}  // namespace tavrel

#include "cloud_auth.moc"
