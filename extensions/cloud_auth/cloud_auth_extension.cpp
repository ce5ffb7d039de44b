// The cloud sign-in extension: answers the application's sign-in client and sends it the
// sign-in state.

#include <QCborMap>
#include <QPointer>
#include <memory>

#include "extensions/cloud_auth/auth_session.h"
#include "extensions/cloud_core/cloud_hub.h"
#include "extensions/cloud_core/late_answer.h"
#include "tavrel/services/channel/extension_channel.h"
#include "tavrel/services/platform/channel_names.h"
#include "tavrel_extensions.h"

namespace tavrel::cloud {

namespace {

QString argument(const MethodCall& call, const char* key) {
  return call.arguments.toMap().value(QLatin1String(key)).toString();
}

// Answers one call with what the session's step gives, or with its failure.
QCoro::Task<> answer(QCoro::Task<QCborValue> step, std::shared_ptr<MethodResult> result, std::weak_ptr<void> alive) {
  try {
    QCborValue value = co_await std::move(step);
    if (stillAnswerable(alive, result)) result->success(value);
  } catch (const PlatformException& failure) {
    if (stillAnswerable(alive, result)) result->error(failure.code(), failure.message());
  } catch (const std::exception& failure) {
    if (stillAnswerable(alive, result)) result->error(QStringLiteral("unknown"), QString::fromUtf8(failure.what()));
  }
}

class CloudAuthExtension {
 public:
  explicit CloudAuthExtension(TavrelMessengerRef messenger)
      : hub_(CloudHub::of(messenger)), channel_(messenger, QString::fromLatin1(channels::kCloudAuth)) {
    session_ = std::make_unique<AuthSession>(hub_, [this](const QCborValue& state) {
      channel_.sendEvent(QString::fromLatin1(channels::kCloudAuthState), state);
    });
    QPointer<AuthSession> session = session_.get();
    hub_->setTokenSource([session]() -> QCoro::Task<std::optional<QString>> {
      if (!session) co_return std::nullopt;
      co_return co_await session->freshIdToken();
    });
    channel_.setMethodHandler(
        [this](const MethodCall& call, std::shared_ptr<MethodResult> result) { handle(call, std::move(result)); });
  }

  ~CloudAuthExtension() { hub_->setTokenSource({}); }

 private:
  void handle(const MethodCall& call, std::shared_ptr<MethodResult> result) {
    AuthSession& s = *session_;
    const QString& m = call.method;
    if (m == QLatin1String("authState")) {
      s.answerState(std::move(result));
    } else if (m == QLatin1String("signInWithEmailAndPassword")) {
      answer(s.signInWithPassword(argument(call, "email"), argument(call, "password")), std::move(result), alive_);
    } else if (m == QLatin1String("createUserWithEmailAndPassword")) {
      answer(s.createUser(argument(call, "email"), argument(call, "password")), std::move(result), alive_);
    } else if (m == QLatin1String("signInWithGoogleCredential")) {
      answer(s.signInWithGoogle(argument(call, "idToken"), argument(call, "accessToken")), std::move(result), alive_);
    } else if (m == QLatin1String("updateDisplayName")) {
      answer(s.updateDisplayName(argument(call, "displayName")), std::move(result), alive_);
    } else if (m == QLatin1String("signOut")) {
      answer(s.signOut(), std::move(result), alive_);
    } else {
      result->notImplemented(m);
    }
  }

  std::shared_ptr<CloudHub> hub_;
  ExtensionChannel channel_;
  std::unique_ptr<AuthSession> session_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

}  // namespace tavrel::cloud

void CloudAuthExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar) {
  tavrel::ownByEngine(registrar,
                      std::make_unique<tavrel::cloud::CloudAuthExtension>(TavrelRegistrarGetMessenger(registrar)));
}
